// Reading a spectrum file never hangs its reader: what is not a regular file is refused by name
// without being waited on, and a read that does not answer is given up after a bound or at the
// caller's Stop.

#include "data/BoundedFileRead.h"
#include "data/SpectrumFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

using Failure = BoundedFileRead::Failure;
using ErrorKind = SpectrumFile::ErrorKind;

constexpr int DEADLINE_MS = 10000;

const QByteArray SPECTRUM =
    "Name:: S;Timestamp:: 2024-Mar-05 14:03:22;Device:: D;Colour:: (1: 2: 3);"
    "Integration Time (ms):: 100.0;Accumulation Number:: 1;Averaging Number:: 1;Delay Time:: 0;"
    "Trigger Mode:: Internal;Measurement Type:: Intensity;Comments:: \n"
    "Wavelength (nm),Intensity,Smoothed,Background,Reference\n"
    "400.0,1.0,0.0,0.0,0.0\n401.0,2.0,0.0,0.0,0.0\n";

// Reads `path` on a thread of the test's own and waits at most DEADLINE_MS: no value when the
// read did not come back (a FIFO is then opened for writing once, to let a stuck reader go).
std::optional<SpectrumFile::ReadResult> readWithin(const QString& path) {
    auto promise = std::make_shared<std::promise<SpectrumFile::ReadResult>>();
    std::future<SpectrumFile::ReadResult> future = promise->get_future();
    std::thread([promise, path] { promise->set_value(SpectrumFile::read(path)); }).detach();
    if (future.wait_for(std::chrono::milliseconds(DEADLINE_MS)) != std::future_status::ready) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
        return std::nullopt;
    }
    return future.get();
}

// A read that blocks until the test lets it go, as one on a share that stopped answering.
struct Stuck {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    bool entered = false;

    void release() {
        const std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
    bool waitEntered() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(DEADLINE_MS),
                                [this] { return entered; });
    }
};

BoundedFileRead::Source blockingSource(const std::shared_ptr<Stuck>& stuck,
                                       std::function<void()> on_entry = {}) {
    return [stuck, on_entry](const QString&, qint64, std::atomic<qint64>&) {
        std::unique_lock<std::mutex> lock(stuck->mutex);
        stuck->entered = true;
        stuck->changed.notify_all();
        if (on_entry)
            on_entry();
        stuck->changed.wait(lock, [&stuck] { return stuck->released; });
        BoundedFileRead::Outcome outcome;
        outcome.bytes = SPECTRUM;
        return outcome;
    };
}

class BoundedFileReadTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    QString fifo(const char* name) const {
        const QString path = folder.filePath(QLatin1String(name));
        EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        return path;
    }
    QTemporaryDir folder;
};

TEST_F(BoundedFileReadTest, WhatIsNotARegularFileIsRefusedByNameWithoutWaiting) {
    const QString directory = folder.filePath(QStringLiteral("a folder.csv"));
    ASSERT_TRUE(QDir().mkdir(directory));
    // A link to a regular file reads as the file; a link to a FIFO is refused as one.
    const QString pipe = fifo("no writer.csv");
    const QString link = folder.filePath(QStringLiteral("link.csv"));
    ASSERT_EQ(::symlink(QFile::encodeName(pipe).constData(), QFile::encodeName(link).constData()),
              0);
    struct Case {
        QString path;
        QString reason;
    };
    const Case cases[] = {
        {directory, QStringLiteral("is a folder, not a file")},
        {pipe, QStringLiteral("is a FIFO, not a file")},
        {link, QStringLiteral("is a FIFO, not a file")},
        {QStringLiteral("/dev/zero"), QStringLiteral("is a device, not a file")},
        {QStringLiteral("/dev/null"), QStringLiteral("is a device, not a file")},
    };
    for (const Case& c : cases) {
        const std::optional<SpectrumFile::ReadResult> result = readWithin(c.path);
        ASSERT_TRUE(result) << c.path.toStdString() << " hung its reader";
        EXPECT_FALSE(result->ok());
        EXPECT_EQ(result->error, ErrorKind::Other) << c.path.toStdString();
        EXPECT_EQ(result->reason, c.reason);
        EXPECT_EQ(result->message, c.path + QStringLiteral(": ") + c.reason);
    }
}

