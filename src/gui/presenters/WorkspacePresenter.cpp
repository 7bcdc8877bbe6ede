#include "presenters/WorkspacePresenter.h"

#include "data/LoadedSpectrum.h"
#include "data/Spectrum.h"
#include "data/SpectrumFileRecord.h"
#include "device/Spectrometer.h"
#include "models/TableModel.h"
#include "models/Workspace.h"
#include "presenters/MainWindowPresenter.h"
#include "presenters/SpectrometerPlotPresenter.h"
#include "presenters/ToolBoxPresenter.h"
#include "shell/MainWindow.h"
#include "views/SmoothingView.h"
#include "views/SpectrometerPlotView.h"
#include "views/ToolBoxView.h"
#include "views/WorkspaceFrame.h"
#include "views/WorkspaceView.h"
#include "widgets/Confirm.h"
#include "widgets/RgbColour.h"

#include "widgets/SpectrumListView.h"
#include <QAction>
#include <QColor>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLoggingCategory>
#include <QStandardItem>
#include <QStandardItemModel>

Q_LOGGING_CATEGORY(lcWorkspacePresenter, "presenters.WorkspacePresenter", QtInfoMsg)

namespace {

const QString BACKGROUND_TYPE = QStringLiteral("Bg");
const QString REFERENCE_TYPE = QStringLiteral("Ref");

// The table's columns share the spectrum's arrays; values a spectrum does not have show as empty
// cells.
TableModel::Column cells(const QVector<double>& values) {
    return TableModel::Column::numbers(values);
}
TableModel::Column emptyTexts(int count) {
    return TableModel::Column::blank(count);
}

// During a live run: the toolbox's texts and table change no more often than anyone can read
// them, the list of rows as often as it can usefully move.
constexpr int TOOLBOX_UPDATES_PER_SECOND = 10;
constexpr int LIST_PAINTS_PER_SECOND = 30;

} // namespace

WorkspacePresenter::WorkspacePresenter(WorkspaceView* view, QObject* parent)
    : QObject(parent)
    , workspace_view(view)
    , main_window(view->main_window)
    , spectrometer(view->spectrometer)
    , toolbox_limiter(
          TOOLBOX_UPDATES_PER_SECOND, [this] { updateToolboxData(); }, this)
    , list_paint_limiter(
          LIST_PAINTS_PER_SECOND, [this] { listView()->setUpdatesEnabled(true); }, this) {}

// --- collaborators, reached through the main window when needed ---------------------------------

Workspace* WorkspacePresenter::workspace() const {
    return workspace_view->workspace_model;
}

SpectrumListView* WorkspacePresenter::listView() const {
    return workspace_view->workspace_list_view();
}

SpectrometerPlotPresenter* WorkspacePresenter::plotPresenter() const {
    return main_window->plot_view()->presenter;
}

ToolBoxPresenter* WorkspacePresenter::toolboxPresenter() const {
    return main_window->toolbox_view()->toolbox_presenter;
}

MainWindowPresenter* WorkspacePresenter::mainPresenter() const {
    return main_window->main_window_presenter;
}

bool WorkspacePresenter::isChecked(const QStandardItem* item) const {
    return item && item->checkState() != Qt::Unchecked;
}

std::optional<std::pair<int, int>> WorkspacePresenter::smoothingParameters() const {
    const SmoothingView* panel = main_window->plot_view()->smoothing_view;
    if (!panel || !panel->isChecked())
        return std::nullopt;
    return panel->smoothingParameters();
}

// --- creation ------------------------------------------------------------------------------------

void WorkspacePresenter::createWorkspace() {
    auto* created = new Workspace(QStringLiteral("Main Workspace"), listView());
    workspace_view->workspace_model = created;
    QStandardItemModel* model = created->list_view_model;
    connect(model, &QStandardItemModel::itemChanged, this, &WorkspacePresenter::handleItemChange);
    connect(model, &QStandardItemModel::rowsInserted, this, &WorkspacePresenter::handleInsertIndex);
    connect(model, &QStandardItemModel::rowsRemoved, this, &WorkspacePresenter::handleRemoveIndex);
}

