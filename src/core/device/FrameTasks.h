#pragma once

#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

// The bookkeeping of a run's frame tasks: one at a time, and no waiting for one on the thread
// that asks. A start asked for while a task is alive (the stopped task of the previous run
// finishing its read, or a task handing over after a hang or a bad frame) is kept and launched
// by that task as it ends, unless a stop comes first. Every stop begins a new run generation: a
// kept start, and any frame read for an older generation, belongs to no run.
//
// Thread-safe: starts and stops come from the user-interface thread, hand-overs and ends from
// the task's pool thread.
class FrameTasks {
public:
    // Launches a task for the run `generation` (on a pool thread, not waiting for it).
    using Launch = std::function<void(bool continuous, quint64 generation)>;

    explicit FrameTasks(Launch launch);

    FrameTasks(const FrameTasks&) = delete;
    FrameTasks& operator=(const FrameTasks&) = delete;

    // Launches a task now, or keeps the start for the live task to launch as it ends. Nothing
    // once closed.
    void start(bool continuous);
    // Keeps a start for the live task's own run (a hang, a bad frame, a frame read ahead): a stop
    // since that task was launched keeps it from ever being launched.
    void handOver(bool continuous);
    // The live task ends: the start kept for the current run is launched unless the task
    // `failed`; otherwise no task is alive any more.
    void finish(bool failed);
    // A stop: a new generation, no kept start.
    void newGeneration();
    // No start is launched any more (the owner is going).
    void close();

    quint64 generation() const { return generation_.load(); }
    bool active() const;
    // Waits up to `seconds` until no task is alive; true when none is.
    bool waitForEnd(double seconds);

private:
    struct PendingStart {
        bool continuous = false;
        quint64 generation = 0;
    };

    void launch(bool continuous, quint64 generation);

    Launch launch_;
    mutable std::mutex mutex_;
    std::condition_variable ended_;
    bool alive_ = false;
    bool closing_ = false;
    std::optional<PendingStart> pending_;
    std::atomic<quint64> generation_{0};
    quint64 taskGeneration_ = 0; // the run of the live task
};