// A writer that sends a whole spectrum, slowly, into a FIFO: the reader does not wait for it.
TEST_F(BoundedFileReadTest, AFifoWithASlowWriterOfAValidSpectrumIsStillRefused) {
    const QString pipe = fifo("slow.csv");
    std::atomic<bool> done{false};
    std::thread writer([&pipe, &done] {
        const QByteArray name = QFile::encodeName(pipe);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        int fd = -1;
        // Opening for writing succeeds only once a reader has the FIFO open.
        while (!done && fd < 0 && std::chrono::steady_clock::now() < until) {
            fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
            if (fd < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (fd < 0)
            return;
        for (const char byte : SPECTRUM) {
            if (::write(fd, &byte, 1) != 1)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::close(fd);
    });
    const std::optional<SpectrumFile::ReadResult> result = readWithin(pipe);
    done = true;
    writer.join();
    ASSERT_TRUE(result) << "the FIFO hung its reader";
    EXPECT_FALSE(result->ok());
    EXPECT_EQ(result->reason, QStringLiteral("is a FIFO, not a file"));
}

TEST_F(BoundedFileReadTest, AReadThatDoesNotAnswerIsGivenUpAfterTheBound) {
    auto stuck = std::make_shared<Stuck>();
    BoundedFileRead::Bound bound;
    bound.stall_ms = 200;
    bound.source = blockingSource(stuck);
    const QString path = folder.filePath(QStringLiteral("on a hung share.csv"));
    const SpectrumFile::ReadResult result = SpectrumFile::read(path, bound);
    EXPECT_TRUE(stuck->waitEntered());
    stuck->release();
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.error, ErrorKind::Other);
    EXPECT_EQ(result.message,
              path + QStringLiteral(": no answer within 0.2 s (a network share that stopped "
                                    "answering?)"));
}

TEST_F(BoundedFileReadTest, ClearingTheGoOnFlagEndsTheWaitAtOnce) {
    auto stuck = std::make_shared<Stuck>();
    auto go_on = std::make_shared<std::atomic<bool>>(true);
    BoundedFileRead::Bound bound;
    bound.stall_ms = 60 * 60 * 1000; // only the flag can end this wait
    bound.go_on = go_on.get();
    bound.source = blockingSource(stuck, [go_on] { *go_on = false; });
    const BoundedFileRead::Outcome outcome =
        BoundedFileRead::read(folder.filePath(QStringLiteral("x.csv")), 1000, bound);
    stuck->release();
    EXPECT_EQ(outcome.failure, Failure::Stopped);
    EXPECT_EQ(outcome.reason, QStringLiteral("stopped while reading"));
}

// The bound counts from the last byte that came, not from the start: a slow read that goes on
// delivering is waited for.
TEST_F(BoundedFileReadTest, ASlowReadThatKeepsDeliveringIsWaitedFor) {
    BoundedFileRead::Bound bound;
    bound.stall_ms = 1000;
    bound.source = [](const QString&, qint64, std::atomic<qint64>& progress) {
        BoundedFileRead::Outcome outcome;
        for (const char byte : SPECTRUM.left(30)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            outcome.bytes += byte;
            ++progress;
        }
        return outcome;
    };
    const BoundedFileRead::Outcome outcome =
        BoundedFileRead::read(folder.filePath(QStringLiteral("slow.csv")), 1000, bound);
    EXPECT_TRUE(outcome.ok()) << outcome.reason.toStdString();
    EXPECT_EQ(outcome.bytes, SPECTRUM.left(30));
}

} // namespace