// --- new results ---------------------------------------------------------------------------------

template <typename AddEntry>
void WorkspacePresenter::addResult(bool load, const AddEntry& add_entry) {
    loaded = load;
    Workspace* ws = workspace();
    const std::shared_ptr<Spectrum> last = ws->lastSpectrum();
    const int index = last ? last->index() + 1 : 0;

    if (workspace_view->keep_new_spectra) {
        // A continuous run shows only its newest spectrum; loaded files all stay shown, also
        // when the last run was continuous.
        if (!load)
            uncheckPrevious(ws->count() - 1);
        last_spectrum_kept = true;
    } else {
        last_spectrum_kept = false;
    }

    // The live entry gives way. A background or reference entry is kept whatever the Keep
    // action says: the action may still be enabled from an entry deleted while a run went on,
    // and the designated entry must not vanish with the spectrometer still using its values.
    const int last_row = ws->count() - 1;
    if (!spectrumKept() && last_row >= 0) {
        const QStandardItem* newest = ws->list_view_model->item(last_row);
        if (newest != background_model_item && newest != reference_model_item) {
            deletion_in_progress = true;
            // Its successor follows at once: the list is never shown empty in between (no
            // cleared panels, no actions switched off and on again for every result).
            deleteSpectrum(last_row, false);
        }
    }

    add_entry(index);
    toggleWorkspaceActions(true);
    // Only a measured spectrum is ever designated: a loaded file never becomes the background
    // or the reference.
    if (!load)
        setAsBackgroundOrReference();
}

void WorkspacePresenter::updateWorkspace(const QVector<double>& data) {
    addResult(false, [this, &data](int index) { addSpectrum(index, data); });
}

bool WorkspacePresenter::updateWorkspace(const SpectrumFileRecord& data) {
    // Checked before anything changes: a record that cannot become a spectrum leaves the
    // workspace as it was.
    if (const QString reason = LoadedSpectrum::problem(data); !reason.isEmpty()) {
        qCWarning(lcWorkspacePresenter).noquote()
            << QStringLiteral("A spectrum file record was not added: %1").arg(reason);
        return false;
    }
    addResult(true, [this, &data](int index) {
        addLoadedSpectrum(std::make_shared<LoadedSpectrum>(index, QString(), data));
    });
    return true;
}

std::pair<QStandardItem*, QString> WorkspacePresenter::createSpectrumItem(int index) const {
    QString text = QStringLiteral("Spectrum %1").arg(index + 1);
    const MainWindowPresenter* presenter = mainPresenter();
    if (presenter->set_as_background)
        text += QStringLiteral(" (Bg)");
    else if (presenter->set_as_reference)
        text += QStringLiteral(" (Ref)");
    return {checkedItem(text), text};
}

QStandardItem* WorkspacePresenter::checkedItem(const QString& text) {
    auto* item = new QStandardItem(text);
    item->setCheckable(true);
    item->setCheckState(Qt::Checked);
    return item;
}

void WorkspacePresenter::addSpectrum(int index, const QVector<double>& data) {
    const auto [item, name] = createSpectrumItem(index);
    std::shared_ptr<Spectrum> spectrum;
    if (name.contains(BACKGROUND_TYPE)) {
        spectrum = std::make_shared<Spectrum>(index, name, data, *spectrometer, BACKGROUND_TYPE);
        if (background_model_item)
            deleteSpectrum(background_model_item->row(), false);
        background_model_item = item;
    } else if (name.contains(REFERENCE_TYPE)) {
        spectrum = std::make_shared<Spectrum>(index, name, data, *spectrometer, REFERENCE_TYPE);
        if (reference_model_item)
            deleteSpectrum(reference_model_item->row(), false);
        reference_model_item = item;
    } else {
        spectrum = std::make_shared<Spectrum>(index, name, data, *spectrometer);
    }
    appendEntry(item, spectrum);
}

