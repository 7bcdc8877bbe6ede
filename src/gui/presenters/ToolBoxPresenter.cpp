#include "presenters/ToolBoxPresenter.h"

#include "data/Spectrum.h"
#include "data/SpectrumFile.h"
#include "device/Spectrometer.h"
#include "models/Workspace.h"
#include "presenters/MainWindowPresenter.h"
#include "presenters/SpectrometerPlotPresenter.h"
#include "shell/MainWindow.h"
#include "views/SpectrometerPlotView.h"
#include "views/ToolBoxView.h"
#include "views/WorkspaceView.h"
#include "widgets/RgbColour.h"

#include "widgets/SpectrumListView.h"
#include <QColorDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

QString configValue(const ExperimentConfiguration& config, int position) {
    if (position >= config.size())
        return QString();
    return SpectrumFile::configValueText(config.at(position).second);
}

QColor chooseWithDialog(QWidget* parent, const QColor& initial) {
    return QColorDialog::getColor(initial, parent);
}

QString rgbStyle(const Rgb& colour) {
    return QStringLiteral("background-color: rgb(%1, %2, %3)")
        .arg(colour.red)
        .arg(colour.green)
        .arg(colour.blue);
}

} // namespace

ToolBoxPresenter::ToolBoxPresenter(ToolBoxView* view, QObject* parent)
    : QObject(parent)
    , toolbox_view(view)
    , spectrometer(view->spectrometer)
    , workspace_view(view->workspace_view)
    , colour_chooser(chooseWithDialog) {}

bool ToolBoxPresenter::continuousRunInProgress() const {
    // A frame task's own running flag drops between frames and may already be down when its
    // spectrum is shown; the run itself lasts until the user stops it.
    const MainWindowPresenter* main = toolbox_view->main_window->main_window_presenter;
    return main && main->continuousRunInProgress();
}

int ToolBoxPresenter::currentRow() const {
    if (!workspace_view || !workspace_view->workspace_model)
        return -1;
    return workspace_view->workspace_list_view()->currentIndex().row();
}

// --- building ------------------------------------------------------------------------------------

void ToolBoxPresenter::createTableModel() {
    table_model = new TableModel(DataColumns(TableModel::HEADERS.size()), this);
    toolbox_view->data_table_view->setModel(table_model);
}

void ToolBoxPresenter::initMeasurementProps() {
    ToolBoxView* view = toolbox_view;
    QLabel** labels[] = {&view->itime_label, &view->acc_label,     &view->avg_label,
                         &view->delay_label, &view->trigger_label, &view->measurement_label};
    const QString captions[] = {
        QStringLiteral("Integration Time: "), QStringLiteral("Accumulation Number: "),
        QStringLiteral("Averaging Number: "), QStringLiteral("Delay Time: "),
        QStringLiteral("Trigger Mode: "),     QStringLiteral("Measurement Type: "),
    };
    for (int i = 0; i < 6; ++i) {
        auto* label = new QLabel(captions[i]);
        // Values read from a file are whatever text the file held.
        label->setTextFormat(Qt::PlainText);
        // A long value ("Intensity (Sensitivity Corrected)") goes on to a second line rather
        // than past the panel's edge.
        label->setWordWrap(true);
        view->measurement_properties_layout->addWidget(label);
        *labels[i] = label;
    }
    view->measurement_properties_layout->addStretch(1);
    view->colour_button->setVisible(false);
}

// --- showing -------------------------------------------------------------------------------------

void ToolBoxPresenter::updateMeasurementProperties(const ExperimentConfiguration& config) {
    ToolBoxView* view = toolbox_view;
    view->itime_label->setText(
        QStringLiteral("Integration Time: %1 ms").arg(configValue(config, 0)));
    view->acc_label->setText(QStringLiteral("Accumulation Number: %1").arg(configValue(config, 1)));
    view->avg_label->setText(QStringLiteral("Averaging Number: %1").arg(configValue(config, 2)));
    view->delay_label->setText(QStringLiteral("Delay Time: %1 s").arg(configValue(config, 3)));
    view->trigger_label->setText(QStringLiteral("Trigger Mode: %1").arg(configValue(config, 4)));
    view->measurement_label->setText(
        QStringLiteral("Measurement Type: %1").arg(configValue(config, 5)));
}

