#pragma once

#include "presenters/AcquisitionController.h"
#include "presenters/DeviceSupervision.h"
#include "presenters/FileIOController.h"
#include "presenters/WindowConfig.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

class AutoExposurePresenter;
class CalibrationView;
class AboutView;
class LicenseView;
class MainWindow;
class QAction;
class QCloseEvent;
class QThreadPool;
class QTimer;
class QuorixUpdaterView;
class Spectrometer;
class SpectrometerPlotView;
class UpdateCheck;
class WorkspaceView;
struct ErrorRecord;

Q_DECLARE_LOGGING_CATEGORY(lcMainWindowPresenter)

// The main presenter: receives every command of the main window. Measurement control is carried
// by its AcquisitionController, the settings and window state by its WindowConfig, device
// supervision by its DeviceSupervision and files by its FileIOController; the operations below
// keep their names and forward to them. Updates are marked where they wait for their part.
class MainWindowPresenter : public QObject {
    Q_OBJECT

public:
    MainWindowPresenter(MainWindow* main_window, Spectrometer* spectrometer,
                        QObject* parent = nullptr);

    // --- state ---------------------------------------------------------------------------------
    MainWindow* const main_window;
    Spectrometer* const spectrometer;
    QThreadPool* const threadpool;
    WorkspaceView* const workspace_view;
    SpectrometerPlotView* const plot_view;
    // The next completed spectrum becomes the background / the reference.
    bool set_as_background = false;
    bool set_as_reference = false;
    // The measurement type to restore after a background or reference acquisition.
    QString previous_mode;
    // Whether a run was going on when a background or reference was asked for.
    bool was_running = false;
    // Set by every stop, cleared by every start; the plot reads it before re-arming the device.
    bool stop_clicked = true;
    // False only while a continuous run that was not stopped is the last run.
    bool last_is_single_shot = true;
    // Device supervision: reconnection attempts once a second.
    QTimer* reconnection_timer;
    int reconnection_timer_count = 0;

    // --- acquisition ---------------------------------------------------------------------------
    void startDataStream(bool is_continuous) { acquisition.startDataStream(is_continuous); }
    void startNormalDataStream(bool is_continuous) {
        acquisition.startNormalDataStream(is_continuous);
    }
    void stopDataStream() { acquisition.stopDataStream(); }
    void enableDisableButtons(bool is_running = true) {
        acquisition.enableDisableButtons(is_running);
    }
    void setTriggerMode(const QString& selected) { acquisition.setTriggerMode(selected); }
    bool measurementIsPossible(const QString& selected) {
        return acquisition.measurementIsPossible(selected);
    }
    void setMeasurementMode(const QString& selected) { acquisition.setMeasurementMode(selected); }
    void recallItime() { acquisition.recallItime(); }
    // `i_time` in ms.
    void itimeHandler(double i_time) { acquisition.itimeHandler(i_time); }
    // `value` in ms.
    void setItime(double value) { acquisition.setItime(value); }
    void setDelayTime() { acquisition.setDelayTime(); }
    void updateDelayTime(double value) { acquisition.updateDelayTime(value); }
    // The delay box's value in seconds, moved out of the excluded interval.
    double checkDelayTime() { return acquisition.checkDelayTime(); }
    void setAccumulationLookBack(double num) { acquisition.setAccumulationLookBack(num); }
    void setAveragingLookBack(double num) { acquisition.setAveragingLookBack(num); }
    void startGetBackgroundSpectrum() { acquisition.startGetBackgroundSpectrum(); }
    void setBackgroundSpectrum() { acquisition.setBackgroundSpectrum(); }
    void startGetReferenceSpectrum() { acquisition.startGetReferenceSpectrum(); }
    void setReferenceSpectrum() { acquisition.setReferenceSpectrum(); }
    void checkPeak(int peak) { acquisition.checkPeak(peak); }
    void updateFPS(int fps) { acquisition.updateFPS(fps); }
    void toggleFPS(bool checked) { acquisition.toggleFPS(checked); }
    void keepSpectra(bool checked) { acquisition.keepSpectra(checked); }
    void refreshProvenance() { acquisition.refreshProvenance(); }
    void cleanSlate() { acquisition.cleanSlate(); }
    void resetCalibration() { acquisition.resetCalibration(); }
    // A run was started and has not ended yet.
    bool runInProgress() const { return acquisition.runInProgress(); }
    // The automatic integration time (the tool bar's "Auto").
    AutoExposurePresenter* const auto_exposure;
    // A continuous run was started and not stopped, also between its frames.
    bool continuousRunInProgress() const { return acquisition.continuousRunInProgress(); }

