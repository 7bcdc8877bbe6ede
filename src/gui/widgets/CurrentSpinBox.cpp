/*
 * A current spin box whose limit, decimals and starting value change together, by range index,
 * through configure.
 */
#include "widgets/CurrentSpinBox.h"

CurrentSpinBox::CurrentSpinBox(QWidget* parent)
    : QDoubleSpinBox(parent) {
    setDecimals(2);
    setRange(-150.0, 150.0);
    setSingleStep(1.0);
}

void CurrentSpinBox::configure(double limit, int decimal_places, double initial) {
    // Decimals first: changing them rounds the range and the value.
    setDecimals(decimal_places);
    // The range is symmetric about zero, so configure(20, 3, 10) allows -20.000 to 20.000.
    setRange(-limit, limit);
    // setValue clamps to the new range and rounds to the new decimals.
    setValue(initial);
}

void CurrentSpinBox::setCurrentRange(int irange) {
    switch (irange) {
    case 1:
        configure(150.0, 2, 100.0);
        break;
    case 2:
    case 5:
        configure(20.0, 3, 10.0);
        break;
    case 3:
        configure(2000.0, 1, 1000.0);
        break;
    case 4:
        configure(200.0, 2, 100.0);
        break;
    default:
        break;
    }
}
