/*
 * Two decimals, limited to 1–600, stepping by 0.01.
 */
#include "widgets/SizeSpinBox.h"

SizeSpinBox::SizeSpinBox(QWidget* parent)
    : QDoubleSpinBox(parent) {
    setDecimals(2);
    setRange(1.0, 600.0);
    setSingleStep(0.01);
}
