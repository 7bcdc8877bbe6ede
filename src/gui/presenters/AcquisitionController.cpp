#include "presenters/AcquisitionController.h"

#include "app/Defaults.h"
#include "data/Spectrum.h"
#include "device/Spectrometer.h"
#include "models/Workspace.h"
#include "numeric/NumberText.h"
#include "presenters/AutoExposurePresenter.h"
#include "presenters/MainWindowPresenter.h"
#include "presenters/SpectrometerPlotPresenter.h"
#include "presenters/TimeSeriesPresenter.h"
#include "presenters/ToolBoxPresenter.h"
#include "presenters/WorkspacePresenter.h"
#include "protocol/DeviceAnswers.h"
#include "protocol/DeviceCommands.h"
#include "shell/MainWindow.h"
#include "views/SpectrometerPlotView.h"
#include "views/TimeSeriesDock.h"
#include "views/ToolBoxView.h"
#include "views/WorkspaceView.h"
#include "widgets/BoundedDoubleSpinBox.h"
#include "widgets/Confirm.h"
#include "widgets/DoubleSpinBox.h"
#include "widgets/NotifyUser.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QScopedValueRollback>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// The protocol's own vocabulary: trigger modes and measurement types in their table order.
const QString INTERNAL = DeviceCommands::MODES().at(1);
const QString INTENSITY = DeviceCommands::MEASUREMENTS().at(0);
const QString BACKGROUND_CORRECTED = DeviceCommands::MEASUREMENTS().at(1);
const QString TRANSMISSION = DeviceCommands::MEASUREMENTS().at(3);
const QString ABSORPTION = DeviceCommands::MEASUREMENTS().at(4);
const QString IDLE = QStringLiteral("Device status: Idle");
const QString TAKING_SPECTRUM = QStringLiteral("Device status: Taking Spectrum");
const QString NO_BACKGROUND = QStringLiteral("Error: No Background Spectrum");

QString yAxisLabel(const QString& mode) {
    if (mode == ABSORPTION)
        return QStringLiteral("Absorbance Units");
    if (mode.contains(QLatin1String("Transmission")))
        return TRANSMISSION;
    return QStringLiteral("Counts");
}

// The device and the spectrometer count integration time in whole microseconds; the box's
// hundredths of a millisecond are whole multiples of ten of them.
double toMicroseconds(double milliseconds) {
    return std::round(milliseconds * 1000.0);
}

// The delay box's text as a number: "." as decimal mark, or the box's own decimal mark when it
// shows another one. No value when the text reads neither way.
std::optional<double> readDelayText(const DoubleSpinBox& box) {
    const QString text = box.text();
    std::optional<double> value = NumberText::parseDouble(text);
    if (!value && box.locale().decimalPoint() != QLatin1Char('.')) {
        bool ok = false;
        const double local = box.locale().toDouble(text.trimmed(), &ok);
        if (ok)
            value = local;
    }
    if (value && !std::isfinite(*value))
        return std::nullopt;
    return value;
}

} // namespace

AcquisitionController::AcquisitionController(MainWindowPresenter& main_presenter,
                                             MainWindow* window, Spectrometer* device)
    : presenter(main_presenter)
    , main_window(window)
    , spectrometer(device)
    , provenance(window, device) {}

// --- runs ----------------------------------------------------------------------------------------

void AcquisitionController::startDataStream(bool is_continuous) {
    if (!deviceConnected())
        return;
    // A background, reference or sensitivity table of another length than the device's frames
    // would refuse every spectrum: say so now instead of running.
    const int pixels = spectrometer->chunk_size - 2;
    if (const auto why =
            spectrometer->processor->refusal(spectrometer->processor->measurement_mode(), pixels)) {
        clearSpecialRequest();
        NotifyUser(main_window, QStringLiteral("Cannot Measure"), *why).show();
        return;
    }
    {
        // The start restarts the run itself: a setting committed here must not restart it too.
        const QScopedValueRollback<bool> starting(starting_, true);
        main_window->delay_edit->interpretText();
        setDelayTime();
        main_window->itime_spinbox->interpretText();
        itimeHandler(main_window->itime_spinbox->value());
    }
    presenter.stop_clicked = false;
    spectrometer->stop_clicked = false;
    presenter.last_is_single_shot = !is_continuous;
    enableDisableButtons(true);
    startNormalDataStream(is_continuous);
}

