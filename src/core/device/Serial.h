#pragma once

#include "serial/SerialError.h"
#include "serial/SerialPort.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// The spectrometer's port: wraps an open SerialPort so that a failure the operating system
// reports (the device was unplugged) never reaches the callers. Such a failure calls the owner's
// handler instead (the spectrometer clears its running flag and emits serial_error_signal) and
// the operation gives no value. The handler is called once per port: after the first such
// failure the port counts as lost and every wrapped operation gives no value without touching
// it. Write time-outs and other serial errors pass through to the caller.
//
// Wrapped: read, write, readLine, inWaiting, waitForBytes, setting the read time limit, emptying
// the buffers and cancelling a read (a lost device is met by whichever of them comes first).
// Closing and the open flag are passed on unwrapped. As thread-safe as the port it wraps.
class Serial {
public:
    using FailureHandler = std::function<void(const SerialOsError& error)>;

    Serial(std::unique_ptr<SerialPort> port, FailureHandler onOsFailure);

    Serial(const Serial&) = delete;
    Serial& operator=(const Serial&) = delete;

    std::optional<QByteArray> read(qint64 size);
    std::optional<qint64> write(const QByteArray& data);
    std::optional<QByteArray> readLine();
    std::optional<qint64> inWaiting();
    std::optional<SerialPort::WaitResult> waitForBytes(qint64 count, double timeoutSeconds,
                                                       const std::atomic<bool>* stop = nullptr);
    // False when the port failed.
    bool setTimeout(double seconds);
    double timeout() const;

    // False when the port failed.
    bool cancelRead();
    bool resetInputBuffer();
    bool resetOutputBuffer();
    void close();
    // The operating system reported the port failed.
    bool lost() const { return lost_; }
    bool isOpen() const;
    QString portName() const;

    SerialPort& port() const { return *port_; }

private:
    template <typename Operation>
    auto guarded(Operation&& operation) -> std::optional<decltype(operation())>;

    std::unique_ptr<SerialPort> port_;
    FailureHandler onOsFailure_;
    std::atomic<bool> lost_{false};
};
