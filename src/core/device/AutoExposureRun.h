#pragma once

#include "device/AutoExposure.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <optional>

class Spectrometer;

// How an automatic integration time run ended.
struct AutoExposureResult {
    enum class End {
        Searched, // the search ended by itself: see `outcome`
        Stopped,  // stopped by the caller; the integration time in force before is back
        Lost,     // no device, or the device was lost
        Failed,   // the device did not answer as it should (no frame, bad frames, a refusal)
    };
    End end = End::Failed;
    AutoExposure::Outcome outcome = AutoExposure::Outcome::Running;
    // The integration time in force on the device now, microseconds (as far as known).
    std::optional<double> itime_us;
    double peak = 0.0;   // highest count of the frame kept
    double target = 0.0; // share of full scale
    int frames = 0;      // frames taken
    QString message;     // what the status bar and the command line say

    // The search ended with a time set (whether or not the target was reached).
    bool timeSet() const { return end == End::Searched; }
};
Q_DECLARE_METATYPE(AutoExposureResult)

// Runs the automatic integration time search against the spectrometer: sets each time the
// search asks for, takes a single frame there (outside any run, without accumulation or
// averaging) and hands its highest count to the search, then keeps the time the search ended
// with. It runs on a thread of its own; progress and the end come as signals on the thread
// that made the object. Used alike by the window and the command line.
//
// A stop ends the wait for a frame at once and puts the integration time in force before back.
// A device lost midway ends the run with nothing restored. The destructor stops a run still
// going and waits for it to end.
class AutoExposureRun : public QObject {
    Q_OBJECT

public:
    explicit AutoExposureRun(Spectrometer& spectrometer, QObject* parent = nullptr);
    ~AutoExposureRun() override;

    AutoExposureRun(const AutoExposureRun&) = delete;
    AutoExposureRun& operator=(const AutoExposureRun&) = delete;

    // Starts a search for `target` (share of full scale); false when one is still going.
    bool start(double target);
    void stop();
    bool isRunning() const { return running_; }

signals:
    // A frame was taken: its number (from 1), the time it was taken at and its highest count.
    void frameTaken(int frame, double itime_us, double peak);
    void finished(const AutoExposureResult& result);

private:
    AutoExposureResult search(double target);
    // Puts `itime_us` on the device; the end it means when that fails.
    std::optional<AutoExposureResult::End> setItime(double itime_us, QString& why);

    Spectrometer& spectrometer_;
    QThreadPool pool_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stop_{false};
};
