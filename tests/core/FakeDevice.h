#pragma once

#include "serial/SerialError.h"
#include "serial/SerialPort.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// A scripted spectrometer behind a SerialPort, for unit suites. It answers the set-up queries
// from its fields, sends one scripted frame after each start command and keeps a log of every
// port operation ("write <read:1>", "readLine", "read 7392", "wait 0.1", "cancel", "flush",
// "timeout 2", "close"). Waits do not take time: a wait for bytes that are not there times out
// at once, unless `blockWaits` asks it to wait for a stop or a cancel (up to 10 s).
//
// Thread-safe: the spectrometer uses it from the test's thread and from pool threads.
class FakeDevice {
public:
    // --- answers (set before use; guarded by the device's lock once in use) ---------------------
    QByteArray startPixelAnswer = "<startpixel:0>\n";
    QByteArray endPixelAnswer = "<endpixel:3693>\n";
    int pixels = 3694;
    std::optional<QByteArray> wavelengthAnswer; // default: 3694 values from 340 to 778 nm
    // Sensitivity answer for a wavelength; no value: the query gets an empty line.
    std::function<std::optional<QByteArray>(int nm)> sensitivityAnswer = [](int nm) {
        return std::optional<QByteArray>("<corr@" + QByteArray::number(nm) + ":1.0>\n");
    };
    QByteArray itimeAnswer = "<itime:1000>\n";
    // The answer to a set of the integration time; no value: the command echoed.
    std::optional<QByteArray> itimeSetAnswer;
    // Frames sent after start commands, in order; an empty entry sends nothing (a hang). When
    // the script is used up every start command gets a good frame.
    std::deque<QByteArray> frames;
    // Start commands get nothing at all (External mode without trigger).
    bool silentTriggers = false;
    // Waits for bytes block until bytes, stop or cancel instead of timing out at once.
    bool blockWaits = false;
    // Reads block until all bytes asked for are there, a cancel or a close (up to 10 s), as a
    // read of a frame still being sent does.
    bool blockReads = false;
    // The next operation of this name ("write", "readLine", "read", "wait", "flush") throws
    // SerialOsError.
    QString failNext;
    // Called at every readLine before it answers, outside the device's lock.
    std::function<void(const QByteArray& lastWritten)> beforeReadLine;

