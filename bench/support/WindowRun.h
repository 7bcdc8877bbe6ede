#pragma once

#include "ProcessTime.h"
#include "RunEventLoop.h"
#include "device/Spectrometer.h"
#include "shell/MainWindow.h"

#include <QAction>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

// What one continuous run of the main window gave.
struct WindowRun {
    int spectra = 0;
    double seconds = 0.0;
    // Processor time of this process during the run.
    double cpu_seconds = 0.0;
    // Whether the frame task had ended within 10 s of Stop.
    bool stopped = false;

    double spectraPerSecond() const { return spectra / seconds; }
    double cores() const { return cpu_seconds / seconds; }
};

// Starts a continuous run as the user does, lets it go on for `ms`, stops it and waits for its
// frame task to end.
inline WindowRun timedContinuousRun(MainWindow& window, int ms) {
    Spectrometer* spectrometer = window.spectrometer;
    QSignalSpy spectra(spectrometer, &Spectrometer::update_ws_signal);
    QElapsedTimer clock;
    clock.start();
    const double cpu_start = processSeconds();
    window.continuous_data_action->trigger();
    runEventLoopFor(ms);
    WindowRun run;
    run.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    run.cpu_seconds = processSeconds() - cpu_start;
    window.stop_data_action->trigger();
    run.spectra = spectra.count();
    run.stopped = QTest::qWaitFor([&] { return !spectrometer->taskActive(); }, 10000);
    return run;
}
