/*
 * Configures the spin box at construction and leaves QDoubleSpinBox's starting value of 0, which
 * lies inside the range.
 */
#include "widgets/VoltSpinBox.h"

VoltSpinBox::VoltSpinBox(QWidget* parent)
    : QDoubleSpinBox(parent) {
    setDecimals(3);
    setRange(-10.0, 10.0);
    setSingleStep(0.001);
}