void AcquisitionController::startNormalDataStream(bool is_continuous) {
    spectrometer->stop_clicked = false;
    spectrometer->resetFps();
    errors_at_start = spectrometer->errors;
    hangs_at_start = spectrometer->hangs;
    bad_frames_ = 0;
    missed_frames_ = 0;
    run_is_continuous_ = is_continuous;
    spectrometer->startDataStream(is_continuous);
    // A new run, or one resumed after the device came back, begins a new stretch of the series.
    if (main_window->time_series_dock)
        main_window->time_series_dock->presenter->runStarted();
    main_window->plot_view()->presenter->hidePeaksWidths();
    setDeviceStatus(TAKING_SPECTRUM);
    if (is_continuous)
        main_window->toolbox_view()->toolbox_presenter->toggleCommentsAndColour(false);
}

void AcquisitionController::runRefused(const QString& reason) {
    stopDataStream();
    NotifyUser(main_window, QStringLiteral("Cannot Measure"),
               reason + QStringLiteral(". The run was stopped."))
        .show();
}

void AcquisitionController::noGoodFrame(const QString& reason) {
    stopDataStream();
    presenter.updateStatusBar(reason);
}

void AcquisitionController::clearSpecialRequest() {
    if (!presenter.set_as_background && !presenter.set_as_reference)
        return;
    presenter.set_as_background = false;
    presenter.set_as_reference = false;
    // The measurement type the user chose is in force again.
    spectrometer->processor->setMeasurementMode(presenter.previous_mode);
}

void AcquisitionController::stopDataStream() {
    // A search for the integration time is a run of its own: every stop ends it too.
    if (presenter.auto_exposure)
        presenter.auto_exposure->stop();
    // A background or reference not yet measured is no longer asked for: the next spectrum, or
    // a loaded file, never takes its place. A start committing its settings is not a stop.
    if (!starting_)
        clearSpecialRequest();
    presenter.stop_clicked = true;
    spectrometer->stop_clicked = true;
    presenter.last_is_single_shot = true;
    enableDisableButtons(false);
    if (spectrometer->hasOpenPort())
        stopDeviceStream();
    setDeviceStatus(IDLE);
    ToolBoxPresenter* toolbox = main_window->toolbox_view()->toolbox_presenter;
    toolbox->toggleCommentsAndColour(true);
    toolbox->refreshDataTable();
    toolbox->updateColourBox();
    main_window->plot_view()->presenter->refreshLastPlotItem();
    main_window->fps_status_label->setText(
        main_window->fps_action->isChecked() ? QStringLiteral("FPS: ") : QString());
}

void AcquisitionController::enableDisableButtons(bool is_running) {
    run_active_ = is_running;
    // A search for the integration time still ending keeps the run actions waiting for it.
    const bool searching = presenter.auto_exposure && presenter.auto_exposure->isRunning();
    // Without a device nothing can be started; what runs can still be stopped.
    const bool device = spectrometer->hasOpenPort();
    main_window->continuous_data_action->setEnabled(device && !is_running && !searching);
    main_window->single_shot_data_action->setEnabled(device && !is_running && !searching);
    main_window->stop_data_action->setEnabled(is_running || searching);
    main_window->auto_itime_action->setEnabled(device && !is_running);
    if (!spectrometer->is_continuous)
        setDeviceStatus(IDLE);
}

bool AcquisitionController::runInProgress() const {
    return run_active_;
}

bool AcquisitionController::continuousRunInProgress() const {
    return run_active_ && run_is_continuous_;
}

// --- trigger and measurement type ----------------------------------------------------------------

