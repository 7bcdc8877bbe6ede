/*
 * A RegularButton made checkable, so each click toggles its checked state.
 */
#include "widgets/CheckButton.h"

CheckButton::CheckButton(const QString& text, QWidget* parent)
    : RegularButton(text, parent) {
    setCheckable(true);
}
