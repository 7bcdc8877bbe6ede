#pragma once

#include <QAbstractTableModel>
#include <QVariant>
#include <QVector>

// The toolbox's data table: columns of cells, one row per wavelength. A cell holds a number or an
// empty text; numbers are turned into text ("%.2f") only when the view asks for a cell, so a
// spectrum of thousands of values is never formatted in advance.
//
// Columns: "Wav (nm)", "Intensity", "Smoothed", "Bg", "Ref". Columns may differ in length (the
// background and reference columns are often empty); the row count is the length of column 0 and
// a cell beyond its column's end shows an empty text.
class TableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using Column = QVector<QVariant>;
    using Columns = QVector<Column>;

    // The header texts, in column order.
    static const QStringList HEADERS;

    explicit TableModel(const Columns& data = Columns(HEADERS.size()), QObject* parent = nullptr);

    int rowCount(const QModelIndex& index = QModelIndex()) const override;
    int columnCount(const QModelIndex& index = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Replaces the columns. With `notify` the views learn of the change (a layout change, or a
    // reset when the number of rows or columns differs from what they last learnt); without it
    // they keep what they drew until refresh().
    void setColumns(const Columns& data, bool notify = true);
    // Tells the views about columns set without notice.
    void refresh();

    const Columns& columns() const { return _data; }

    // A cell's display text: a number with exactly two decimals, anything else an empty text.
    static QString cellText(const QVariant& cell);

private:
    Columns _data;
    // The shape the views last learnt of.
    int known_rows = 0;
    int known_columns = 0;
};
