/*
 * Runs the worker's function on a pool thread and forwards what it produces, its progress and any
 * failure as signals of the WorkerSignals object the worker owns.
 */
#include "Worker.h"

#include "app/StackTrace.h"

#include <QLoggingCategory>

#include <utility>

Q_LOGGING_CATEGORY(lcWorker, "models.Multithreading", QtInfoMsg)

Worker::Worker(Function function)
    : function_(std::move(function))
    , signals_(std::make_unique<WorkerSignals>()) {
    setAutoDelete(true);
    built_.store(true, std::memory_order_release);
}

Worker::~Worker() = default;

void Worker::run() {
    static_cast<void>(built_.load(std::memory_order_acquire));
    WorkerSignals* const out = signals_.get();
    const Emitter result_signal = [out](const QVariant& value) { emit out->result(value); };
    const Emitter progress_signal = [out](const QVariant& value) { emit out->progress(value); };
    // Exceptions of any type are caught here, so none leaves run() into the pool thread; the
    // record's kind and message come from StackTrace::describe.
    try {
        if (function_)
            function_(result_signal, progress_signal);
    } catch (...) {
        const ErrorRecord record = errorRecord(std::current_exception(), StackTrace::capture());
        qCCritical(lcWorker).noquote()
            << QStringLiteral("Background task failed: %1: %2").arg(record.kind, record.message);
        emit out->error(record);
    }
    // This is outside the try, so finished follows either a normal return or the error signal.
    emit out->finished();
}

ErrorRecord Worker::errorRecord(std::exception_ptr error, const QStringList& trace) {
    const StackTrace::ExceptionInfo info = StackTrace::describe(std::move(error));
    return ErrorRecord{info.kind, info.message, trace};
}