void AcquisitionController::setTriggerMode(const QString& selected) {
    stopDataStream();
    if (selected != INTERNAL) {
        main_window->delay_edit->setValue(0);
        setDelayTime();
        main_window->delay_edit->setEnabled(false);
    } else {
        main_window->delay_edit->setEnabled(true);
    }
    spectrometer->setTriggerMode(selected);
}

bool AcquisitionController::measurementIsPossible(const QString& selected) {
    const Processor* processor = spectrometer->processor;
    QComboBox* combo = main_window->measurement_combo;
    if (selected.toLower().contains(QLatin1String("corrected")) &&
        processor->background_data().isEmpty()) {
        NotifyUser(main_window, NO_BACKGROUND,
                   QStringLiteral("A background spectrum must be measured before corrected "
                                  "intensity measurements can be performed."))
            .show();
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(0);
        return false;
    }
    if ((selected == TRANSMISSION || selected == ABSORPTION) &&
        processor->reference_data().isEmpty()) {
        NotifyUser(main_window, QStringLiteral("Error: No Reference Spectrum"),
                   QStringLiteral("Background and reference spectra must be measured before "
                                  "absorption or transmission measurements can be performed."))
            .show();
        // Back to the type still in force, so the combo never shows a type that is not.
        const QString current = processor->measurement_mode();
        int index = combo->findText(current);
        if (index < 0)
            index = current.toLower().contains(QLatin1String("corrected")) ? 1 : 0;
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(index);
        return false;
    }
    return true;
}

void AcquisitionController::setMeasurementMode(const QString& selected) {
    if (!measurementIsPossible(selected))
        return;
    stopDataStream();
    spectrometer->setMeasurementMode(selected);
    presenter.updateStatusBar(selected + QStringLiteral(" mode selected."));
    main_window->plot_view()->presenter->setYAxisLabel(yAxisLabel(selected));
    provenance.refresh();
}

// --- integration time ----------------------------------------------------------------------------

void AcquisitionController::recallItime() {
    if (!spectrometer->hasOpenPort())
        return;
    std::optional<double> value;
    try {
        spectrometer->flushInputBuffer();
        if (const auto answer = spectrometer->sendCommand(*DeviceCommands::command("itime?")))
            value = DeviceAnswers::parseTrailingNumber(*answer);
    } catch (const std::exception& error) {
        qCWarning(lcMainWindowPresenter).noquote()
            << QStringLiteral("Reading the integration time failed: %1").arg(error.what());
    }
    if (!value) {
        // A time the device did not say is never guessed: no time is recorded until the next
        // start sends the box's value to the device.
        spectrometer->current_itime.set(std::nullopt);
        presenter.updateStatusBar(
            QStringLiteral("The device did not say its integration time: %1 ms is sent at the next "
                           "start")
                .arg(NumberText::format(main_window->itime_spinbox->value())));
        provenance.refresh();
        return;
    }
    spectrometer->current_itime.set(*value);
    main_window->itime_spinbox->setValue(*value / 1000.0);
    provenance.refresh();
}

void AcquisitionController::itimeHandler(double i_time) {
    const auto current = spectrometer->current_itime.get();
    if (current && *current == toMicroseconds(i_time))
        return;
    if (!deviceConnected())
        return;
    const Spectrometer::ItimeChange change = setItime(i_time);
    using Status = Spectrometer::ItimeChange::Status;
    switch (change.status) {
    case Status::Set:
        presenter.updateStatusBar(
            QStringLiteral("Integration time set to %1 ms").arg(NumberText::format(i_time)));
        break;
    case Status::Kept:
        // The box has followed what the device holds (itime_recorded_signal).
        presenter.updateStatusBar(change.message);
        break;
    case Status::Unconfirmed:
        presenter.updateStatusBar(
            QStringLiteral("%1: it is sent again at the next start").arg(change.message));
        break;
    case Status::NotSent:
        presenter.updateStatusBar(
            QStringLiteral("Integration time not set: the device could not be reached"));
        break;
    }
    provenance.refresh();
}

Spectrometer::ItimeChange AcquisitionController::setItime(double value) {
    const bool restart = continuousRunInProgress() && !starting_;
    stopDataStream();
    return spectrometer->setItime(toMicroseconds(value), restart);
}

