/*
 * Adds no behaviour to RegularButton; only its class name differs.
 */
#include "widgets/BlueButton.h"

BlueButton::BlueButton(const QString& text, QWidget* parent)
    : RegularButton(text, parent) {}
