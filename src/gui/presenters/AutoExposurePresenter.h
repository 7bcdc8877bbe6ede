#pragma once

#include "device/AutoExposureRun.h"

#include <QObject>

#include <memory>

class MainWindow;
class MainWindowPresenter;
class Spectrometer;

// The tool bar's "Auto" beside the integration-time box (and Experiment → Auto Integration
// Time): finds the integration time at which a single frame's highest count sits at the target
// share of full scale, shows each frame's result in the status bar and puts the time found into
// the box. It never runs during a run, and while it runs the run actions and the box wait. It
// can be stopped with the same action or the tool bar's stop; the time in force before is then
// put back. The target is chosen in a small dialog and remembered in the settings.
class AutoExposurePresenter : public QObject {
    Q_OBJECT

public:
    AutoExposurePresenter(MainWindowPresenter& presenter, MainWindow* main_window,
                          Spectrometer* spectrometer, QObject* parent = nullptr);
    ~AutoExposurePresenter() override;

    // The action: starts a search, or stops the one running.
    void toggle();
    void start();
    void stop();
    bool isRunning() const;
    // Stops a search still running and waits for it to end; call before the spectrometer goes.
    void shutDown();
    // Stops a search still running and waits (a few seconds at most) until it has put the time
    // in force before back and the window shows how it ended: before anything else uses or
    // closes the port (the console, the connection dialog, closing the window). False when it
    // did not end within the wait.
    bool stopAndWait();

    // Opens the target dialog; an accepted target is remembered.
    void chooseTarget();
    // The remembered target as a whole percentage of full scale (80 when none is).
    int targetPercent() const;
    void setTargetPercent(int percent);

signals:
    // A search ended (however it ended), after the window shows its result.
    void ended(const AutoExposureResult& result);

private:
    void frameTaken(int frame, double itime_us, double peak);
    void finished(const AutoExposureResult& result);
    // The window while a search runs: the action says it stops, run actions and box wait.
    void showRunning(bool running);

    MainWindowPresenter& presenter;
    MainWindow* const main_window;
    Spectrometer* const spectrometer;
    std::unique_ptr<AutoExposureRun> run_;
};
