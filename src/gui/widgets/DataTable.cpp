/*
 * Sizes the table from the header list, one column per label, and makes it display-only.
 */
#include "widgets/DataTable.h"

#include <QHeaderView>

DataTable::DataTable(const QStringList& headers, int initrows, QWidget* parent)
    : QTableWidget(initrows, headers.size(), parent) {
    setHorizontalHeaderLabels(headers);
    setAlternatingRowColors(true);
    // This blocks edits by the user only; code can still set cell items.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}
