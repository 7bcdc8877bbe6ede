#pragma once

#include "data/Rgb.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVector>

#include <memory>
#include <optional>

class QAbstractItemView;
class QStandardItem;
class QStandardItemModel;
class Spectrum;

// The spectra of the application in list order and, beside them, the item model that the
// workspace list shows: row i of the model and element i of `spectra` always describe the same
// spectrum. Both grow only at the end; rows are removed one at a time or all together. The
// check state of a row lives in the item model only and is read from there each time.
//
// The workspace presenter is the only writer; the plot, the toolbox, the main presenter and the
// calibration tool read it. User-interface thread only.
class Workspace : public QObject {
    Q_OBJECT

public:
    // A row's curve data: the spectrum's colour and its values. The values have no value when
    // smoothed values were asked for and the spectrum was never smoothed.
    struct Dataset {
        Rgb colour;
        std::optional<QVector<double>> values;
    };

    // Creates the item model with the list view as its Qt parent and installs it on the view.
    // The workspace itself is a child of the list view too.
    Workspace(const QString& name, QAbstractItemView* workspace_list_view);

    // Appends the record, then the item as a new last row: a listener of the model's
    // rows-inserted notification finds the record already in place. Takes the item.
    void addSpectrum(std::shared_ptr<Spectrum> spectrum, QStandardItem* spectrum_item);
    // Removes row `index` from the model first (its rows-removed notification and the view's
    // change of current row arrive while the record is still in `spectra`), scrolls the list to
    // the row above unless `index` is 0 or the list held only this spectrum, then drops the
    // record. An index outside the list removes nothing.
    void deleteSpectrum(int index);
    // One model reset, no per-row removal notifications; then the records go.
    void clear();

    // Null for an index outside the list.
    std::shared_ptr<Spectrum> getSpectrum(int index) const;
    // Null when the list is empty.
    std::shared_ptr<Spectrum> lastSpectrum() const;
    int count() const { return spectra_.size(); }
    const QList<std::shared_ptr<Spectrum>>& spectra() const { return spectra_; }

    // The checked rows (check state not unchecked), in row order.
    QList<std::shared_ptr<Spectrum>> getCheckedSpectra() const;
    QList<QStandardItem*> getCheckedSpectraModelItems() const;
    // Colour and plain values of each checked row.
    QList<Dataset> getCheckedSpectraDataset() const;
    // Creation numbers of the checked rows (Spectrum::index, not rows), in row order.
    QList<int> checkedSpectraIndex() const;
    // Row numbers of the checked rows, ascending.
    QList<int> getCheckedListIndices() const;

    // No value when the model has no rows; otherwise the dataset of the smaller of `index` and
    // the last row (row 0 for a negative index), with the smoothed values when `smooth` is set.
    std::optional<Dataset> getDatasetAtIndex(int index, bool smooth = false) const;
    // The values part of getDatasetAtIndex; an empty array when the model has no rows.
    std::optional<QVector<double>> getDataAtIndex(int index, bool smooth = false) const;

    const QString name;
    QStandardItemModel* const list_view_model;
    QAbstractItemView* const workspace_list_view;

private:
    bool isChecked(int row) const;

    QList<std::shared_ptr<Spectrum>> spectra_;
};
