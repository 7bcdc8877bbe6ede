/*
 * Drives an AutoExposureRun from the main window. start refuses without an open port or while a
 * measurement runs, commits the integration-time box through the main presenter, and then starts
 * the run toward the remembered target. The run's frameTaken signal feeds the status bar. Its
 * finished signal puts any time found into the box, puts the window back and emits ended.
 * showRunning switches the window into and out of the search state: on before the run starts, off
 * again on a failed start or on finished. The target is kept in QSettings as a whole percentage
 * and clamped to AutoExposure's limits when read.
 */
#include "presenters/AutoExposurePresenter.h"

#include "device/Spectrometer.h"
#include "presenters/MainWindowPresenter.h"
#include "shell/MainWindow.h"
#include "views/AutoTargetDialog.h"
#include "widgets/BoundedDoubleSpinBox.h"

#include <QAction>
#include <QEventLoop>
#include <QLabel>
#include <QSettings>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

const QString TARGET_KEY = QStringLiteral("Auto Integration Time/target");
const QString START_TEXT = QStringLiteral("&Auto Integration Time");
const QString START_ICON_TEXT = QStringLiteral("Auto");
const QString STOP_TEXT = QStringLiteral("Stop &Auto Integration Time");
const QString STOP_ICON_TEXT = QStringLiteral("Stop Auto");

} // namespace

AutoExposurePresenter::AutoExposurePresenter(MainWindowPresenter& main_presenter,
                                             MainWindow* window, Spectrometer* device,
                                             QObject* parent)
    : QObject(parent)
    , presenter(main_presenter)
    , main_window(window)
    , spectrometer(device)
    , run_(std::make_unique<AutoExposureRun>(*device)) {
    // The run's signals come back as member calls; run_ is owned here, so destroying it in
    // shutDown also removes these connections.
    connect(run_.get(), &AutoExposureRun::frameTaken, this, &AutoExposurePresenter::frameTaken);
    connect(run_.get(), &AutoExposureRun::finished, this, &AutoExposurePresenter::finished);
}

AutoExposurePresenter::~AutoExposurePresenter() {
    shutDown();
}

// Destroying the run leaves run_ null. isRunning then reports false, and start returns at once, so
// no search can begin after this.
void AutoExposurePresenter::shutDown() {
    run_.reset();
}

bool AutoExposurePresenter::stopAndWait() {
    if (!isRunning())
        return true;
    // The stop ends the frame's wait at once; putting the time back is one exchange.
    constexpr int STOP_WAIT_MS = 5000;
    // A local loop waits until ended arrives or the timer fires, whichever comes first. User input
    // is excluded, so the window cannot start other work while it waits. The answer is read from
    // isRunning afterwards, so a timeout with the search still going gives false.
    QEventLoop loop;
    connect(this, &AutoExposurePresenter::ended, &loop, &QEventLoop::quit);
    QTimer::singleShot(STOP_WAIT_MS, &loop, &QEventLoop::quit);
    run_->stop();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return !isRunning();
}

bool AutoExposurePresenter::isRunning() const {
    return run_ && run_->isRunning();
}

// A missing or non-numeric setting gives the default; a stored number is clamped. For example, a
// stored 150 comes back as high. lround turns the fractional limits into whole percentages.
int AutoExposurePresenter::targetPercent() const {
    bool ok = false;
    const int stored = QSettings().value(TARGET_KEY).toInt(&ok);
    const int low = static_cast<int>(std::lround(100 * AutoExposure::MIN_TARGET));
    const int high = static_cast<int>(std::lround(100 * AutoExposure::MAX_TARGET));
    if (!ok)
        return static_cast<int>(std::lround(100 * AutoExposure::DEFAULT_TARGET));
    return std::clamp(stored, low, high);
}

void AutoExposurePresenter::setTargetPercent(int percent) {
    // Stored as given: the range is enforced only when targetPercent reads it back.
    QSettings().setValue(TARGET_KEY, percent);
}

void AutoExposurePresenter::chooseTarget() {
    AutoTargetDialog dialog(targetPercent(), main_window);
    if (dialog.exec() == QDialog::Accepted) {
        setTargetPercent(dialog.percent());
        presenter.updateStatusBar(
            QStringLiteral("Auto integration target set to %1 % of full scale")
                .arg(dialog.percent()));
    }
}

void AutoExposurePresenter::toggle() {
    if (isRunning())
        stop();
    else
        start();
}

void AutoExposurePresenter::start() {
    if (!run_ || isRunning())
        return;
    if (!spectrometer->hasOpenPort()) {
        presenter.updateStatusBar(QStringLiteral("No device connected"));
        return;
    }
    if (presenter.runInProgress()) {
        presenter.updateStatusBar(
            QStringLiteral("Stop the measurement before finding the integration time"));
        return;
    }
    // The search starts from the time in the box: an edit not committed yet is committed now.
    main_window->itime_spinbox->interpretText();
    presenter.itimeHandler(main_window->itime_spinbox->value());
    if (!spectrometer->hasOpenPort())
        return;
    showRunning(true);
    presenter.updateStatusBar(QStringLiteral("Finding the integration time…"));
    // The percentage becomes a fraction of full scale, so 80 becomes 0.8. If the run does not
    // start, the window is put back at once.
    if (!run_->start(targetPercent() / 100.0))
        showRunning(false);
}

void AutoExposurePresenter::stop() {
    if (isRunning())
        run_->stop();
}

void AutoExposurePresenter::frameTaken(int frame, double itime_us, double peak) {
    presenter.updateStatusBar(QStringLiteral("Finding the integration time: frame %1 at %2, peak "
                                             "at %3 % of full scale")
                                  .arg(frame)
                                  .arg(AutoExposure::millisecondsText(itime_us))
                                  .arg(AutoExposure::percentOfFullScale(peak)));
}

// The run reports microseconds and the box shows milliseconds: 25000 µs becomes 25.0. The box's
// signals are blocked while it is set. A result without a time leaves the box as it was.
void AutoExposurePresenter::finished(const AutoExposureResult& result) {
    if (result.itime_us) {
        const QSignalBlocker blocker(main_window->itime_spinbox);
        main_window->itime_spinbox->setValue(*result.itime_us / 1000.0);
    }
    showRunning(false);
    presenter.updateStatusBar(result.message);
    presenter.refreshProvenance();
    // Emitted last, so anyone waiting on ended (stopAndWait's loop) sees the window already
    // showing the result.
    emit ended(result);
}

void AutoExposurePresenter::showRunning(bool running) {
    QAction* action = main_window->auto_itime_action;
    action->setText(running ? STOP_TEXT : START_TEXT);
    action->setIconText(running ? STOP_ICON_TEXT : START_ICON_TEXT);
    main_window->itime_spinbox->setEnabled(!running);
    main_window->device_status_label->setText(running ? QStringLiteral("Device status: Auto "
                                                                       "Integration Time")
                                                      : QStringLiteral("Device status: Idle"));
    // The run actions wait for the search; the tool bar's stop ends it.
    for (QAction* run_action :
         {main_window->continuous_data_action, main_window->single_shot_data_action,
          main_window->get_background_action, main_window->get_reference_action})
        run_action->setEnabled(!running);
    // Stop stays enabled during a search, so the tool bar's stop can end it.
    main_window->stop_data_action->setEnabled(running);
}