    // --- what happened ------------------------------------------------------------------------
    QStringList log() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return log_;
    }
    int count(const QString& entry) const { return log().count(entry); }
    void clearLog() {
        std::lock_guard<std::mutex> lock(mutex_);
        log_.clear();
    }
    int blockedWaiters() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return blockedWaiters_;
    }
    // The most waits for bytes that were ever under way at once (one per frame task).
    int maxBlockedWaiters() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return maxBlockedWaiters_;
    }
    // Read limits set while a read or a wait for bytes was under way.
    int timeoutsWhileBusy() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return timeoutsWhileBusy_;
    }
    int blockedReaders() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return blockedReaders_;
    }
    double currentTimeout() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return timeout_;
    }
    void push(const QByteArray& bytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        input_ += bytes;
        changed_.notify_all();
    }

    // A frame of `words` words: head, counts, tail; counts follow `seed`.
    static QByteArray frame(int words, int seed = 1, quint16 head = 0xFFFE, quint16 tail = 0xFFFF) {
        QByteArray bytes(words * 2, '\0');
        for (int i = 0; i < words; ++i) {
            quint16 value = static_cast<quint16>((i * 31 + seed * 1000) % 50000);
            if (i == 0)
                value = head;
            else if (i == words - 1)
                value = tail;
            qToLittleEndian<quint16>(value, bytes.data() + 2 * i);
        }
        return bytes;
    }
    QByteArray goodFrame(int seed = 1) const { return frame(pixels + 2, seed); }

    // --- the port operations, used by FakePort ------------------------------------------------
    qint64 write(const QByteArray& data) {
        std::lock_guard<std::mutex> lock(mutex_);
        log_ << QStringLiteral("write ") + QString::fromLatin1(data);
        throwIfClosed();
        throwIfFailing(QStringLiteral("write"));
        lastWritten_ = data;
        respond(data);
        changed_.notify_all();
        return data.size();
    }

    QByteArray readLine() {
        QByteArray written;
        std::function<void(const QByteArray&)> hook;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            written = lastWritten_;
            hook = beforeReadLine;
        }
        if (hook)
            hook(written);
        std::lock_guard<std::mutex> lock(mutex_);
        log_ << QStringLiteral("readLine");
        throwIfClosed();
        throwIfFailing(QStringLiteral("readLine"));
        const int end = input_.indexOf('\n');
        const int size = end < 0 ? input_.size() : end + 1;
        const QByteArray line = input_.left(size);
        input_.remove(0, size);
        return line;
    }

    QByteArray read(qint64 size) {
        std::unique_lock<std::mutex> lock(mutex_);
        log_ << QStringLiteral("read %1").arg(size);
        throwIfClosed();
        throwIfFailing(QStringLiteral("read"));
        if (blockReads) {
            const quint64 cancels = cancels_;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            ++blockedReaders_;
            while (input_.size() < size && cancels_ == cancels && open_ &&
                   std::chrono::steady_clock::now() < deadline)
                changed_.wait_for(lock, std::chrono::milliseconds(2));
            --blockedReaders_;
        }
        const QByteArray bytes = input_.left(static_cast<int>(size));
        input_.remove(0, bytes.size());
        return bytes;
    }

    qint64 inWaiting() {
        std::lock_guard<std::mutex> lock(mutex_);
        throwIfClosed();
        return input_.size();
    }

    SerialPort::WaitResult waitForBytes(qint64 count, double timeoutSeconds,
                                        const std::atomic<bool>* stop) {
        std::unique_lock<std::mutex> lock(mutex_);
        log_ << QStringLiteral("wait %1").arg(timeoutSeconds);
        throwIfClosed();
        throwIfFailing(QStringLiteral("wait"));
        const quint64 cancels = cancels_;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        maxBlockedWaiters_ = std::max(maxBlockedWaiters_, ++blockedWaiters_);
        SerialPort::WaitResult result = SerialPort::WaitResult::TimedOut;
        while (true) {
            if (input_.size() >= count) {
                result = SerialPort::WaitResult::Ready;
                break;
            }
            if (stop && *stop) {
                result = SerialPort::WaitResult::Stopped;
                break;
            }
            if (cancels_ != cancels || !open_) {
                result = SerialPort::WaitResult::Cancelled;
                break;
            }
            if (!blockWaits || std::chrono::steady_clock::now() > deadline)
                break;
            changed_.wait_for(lock, std::chrono::milliseconds(2));
        }
        --blockedWaiters_;
        return result;
    }

    void setTimeout(double seconds) {
        std::lock_guard<std::mutex> lock(mutex_);
        log_ << QStringLiteral("timeout %1").arg(seconds);
        if (blockedWaiters_ > 0 || blockedReaders_ > 0)
            ++timeoutsWhileBusy_;
        timeout_ = seconds;
    }
    double timeout() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return timeout_;
    }
    void cancelRead() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!open_)
            return; // as on a real port: nothing to cancel
        log_ << QStringLiteral("cancel");
        ++cancels_;
        changed_.notify_all();
    }
    void resetInputBuffer() {
        std::lock_guard<std::mutex> lock(mutex_);
        log_ << QStringLiteral("flush");
        throwIfClosed();
        throwIfFailing(QStringLiteral("flush"));
        input_.clear();
    }
    void close() { close(connection()); }
    // Closes the connection `number` (see connection()); a port of an earlier connection closes
    // nothing.
    void close(quint64 number) {
        std::lock_guard<std::mutex> lock(mutex_);
        log_ << QStringLiteral("close");
        if (number != connection_)
            return;
        open_ = false;
        changed_.notify_all();
    }
    bool isOpen() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return open_;
    }
    bool isOpen(quint64 number) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return open_ && number == connection_;
    }
    // The number of the current connection, counted up by every reopen().
    quint64 connection() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return connection_;
    }

    // Opens the port again (a new connection to the same device).
    void reopen() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        ++connection_;
    }

