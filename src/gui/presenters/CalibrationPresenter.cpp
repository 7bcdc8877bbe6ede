/*
 * Runs the calibration tool. It fills the title and plot from the first checked spectrum and edits
 * the table. On Calibrate, it hands a copy of the model and the table's texts to a Worker on the
 * thread pool, which fits and writes to the device. The worker's progress, result, error and
 * finished signals come back to updateProgressbar, calResult, calError and finishedCalibration.
 * calResult branches three ways: a written calibration asks whether to close the tool, a failed
 * write goes to writeFailed with an optional restore, and a refusal gets a message. The calibrated
 * flag set there decides whether onClose reads the scan length and wavelengths back.
 */
#include "presenters/CalibrationPresenter.h"

#include "device/Spectrometer.h"
#include "device/Worker.h"
#include "device/WorkerSignals.h"
#include "models/Workspace.h"
#include "presenters/GuidedCalibrationPresenter.h"
#include "shell/MainWindow.h"
#include "views/CalibrationPlotView.h"
#include "views/CalibrationToolView.h"
#include "views/CalibrationView.h"
#include "views/WorkspaceView.h"
#include "widgets/Confirm.h"
#include "widgets/NotifyUser.h"
#include "widgets/RunnerProgress.h"

#include <QItemSelectionModel>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

Q_LOGGING_CATEGORY(lcCalibrationPresenter, "presenters.CalibrationPresenter", QtInfoMsg)

namespace {

const QString NO_DEVICE_TEXT = QStringLiteral(
    "No device connected: nothing was sent. Connect the spectrometer to write the calibration.");

const QString REFUSED_TEXT = QStringLiteral(
    "Minimum of 2 data points required for calibration, otherwise calibration is not monotonic.");

// A null view gives a null workspace; each caller returns early on it.
Workspace* workspaceOf(WorkspaceView* view) {
    return view ? view->workspace_model : nullptr;
}

} // namespace

// Without a main window, the tool uses the global pool and has no workspace view or spectrometer,
// so polynomialFit stops at its port check.
CalibrationPresenter::CalibrationPresenter(CalibrationView* view, MainWindow* window,
                                           QObject* parent)
    : QObject(parent)
    , cal_view(view)
    , main_window(window)
    , threadpool(window ? window->threadpool() : QThreadPool::globalInstance())
    , workspace_view(window ? window->workspace_view() : nullptr)
    , spectrometer(window ? window->spectrometer : nullptr) {}

// Creation numbers count from zero, so 0 gives "Calibration | Spectrum 1".
QString CalibrationPresenter::titleText(int creation_number) {
    return QStringLiteral("Calibration | Spectrum %1").arg(creation_number + 1);
}

void CalibrationPresenter::configureTitle() {
    const Workspace* workspace = workspaceOf(workspace_view);
    if (!workspace)
        return;
    // Only the first checked spectrum counts; with none checked, the title is left as it was.
    const QList<int> checked = workspace->checkedSpectraIndex();
    if (!checked.isEmpty())
        cal_view->setWindowTitle(titleText(checked.first()));
}

void CalibrationPresenter::plotCalibrationSpectrum() {
    const Workspace* workspace = workspaceOf(workspace_view);
    if (!workspace || !cal_view->cal_plot)
        return;
    // Nothing is drawn when no spectrum is checked or the first one has no values.
    const QList<Workspace::Dataset> datasets = workspace->getCheckedSpectraDataset();
    if (datasets.isEmpty() || !datasets.first().values)
        return;
    cal_view->cal_plot->plotData(*datasets.first().values);
}

void CalibrationPresenter::addRow() {
    QTableWidget* table = cal_view->cal_table();
    table->insertRow(table->rowCount());
}

void CalibrationPresenter::removeRow() {
    QTableWidget* table = cal_view->cal_table();
    const QModelIndexList selected = table->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) {
        NotifyUser(cal_view, QStringLiteral("No Item Selected"),
                   QStringLiteral("No item selected, please select an item to remove."))
            .show();
        return;
    }
    // Selected indexes are cells, so a row with several selected cells appears more than once. The
    // set keeps each row once and in order. With rows 1 and 3 selected, 3 goes first; removing 1
    // first would shift row 3 to 2.
    std::set<int> rows;
    for (const QModelIndex& index : selected)
        rows.insert(index.row());
    // From the bottom up, so that the rows still to go keep their numbers.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        table->removeRow(*row);
}

