#pragma once

#include "device/Spectrometer.h"
#include "presenters/CorrectionProvenance.h"

#include <QString>

class MainWindow;
class MainWindowPresenter;

// The measurement half of the main presenter: starting and stopping single-shot and continuous
// runs, the trigger mode and measurement type, integration time, delay, accumulation and
// averaging, background and reference acquisition, the light-level warning, the frame rate, and
// the commands that stop a run first. The main presenter forwards its operations of the same
// names here; the run flags that other panels read (`stop_clicked`, `last_is_single_shot`,
// `set_as_background`, `set_as_reference`) stay on the presenter.
class AcquisitionController {
public:
    AcquisitionController(MainWindowPresenter& presenter, MainWindow* main_window,
                          Spectrometer* spectrometer);

    void startDataStream(bool is_continuous);
    void startNormalDataStream(bool is_continuous);
    // Stops the run; a background or reference request not yet served is dropped and the
    // measurement type in force before it is put back.
    void stopDataStream();
    // The spectrometer refused a spectrum and stopped: the run ends with one message.
    void runRefused(const QString& reason);
    // The device sent no good frame in several tries: the run ends and the status bar says why.
    void noGoodFrame(const QString& reason);
    void enableDisableButtons(bool is_running = true);

    void setTriggerMode(const QString& selected);
    bool measurementIsPossible(const QString& selected);
    void setMeasurementMode(const QString& selected);

    void recallItime();
    // Commits the integration time; the status bar says whether it was set.
    void itimeHandler(double i_time);
    // Stops the run, sends the time and restarts a continuous run; what the device holds then.
    Spectrometer::ItimeChange setItime(double value);
    // The box shows the integration time the program records for the device (when known).
    void showDeviceItime();

    void setDelayTime();
    void updateDelayTime(double value);
    double checkDelayTime();

    void setAccumulationLookBack(double num);
    void setAveragingLookBack(double num);

    void startGetBackgroundSpectrum();
    void setBackgroundSpectrum();
    void startGetReferenceSpectrum();
    void setReferenceSpectrum();

    void checkPeak(int peak);
    void updateFPS(int fps);
    void toggleFPS(bool checked);
    // Shows the bad frames met since the run started beside the device status.
    void showBadFrames(int errors);
    // Shows the frames that did not come since the run started beside the device status.
    void showHangs(int hangs);

    // The background and reference labels and the warning above the plot, for the settings in
    // force now.
    void refreshProvenance() { provenance.refresh(); }

    void keepSpectra(bool checked);
    void cleanSlate();
    void resetCalibration();

    // A continuous run was started and not stopped; true also while it waits out the delay
    // between spectra, when no frame is being read.
    bool continuousRunInProgress() const;
    // A frame is being read, or a run is going on.
    bool runInProgress() const;

private:
    // The device's stream is stopped; a failure of the stop is logged, the run ends anyway.
    void stopDeviceStream();
    void setDeviceStatus(const QString& status);
    // Drops a pending background or reference request and restores the measurement type.
    void clearSpecialRequest();
    // Starts a single-shot run for a background or reference spectrum, or starts the run under
    // way anew, so that the result is made of frames exposed after the request.
    void acquireSpecialSpectrum(bool& flag, const QString& mode);
    bool deviceConnected();
    // The device status with the bad frames and the frames that did not come in this run.
    void showFrameFaults();

    MainWindowPresenter& presenter;
    MainWindow* const main_window;
    Spectrometer* const spectrometer;
    // The spectrometer's bad-frame and hang counts when the run started.
    int errors_at_start = 0;
    int hangs_at_start = 0;
    int bad_frames_ = 0;    // of this run
    int missed_frames_ = 0; // of this run
    // A run was started and has not ended (the stop action is enabled), and of which kind.
    bool run_active_ = false;
    bool run_is_continuous_ = false;
    // A start is committing the tool-bar boxes.
    bool starting_ = false;
    CorrectionProvenance provenance;
};
