/*
 * The range is 1 to 9999, with the product name and a hyphen as prefix; values are zero-padded to
 * four digits, so 7 shows as 0007.
 */
#include "widgets/SerialSpin.h"

SerialSpin::SerialSpin(const QString& product, int initnumber, QWidget* parent)
    : QSpinBox(parent) {
    setRange(1, 9999);
    setPrefix(product + QLatin1Char('-'));
    setValue(initnumber);
}

QString SerialSpin::textFromValue(int value) const {
    return QStringLiteral("%1").arg(value, 4, 10, QLatin1Char('0'));
}
