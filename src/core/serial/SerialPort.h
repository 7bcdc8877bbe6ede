#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>

// A serial port as the device link uses it: blocking, thread-safe operations on one open port.
// Commands are exchanged from the user-interface thread while frames are read from a pool
// thread, so every operation may be called from any thread; a pending read can be cancelled from
// another thread.
//
// Failures are thrown as the exceptions of SerialError.h: SerialOsError when the operating system
// reports the port failed (device unplugged), SerialWriteTimeout when a write does not complete
// within the write time limit, SerialError for anything else.
class SerialPort {
public:
    // What waitForBytes saw.
    enum class WaitResult { Ready, TimedOut, Stopped, Cancelled };

    virtual ~SerialPort() = default;

    virtual QString portName() const = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;

    // Writes all bytes; returns the number written.
    virtual qint64 write(const QByteArray& data) = 0;
    // Reads `size` bytes, returning early with what has arrived when the read time limit passes
    // or the read is cancelled.
    virtual QByteArray read(qint64 size) = 0;
    // Reads up to and including a line feed, or what has arrived when the read time limit
    // passes or the read is cancelled.
    virtual QByteArray readLine() = 0;
    // Bytes received and not yet read.
    virtual qint64 inWaiting() = 0;
    // Blocks until at least `count` bytes are waiting (Ready), `timeoutSeconds` have passed
    // (TimedOut), `stop` becomes true (Stopped; checked at least every 10 ms) or cancelRead() is
    // called (Cancelled). Wakes as soon as the bytes are there.
    virtual WaitResult waitForBytes(qint64 count, double timeoutSeconds,
                                    const std::atomic<bool>* stop = nullptr) = 0;

    // Read time limit in seconds.
    virtual double timeout() const = 0;
    virtual void setTimeout(double seconds) = 0;

    // Makes a pending read (or wait) on another thread return at once.
    virtual void cancelRead() = 0;
    // Drops bytes received and not yet read / written and not yet sent.
    virtual void resetInputBuffer() = 0;
    virtual void resetOutputBuffer() = 0;
};