void WorkspacePresenter::addLoadedSpectrum(std::shared_ptr<Spectrum> spectrum) {
    // The file's name, as the record holds it: no background or reference suffix.
    QStandardItem* item = checkedItem(spectrum->name());
    appendEntry(item, std::move(spectrum));
}

void WorkspacePresenter::appendEntry(QStandardItem* item, std::shared_ptr<Spectrum> spectrum) {
    item->setForeground(toQColor(spectrum->colour()));
    Workspace* ws = workspace();
    ws->addSpectrum(std::move(spectrum), item);
    deletion_in_progress = false;

    // The view follows the new current row only when scrolling to new spectra is on.
    SpectrumListView* view = listView();
    if (mainPresenter()->continuousRunInProgress()) {
        // Rows of a live run come faster than a screen refreshes: the list is drawn again a
        // few dozen times a second, with every row in it.
        view->setUpdatesEnabled(false);
        list_paint_limiter.schedule();
    }
    const bool auto_scroll = view->hasAutoScroll();
    view->setAutoScroll(workspace_view->scroll_to_spectrum);
    view->setCurrentIndex(item->index());
    view->setAutoScroll(auto_scroll);
    if (workspace_view->scroll_to_spectrum)
        view->scrollTo(item->index());
}

void WorkspacePresenter::setAsBackgroundOrReference() {
    MainWindowPresenter* presenter = mainPresenter();
    if (presenter->set_as_background) {
        presenter->setBackgroundSpectrum();
        keepSelectedSpectrum();
    } else if (presenter->set_as_reference) {
        presenter->setReferenceSpectrum();
        keepSelectedSpectrum();
    }
}

// --- keeping and the tool bar's state
// -------------------------------------------------------------

void WorkspacePresenter::keepSelectedSpectrum() {
    workspace_view->frame()->keep_spectrum_action->setEnabled(false);
    last_spectrum_kept = true;
    plotPresenter()->refreshLastPlotItem();
    // Written now, also while a frame is being read: the next result would take its place as
    // the newest entry before any later autosave could see it.
    mainPresenter()->autosaveSpectrum(workspace()->lastSpectrum());
}

bool WorkspacePresenter::spectrumKept() const {
    return !workspace_view->frame()->keep_spectrum_action->isEnabled();
}

void WorkspacePresenter::toggleWorkspaceActions(bool enabled) {
    WorkspaceFrame* frame = workspace_view->frame();
    frame->uncheck_all_action->setEnabled(enabled);
    frame->check_all_action->setEnabled(enabled);
    frame->clear_all_action->setEnabled(enabled);
    frame->delete_action->setEnabled(enabled);
    frame->keep_spectrum_action->setEnabled(enabled && !workspace_view->keep_new_spectra);
}

// --- the item model's notifications ------------------------------------------------------------

void WorkspacePresenter::handleInsertIndex(const QModelIndex& parent, int first, int last) {
    static_cast<void>(parent);
    static_cast<void>(last);
    Workspace* ws = workspace();
    const std::shared_ptr<Spectrum> spectrum = ws->getSpectrum(first);
    if (!spectrum)
        return;
    const auto smoothing = smoothingParameters();
    if (smoothing)
        spectrum->smoothData(smoothing->first, smoothing->second);
    const auto dataset = ws->getDatasetAtIndex(first, smoothing.has_value());
    if (!dataset)
        return;
    const bool checked = isChecked(ws->list_view_model->item(first));
    SpectrometerPlotPresenter* plot = plotPresenter();
    if (checked)
        plot->visible_plots_no += 1;
    plot->addPlotDataItem(*dataset, first, checked, loaded);
}

void WorkspacePresenter::handleRemoveIndex(const QModelIndex& parent, int first, int last) {
    static_cast<void>(parent);
    static_cast<void>(last);
    plotPresenter()->removePlotDataItem(first);
}

