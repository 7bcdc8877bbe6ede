/*
 * Three decimals match the 0.001 step, so every step changes the shown value.
 */
#include "widgets/DisplaySpin.h"

DisplaySpin::DisplaySpin(QWidget* parent)
    : QDoubleSpinBox(parent) {
    setDecimals(3);
    setRange(0.0, 10.0);
    setSingleStep(0.001);
}
