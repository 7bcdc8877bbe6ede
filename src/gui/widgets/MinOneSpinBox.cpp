/*
 * Keeps values at 1 or more; the maximum stays at QSpinBox's default.
 */
#include "widgets/MinOneSpinBox.h"

MinOneSpinBox::MinOneSpinBox(QWidget* parent)
    : QSpinBox(parent) {
    setMinimum(1);
}
