#include "presenters/MainWindowPresenter.h"

#include "app/ErrorRecord.h"
#include "data/Spectrum.h"
#include "device/Spectrometer.h"
#include "models/Workspace.h"
#include "presenters/AutoExposurePresenter.h"
#include "presenters/SpectrometerPlotPresenter.h"
#include "presenters/TimeSeriesPresenter.h"
#include "presenters/UpdateCheck.h"
#include "presenters/WorkspacePresenter.h"
#include "serial/SimulatedSerial.h"
#include "shell/MainWindow.h"
#include "shell/SetStylesheet.h"
#include "views/AboutView.h"
#include "views/CalibrationView.h"
#include "views/CommandWindowView.h"
#include "views/LicenseView.h"
#include "views/MainView.h"
#include "views/PeakFinderView.h"
#include "views/QuorixUpdaterView.h"
#include "views/SmoothingView.h"
#include "views/SpectrometerPlotView.h"
#include "views/TimeSeriesDock.h"
#include "views/WorkspaceFrame.h"
#include "views/WorkspaceView.h"
#include "widgets/BoundedSpinBox.h"
#include "widgets/Confirm.h"
#include "widgets/NotifyUser.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QPushButton>
#include <QStatusBar>
#include <QThreadPool>
#include <QTimer>

Q_LOGGING_CATEGORY(lcMainWindowPresenter, "presenters.MainWindowPresenter", QtInfoMsg)

MainWindowPresenter::MainWindowPresenter(MainWindow* window, Spectrometer* device, QObject* parent)
    : QObject(parent)
    , main_window(window)
    , spectrometer(device)
    , threadpool(window->threadpool())
    , workspace_view(window->workspace_view())
    , plot_view(window->plot_view())
    , reconnection_timer(new QTimer(this))
    , auto_exposure(new AutoExposurePresenter(*this, window, device, this))
    , supervision(new DeviceSupervision(*this, window))
    , default_dir(QDir::homePath())
    , file_io(*this, window)
    , update_check(new UpdateCheck(this))
    , acquisition(*this, window, device)
    , window_config(*this, window) {
    reconnection_timer->setInterval(1000);

    connect(spectrometer, &Spectrometer::check_peak_signal, this, &MainWindowPresenter::checkPeak);
    connect(spectrometer, &Spectrometer::update_progressbar_signal, this,
            &MainWindowPresenter::updateStartupProgress);
    connect(spectrometer, &Spectrometer::autosave_signal, this,
            &MainWindowPresenter::autosaveSpectra);
    connect(spectrometer, &Spectrometer::serial_error_signal, this,
            &MainWindowPresenter::checkDeviceConnection);
    connect(spectrometer, &Spectrometer::single_shot_stop_signal, this,
            &MainWindowPresenter::enableDisableButtons);
    connect(spectrometer, &Spectrometer::update_fps_signal, this, &MainWindowPresenter::updateFPS);
    connect(spectrometer, &Spectrometer::traceback_signal, this,
            &MainWindowPresenter::showErrorDialog);
    connect(spectrometer, &Spectrometer::bad_frame_signal, this,
            [this](int errors) { acquisition.showBadFrames(errors); });
    connect(spectrometer, &Spectrometer::hang_signal, this,
            [this](int hangs) { acquisition.showHangs(hangs); });
    connect(spectrometer, &Spectrometer::run_refused_signal, this,
            [this](const QString& reason) { acquisition.runRefused(reason); });
    connect(spectrometer, &Spectrometer::no_good_frame_signal, this,
            [this](const QString& reason) { acquisition.noGoodFrame(reason); });
    // A time set from the console (or clamped by the device) shows in the box and the labels.
    connect(spectrometer, &Spectrometer::itime_recorded_signal, this,
            [this] { acquisition.showDeviceItime(); });
    connect(reconnection_timer, &QTimer::timeout, this, &MainWindowPresenter::trySerialReconnect);
    connect(update_check, &UpdateCheck::newerVersionFound, this,
            &MainWindowPresenter::showUpdateWindow);
    connect(update_check, &UpdateCheck::upToDate, this, [this] {
        if (!update_check_is_startup)
            showUpdateWindow(QString());
    });
    connect(update_check, &UpdateCheck::failed, this, &MainWindowPresenter::updateCheckFailed);
    // Switching smoothing, or changing its points or order, redraws the checked spectra. The
    // panel lowers the order for new points before this runs.
    SmoothingView* smoothing = plot_view->smoothing_view;
    WorkspacePresenter* workspace_presenter = workspace_view->workspace_view_presenter;
    connect(smoothing, &QGroupBox::toggled, workspace_presenter,
            &WorkspacePresenter::updateSmoothing);
    connect(smoothing->point_spinbox, QOverload<int>::of(&QSpinBox::valueChanged),
            workspace_presenter, &WorkspacePresenter::updateSmoothing);
    connect(smoothing->order_spinbox, QOverload<int>::of(&QSpinBox::valueChanged),
            workspace_presenter, &WorkspacePresenter::updateSmoothing);
}