private:
    // Every operation but close, the open flag, the time limit and a cancel fails on a closed
    // port, as on a real one.
    void throwIfClosed() const {
        if (!open_)
            throw SerialError("Attempting to use a port that is not open");
    }

    void throwIfFailing(const QString& operation) {
        if (failNext == operation) {
            failNext.clear();
            throw SerialOsError("device gone");
        }
    }

    // Under the lock.
    void respond(const QByteArray& data) {
        if (data == "<startpixel?>")
            input_ += startPixelAnswer;
        else if (data == "<endpixel?>")
            input_ += endPixelAnswer;
        else if (data == "<wavs?>")
            input_ += wavelengthAnswer ? *wavelengthAnswer : defaultWavelengths();
        else if (data.startsWith("<corr@")) {
            const int nm = data.mid(6, data.size() - 8).toInt();
            input_ += sensitivityAnswer(nm).value_or(QByteArray());
        } else if (data == "<itime?>")
            input_ += itimeAnswer;
        else if (data.startsWith("<itime:") && itimeSetAnswer)
            input_ += *itimeSetAnswer;
        else if (data.startsWith("<itime:") || data.startsWith("<resetwavcal") ||
                 (data.startsWith("<poly") && !data.endsWith("?>")))
            input_ += data + '\n';
        else if (data.startsWith("<poly") && data.endsWith("?>"))
            input_ += "<" + data.mid(1, 5) + ":0.0>\n";
        else if (data == "<read:1>" || data == "<ext:1>" || data == "<roll:0>") {
            if (silentTriggers)
                return;
            if (frames.empty()) {
                input_ += goodFrame(++framesSent_);
            } else {
                input_ += frames.front();
                frames.pop_front();
                ++framesSent_;
            }
        }
    }

    QByteArray defaultWavelengths() const {
        QByteArray line;
        for (int i = 0; i < pixels; ++i) {
            if (i)
                line += ", ";
            line += QByteArray::number(340.0 + 438.0 * i / (pixels - 1), 'g', 12);
        }
        return line + '\n';
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    QStringList log_;
    QByteArray input_;
    QByteArray lastWritten_;
    double timeout_ = 15.0;
    bool open_ = true;
    quint64 connection_ = 0;
    quint64 cancels_ = 0;
    int blockedWaiters_ = 0;
    int maxBlockedWaiters_ = 0;
    int blockedReaders_ = 0;
    int timeoutsWhileBusy_ = 0;
    int framesSent_ = 0;
};

// The SerialPort face of a FakeDevice; the test keeps the device, the spectrometer owns the port.
class FakePort : public SerialPort {
public:
    explicit FakePort(std::shared_ptr<FakeDevice> device, QString name)
        : device_(std::move(device))
        , name_(std::move(name))
        , connection_(device_->connection()) {}

    QString portName() const override { return name_; }
    bool isOpen() const override { return device_->isOpen(connection_); }
    void close() override { device_->close(connection_); }
    qint64 write(const QByteArray& data) override { return device_->write(data); }
    QByteArray read(qint64 size) override { return device_->read(size); }
    QByteArray readLine() override { return device_->readLine(); }
    qint64 inWaiting() override { return device_->inWaiting(); }
    WaitResult waitForBytes(qint64 count, double timeoutSeconds,
                            const std::atomic<bool>* stop = nullptr) override {
        return device_->waitForBytes(count, timeoutSeconds, stop);
    }
    double timeout() const override { return device_->timeout(); }
    void setTimeout(double seconds) override { device_->setTimeout(seconds); }
    void cancelRead() override { device_->cancelRead(); }
    void resetInputBuffer() override { device_->resetInputBuffer(); }
    void resetOutputBuffer() override {}

private:
    std::shared_ptr<FakeDevice> device_;
    QString name_;
    quint64 connection_; // the device's connection this port was opened on
};