void AcquisitionController::showDeviceItime() {
    if (const auto held = spectrometer->current_itime.get()) {
        const QSignalBlocker blocker(main_window->itime_spinbox);
        main_window->itime_spinbox->setValue(*held / 1000.0);
    }
    provenance.refresh();
}

// --- delay ---------------------------------------------------------------------------------------

double AcquisitionController::checkDelayTime() {
    DoubleSpinBox* box = main_window->delay_edit;
    const auto [low, high] = SpectrometerDefaults::DELAY_RANGE_EXCLUSION;
    double value = readDelayText(*box).value_or((low + high) / 2.0);
    if (low < value && value < high) {
        value = box->minimum();
        box->setValue(value);
        presenter.updateStatusBar(
            QStringLiteral("Minimum delay time is 1 s. Delay is off when set to 0 s."));
    }
    return value;
}

void AcquisitionController::setDelayTime() {
    const double value = checkDelayTime();
    if (value == spectrometer->delay_time)
        return;
    stopDataStream();
    updateDelayTime(value);
    presenter.updateStatusBar(
        QStringLiteral("Delay time set to %1 s").arg(NumberText::format(value)));
}

void AcquisitionController::updateDelayTime(double value) {
    spectrometer->setDelayTime(value);
}

// --- accumulation and averaging ------------------------------------------------------------------

void AcquisitionController::setAccumulationLookBack(double num) {
    spectrometer->setAccumulationLookBack(static_cast<int>(num));
    presenter.updateStatusBar(
        QStringLiteral("Accumulation Look Back: %1").arg(NumberText::format(num)));
    provenance.refresh();
}

void AcquisitionController::setAveragingLookBack(double num) {
    spectrometer->setAveragingLookBack(static_cast<int>(num));
    presenter.updateStatusBar(
        QStringLiteral("Averaging Look Back: %1").arg(NumberText::format(num)));
    provenance.refresh();
}

// --- background and reference --------------------------------------------------------------------

void AcquisitionController::startGetBackgroundSpectrum() {
    presenter.was_running = runInProgress();
    if (!deviceConnected())
        return;
    acquireSpecialSpectrum(presenter.set_as_background, INTENSITY);
}

void AcquisitionController::startGetReferenceSpectrum() {
    presenter.was_running = runInProgress();
    const QVector<double> background = spectrometer->processor->background_data();
    if (std::none_of(background.cbegin(), background.cend(), [](double v) { return v != 0.0; })) {
        NotifyUser(main_window, NO_BACKGROUND,
                   QStringLiteral("A background spectrum must be measured before a reference "
                                  "spectrum can be measured."))
            .show();
        return;
    }
    if (!deviceConnected())
        return;
    acquireSpecialSpectrum(presenter.set_as_reference, BACKGROUND_CORRECTED);
}

void AcquisitionController::acquireSpecialSpectrum(bool& flag, const QString& mode) {
    Processor* processor = spectrometer->processor;
    // A second request before the first spectrum came keeps the user's type to restore.
    if (!presenter.set_as_background && !presenter.set_as_reference)
        presenter.previous_mode = processor->measurement_mode();
    flag = true;
    // On the processor directly: the type combo keeps showing the user's choice.
    processor->setMeasurementMode(mode);
    if (!presenter.was_running) {
        startDataStream(false);
        return;
    }
    // The run starts anew: the exposure under way and the frames summed so far were taken before
    // the request (the light perhaps not yet blocked), and the next spectrum becomes the result.
    stopDeviceStream();
    startNormalDataStream(run_is_continuous_);
}

void AcquisitionController::stopDeviceStream() {
    try {
        spectrometer->stopDataStream();
    } catch (const std::exception& error) {
        // The run counts as stopped whatever the device made of the stop.
        qCWarning(lcMainWindowPresenter).noquote()
            << QStringLiteral("Stopping the stream failed: %1").arg(error.what());
    }
}

