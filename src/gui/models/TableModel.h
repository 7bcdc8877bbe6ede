#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QVariant>
#include <QVector>

// The toolbox's data table: columns of cells, one row per wavelength. A column is a spectrum's own
// array (implicitly shared: the table holds no copy and no object per cell) or a run of empty
// cells; a cell's text ("%.2f") is made only when the view asks for that cell, so a table of a
// million rows costs no more memory than the arrays it shows.
//
// Columns: "Wav (nm)", "Intensity", "Smoothed", "Bg", "Ref". Columns may differ in length (the
// background and reference columns are often empty); the row count is the length of column 0 and
// a cell beyond its column's end shows an empty text.
class TableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // One column: `values`, or (when there are none) `blanks` empty cells.
    struct Column {
        QVector<double> values;
        int blanks = 0;

        static Column numbers(const QVector<double>& values) { return {values, 0}; }
        static Column blank(int rows) { return {{}, rows}; }
        int size() const { return values.isEmpty() ? blanks : values.size(); }
        bool isEmpty() const { return size() == 0; }
        bool operator==(const Column& other) const {
            return values == other.values && size() == other.size();
        }
    };
    using Columns = QVector<Column>;

    // The role that gives a cell's whole value as text (the shortest text that reads back as the
    // same number), whatever the table shows: what Copy puts on the clipboard.
    static constexpr int FULL_VALUE_ROLE = Qt::UserRole + 1;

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

    // A number's cell text: exactly two decimals, no exponent.
    static QString cellText(double value);

private:
    Columns _data;
    // The shape the views last learnt of.
    int known_rows = 0;
    int known_columns = 0;
};