// --- windows, messages, closing ------------------------------------------------------------------

void MainWindowPresenter::openCalibrationWindow() {
    stopDataStream();
    const Workspace* workspace = workspace_view->workspace_model;
    const QList<std::shared_ptr<Spectrum>> checked =
        workspace ? workspace->getCheckedSpectra() : QList<std::shared_ptr<Spectrum>>();
    const QString title = QStringLiteral("Calibration Error");
    if (checked.size() != 1) {
        NotifyUser(main_window, title,
                   QStringLiteral("Please select one spectrum, %1 selected.").arg(checked.size()))
            .show();
        return;
    }
    if (checked.first()->spectrum_type() == QStringLiteral("Loaded")) {
        NotifyUser(main_window, title, QStringLiteral("Cannot calibrate with loaded spectrum."))
            .show();
        return;
    }
    // The calibration is written to the device: without an open port the tool still opens, so
    // that points can be picked, and says so first.
    if (!spectrometer->hasOpenPort()) {
        updateStatusBar(QStringLiteral("No device connected"));
        NotifyUser(main_window, QStringLiteral("No device connected"),
                   QStringLiteral("No device connected: points can be picked, and the "
                                  "calibration is written once the spectrometer is connected."))
            .show();
    }
    // Opening the tool again replaces the previous one.
    delete calibration_window;
    calibration_window = new CalibrationView(main_window);
    calibration_window->exec();
}

void MainWindowPresenter::openFindPeaksWindow() {
    // Each opening makes a fresh window and drops the previous one: there is at most one.
    const QList<PeakFinderView*> previous =
        main_window->findChildren<PeakFinderView*>(QString(), Qt::FindDirectChildrenOnly);
    qDeleteAll(previous);
    new PeakFinderView(main_window);
}

void MainWindowPresenter::openCommandWindow() {
    // Also between two spectra of a continuous run, when no frame is being read: the console's
    // commands end the stream, and the buttons must say so.
    // A search for the integration time ends first: the console's commands would land between
    // its frames.
    auto_exposure->stopAndWait();
    if (spectrometer->is_running || runInProgress())
        stopDataStream();
    CommandWindowView console(main_window, spectrometer);
    console.exec();
}

void MainWindowPresenter::toggleScrollToSpectrum(bool checked) {
    workspace_view->scroll_to_spectrum = checked;
}

void MainWindowPresenter::updateStatusBar(const QString& message, bool is_error) {
    static_cast<void>(is_error);
    // The light-level check asks for every frame: only a change touches the bar (a bar that is
    // cleared or shown again lays itself out and repaints).
    if (message == main_window->statusbar->currentMessage())
        return;
    if (message.isEmpty())
        main_window->statusbar->clearMessage();
    else
        main_window->statusbar->showMessage(message);
}

void MainWindowPresenter::holdStatusBar(const QString& message, int milliseconds) {
    updateStatusBar(message);
    status_hold_.setRemainingTime(milliseconds);
}

bool MainWindowPresenter::statusBarHeld() const {
    return !status_hold_.hasExpired();
}

bool MainWindowPresenter::reconnecting() const {
    return reconnection_timer->isActive();
}

void MainWindowPresenter::close(QCloseEvent* event) {
    // A continuous run waiting out its delay has no task in the pool but is still running.
    const bool busy = threadpool->activeThreadCount() > 0 || acquisition.continuousRunInProgress();
    if (!busy) {
        closeProcedure(event);
        return;
    }
    // Only files in hand: say what quitting does to them.
    const bool files_only = worker && !spectrometer->is_running && !runInProgress();
    Confirm question(main_window, QStringLiteral("Quit"), false,
                     files_only ? QStringLiteral("Spectra are still being saved or loaded: the "
                                                 "file in hand is finished and the rest are "
                                                 "skipped. Are you sure you want to quit?")
                                : QStringLiteral("Measurement is still running, are you sure you "
                                                 "want to quit?"));
    if (question.show() == QMessageBox::Yes)
        closeProcedure(event);
    else
        event->ignore();
}

