/*
 * Drives an AutoExposure search against the spectrometer on a single worker thread. start() queues
 * a task that runs search() and emits finished, turning any exception into a Failed result.
 * search() loops while the search is Running: it checks the stop flag, sets the time the search
 * asks for, reads one frame that the stop flag can cut short, retries or ends on a bad status, and
 * hands the peak to take(). Once the search ends it sets the kept time on the device. running_
 * refuses a second run, and stop_ is shared by the caller, the loop and the frame wait.
 */
#include "AutoExposureRun.h"

#include "app/Defaults.h"
#include "device/Spectrometer.h"

#include <QRunnable>

#include <cmath>
#include <exception>

namespace {

// Starts the message of a run cut short by a stop, a failure or a lost device; a stop with no time
// to report shows it alone.
const QString STOPPED = QStringLiteral("Auto integration time stopped");

// A bad frame, or one that did not come, is asked for again this many times before the run
// gives up.
constexpr int BAD_FRAME_RETRIES = 1;

} // namespace

AutoExposureRun::AutoExposureRun(Spectrometer& spectrometer, QObject* parent)
    : QObject(parent)
    , spectrometer_(spectrometer) {
    // Registering the type lets finished carry the result from the worker thread through a queued
    // connection.
    qRegisterMetaType<AutoExposureResult>();
    // One thread, so queued tasks run one after another and never share the port.
    pool_.setMaxThreadCount(1);
}

AutoExposureRun::~AutoExposureRun() {
    // The stop makes a waiting frame read return early, and waitForDone then blocks until the task
    // has emitted finished, since the task uses this object.
    stop();
    pool_.waitForDone();
}

bool AutoExposureRun::start(double target) {
    // exchange gives the old value: true means a run is going and start() refuses; false claims
    // the run in one step, so two callers cannot both start.
    if (running_.exchange(true))
        return false;
    // Cleared so that a stop left from an earlier run does not end this one at once.
    stop_ = false;
    QRunnable* task = QRunnable::create([this, target] {
        AutoExposureResult result;
        try {
            result = search(target);
        } catch (const std::exception& error) {
            result.end = AutoExposureResult::End::Failed;
            result.target = target;
            result.itime_us = spectrometer_.current_itime.get();
            result.message = QStringLiteral("%1: %2").arg(STOPPED, QString::fromUtf8(error.what()));
        }
        // Cleared before the emit, so isRunning() is already false wherever finished is seen.
        running_ = false;
        emit finished(result);
    });
    pool_.start(task);
    return true;
}

void AutoExposureRun::stop() {
    stop_ = true;
}

// Returns no value on success; a failure is Lost when the port is gone, else Failed.
std::optional<AutoExposureResult::End> AutoExposureRun::setItime(double itime_us, QString& why) {
    const Spectrometer::ItimeChange change = spectrometer_.setItime(itime_us);
    if (change)
        return std::nullopt;
    const auto port = spectrometer_.serial.get();
    if (!port || !port->isOpen() || port->lost()) {
        why = QStringLiteral("the device was lost");
        return AutoExposureResult::End::Lost;
    }
    // A search on a time the device did not take would judge frames of another exposure.
    why = change.message;
    // The guard keeps an empty message from being indexed; the lowercase start reads on after
    // "Auto integration time stopped: ".
    if (!why.isEmpty())
        why[0] = why[0].toLower();
    return AutoExposureResult::End::Failed;
}

AutoExposureResult AutoExposureRun::search(double target) {
    using End = AutoExposureResult::End;
    using Status = Spectrometer::SingleFrame::Status;
    // The time before the run is both the first guess (0 when unknown, which AutoExposure replaces
    // with its own start) and what a stop puts back; the device limits are scaled by 1000 into
    // microseconds.
    const std::optional<double> before = spectrometer_.current_itime.get();
    AutoExposure exposure(before.value_or(0.0), target, SpectrometerDefaults::MIN_ITIME * 1000.0,
                          SpectrometerDefaults::MAX_ITIME * 1000.0);
    AutoExposureResult result;
    result.target = exposure.target();

    // Every end reports the frame count and the time the device holds at that moment.
    const auto ended = [&](End end, const QString& message) {
        result.end = end;
        result.frames = exposure.frames();
        result.itime_us = spectrometer_.current_itime.get();
        result.message = message;
        return result;
    };
    const auto stopped = [&]() {
        // The time in force before the run is put back.
        QString why;
        // setItime() returns a value only on failure, so this branch is the restore that failed.
        if (before && *before > 0.0 && setItime(*before, why))
            return ended(End::Stopped, QStringLiteral("%1; the integration time could not be put "
                                                      "back: %2")
                                           .arg(STOPPED, why));
        const auto now = spectrometer_.current_itime.get();
        return ended(End::Stopped, now ? QStringLiteral("%1; integration time back at %2")
                                             .arg(STOPPED, AutoExposure::millisecondsText(*now))
                                       : STOPPED);
    };

    if (!spectrometer_.hasOpenPort())
        return ended(End::Lost, QStringLiteral("No device connected"));

    // Counted over the whole run and never reset: with one retry, a second timed-out, bad or
    // incomplete frame ends the run, even at a later time.
    int bad_frames = 0;
    while (exposure.outcome() == AutoExposure::Outcome::Running) {
        if (stop_)
            return stopped();
        QString why;
        if (const auto end = setItime(exposure.itime(), why))
            return ended(*end, QStringLiteral("%1: %2").arg(STOPPED, why));
        const Spectrometer::SingleFrame frame = spectrometer_.readSingleFrame(stop_);
        switch (frame.status) {
        case Status::Good:
            break;
        case Status::Stopped:
            if (stop_)
                return stopped();
            if (!spectrometer_.hasOpenPort())
                return ended(End::Lost, QStringLiteral("%1: the device was lost").arg(STOPPED));
            return ended(End::Failed, QStringLiteral("%1: the frame was cancelled").arg(STOPPED));
        case Status::NoPort:
        case Status::Lost:
            return ended(End::Lost, QStringLiteral("%1: the device was lost").arg(STOPPED));
        case Status::TimedOut:
            // continue skips take(), so the same time is set and read again.
            if (++bad_frames <= BAD_FRAME_RETRIES)
                continue;
            return ended(End::Failed,
                         QStringLiteral("%1: no frame came from the device at %2")
                             .arg(STOPPED, AutoExposure::millisecondsText(exposure.itime())));
        case Status::Bad:
            if (++bad_frames <= BAD_FRAME_RETRIES)
                continue;
            return ended(End::Failed,
                         QStringLiteral("%1: the device sent bad frames").arg(STOPPED));
        case Status::Incomplete:
            if (++bad_frames <= BAD_FRAME_RETRIES)
                continue;
            return ended(End::Failed,
                         QStringLiteral("%1: the device sent incomplete frames").arg(STOPPED));
        case Status::Failed:
            return ended(End::Failed,
                         QStringLiteral("%1: the device could not be read").arg(STOPPED));
        }
        // Read before take(), which moves itime() to the next time.
        const double taken_at = exposure.itime();
        exposure.take(frame.peak);
        emit frameTaken(exposure.frames(), taken_at, frame.peak);
    }

    // The frame kept may be an earlier one than the last: its time goes back on the device.
    QString why;
    if (const auto end = setItime(exposure.resultItime(), why))
        return ended(*end, QStringLiteral("%1: %2").arg(STOPPED, why));
    // Outcome and peak are filled only here; every other end leaves them at Running and 0.
    result.outcome = exposure.outcome();
    result.peak = exposure.resultPeak();
    return ended(End::Searched, exposure.summary());
}
