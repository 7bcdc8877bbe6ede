#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>

// Reading the bytes of a file the user named, so that no file can hang its reader.
//
// Only a regular file is read: the path is looked at first (stat, following a link), and a
// folder, a FIFO, a device or a socket is refused by name ("is a FIFO, not a file") without being
// opened; a FIFO is never waited on for a writer. The file is opened non-blocking and
// close-on-exec, and looked at once more through the open descriptor, since the path may have
// been swapped for something else in between. At most `max_bytes` are read.
//
// A file on a network share that stopped answering cannot be made non-blocking: stat, open or
// read may simply not return. So read() does the reading on a thread of its own and waits for it
// for at most a bound: STALL_MS without a byte coming in, or until the caller's go-on flag is
// cleared (checked every STOP_POLL_MS). A read that does not come back in time is given up: its
// thread is left behind, detached, holding nothing of the caller's, and ends whenever the system
// returns; a log line names the file.
//
// Thread safety: every function is reentrant.
class BoundedFileRead {
public:
    enum class Failure {
        None,
        // The system refused access.
        PermissionDenied,
        // A folder, FIFO, device or socket: `reason` says which.
        NotAFile,
        // Larger than max_bytes.
        TooLarge,
        // No byte came within the bound.
        NoAnswer,
        // The caller's go-on flag was cleared while the file was being read.
        Stopped,
        // Any other failure of the system: no such file, input/output error, ...
        Other,
    };

    struct Outcome {
        QByteArray bytes;
        Failure failure = Failure::None;
        // What went wrong: "is a FIFO, not a file", "cannot open: Permission denied",
        // "no answer within 5 s". Empty when the bytes were read.
        QString reason;
        // The operating system's own description when the failure came from it.
        QString osError;
        bool ok() const { return failure == Failure::None; }
    };

    // Reads one file on the calling thread, adding to `progress` as bytes come in.
    using Source = std::function<Outcome(const QString& path, qint64 max_bytes,
                                         std::atomic<qint64>& progress)>;

    // Longest wait for a byte; a working disk, even a slow share, answers far sooner.
    static constexpr int STALL_MS = 5000;
    static constexpr int STOP_POLL_MS = 20;

    struct Bound {
        int stall_ms = STALL_MS;
        // Cleared by the caller's Stop: the wait ends at once (Failure::Stopped).
        const std::atomic<bool>* go_on = nullptr;
        // The reading itself: readRegularFile unless a test puts in one that blocks.
        Source source;
    };

    BoundedFileRead() = delete;

    // Reads `path` on a thread of its own within `bound`, as described above.
    static Outcome read(const QString& path, qint64 max_bytes, const Bound& bound);
    // The opening routine itself, on the calling thread: kind checked, opened non-blocking,
    // checked again, read up to max_bytes. Use read() for a file the user named.
    static Outcome readRegularFile(const QString& path, qint64 max_bytes,
                                   std::atomic<qint64>& progress);
};
