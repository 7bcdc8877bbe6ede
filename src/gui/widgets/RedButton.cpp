/*
 * Adds only its class name, which the style sheet uses for the red colour.
 */
#include "widgets/RedButton.h"

RedButton::RedButton(const QString& text, QWidget* parent)
    : RegularButton(text, parent) {}