void MainWindowPresenter::closeProcedure(QCloseEvent* event) {
    // A search for the integration time puts the time in force before back while the port is
    // still open.
    auto_exposure->stopAndWait();
    stopDataStream();
    // What was measured and would be lost is asked about; each question may keep the window.
    if (!main_window->time_series_dock->presenter->confirmClose() || !file_io.confirmUnsaved() ||
        !file_io.closing()) {
        event->ignore();
        return;
    }
    main_window->main_view->close();
    main_window->connection_timer()->stop();
    reconnection_timer->stop();
    saveWindowConfig();
    plot_view->presenter->savePlotConfig();
    event->accept();
}

void MainWindowPresenter::showErrorDialog(const ErrorRecord& record) {
    main_window->showErrorDialog(record.kind, record.message, record.trace);
}

void MainWindowPresenter::changePlotType(QAction* action) {
    if (spectrometer->COMPort.value_or(QString()).toLower() != QLatin1String("simulated device"))
        return;
    const auto port = spectrometer->serial.get();
    if (auto* simulated = port ? dynamic_cast<SimulatedSerial*>(&port->port()) : nullptr)
        simulated->setPlotType(action->text());
}

// --- themes --------------------------------------------------------------------------------------

void MainWindowPresenter::toggleTheme(bool checked) {
    if (checked)
        toggleDarkStylesheet();
    else
        toggleLightStylesheet();
}

void MainWindowPresenter::toggleDarkStylesheet() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        SetStylesheet::dark(*app);
    main_window->configureQActions(Qt::white);
    workspace_view->frame()->setIcons(QColor(Qt::white));
    plot_view->presenter->toggleDarkTheme();
    if (main_window->time_series_dock)
        main_window->time_series_dock->presenter->applyTheme(true);
    if (about)
        about->updateTheme(QStringLiteral("dark"));
    main_window->is_dark_theme = true;
}

void MainWindowPresenter::toggleLightStylesheet() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        SetStylesheet::light(*app);
    main_window->configureQActions(Qt::black);
    workspace_view->frame()->setIcons(QColor(Qt::black));
    plot_view->presenter->toggleLightTheme();
    if (main_window->time_series_dock)
        main_window->time_series_dock->presenter->applyTheme(false);
    if (about)
        about->updateTheme(QStringLiteral("light"));
    main_window->is_dark_theme = false;
}

// --- device supervision --------------------------------------------------------------------------

// --- updates, About and licence ------------------------------------------------------------------

void MainWindowPresenter::checkForUpdates(bool startup) {
    if (startup && !main_window->update_on_startup_action->isChecked())
        return;
    if (!startup) {
        updateStatusBar(QStringLiteral("Checking for updates..."), false);
        // Asked for while the start-up check runs: that check now reports like this one.
        update_check_is_startup = false;
    }
    if (update_check->start())
        update_check_is_startup = startup;
}

void MainWindowPresenter::showUpdateWindow(const QString& version) {
    if (update_view)
        update_view->close();
    update_view = new QuorixUpdaterView(main_window, update_check_is_startup);
    if (version.isEmpty())
        update_view->softwareNotFound();
    else
        update_view->softwareFound(version);
}

void MainWindowPresenter::updateCheckFailed() {
    if (!update_check_is_startup)
        updateStatusBar(QStringLiteral("Update Error."));
}

void MainWindowPresenter::showAbout(const QString& version) {
    if (about)
        about->close();
    about = new AboutView(version, main_window);
    connect(about->license_button(), &QPushButton::clicked, this,
            &MainWindowPresenter::showLicense);
    about->show();
}

void MainWindowPresenter::showLicense() {
    if (license_view)
        license_view->close();
    license_view = new LicenseView(main_window);
    license_view->show();
}

void MainWindowPresenter::notAvailableYet(const QString& what) {
    updateStatusBar(what + QStringLiteral(" is not available yet"));
}