void WorkspacePresenter::handleItemChange(QStandardItem* item) {
    const int row = item->row();
    const bool checked = isChecked(item);
    SpectrometerPlotPresenter* plot = plotPresenter();
    // A new text or colour leaves the count alone: only a change of the shown state counts.
    const bool was_shown = plot->isShown(row);
    plot->toggleShowPlotItem(row, checked);
    if (checked && !was_shown)
        plot->visible_plots_no += 1;
    else if (!checked && was_shown)
        plot->visible_plots_no -= 1;
    // Only this row changed: its curve is brought up to date (smoothed while smoothing is on),
    // without going through every other checked row of a long list.
    if (checked)
        refreshCurve(row);
    followInToolbox();
}

void WorkspacePresenter::followInToolbox() {
    const MainWindowPresenter* presenter = mainPresenter();
    if (presenter->continuousRunInProgress() || presenter->worker) {
        // A live run's rows, and a load's files, come faster than anyone reads a table: the
        // toolbox shows the current row a few times a second.
        toolbox_limiter.schedule();
    } else {
        toolbox_limiter.cancel();
        updateToolboxData();
    }
}

void WorkspacePresenter::refreshCurve(int row) {
    const std::shared_ptr<Spectrum> spectrum = workspace()->getSpectrum(row);
    if (!spectrum)
        return;
    QVector<double> values = spectrum->data();
    if (const auto smoothing = smoothingParameters()) {
        spectrum->smoothData(smoothing->first, smoothing->second);
        values = spectrum->smoothed_data().value_or(values);
    }
    plotPresenter()->updatePlotItem(spectrum->wavs(), values, row);
}

// --- selection
// -------------------------------------------------------------------------------------

void WorkspacePresenter::onRowChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (current.isValid())
        followInToolbox();
    updatePlotWithSelectedSpectra(current, previous);
    // The replaced live entry's successor follows at once and sets the Keep action itself.
    if (spectrometer->is_running || deletion_in_progress)
        return;
    // Counted now: during a removal this still includes the row being removed.
    const int rows = workspace()->list_view_model->rowCount();
    QAction* keep = workspace_view->frame()->keep_spectrum_action;
    if (!current.isValid() || current.row() < rows - 1)
        keep->setEnabled(false);
    else if (rows > 1)
        keep->setEnabled(!last_spectrum_kept);
}

void WorkspacePresenter::updatePlotWithSelectedSpectra(const QModelIndex& current,
                                                       const QModelIndex& previous) {
    if (deletion_in_progress)
        return;
    const QStandardItemModel* model = workspace()->list_view_model;
    SpectrometerPlotPresenter* plot = plotPresenter();
    if (previous.isValid())
        plot->toggleShowPlotItem(previous.row(), isChecked(model->itemFromIndex(previous)));
    if (current.isValid()) {
        if (isChecked(model->itemFromIndex(current)))
            plot->toggleShowSelectedPlotDataItem(current.row(),
                                                 previous.isValid() ? previous.row() : -1);
        else
            plot->toggleShowPlotItem(current.row(), false);
    }
}

void WorkspacePresenter::updateToolboxData(std::optional<int> row) {
    const int selected = row.value_or(listView()->currentIndex().row());
    if (selected < 0)
        return;
    const std::shared_ptr<Spectrum> spectrum = workspace()->getSpectrum(selected);
    if (!spectrum)
        return;
    const QVector<double>& values = spectrum->data();
    const std::optional<QString>& type = spectrum->spectrum_type();
    const bool special = type == BACKGROUND_TYPE || type == REFERENCE_TYPE;
    const auto& smoothed = spectrum->smoothed_data();
    ToolBoxPresenter::DataColumns columns{
        cells(spectrum->wavs()),
        special ? emptyTexts(values.size()) : cells(values),
        smoothed ? cells(*smoothed) : emptyTexts(values.size()),
        cells(spectrum->bg_data()),
        cells(spectrum->ref_data()),
    };
    ToolBoxPresenter* toolbox = toolboxPresenter();
    toolbox->updateDataTable(columns);
    toolbox->updateSpectrumProperties(spectrum);
}

