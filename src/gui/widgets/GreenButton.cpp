/*
 * Adds no behaviour to RegularButton; only its class name differs.
 */
#include "widgets/GreenButton.h"

GreenButton::GreenButton(const QString& text, QWidget* parent)
    : RegularButton(text, parent) {}
