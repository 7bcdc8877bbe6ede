#include "FrameTasks.h"

#include <algorithm>
#include <chrono>
#include <utility>

FrameTasks::FrameTasks(Launch launch)
    : launch_(std::move(launch)) {}

void FrameTasks::start(bool continuous) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (closing_)
        return;
    if (alive_) {
        // Launched by the live task as it ends, unless a stop comes first.
        pending_ = PendingStart{continuous, generation_.load()};
        return;
    }
    alive_ = true;
    const quint64 generation = generation_;
    lock.unlock();
    launch(continuous, generation);
}

void FrameTasks::handOver(bool continuous) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The successor belongs to the run of the task that hands over: a stop since then (a newer
    // generation) keeps it from ever being launched.
    pending_ = PendingStart{continuous, taskGeneration_};
}

void FrameTasks::finish(bool failed) {
    std::unique_lock<std::mutex> lock(mutex_);
    std::optional<PendingStart> next;
    if (!failed && !closing_ && pending_ && pending_->generation == generation_)
        next = pending_;
    pending_.reset();
    if (!next) {
        alive_ = false;
        ended_.notify_all();
        return;
    }
    lock.unlock();
    launch(next->continuous, next->generation);
}

void FrameTasks::newGeneration() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++generation_;
    pending_.reset();
}

void FrameTasks::close() {
    std::unique_lock<std::mutex> lock(mutex_);
    closing_ = true;
}

bool FrameTasks::active() const {
    std::unique_lock<std::mutex> lock(mutex_);
    return alive_;
}

bool FrameTasks::waitForEnd(double seconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto limit = std::chrono::duration<double>(std::max(seconds, 0.0));
    return ended_.wait_for(lock, limit, [this] { return !alive_; });
}

void FrameTasks::launch(bool continuous, quint64 generation) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        taskGeneration_ = generation;
    }
    launch_(continuous, generation);
}