// --- smoothing -----------------------------------------------------------------------------------

void WorkspacePresenter::updateSmoothing() {
    Workspace* ws = workspace();
    // The stored setting may switch smoothing on before the workspace exists.
    if (!ws)
        return;
    for (int row : ws->getCheckedListIndices())
        refreshCurve(row);
    updateToolboxData();
}

// --- deleting
// --------------------------------------------------------------------------------------

void WorkspacePresenter::deleteSpectrum(int row, bool refresh) {
    Workspace* ws = workspace();
    // The designated entries are forgotten with their row, so that no pointer outlives its item.
    if (const QStandardItem* item = ws->list_view_model->item(row)) {
        if (item == background_model_item)
            background_model_item = nullptr;
        if (item == reference_model_item)
            reference_model_item = nullptr;
    }
    ws->deleteSpectrum(row);
    if (refresh && ws->count() == 0)
        refreshGui();
}

void WorkspacePresenter::deleteSelectedSpectra() {
    QItemSelectionModel* selection = listView()->selectionModel();
    const int selected = selection->selectedIndexes().size();
    for (int i = 0; i < selected; ++i) {
        const QModelIndexList indexes = selection->selectedIndexes();
        if (indexes.isEmpty())
            break;
        const int row = indexes.first().row();
        if (row == -1)
            continue;
        deleteSpectrum(row);
        if (workspace()->list_view_model->rowCount() == 0)
            toggleWorkspaceActions(false);
        handleMeasurementType();
    }
}

void WorkspacePresenter::clearAllSpectra() {
    Confirm question(
        main_window, QStringLiteral("Clear Workspace?"), false,
        QStringLiteral("Are you sure you want to delete all spectra from the workspace?"));
    if (question.show() != QMessageBox::Yes)
        return;
    workspace()->clear();
    SpectrometerPlotPresenter* plot = plotPresenter();
    plot->clearPlot();
    plot->clearPlotItems();
    refreshGui();
}

void WorkspacePresenter::refreshGui() {
    plotPresenter()->updatePlot();
    toggleWorkspaceActions(false);
    toolboxPresenter()->clearToolboxData();
    background_model_item = nullptr;
    reference_model_item = nullptr;
    handleMeasurementType();
}

void WorkspacePresenter::handleMeasurementType() {
    QComboBox* combo = main_window->measurement_combo;
    if (!background_model_item) {
        main_window->bg_selected_label->setText(QStringLiteral("Background selected: False"));
        spectrometer->setBackgroundData(QVector<double>());
        combo->setCurrentIndex(0);
    }
    if (!reference_model_item) {
        main_window->ref_selected_label->setText(QStringLiteral("Reference selected: False"));
        spectrometer->setReferenceData(QVector<double>());
        combo->setCurrentIndex(0);
    }
    if (main_window->main_window_presenter)
        main_window->main_window_presenter->refreshProvenance();
}

// --- check boxes
// -----------------------------------------------------------------------------------

void WorkspacePresenter::toggleCheckSelectedSpectra() {
    const QStandardItemModel* model = workspace()->list_view_model;
    for (const QModelIndex& index : listView()->selectionModel()->selectedIndexes())
        if (QStandardItem* item = model->itemFromIndex(index))
            item->setCheckState(Qt::Checked);
}

void WorkspacePresenter::toggleUncheckAllSpectra() {
    const QStandardItemModel* model = workspace()->list_view_model;
    for (int row = 0; row < model->rowCount(); ++row)
        model->item(row)->setCheckState(Qt::Unchecked);
    plotPresenter()->hidePeaksWidths();
}

void WorkspacePresenter::uncheckPrevious(int row) {
    if (!spectrometer->is_continuous)
        return;
    if (QStandardItem* item = workspace()->list_view_model->item(row))
        item->setCheckState(Qt::Unchecked);
}