void ToolBoxPresenter::updateSpectrumProperties(const std::shared_ptr<Spectrum>& spectrum) {
    if (!spectrum)
        return;
    ToolBoxView* view = toolbox_view;
    view->colour_button->setVisible(true);
    current_spectrum = spectrum;
    {
        // Showing a comment is no edit: it must not be written into whichever spectrum happens
        // to be the current row while the list changes.
        const QSignalBlocker blocker(view->comments_edit);
        view->comments_edit->setPlainText(spectrum->comment());
    }
    view->spectrum_name_edit->setText(spectrum->name());
    view->spectrum_name_edit->setCursorPosition(0);
    view->timestamp_label_info->setText(spectrum->timestamp());
    view->device_used_label_info->setText(spectrum->device_name());
    updateMeasurementProperties(spectrum->config());
    if (continuousRunInProgress())
        updateColourBox(QStringLiteral("red"));
    else
        updateColourBox();
}

void ToolBoxPresenter::updateColourBox(const std::optional<QString>& colour) {
    if (colour)
        toolbox_view->colour_button->setStyleSheet(
            QStringLiteral("background-color: %1").arg(*colour));
    else if (current_spectrum)
        toolbox_view->colour_button->setStyleSheet(rgbStyle(current_spectrum->colour()));
}

void ToolBoxPresenter::updateDataTable(const DataColumns& data) {
    table_model->setColumns(data, !continuousRunInProgress());
}

void ToolBoxPresenter::refreshDataTable() {
    table_model->refresh();
}

void ToolBoxPresenter::toggleCommentsAndColour(bool on) {
    toolbox_view->colour_button->setEnabled(on);
    toolbox_view->comments_edit->setEnabled(on);
}

void ToolBoxPresenter::clearToolboxData() {
    ToolBoxView* view = toolbox_view;
    // Replacing the live spectrum empties the list for a moment on every result of a run: the
    // table is then no more redrawn than for the result itself.
    updateDataTable(DataColumns(TableModel::HEADERS.size()));
    current_spectrum.reset();
    {
        const QSignalBlocker name_blocker(view->spectrum_name_edit);
        const QSignalBlocker comment_blocker(view->comments_edit);
        view->spectrum_name_edit->clear();
        view->timestamp_label_info->clear();
        view->device_used_label_info->clear();
        view->comments_edit->clear();
    }
    updateMeasurementProperties(ExperimentConfiguration{
        {QString(), QString()},
        {QString(), QString()},
        {QString(), QString()},
        {QString(), QString()},
        {QString(), QString()},
        {QString(), QString()},
    });
    view->colour_button->setVisible(false);
}

// --- the user's edits ----------------------------------------------------------------------------

void ToolBoxPresenter::updateSpectrumName() {
    const int row = currentRow();
    if (row < 0)
        return;
    Workspace* workspace = workspace_view->workspace_model;
    const std::shared_ptr<Spectrum> spectrum = workspace->getSpectrum(row);
    QStandardItem* item = workspace->list_view_model->item(row);
    if (!spectrum || !item)
        return;
    const QString name = toolbox_view->spectrum_name_edit->text();
    // The name first: the entry's change shows the current spectrum again, and the name box
    // must then show the new name.
    spectrum->setName(name);
    item->setText(name);
}

void ToolBoxPresenter::updateSpectrumComment() {
    const int row = currentRow();
    if (row < 0)
        return;
    const std::shared_ptr<Spectrum> spectrum = workspace_view->workspace_model->getSpectrum(row);
    if (spectrum)
        spectrum->setComment(toolbox_view->comments_edit->toPlainText());
}

void ToolBoxPresenter::changeSpectrumColour() {
    int row = currentRow();
    if (row < 0)
        return;
    Workspace* workspace = workspace_view->workspace_model;
    const std::shared_ptr<Spectrum> spectrum = workspace->getSpectrum(row);
    QStandardItem* item = workspace->list_view_model->item(row);
    if (!spectrum || !item)
        return;
    const Rgb initial = spectrum->colour();
    const QColor chosen = colour_chooser(toolbox_view->main_window, toQColor(initial));
    if (!chosen.isValid())
        return;
    // A result that arrived while the dialog was open may have moved or replaced the spectrum:
    // colour it where it is now, or not at all when it is gone.
    row = workspace->spectra().indexOf(spectrum);
    item = workspace->list_view_model->item(row);
    if (row < 0 || !item)
        return;
    const Rgb colour = toRgb(chosen);
    spectrum->setColour(colour);
    const QColor qcolour = toQColor(colour);
    item->setForeground(qcolour);
    toolbox_view->colour_button->setStyleSheet(rgbStyle(colour));
    workspace->list_view_model->setData(item->index(), qcolour, Qt::ForegroundRole);
    toolbox_view->main_window->plot_view()->presenter->updatePlotColour(row, colour);
}
