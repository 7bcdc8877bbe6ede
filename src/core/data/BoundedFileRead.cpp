/*
 * Reads the bytes of a file the user named so that neither the file's kind nor a stalled system
 * call can hang the caller. readRegularFile works on the calling thread: on Unix it checks the
 * path's kind, opens non-blocking, checks the descriptor again, then reads into a growing buffer,
 * adding each chunk to `progress`. read runs a Source (readRegularFile by default) on a detached
 * thread that shares one heap block with the caller. The caller waits on that block's condition
 * variable, restarting its stall clock whenever `progress` moves, and returns Stopped or NoAnswer
 * without joining. Elsewhere QFileInfo and QFile stand in, with one read of max_bytes + 1 bytes.
 */
#include "data/BoundedFileRead.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

Q_LOGGING_CATEGORY(lcBoundedFileRead, "data.BoundedFileRead", QtInfoMsg)

namespace {

using Failure = BoundedFileRead::Failure;
using Outcome = BoundedFileRead::Outcome;

// Builds a fresh Outcome with no bytes, so an early return never hands back bytes read before the
// failure.
Outcome failed(Failure failure, const QString& reason, const QString& os_error = {}) {
    Outcome outcome;
    outcome.failure = failure;
    outcome.reason = reason;
    outcome.osError = os_error;
    return outcome;
}

#ifdef Q_OS_UNIX
// Takes errno as an argument so it is captured before any other call can change it; EACCES or
// EPERM becomes PermissionDenied, anything else Other, and the reason is the step text followed by
// the system's message.
Outcome systemFailure(const char* step, int error) {
    const Failure failure =
        error == EACCES || error == EPERM ? Failure::PermissionDenied : Failure::Other;
    return failed(failure, QLatin1String(step) + qt_error_string(error), qt_error_string(error));
}

// Why a file of this kind is not read; empty for a regular file.
QString kindRefusal(mode_t mode) {
    // A regular file is tested first, so it returns empty; a kind none of the tests name gets the
    // generic text.
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return QStringLiteral("is a folder, not a file");
    if (S_ISFIFO(mode))
        return QStringLiteral("is a FIFO, not a file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("is a device, not a file");
    if (S_ISSOCK(mode))
        return QStringLiteral("is a socket, not a file");
    return QStringLiteral("is not a regular file");
}
#endif

} // namespace

BoundedFileRead::Outcome BoundedFileRead::readRegularFile(const QString& path, qint64 max_bytes,
                                                          std::atomic<qint64>& progress) {
    Outcome outcome;
#ifdef Q_OS_UNIX
    // The system calls need the path in the local file-name encoding.
    const QByteArray name = QFile::encodeName(path);
    struct stat status;
    // The kind first: opening a FIFO would wait for a writer, opening a device may act on it.
    if (::stat(name.constData(), &status) != 0)
        return systemFailure("cannot open: ", errno);
    if (const QString refusal = kindRefusal(status.st_mode); !refusal.isEmpty())
        return failed(Failure::NotAFile, refusal);
    // O_NONBLOCK keeps the open from waiting if a FIFO took the path's place after stat; O_NOCTTY
    // keeps a terminal from becoming the controlling terminal; O_CLOEXEC keeps the descriptor out
    // of child processes.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return systemFailure("cannot open: ", errno);
    // Closes the descriptor on every return below, failures included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // The path may name something else by now: what was opened is what counts.
    if (::fstat(fd, &status) != 0)
        return systemFailure("cannot read: ", errno);
    if (const QString refusal = kindRefusal(status.st_mode); !refusal.isEmpty())
        return failed(Failure::NotAFile, refusal);
    // Refused before any buffer is allocated; TooLarge carries an empty reason.
    if (status.st_size > max_bytes)
        return failed(Failure::TooLarge, QString());
    // One byte more than the size, so that the end of the file shows in the same pass; a file
    // that grows meanwhile is read on, up to the limit.
    qint64 capacity = std::min<qint64>(status.st_size + 1, max_bytes + 1);
    QByteArray& bytes = outcome.bytes;
    bytes.resize(static_cast<int>(capacity));
    qint64 size = 0;
    for (;;) {
        // A full buffer of max_bytes + 1 bytes proves the file is over the limit; otherwise it
        // doubles, capped there (a file grown to 1001 bytes above goes to min(2002, 4097) = 2002).
        if (size == capacity) {
            if (capacity > max_bytes)
                return failed(Failure::TooLarge, QString());
            capacity = std::min<qint64>(capacity * 2, max_bytes + 1);
            bytes.resize(static_cast<int>(capacity));
        }
        // Short reads are normal; each one fills more of the rest of the buffer.
        const ssize_t got = ::read(fd, bytes.data() + size, static_cast<size_t>(capacity - size));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return systemFailure("cannot read: ", errno);
        }
        if (got == 0)
            break;
        size += got;
        // Atomic because read()'s waiting thread polls it to restart its stall clock.
        progress += got;
    }
    // Drops the spare byte and any unused capacity.
    bytes.resize(static_cast<int>(size));
#else
    const QFileInfo info(path);
    // A missing path passes here and fails at open as Other.
    if (info.exists() && !info.isFile())
        return failed(Failure::NotAFile, info.isDir() ? QStringLiteral("is a folder, not a file")
                                                      : QStringLiteral("is not a regular file"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        const Failure failure =
            info.exists() && !info.isReadable() ? Failure::PermissionDenied : Failure::Other;
        return failed(failure, QStringLiteral("cannot open: ") + file.errorString(),
                      file.errorString());
    }
    if (file.size() > max_bytes)
        return failed(Failure::TooLarge, QString());
    // One byte past the limit shows a file that grew after size() was taken.
    outcome.bytes = file.read(max_bytes + 1);
    progress += outcome.bytes.size();
    if (outcome.bytes.size() > max_bytes)
        return failed(Failure::TooLarge, QString());
#endif
    return outcome;
}

BoundedFileRead::Outcome BoundedFileRead::read(const QString& path, qint64 max_bytes,
                                               const Bound& bound) {
    // What the reading thread and the waiting caller share; the thread keeps it alive when the
    // caller has given up.
    struct Shared {
        // Guards done and outcome; progress is atomic and read without it.
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        Outcome outcome;
        std::atomic<qint64> progress{0};
    };
    // The thread holds its own copy of this pointer, so the block lives on after read() gives up
    // and returns.
    const auto shared = std::make_shared<Shared>();
    const Source source = bound.source ? bound.source : Source(&BoundedFileRead::readRegularFile);
    try {
        // Everything is captured by value, so the thread refers to nothing of the caller's once
        // read() returns.
        std::thread([shared, source, path, max_bytes] {
            Outcome outcome = source(path, max_bytes, shared->progress);
            // Setting done under the lock means the waiter cannot check done and then miss the
            // notification.
            const std::lock_guard<std::mutex> lock(shared->mutex);
            shared->outcome = std::move(outcome);
            shared->done = true;
            shared->finished.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: read here, without a bound.
        return source(path, max_bytes, shared->progress);
    }

    using Clock = std::chrono::steady_clock;
    // A negative stall is held at 0, which gives up at the first check unless the thread has
    // already finished.
    const auto stall = std::chrono::milliseconds(std::max(0, bound.stall_ms));
    const auto poll = std::chrono::milliseconds(STOP_POLL_MS);
    const QString shown = QDir::toNativeSeparators(path);
    std::unique_lock<std::mutex> lock(shared->mutex);
    qint64 seen = 0;
    // The clock starts here, so stat and open count against the first window.
    auto last_byte = Clock::now();
    while (!shared->done) {
        if (bound.go_on && !bound.go_on->load()) {
            qCWarning(lcBoundedFileRead).noquote()
                << QStringLiteral("Stopped reading %1; its reading thread is left behind")
                       .arg(shown);
            return failed(Failure::Stopped, QStringLiteral("stopped while reading"));
        }
        const auto now = Clock::now();
        // Any change in progress moves the window: with a 5000 ms stall and bytes arriving at 4 s,
        // the deadline becomes 9 s.
        if (const qint64 got = shared->progress.load(); got != seen) {
            seen = got;
            last_byte = now;
        }
        const auto deadline = last_byte + stall;
        if (now >= deadline) {
            const QString reason = QStringLiteral("no answer within %1 s (a network share that "
                                                  "stopped answering?)")
                                       .arg(double(bound.stall_ms) / 1000.0);
            qCWarning(lcBoundedFileRead).noquote()
                << QStringLiteral("Gave up reading %1: %2; its reading thread is left behind")
                       .arg(shown, reason);
            return failed(Failure::NoAnswer, reason);
        }
        // Progress is not signalled, only noticed on a wake; without go_on the waiter sleeps to
        // the deadline, and a read that moved meanwhile starts a new window from then. With go_on
        // it wakes at least every STOP_POLL_MS to check the flag.
        shared->finished.wait_until(lock, bound.go_on ? std::min(deadline, now + poll) : deadline);
    }
    // The thread has set done and no longer touches outcome, so moving it out under the lock is
    // sound.
    return std::move(shared->outcome);
}
