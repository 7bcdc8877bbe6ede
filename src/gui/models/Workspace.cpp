/*
 * Keeps each spectrum record in a list that runs parallel to the rows of a QStandardItemModel
 * shown in a list view. The check state of a row is read from its item each time it is needed. The
 * checked-row queries all build on getCheckedListIndices(). Deletion removes the model row before
 * the record so that listeners still find it in place. Index lookups either reject out-of-range
 * rows or clamp them.
 */
#include "models/Workspace.h"

#include "data/Spectrum.h"

#include <QAbstractItemView>
#include <QStandardItemModel>

#include <algorithm>
#include <utility>

// The view becomes the parent of both the workspace and the model, so both live as long as the
// view does.
Workspace::Workspace(const QString& workspace_name, QAbstractItemView* list_view)
    : QObject(list_view)
    , name(workspace_name)
    , list_view_model(new QStandardItemModel(list_view))
    , workspace_list_view(list_view) {
    workspace_list_view->setModel(list_view_model);
}

void Workspace::addSpectrum(std::shared_ptr<Spectrum> spectrum, QStandardItem* spectrum_item) {
    spectra_.append(std::move(spectrum));
    list_view_model->appendRow(spectrum_item);
}

void Workspace::deleteSpectrum(int index) {
    // The index must be valid in both the list and the model, or nothing is removed.
    if (index < 0 || index >= spectra_.size() || index >= list_view_model->rowCount())
        return;
    // This is read before anything is removed, so it reflects the list as it was before this
    // deletion.
    const bool several = spectra_.size() > 1;
    list_view_model->removeRow(index);
    // For example, deleting row 3 brings row 2 into view.
    if (index != 0 && several)
        workspace_list_view->scrollTo(list_view_model->index(index - 1, 0),
                                      QAbstractItemView::EnsureVisible);
    spectra_.removeAt(index);
}

void Workspace::clear() {
    list_view_model->clear();
    spectra_.clear();
}

std::shared_ptr<Spectrum> Workspace::getSpectrum(int index) const {
    if (index < 0 || index >= spectra_.size())
        return nullptr;
    return spectra_.at(index);
}

std::shared_ptr<Spectrum> Workspace::lastSpectrum() const {
    return spectra_.isEmpty() ? nullptr : spectra_.last();
}

bool Workspace::isChecked(int row) const {
    const QStandardItem* item = list_view_model->item(row);
    // A partly checked item counts as checked; a row with no item counts as unchecked.
    return item && item->checkState() != Qt::Unchecked;
}

QList<int> Workspace::getCheckedListIndices() const {
    QList<int> rows;
    // Only rows present in both the model and the list are scanned, so the spectra_.at() calls in
    // the callers stay in range.
    const int last = std::min(list_view_model->rowCount(), spectra_.size());
    for (int row = 0; row < last; ++row)
        if (isChecked(row))
            rows.append(row);
    return rows;
}

QList<std::shared_ptr<Spectrum>> Workspace::getCheckedSpectra() const {
    QList<std::shared_ptr<Spectrum>> checked;
    for (int row : getCheckedListIndices())
        checked.append(spectra_.at(row));
    return checked;
}

QList<QStandardItem*> Workspace::getCheckedSpectraModelItems() const {
    QList<QStandardItem*> items;
    for (int row : getCheckedListIndices())
        items.append(list_view_model->item(row));
    return items;
}

QList<Workspace::Dataset> Workspace::getCheckedSpectraDataset() const {
    QList<Dataset> datasets;
    for (int row : getCheckedListIndices()) {
        const Spectrum& spectrum = *spectra_.at(row);
        datasets.append(Dataset{spectrum.colour(), spectrum.data()});
    }
    return datasets;
}

QList<int> Workspace::checkedSpectraIndex() const {
    QList<int> numbers;
    for (int row : getCheckedListIndices())
        numbers.append(spectra_.at(row)->index());
    return numbers;
}

std::optional<Workspace::Dataset> Workspace::getDatasetAtIndex(int index, bool smooth) const {
    const int rows = std::min(list_view_model->rowCount(), spectra_.size());
    if (rows == 0)
        return std::nullopt;
    // For example, with 3 rows an index of 7 reads row 2 and an index of -1 reads row 0.
    const Spectrum& spectrum = *spectra_.at(std::clamp(index, 0, rows - 1));
    if (smooth)
        return Dataset{spectrum.colour(), spectrum.smoothed_data()};
    return Dataset{spectrum.colour(), spectrum.data()};
}

std::optional<QVector<double>> Workspace::getDataAtIndex(int index, bool smooth) const {
    const std::optional<Dataset> dataset = getDatasetAtIndex(index, smooth);
    // An empty model gives an empty array here. No value comes back only when smoothed data was
    // asked for and the spectrum has none.
    if (!dataset)
        return QVector<double>();
    return dataset->values;
}
