/*
 * Lists the nine ratios 128, 256, … 32768 and selects 2048.
 */
#include "widgets/OSRComboBox.h"

OSRComboBox::OSRComboBox(QWidget* parent)
    : QComboBox(parent) {
    for (int ratio = 128; ratio <= 32768; ratio *= 2)
        addItem(QString::number(ratio));
    setCurrentText(QStringLiteral("2048"));
}