CalibrationModel::Table CalibrationPresenter::tableTexts() const {
    const QTableWidget* table = cal_view->cal_table();
    CalibrationModel::Table texts;
    texts.reserve(table->rowCount());
    for (int row = 0; row < table->rowCount(); ++row) {
        CalibrationModel::Row entry;
        const QTableWidgetItem* pixel = table->item(row, CalibrationToolView::PIXEL_COLUMN);
        // A row left out of the fit (an outlier, a line crowded or faint) is not written.
        if (pixel && pixel->data(Qt::CheckStateRole).isValid() &&
            pixel->checkState() == Qt::Unchecked)
            continue;
        if (pixel)
            entry.pixel = pixel->text();
        if (const QTableWidgetItem* wavelength =
                table->item(row, CalibrationToolView::WAVELENGTH_COLUMN))
            entry.wavelength = wavelength->text();
        texts << entry;
    }
    return texts;
}

void CalibrationPresenter::polynomialFit() {
    // Cleared first, so an attempt that is refused or cancelled here leaves onClose with nothing
    // to read.
    calibrated = false;
    // The calibration is written to the device: without an open port nothing is sent.
    if (!spectrometer || !spectrometer->hasOpenPort()) {
        NotifyUser(cal_view, QStringLiteral("No device connected"), NO_DEVICE_TEXT).show();
        return;
    }
    GuidedCalibrationPresenter* guided = cal_view->guided_presenter;
    // Lines that do not match the lamp are written only when the user says so, knowing why.
    if (guided && guided->hasFoundLines() && !guided->mismatch().isEmpty()) {
        Confirm question(cal_view, QStringLiteral("Calibrate"), false,
                         guided->mismatch() + QStringLiteral(" Write this calibration anyway?"));
        if (question.show() != QMessageBox::Yes)
            return;
    }
    // Lines found in the spectrum are looked at on their new wavelengths before they are written.
    if (guided && guided->hasFoundLines() && !guided->preview(true))
        return;
    // The task gets copies: the table may be edited and the tool closed while it runs.
    CalibrationModel model = polynomial;
    if (guided)
        model.setFitKind(guided->fitKind());
    const CalibrationModel::Table texts = tableTexts();
    Spectrometer* device = spectrometer;
    worker = new Worker([model, texts, device](const Worker::Emitter& result_signal,
                                               const Worker::Emitter& progress_signal) {
        model.fit(*device, texts, result_signal, progress_signal);
    });
    WorkerSignals* signals_ = worker->worker_signals();
    connect(signals_, &WorkerSignals::finished, this, &CalibrationPresenter::finishedCalibration);
    connect(signals_, &WorkerSignals::result, this, &CalibrationPresenter::calResult);
    connect(signals_, &WorkerSignals::progress, this, &CalibrationPresenter::updateProgressbar);
    connect(signals_, &WorkerSignals::error, this, &CalibrationPresenter::calError);

    // A bar left from an earlier run is deleted later, and a new one with PROGRESS_STEPS as its
    // range takes its place.
    if (progressbar)
        progressbar->deleteLater();
    progressbar = new RunnerProgress(cal_view, PROGRESS_STEPS, QStringLiteral("Calibrating..."));
    progressbar->setObjectName(QStringLiteral("calibration_progressbar"));
    progressbar->hide();
    cal_view->left_vertical_layout()->addWidget(progressbar);

    CalibrationToolView* tools = cal_view->cal_toolbox;
    tools->calibrate_button->setEnabled(false);
    // Both buttons stay off until finishedCalibration or handleMessageBox turns them on again.
    tools->done_button->setEnabled(false);

    progressbar->window()->raise();
    // Set before the task is queued, so calibrationRunning is true from the moment the task can
    // run.
    running = true;
    threadpool->start(worker);
    progressbar->show();
}

void CalibrationPresenter::updateProgressbar(const QVariant& value) {
    if (!progressbar)
        return;
    // Each progress value is an increment added to the bar: at 2, a value of 1 moves it to 3.
    progressbar->setValue(progressbar->value() + value.toInt());
    progressbar->window()->raise();
}

// Runs whatever the outcome. It drops the worker pointer, because the pool owns the task, and
// turns both buttons back on.
void CalibrationPresenter::finishedCalibration() {
    running = false;
    worker = nullptr;
    if (progressbar)
        progressbar->hide();
    cal_view->cal_toolbox->calibrate_button->setEnabled(true);
    cal_view->cal_toolbox->done_button->setEnabled(true);
}