    // --- windows, messages, closing ------------------------------------------------------------
    // The last calibration tool opened (a child of the main window); null until one is opened.
    QPointer<CalibrationView> calibration_window;
    // After a stop: the calibration tool for the one checked, measured spectrum, run modally;
    // otherwise a "Calibration Error" notice.
    void openCalibrationWindow();
    void openFindPeaksWindow();
    void openCommandWindow();
    void toggleScrollToSpectrum(bool checked);
    // Shows the message in the status bar until the next one; an empty message clears it.
    void updateStatusBar(const QString& message, bool is_error = true);
    // Shows the message for `milliseconds` at least: meanwhile the light-level check of each
    // frame leaves it (another message still replaces it).
    void holdStatusBar(const QString& message, int milliseconds);
    // A held message is still within its time.
    bool statusBarHeld() const;
    // The device was lost and is being reconnected.
    bool reconnecting() const;
    // Asks first while a measurement or a file task runs.
    void close(QCloseEvent* event);
    // Stops the search and the run, then asks about what would be lost (an unexported time
    // series, kept spectra no file holds, autosaves not written), each question able to keep the
    // window open; otherwise ends the timers, writes the settings and accepts.
    void closeProcedure(QCloseEvent* event);
    void showErrorDialog(const ErrorRecord& record);
    // Sets the simulated device's source to the chosen action's text.
    void changePlotType(QAction* action);

    // --- themes --------------------------------------------------------------------------------
    void toggleTheme(bool checked);
    void toggleDarkStylesheet();
    void toggleLightStylesheet();

    // --- settings and window state, kept by its WindowConfig -----------------------------------
    void readWindowConfig() { window_config.readWindowConfig(); }
    void showWindow() { window_config.showWindow(); }
    void saveWindowConfig() { window_config.saveWindowConfig(); }
    QPoint centreWindow() const { return window_config.centreWindow(); }

    // --- device supervision --------------------------------------------------------------------
    // Opens the connection dialog (modal); afterwards the device's integration time is read
    // back into the tool bar.
    void openConnectionWindow(bool is_startup = false) {
        supervision->openConnectionWindow(is_startup);
    }
    void checkDeviceConnection() { supervision->checkDeviceConnection(); }
    void trySerialReconnect() { supervision->trySerialReconnect(); }
    void resume() { supervision->resume(); }
    void serialError(const QString& message) { supervision->serialError(message); }
    void updateStartupProgress() { supervision->updateStartupProgress(); }
    // The port watch, reconnection and the connection dialog.
    DeviceSupervision* const supervision;

    // --- files: saving, loading and autosave, carried by its FileIOController ------------------
    // Start folder of every file or folder chooser when no folder is remembered.
    QString default_dir;
    // The last folder saved into, the folder of the first file of the last load and the autosave
    // folder; no value until one is chosen (they are remembered between runs).
    std::optional<QString> save_dir;
    std::optional<QString> load_dir;
    std::optional<QString> autosave_dir;
    // Whether autosave is on; remembered between runs (on only with its folder).
    bool autosave = false;
    // A save or load task runs and has not been asked to stop; the task reads it before every
    // file. Shared with the task, which may outlive a stop request.
    const std::shared_ptr<std::atomic<bool>> file_io_in_progress =
        std::make_shared<std::atomic<bool>>(false);
    // The running save or load task; null when none runs (only compared, never dereferenced:
    // the pool deletes the task when it has run).
    Worker* worker = nullptr;
    FileIOController file_io;
    void saveSelectedSpectra() { file_io.saveSelectedSpectra(); }
    void loadSelectedSpectra() { file_io.loadSelectedSpectra(); }
    void toggleAutosave(bool checked) { file_io.toggleAutosave(checked); }
    void setAutosaveDirectory() { file_io.setAutosaveDirectory(); }
    void stopFileIOProgress() { file_io.stopFileIOProgress(); }
    void autosaveSpectra() { file_io.autosaveSpectra(); }
    void autosaveSpectrum(const std::shared_ptr<Spectrum>& spectrum) {
        file_io.autosaveSpectrum(spectrum);
    }

    // --- updates, About and licence ------------------------------------------------------------
    // Fetches the published version in the background and opens the update window with the
    // result; every failure ends in "Update Error." in the status bar. The check at start-up
    // (`startup`) does nothing while "Check for updates on startup" is off, and says nothing
    // unless a later version exists.
    void checkForUpdates(bool startup = false);
    // Opens a new About window in place of the one shown before; its "License" button opens the
    // licence window.
    void showAbout(const QString& version);
    // Opens a new licence window in place of the one shown before.
    void showLicense();
    // The background fetch and comparison behind checkForUpdates.
    UpdateCheck* const update_check;
    // The last window of each kind; null once it has closed.
    QPointer<QuorixUpdaterView> update_view;
    QPointer<AboutView> about;
    QPointer<LicenseView> license_view;

private:
    void notAvailableYet(const QString& what);
    void showUpdateWindow(const QString& version);
    void updateCheckFailed();
    // The check under way was started at start-up and not asked for since.
    bool update_check_is_startup = false;
    // Until when the held status message stays.
    QDeadlineTimer status_hold_{0};

    AcquisitionController acquisition;
    WindowConfig window_config;
};
