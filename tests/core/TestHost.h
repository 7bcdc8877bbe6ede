#pragma once

#include "device/Spectrometer.h"
#include "device/SpectrometerHost.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <thread>

// Runs the event loop until the condition holds; false when 10 s passed first.
template <typename Condition> inline bool waitUntil(Condition condition, int milliseconds = 10000) {
    const QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The owner of the spectrometer as a headless program would be: its own pool, a stop flag and
// the continuation through Spectrometer::continueRun. After a completed spectrum the suite's
// receiver of update_ws_signal calls continueRun, as the plot does in the application.
class TestHost : public SpectrometerHost {
public:
    QThreadPool pool;
    std::atomic<bool> fps{false};
    bool stop_flag = true;
    Spectrometer* spectrometer = nullptr;
    int continuousStarts = 0;

    QThreadPool* threadpool() override { return &pool; }
    bool fpsEnabled() const override { return fps; }
    void startDataStream(bool continuous) override {
        ++continuousStarts;
        userStart(continuous);
    }
    void continuation() override { spectrometer->continueRun(stop_flag); }
    // Whether the run goes on after a completed spectrum (while the stop flag is clear).
    bool more = true;
    bool goesOn(bool completes_spectrum) const override {
        return !stop_flag && (!completes_spectrum || more);
    }
    // What framesAhead answers.
    int ahead = 0;
    int framesAhead() const override { return ahead; }

    void userStart(bool continuous) {
        stop_flag = false;
        spectrometer->stop_clicked = false;
        spectrometer->resetFps();
        spectrometer->startDataStream(continuous);
    }
    void userStop() {
        stop_flag = true;
        spectrometer->stopDataStream();
    }
};