void CalibrationPresenter::calResult(const QVariant& result) {
    // The task has nothing left to do with the device once its result is out.
    running = false;
    const auto outcome = result.value<CalibrationModel::WriteOutcome>();
    switch (outcome.status) {
    case CalibrationModel::WriteOutcome::Status::Written:
        if (cal_view->guided_presenter)
            cal_view->guided_presenter->recordWritten(outcome);
        handleMessageBox();
        return;
    case CalibrationModel::WriteOutcome::Status::Failed:
        calibrated = false;
        writeFailed(outcome);
        return;
    case CalibrationModel::WriteOutcome::Status::Refused:
        break;
    }
    // Only a Refused outcome reaches this line; the other two cases return above.
    NotifyUser(cal_view, QStringLiteral("Calibration Error"), REFUSED_TEXT).show();
    qCCritical(lcCalibrationPresenter).noquote() << REFUSED_TEXT;
    calibrated = false;
}

void CalibrationPresenter::calError(const ErrorRecord& record) {
    running = false;
    calibrated = false;
    if (progressbar)
        progressbar->hide();
    const QString text =
        QStringLiteral("The calibration could not be computed: %1. Nothing was sent to the device.")
            .arg(record.message);
    qCCritical(lcCalibrationPresenter).noquote() << text;
    NotifyUser(cal_view, QStringLiteral("Calibration Error"), text).show();
}

void CalibrationPresenter::writeFailed(const CalibrationModel::WriteOutcome& outcome) {
    if (progressbar)
        progressbar->hide();
    const QString text = CalibrationModel::failureText(outcome);
    qCCritical(lcCalibrationPresenter).noquote() << text;
    // Coefficients were changed and the old ones are known: they can be written back.
    const bool restorable = !outcome.acknowledged.isEmpty() && !outcome.previous.empty();
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Calibration Error"), text,
                    QMessageBox::Close, cal_view);
    if (restorable) {
        box.setInformativeText(QStringLiteral(
            "Restore writes back the coefficients the device held before this calibration."));
        box.addButton(QMessageBox::Reset)->setText(QStringLiteral("Restore"));
        box.setDefaultButton(QMessageBox::Reset);
    }
    if (box.exec() == QMessageBox::Reset && restorable)
        restoreCoefficients(outcome.previous);
}

bool CalibrationPresenter::restoreCoefficients(const std::vector<double>& previous) {
    // The old coefficients go through sendCommand on this thread, so the call returns only when
    // the device has answered. Only a Written status counts as restored.
    const CalibrationModel::WriteOutcome restored = polynomial.restore(
        [this](const QByteArray& command) { return spectrometer->sendCommand(command); }, previous);
    if (restored.status == CalibrationModel::WriteOutcome::Status::Written) {
        qCInfo(lcCalibrationPresenter) << "The previous calibration was restored";
        NotifyUser(cal_view, QStringLiteral("Calibration Restored"),
                   QStringLiteral("The device holds its previous calibration again."))
            .show();
        return true;
    }
    const QString text =
        QStringLiteral("The previous calibration was not restored: %1.").arg(restored.failure);
    qCCritical(lcCalibrationPresenter).noquote() << text;
    NotifyUser(cal_view, QStringLiteral("Calibration Error"), text).show();
    return false;
}

void CalibrationPresenter::handleMessageBox() {
    if (progressbar)
        progressbar->hide();
    calibrated = true;
    Confirm question(cal_view, QStringLiteral("Calibration Complete. Exit tool?"), false,
                     QStringLiteral("Do you want to close the window?"));
    const QMessageBox::StandardButton answer = question.show();
    // Done is turned on whatever the answer. Calibrate comes back only when the tool stays open.
    cal_view->cal_toolbox->done_button->setEnabled(true);
    if (answer == QMessageBox::Yes)
        cal_view->close();
    else
        cal_view->cal_toolbox->calibrate_button->setEnabled(true);
}

void CalibrationPresenter::onClose() {
    // The new wavelengths are read only from a device that took the whole calibration and is
    // still there; a failed read must not leave pixel numbers in their place.
    if (!calibrated || !spectrometer || !spectrometer->hasOpenPort())
        return;
    spectrometer->getScanLength();
    spectrometer->getWavelengths();
}
