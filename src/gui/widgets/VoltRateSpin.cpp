/*
 * Configures the spin box at construction. Decimals are set first because QDoubleSpinBox rounds
 * its range and value to them.
 */
#include "widgets/VoltRateSpin.h"

VoltRateSpin::VoltRateSpin(QWidget* parent)
    : QDoubleSpinBox(parent) {
    setDecimals(0);
    setRange(10.0, 1000.0);
    setSingleStep(1.0);
    setValue(100.0);
}
