#pragma once

#include <QTableWidgetItem>

// A table cell with centred text.
class TableCell : public QTableWidgetItem {
public:
    explicit TableCell(const QString& text = {});
};
