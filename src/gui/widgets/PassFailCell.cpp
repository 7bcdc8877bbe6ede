/*
 * Sets the background once, from the text given at construction; only an exact "Pass" or "Fail"
 * gets a colour.
 */
#include "widgets/PassFailCell.h"

PassFailCell::PassFailCell(const QString& text)
    : QTableWidgetItem(text) {
    setTextAlignment(Qt::AlignCenter);
    if (text == QLatin1String("Pass"))
        setBackground(passColour());
    else if (text == QLatin1String("Fail"))
        setBackground(failColour());
}
