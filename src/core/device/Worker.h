#pragma once

#include "app/ErrorRecord.h"
#include "device/WorkerSignals.h"

#include <QRunnable>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

// A task for a thread pool: runs one function, handing it two emitters, `result_signal` and
// `progress_signal`, which emit the worker's own `result` and `progress`. If the function throws,
// the worker emits `error` with the error's kind, message and trace; in every case it emits
// `finished` last. The pool deletes the worker after it has run. Arguments of the function are
// bound into it (a lambda's captures) when the worker is made.
//
// Connect to worker_signals() before handing the worker to the pool.
class Worker : public QRunnable {
public:
    using Emitter = std::function<void(const QVariant&)>;
    using Function =
        std::function<void(const Emitter& result_signal, const Emitter& progress_signal)>;

    explicit Worker(Function function);
    ~Worker() override;

    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    WorkerSignals* worker_signals() const { return signals_.get(); }

    void run() override;

    // The error record of an exception: its kind, its message and the given call entries.
    static ErrorRecord errorRecord(std::exception_ptr error, const QStringList& trace);

private:
    Function function_;
    std::unique_ptr<WorkerSignals> signals_;
    // Set once the task is built, read first thing in run(): the pool thread sees the task as
    // the thread that made it left it. The pool's own hand-over orders this already, inside Qt,
    // where ThreadSanitizer cannot see it; this order it can.
    std::atomic<bool> built_{false};
};
