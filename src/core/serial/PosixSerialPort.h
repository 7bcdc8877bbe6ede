#pragma once

#include "serial/SerialPort.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <shared_mutex>

// A serial port on a POSIX terminal device (USB CDC spectrometer, pseudo-terminal): raw 8N1, no
// flow control, the line speed left as it is (a USB CDC link ignores it).
//
// The descriptor is non-blocking; every blocking operation polls it together with an event
// descriptor that cancelRead() signals, so a pending read, line read or wait on one thread
// returns at once when another thread cancels it. Only the operation that holds the port at the
// time of the cancel is affected; one still waiting for it to end, and any later read, runs
// normally. Reads and writes hold separate locks, so a
// write (the stop byte from the user-interface thread) never waits behind a pending read.
//
// Bytes that arrive beyond what a read takes (after a line feed, or drained by waitForBytes) are
// kept in an internal buffer that later reads take first and that inWaiting() counts.
//
// A device that goes away (hang-up, EIO, ENXIO, a closed pseudo-terminal master) raises
// SerialOsError; a write that cannot complete within the write time limit raises
// SerialWriteTimeout; a port that cannot be opened or configured raises SerialError with the
// operating system's message. Any operation but close() on a closed port raises SerialError.
class PosixSerialPort : public SerialPort {
public:
    // Opens and configures the port; read and write time limits in seconds (a negative or
    // infinite limit waits without end).
    PosixSerialPort(const QString& path, double readTimeoutSeconds, double writeTimeoutSeconds);
    ~PosixSerialPort() override;

    PosixSerialPort(const PosixSerialPort&) = delete;
    PosixSerialPort& operator=(const PosixSerialPort&) = delete;

    // The same as the constructor, as an owning pointer to the interface.
    static std::unique_ptr<SerialPort> open(const QString& path, double readTimeoutSeconds,
                                            double writeTimeoutSeconds);

    QString portName() const override;
    bool isOpen() const override;
    // Idempotent. A read pending on another thread is cancelled first.
    void close() override;

    qint64 write(const QByteArray& data) override;
    QByteArray read(qint64 size) override;
    QByteArray readLine() override;
    qint64 inWaiting() override;
    // A stop already requested on entry wins over bytes already waiting.
    WaitResult waitForBytes(qint64 count, double timeoutSeconds,
                            const std::atomic<bool>* stop = nullptr) override;

    double timeout() const override;
    void setTimeout(double seconds) override;
    double writeTimeout() const;
    void setWriteTimeout(double seconds);

    void cancelRead() override;
    void resetInputBuffer() override;
    void resetOutputBuffer() override;

private:
    using Clock = std::chrono::steady_clock;

    // What one poll of the port saw.
    enum class PollResult { Readable, TimedOut, Cancelled };

    // A time limit that never passes.
    static constexpr Clock::time_point noDeadline = Clock::time_point::max();

    // The time `seconds` from now; noDeadline for a negative, infinite or huge limit.
    static Clock::time_point deadlineAfter(double seconds);
    void ensureOpen() const;
    // Waits until the port is readable, `until` has passed (noDeadline: without end), the port
    // is closed or a cancel newer than `cancelGeneration` arrives.
    PollResult pollReadable(Clock::time_point until, quint64 cancelGeneration);
    // Moves what the port holds into the internal buffer. `afterReadable`: poll reported the port
    // readable, so an end of file means the device is gone.
    void drainIntoBuffer(bool afterReadable);
    qint64 bufferedCount() const;
    QByteArray takeFromBuffer(qint64 size);
    [[noreturn]] void throwOsError(const char* what, int error) const;

    const QString path_;
    int fd_ = -1;
    int cancelFd_ = -1; // signalled by cancelRead()
    int closeFd_ = -1;  // signalled once by close(): wakes every pending operation
    std::atomic<bool> open_{false};
    std::atomic<double> readTimeout_;
    std::atomic<double> writeTimeout_;
    std::atomic<quint64> cancelGeneration_{0};

    // Every operation holds the lifetime lock shared while it uses the descriptors; close()
    // takes it exclusively, after waking whatever is pending, before closing them.
    mutable std::shared_mutex lifetimeMutex_;
    std::mutex readMutex_;           // one read operation at a time; the only drainer of cancelFd_
    std::mutex writeMutex_;          // one write at a time
    mutable std::mutex bufferMutex_; // the internal buffer, held briefly
    QByteArray buffer_;
};
