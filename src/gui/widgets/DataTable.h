#pragma once

#include <QTableWidget>

// A read-only table with one stretched column per header, initrows rows at first, and
// alternating row colours.
class DataTable : public QTableWidget {
    Q_OBJECT

public:
    explicit DataTable(const QStringList& headers, int initrows = 10, QWidget* parent = nullptr);
};
