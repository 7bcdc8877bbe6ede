/*
 * Creates table items whose text is centred both ways.
 */
#include "widgets/TableCell.h"

TableCell::TableCell(const QString& text)
    : QTableWidgetItem(text) {
    setTextAlignment(Qt::AlignCenter);
}
