/*
 * Shows seven digits in flat segments, expands both ways, and shows dashes until a value is
 * displayed.
 */
#include "widgets/OutputLCD.h"

OutputLCD::OutputLCD(QWidget* parent)
    : QLCDNumber(7, parent) {
    setSegmentStyle(QLCDNumber::Flat);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    display(QStringLiteral("---.---"));
}
