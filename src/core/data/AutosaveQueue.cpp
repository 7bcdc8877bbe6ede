/*
 * Runs autosaves through a producer–consumer queue. enqueue() appends a Job under mutex_ and wakes
 * the worker thread, which starts on the first enqueue. The worker takes jobs in order and writes
 * each with the lock released; on a failure it halts and moves the rest into a Failure for
 * takeFailure(). One condition variable, changed_, serves both sides: the worker waits on it for
 * work or shutdown, and waitForIdle() waits on it for the queue to drain.
 */
#include "data/AutosaveQueue.h"

#include <chrono>
#include <utility>

AutosaveQueue::AutosaveQueue(QObject* parent)
    : QObject(parent)
    , writer_(&SpectrumFile::write) {}

AutosaveQueue::~AutosaveQueue() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // The worker checks stopping_ before jobs_, so it returns without taking any further job.
        // A write already in progress finishes first, because join() waits for it.
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void AutosaveQueue::setWriter(Writer writer) {
    const std::lock_guard<std::mutex> lock(mutex_);
    writer_ = std::move(writer);
}

bool AutosaveQueue::enqueue(const std::shared_ptr<const Spectrum>& spectrum,
                            const QString& folder) {
    if (!spectrum)
        return false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (halted_) {
            if (failure_)
                failure_->unwritten.push_back(spectrum);
            return false;
        }
        // The Spectrum is copied into the job, so the worker never touches the caller's object;
        // origin keeps only a weak reference, for reporting.
        jobs_.push_back(Job{*spectrum, folder, spectrum});
        if (!thread_.joinable())
            thread_ = std::thread([this] { run(); });
    }
    changed_.notify_all();
    return true;
}

int AutosaveQueue::pending() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(jobs_.size()) + (writing_ ? 1 : 0);
}

bool AutosaveQueue::waitForIdle(int msecs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(msecs),
                             [this] { return jobs_.empty() && !writing_; });
}

std::optional<AutosaveQueue::Failure> AutosaveQueue::takeFailure() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(failure_, std::nullopt);
}

void AutosaveQueue::resume() {
    const std::lock_guard<std::mutex> lock(mutex_);
    halted_ = false;
    failure_.reset();
}

std::vector<std::weak_ptr<const Spectrum>> AutosaveQueue::queuedLocked() const {
    std::vector<std::weak_ptr<const Spectrum>> left;
    if (writing_)
        left.push_back(in_hand_);
    for (const Job& job : jobs_)
        left.push_back(job.origin);
    return left;
}

std::vector<std::weak_ptr<const Spectrum>> AutosaveQueue::queued() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return queuedLocked();
}

std::vector<std::weak_ptr<const Spectrum>> AutosaveQueue::withdraw() {
    std::vector<std::weak_ptr<const Spectrum>> left;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        left = queuedLocked();
        jobs_.clear();
        halted_ = true;
    }
    changed_.notify_all();
    return left;
}

void AutosaveQueue::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_)
            return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        writing_ = true;
        in_hand_ = job.origin;
        // The writer is copied while the lock is held, so setWriter() cannot replace it during the
        // write.
        const Writer write = writer_;
        // The lock is released during the write so that enqueue(), pending() and the others are
        // not held up by file I/O.
        lock.unlock();
        const SpectrumFile::WriteOutcome outcome = write(job.snapshot, job.folder);
        lock.lock();
        if (outcome.done()) {
            writing_ = false;
            changed_.notify_all();
            continue;
        }
        // Halt: what follows would most likely fail the same way, and the owner is told once,
        // before anyone waiting sees the queue idle.
        Failure failure{outcome, {job.origin}};
        for (const Job& dropped : jobs_)
            failure.unwritten.push_back(dropped.origin);
        jobs_.clear();
        halted_ = true;
        failure_ = std::move(failure);
        lock.unlock();
        // Emitted with the lock released, so a directly connected receiver that calls
        // takeFailure() or resume() can take mutex_.
        emit failed();
        lock.lock();
        writing_ = false;
        changed_.notify_all();
    }
}
