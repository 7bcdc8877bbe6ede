/*
 * Lists five ranges, largest first; the first, 150 mA, starts selected.
 */
#include "widgets/RangeComboBox.h"

RangeComboBox::RangeComboBox(QWidget* parent)
    : QComboBox(parent) {
    addItems({QStringLiteral("150 mA"), QStringLiteral("20 mA"), QStringLiteral("2 mA"),
              QStringLiteral("200 \u03bcA"), QStringLiteral("20 \u03bcA")});
}
