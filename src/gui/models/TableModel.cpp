/*
 * Serves a table of number columns to Qt views and formats each cell's text only when a view asks
 * for it. The row count follows column 0, and cells past a shorter column's end read as empty
 * text. setColumns() and refresh() compare the new shape with the last one the views were told of.
 * A changed shape makes them reset the model; an unchanged shape gets only a layout change.
 */
#include "models/TableModel.h"

#include "numeric/NumberText.h"

const QStringList TableModel::HEADERS{
    QStringLiteral("Wav (nm)"), QStringLiteral("Intensity"), QStringLiteral("Smoothed"),
    QStringLiteral("Bg"),       QStringLiteral("Ref"),
};

// The shape is read from the new columns here because _data is declared before known_rows and
// known_columns, so it is already set.
TableModel::TableModel(const Columns& data, QObject* parent)
    : QAbstractTableModel(parent)
    , _data(data)
    , known_rows(rowCount())
    , known_columns(columnCount()) {}

int TableModel::rowCount(const QModelIndex&) const {
    // Column::size() counts blanks, so a column 0 of blank(5) still gives five rows.
    return _data.isEmpty() ? 0 : _data.first().size();
}

int TableModel::columnCount(const QModelIndex&) const {
    return _data.size();
}

QVariant TableModel::data(const QModelIndex& index, int role) const {
    if ((role != Qt::DisplayRole && role != FULL_VALUE_ROLE) || !index.isValid())
        return {};
    const int column = index.column();
    const int row = index.row();
    // A blank column has no values, so each of its rows returns here: for blank(5), row 2 meets
    // values.size() 0 and shows "".
    if (column < 0 || column >= _data.size() || row < 0 || row >= _data.at(column).values.size())
        return QString();
    const double value = _data.at(column).values.at(row);
    // For example, 3.14159 displays as "3.14", while FULL_VALUE_ROLE returns NumberText's full
    // text for copying.
    return role == FULL_VALUE_ROLE ? NumberText::format(value) : cellText(value);
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= HEADERS.size())
        return {};
    return HEADERS.at(section);
}

void TableModel::setColumns(const Columns& data, bool notify) {
    // known_rows and known_columns stay as they were, so a later refresh() can still see that the
    // shape changed.
    if (!notify) {
        _data = data;
        return;
    }
    const int rows = data.isEmpty() ? 0 : data.first().size();
    // A different row or column count needs a reset, because the views may hold indexes that no
    // longer exist.
    if (rows != known_rows || data.size() != known_columns) {
        beginResetModel();
        _data = data;
        known_rows = rows;
        known_columns = data.size();
        endResetModel();
    } else {
        emit layoutAboutToBeChanged();
        _data = data;
        emit layoutChanged();
    }
}

void TableModel::refresh() {
    if (rowCount() != known_rows || columnCount() != known_columns) {
        // The views may still hold rows or columns that no longer exist: start them afresh.
        beginResetModel();
        known_rows = rowCount();
        known_columns = columnCount();
        endResetModel();
    } else {
        emit layoutAboutToBeChanged();
        emit layoutChanged();
    }
}

QString TableModel::cellText(double value) {
    return QString::number(value, 'f', 2);
}
