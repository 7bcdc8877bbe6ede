/*
 * A seven-digit flat LCD that expands both ways and shows dashes until a value is displayed.
 */
#include "widgets/SmallOutputLCD.h"

SmallOutputLCD::SmallOutputLCD(QWidget* parent)
    : QLCDNumber(7, parent) {
    setSegmentStyle(QLCDNumber::Flat);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    display(QStringLiteral("---.---"));
}
