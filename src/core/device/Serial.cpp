/*
 * Wraps each port operation except the time-limit getter, close, the open flag and the name in
 * guarded. guarded turns an operating-system failure into an empty result and marks the port lost.
 * Only the first such failure calls the owner's handler. The unwrapped calls reach the port
 * directly, even after a loss.
 */
#include "Serial.h"

#include <utility>

Serial::Serial(std::unique_ptr<SerialPort> port, FailureHandler onOsFailure)
    : port_(std::move(port))
    , onOsFailure_(std::move(onOsFailure)) {}

template <typename Operation>
auto Serial::guarded(Operation&& operation) -> std::optional<decltype(operation())> {
    // Once lost, the port is never touched again: every wrapped call returns empty at once.
    if (lost_)
        return std::nullopt;
    try {
        return operation();
    } catch (const SerialOsError& error) {
        // exchange lets only one caller see false, so the handler runs once even when two threads
        // fail together; an empty handler is skipped.
        if (!lost_.exchange(true) && onOsFailure_)
            onOsFailure_(error);
        return std::nullopt;
    }
}

std::optional<QByteArray> Serial::read(qint64 size) {
    return guarded([&] { return port_->read(size); });
}

std::optional<qint64> Serial::write(const QByteArray& data) {
    return guarded([&] { return port_->write(data); });
}

std::optional<QByteArray> Serial::readLine() {
    return guarded([&] { return port_->readLine(); });
}

std::optional<qint64> Serial::inWaiting() {
    return guarded([&] { return port_->inWaiting(); });
}

std::optional<SerialPort::WaitResult> Serial::waitForBytes(qint64 count, double timeoutSeconds,
                                                           const std::atomic<bool>* stop) {
    return guarded([&] { return port_->waitForBytes(count, timeoutSeconds, stop); });
}

bool Serial::setTimeout(double seconds) {
    // Void operations return true inside the lambda so that has_value tells a completed call from
    // a lost port.
    return guarded([&] {
               port_->setTimeout(seconds);
               return true;
           })
        .has_value();
}

double Serial::timeout() const {
    return port_->timeout();
}

bool Serial::cancelRead() {
    return guarded([&] {
               port_->cancelRead();
               return true;
           })
        .has_value();
}

bool Serial::resetInputBuffer() {
    return guarded([&] {
               port_->resetInputBuffer();
               return true;
           })
        .has_value();
}

bool Serial::resetOutputBuffer() {
    return guarded([&] {
               port_->resetOutputBuffer();
               return true;
           })
        .has_value();
}

void Serial::close() {
    port_->close();
}

bool Serial::isOpen() const {
    return port_->isOpen();
}

QString Serial::portName() const {
    return port_->portName();
}
