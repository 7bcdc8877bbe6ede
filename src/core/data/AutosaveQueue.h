#pragma once

#include "data/Spectrum.h"
#include "data/SpectrumFile.h"

#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Writes autosaved spectra one after the other on a thread of its own, in the order they were
// queued, so that writing and flushing files never holds up the thread that queues them.
//
// Each spectrum is queued as a snapshot (a Spectrum copy shares its arrays), so the original may
// be renamed or deleted meanwhile. The first failed write halts the queue: the spectra queued
// after it are not written, later ones are refused, and failed() is emitted once. The owner then
// takes the failure (what went wrong and which spectra were not written) and calls resume() when
// autosave is turned on again.
//
// enqueue(), takeFailure() and resume() belong to one thread (the owner's); pending() and
// waitForIdle() may be called from any. The destructor lets the write in hand finish and drops
// whatever is still queued: an owner that must not lose them waits with waitForIdle() first.
class AutosaveQueue : public QObject {
    Q_OBJECT

public:
    // Writes one spectrum into a folder; SpectrumFile::write unless a test puts in its own.
    using Writer = std::function<SpectrumFile::WriteOutcome(const Spectrum&, const QString&)>;

    struct Failure {
        SpectrumFile::WriteOutcome outcome;
        // The spectrum whose write failed, then every one queued after it or refused since.
        std::vector<std::weak_ptr<const Spectrum>> unwritten;
    };

    explicit AutosaveQueue(QObject* parent = nullptr);
    ~AutosaveQueue() override;
    AutosaveQueue(const AutosaveQueue&) = delete;
    AutosaveQueue& operator=(const AutosaveQueue&) = delete;

    // Replaces the writer; only while nothing is pending.
    void setWriter(Writer writer);

    // Queues a snapshot of `spectrum` to be written into `folder` after everything queued
    // before. False, with nothing queued, while the queue is halted by a failure: the spectrum
    // joins that failure's unwritten ones.
    bool enqueue(const std::shared_ptr<const Spectrum>& spectrum, const QString& folder);

    // Spectra queued and not yet written, the one being written included.
    int pending() const;
    // Waits up to `msecs` until nothing is pending; true when nothing is.
    bool waitForIdle(int msecs) const;

    // The failure that halted the queue, once; no value when there is none to take.
    std::optional<Failure> takeFailure();
    // Accepts spectra again after a failure.
    void resume();

    // The spectra pending(), the one being written first.
    std::vector<std::weak_ptr<const Spectrum>> queued() const;
    // Stops writing for an owner that will not wait any longer: the spectra queued and not yet
    // begun are taken off the queue and returned, after the one being written (whose write is
    // left to finish, and may still succeed). The queue refuses spectra until resume(). A failure
    // already met stays to be taken.
    std::vector<std::weak_ptr<const Spectrum>> withdraw();

signals:
    // The queue has halted on a failed write (emitted from the writing thread).
    void failed();

private:
    struct Job {
        Spectrum snapshot;
        QString folder;
        std::weak_ptr<const Spectrum> origin;
    };
    void run();
    std::vector<std::weak_ptr<const Spectrum>> queuedLocked() const;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<Job> jobs_;
    bool writing_ = false;
    // The spectrum being written while writing_.
    std::weak_ptr<const Spectrum> in_hand_;
    bool halted_ = false;
    bool stopping_ = false;
    std::optional<Failure> failure_;
    Writer writer_;
    std::thread thread_;
};