void AcquisitionController::setBackgroundSpectrum() {
    presenter.set_as_background = false;
    const auto last = main_window->workspace_view()->workspace_model->lastSpectrum();
    if (last)
        spectrometer->setBackgroundData(last->data());
    main_window->bg_selected_label->setText(QStringLiteral("Background selected: True"));
    spectrometer->processor->setMeasurementMode(presenter.previous_mode);
    if (last)
        provenance.backgroundTaken(*last);
}

void AcquisitionController::setReferenceSpectrum() {
    presenter.set_as_reference = false;
    const auto last = main_window->workspace_view()->workspace_model->lastSpectrum();
    if (last)
        spectrometer->setReferenceData(last->data());
    main_window->ref_selected_label->setText(QStringLiteral("Reference selected: True"));
    spectrometer->processor->setMeasurementMode(presenter.previous_mode);
    if (last)
        provenance.referenceTaken(*last);
}

// --- light level, frame rate, bad frames ---------------------------------------------------------

void AcquisitionController::checkPeak(int peak) {
    // A message held for a while (the device reconnected) is not cleared by the next frame.
    if (presenter.statusBarHeld())
        return;
    if (peak > SpectrometerDefaults::PEAK_THRESHOLD)
        presenter.updateStatusBar(QStringLiteral("Warning: Light intensity too high."));
    else
        presenter.updateStatusBar(QString());
}

void AcquisitionController::updateFPS(int fps) {
    // A frame rate counted before the device was lost says nothing while it is away.
    if (presenter.reconnecting())
        return;
    main_window->fps_status_label->setText(QStringLiteral("FPS: %1").arg(fps));
}

void AcquisitionController::toggleFPS(bool checked) {
    main_window->fps_status_label->setText(checked ? QStringLiteral("FPS: ") : QString());
}

void AcquisitionController::showBadFrames(int errors) {
    bad_frames_ = errors - errors_at_start;
    showFrameFaults();
}

void AcquisitionController::showHangs(int hangs) {
    missed_frames_ = hangs - hangs_at_start;
    showFrameFaults();
}

void AcquisitionController::showFrameFaults() {
    if (!run_active_)
        return;
    QStringList faults;
    if (bad_frames_ > 0)
        faults << QStringLiteral("bad frames: %1").arg(bad_frames_);
    if (missed_frames_ > 0)
        faults << QStringLiteral("frames that did not come: %1").arg(missed_frames_);
    if (!faults.isEmpty())
        setDeviceStatus(
            QStringLiteral("%1 (%2)").arg(TAKING_SPECTRUM, faults.join(QStringLiteral(", "))));
}

// --- workspace and device commands ---------------------------------------------------------------

void AcquisitionController::keepSpectra(bool checked) {
    WorkspaceView* workspace = main_window->workspace_view();
    if (!checked && spectrometer->is_continuous) {
        const int last_row = workspace->workspace_model->count() - 1;
        workspace->workspace_view_presenter->uncheckPrevious(last_row);
    }
    workspace->keep_new_spectra = checked;
}

void AcquisitionController::cleanSlate() {
    // Answered No, nothing changes: a run goes on.
    if (Confirm(main_window, QStringLiteral("Restart Session")).show() != QMessageBox::Yes)
        return;
    stopDataStream();
    main_window->workspace_view()->workspace_view_presenter->clearAllSpectra();
}

void AcquisitionController::resetCalibration() {
    stopDataStream();
    if (!deviceConnected())
        return;
    if (spectrometer->resetCalibration())
        presenter.updateStatusBar(QStringLiteral("Calibration Reset"));
    else
        presenter.updateStatusBar(
            QStringLiteral("Calibration not reset: the device could not be reached"));
}

// --- helpers -------------------------------------------------------------------------------------

void AcquisitionController::setDeviceStatus(const QString& status) {
    // While the device is being reconnected the status says so, whatever the run does.
    if (presenter.reconnecting())
        return;
    main_window->device_status_label->setText(status);
}

bool AcquisitionController::deviceConnected() {
    if (spectrometer->hasOpenPort())
        return true;
    presenter.updateStatusBar(QStringLiteral("No device connected"));
    return false;
}
