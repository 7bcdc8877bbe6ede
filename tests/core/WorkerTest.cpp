/*
 * Tests Worker, which runs a function on a QThreadPool and reports what happens through its
 * WorkerSignals. The fixture wraps a test function in a Worker and connects each of the four
 * signals to lambdas on a receiver in the test thread, so every delivery is appended to `events`
 * in arrival order. It then hands the worker to the pool, and waitForFinished pumps the event loop
 * until "finished" appears. The tests check that progress and result come before finished, that a
 * throw becomes exactly one error record followed by finished, and that the pool deletes the
 * worker once it has run.
 */
#include "device/Worker.h"

#include "serial/SerialError.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Starts the worker on a pool and records, in the test's thread, what its signals deliver.
class WorkerRun : public ::testing::Test {
protected:
    QObject receiver;
    QStringList events;
    QVariantList results;
    QVariantList progress;
    QList<ErrorRecord> errors;
    QThreadPool pool;

    void start(Worker::Function function) {
        auto* worker = new Worker(std::move(function));
        // Every connection is made before pool.start, so no signal emitted during the run can be
        // missed.
        WorkerSignals* out = worker->worker_signals();
        QObject::connect(out, &WorkerSignals::result, &receiver, [this](const QVariant& v) {
            events << QStringLiteral("result");
            results << v;
        });
        QObject::connect(out, &WorkerSignals::progress, &receiver, [this](const QVariant& v) {
            events << QStringLiteral("progress");
            progress << v;
        });
        QObject::connect(out, &WorkerSignals::error, &receiver, [this](const ErrorRecord& e) {
            events << QStringLiteral("error");
            errors << e;
        });
        QObject::connect(out, &WorkerSignals::finished, &receiver,
                         [this] { events << QStringLiteral("finished"); });
        pool.start(worker);
    }

    // Runs the event loop until `finished` arrived (or 10 s passed).
    bool waitForFinished() {
        const QDeadlineTimer deadline(10000);
        while (!events.contains(QStringLiteral("finished")) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The pool is drained first, and then one more processEvents delivers anything still
        // posted, so the lists are complete before the test reads them.
        pool.waitForDone();
        QCoreApplication::processEvents();
        return events.contains(QStringLiteral("finished"));
    }
};

TEST_F(WorkerRun, HandsBothEmittersToTheFunctionAndFinishesLast) {
    start([](const Worker::Emitter& result_signal, const Worker::Emitter& progress_signal) {
        progress_signal(1);
        progress_signal(2);
        result_signal(QStringLiteral("done"));
    });
    ASSERT_TRUE(waitForFinished());
    EXPECT_EQ(events, (QStringList{QStringLiteral("progress"), QStringLiteral("progress"),
                                   QStringLiteral("result"), QStringLiteral("finished")}));
    EXPECT_EQ(progress, (QVariantList{1, 2}));
    EXPECT_EQ(results, (QVariantList{QStringLiteral("done")}));
    EXPECT_TRUE(errors.isEmpty());
}

struct ThrowCase {
    const char* name;
    std::function<void()> raise;
    // Only containment is checked, so "int" matches the kind of `throw 42`.
    const char* kind; // part of the kind's text
    const char* message;
};

class WorkerFailure : public WorkerRun, public ::testing::WithParamInterface<ThrowCase> {};

TEST_P(WorkerFailure, BecomesAnErrorRecordFollowedByFinished) {
    const ThrowCase& c = GetParam();
    // The throw sits between the two results: only result 1 may arrive, so the work must end at
    // the throw.
    start([raise = c.raise](const Worker::Emitter& result_signal, const Worker::Emitter&) {
        result_signal(1);
        raise();
        result_signal(2);
    });
    ASSERT_TRUE(waitForFinished());
    EXPECT_EQ(events, (QStringList{QStringLiteral("result"), QStringLiteral("error"),
                                   QStringLiteral("finished")}));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].kind.contains(QString::fromLatin1(c.kind)))
        << errors[0].kind.toStdString();
    EXPECT_EQ(errors[0].message, QString::fromLatin1(c.message));
    EXPECT_FALSE(errors[0].trace.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Errors, WorkerFailure,
    ::testing::Values(ThrowCase{"RuntimeError", [] { throw std::runtime_error("boom"); },
                                "runtime_error", "boom"},
                      ThrowCase{"SerialOsError", [] { throw SerialOsError("device gone"); },
                                "SerialOsError", "device gone"},
                      ThrowCase{"NotAnException", [] { throw 42; }, "int", ""}),
    [](const ::testing::TestParamInfo<ThrowCase>& tp) { return tp.param.name; });

TEST(Worker, IsDeletedByThePoolAfterItRan) {
    // Moving the token into the function leaves it the only owner, so `watch` expiring shows that
    // the function, and with it the worker, was destroyed.
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = token;
    QThreadPool pool;
    pool.start(
        new Worker([held = std::move(token)](const Worker::Emitter&, const Worker::Emitter&) {}));
    pool.waitForDone();
    EXPECT_TRUE(watch.expired());
}

} // namespace
