/*
 * Carries out the device exchanges outside a run, one at a time. takeTurn() spins on the shared
 * busy flag, pausing between tries, and returns a guard whose deleter clears it, so the turn lasts
 * until the exchange returns or throws. answer() claims the port, sets the answer limit under a
 * ReadLimitRestorer, writes the command and reads one line, draining a binary answer with
 * readRest(); command() keeps only the line. singleFrame() asks for one frame, waits for its bytes
 * with a stop flag, ends the exposure when the wait or the decoding fails, and decodes the counts
 * and the peak.
 */
#include "CommandExchange.h"

#include "device/ReadLimitRestorer.h"
#include "device/Serial.h"
#include "protocol/DeviceCommands.h"
#include "protocol/FrameDecoder.h"

#include <QLoggingCategory>

#include <algorithm>
#include <chrono>

namespace {

Q_LOGGING_CATEGORY(lcExchange, "models.Spectrometer", QtInfoMsg)

constexpr double RETRY_SECONDS = 0.2;  // a second caller tries again this often
constexpr double SETTLE_SECONDS = 0.1; // before a command, and before its answer is read

constexpr qint64 BINARY_CHUNK = 4096;       // read at a time from a binary answer
constexpr double BINARY_READ_SECONDS = 1.0; // the longest a binary answer is read for

const QString NO_RESPONSE = QStringLiteral("No response");

bool isAscii(const QByteArray& bytes) {
    // Any byte of 0x80 or more makes the answer binary; an empty line passes here and becomes "No
    // response" below.
    return std::all_of(bytes.cbegin(), bytes.cend(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

CommandExchange::CommandExchange(std::atomic<bool>& busy, Pause pause, Claim claim)
    : busy_(busy)
    , pause_(std::move(pause))
    , claim_(std::move(claim)) {}

std::shared_ptr<void> CommandExchange::takeTurn() {
    // true means another exchange holds the turn; this caller pauses and tries again for as long
    // as it does.
    while (busy_.exchange(true))
        pause_(RETRY_SECONDS);
    // A null pointer with a deleter still runs the deleter when the last copy goes, clearing busy_
    // on every path out.
    return std::shared_ptr<void>(nullptr, [this](void*) { busy_ = false; });
}

std::optional<QString> CommandExchange::command(const std::shared_ptr<Serial>& port,
                                                const QByteArray& cmd) {
    return answer(port, cmd).line;
}

CommandExchange::Answer CommandExchange::answer(const std::shared_ptr<Serial>& port,
                                                const QByteArray& cmd) {
    const auto turn = takeTurn();
    try {
        claim_(port);
        // The port's previous read limit comes back when the exchange leaves this scope.
        const ReadLimitRestorer restorer(port);
        port->setTimeout(ANSWER_LIMIT);
        pause_(SETTLE_SECONDS);
        qCInfo(lcExchange).noquote() << QStringLiteral("cmd: %1").arg(QString::fromUtf8(cmd));
        // An empty Answer has no line and no bytes, so shown() gives no value.
        if (!port->write(cmd))
            return {};
        pause_(SETTLE_SECONDS);
        const auto line = port->readLine();
        if (!line)
            return {};
        // The count is the line's bytes plus all drained after it.
        if (!isAscii(*line))
            return {std::nullopt, line->size() + readRest(*port)};
        if (line->isEmpty())
            return {NO_RESPONSE};
        return {QString::fromLatin1(*line)};
    } catch (const SerialWriteTimeout&) {
        throw;
    } catch (const SerialError& error) {
        // The port was closed under the exchange: nothing went out, or no answer can come.
        qCWarning(lcExchange).noquote()
            << QStringLiteral("cmd: %1 failed: %2")
                   .arg(QString::fromUtf8(cmd), QString::fromUtf8(error.what()));
        return {};
    }
}

qint64 CommandExchange::readRest(Serial& port) {
    // A binary answer may hold line ends of its own: the rest is read until the port has been
    // quiet for the read limit, for at most BINARY_READ_SECONDS (a device that streams on).
    using SteadyClock = std::chrono::steady_clock;
    const auto deadline =
        SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                 std::chrono::duration<double>(BINARY_READ_SECONDS));
    qint64 count = 0;
    while (SteadyClock::now() < deadline) {
        const auto more = port.read(BINARY_CHUNK);
        // A failed or empty read means the port stayed quiet for the read limit, which ends the
        // drain.
        if (!more || more->isEmpty())
            break;
        count += more->size();
    }
    return count;
}

SingleFrame CommandExchange::singleFrame(const std::shared_ptr<Serial>& port, int words,
                                         double limit, const std::atomic<bool>& stop) {
    using Status = SingleFrame::Status;
    const auto turn = takeTurn();
    const auto failed = [&port](Status otherwise) {
        // Lost is reported whenever the port says it was lost, whichever step failed.
        return SingleFrame{port->lost() ? Status::Lost : otherwise, {}, 0};
    };
    try {
        claim_(port);
        const ReadLimitRestorer restorer(port);
        if (!port->setTimeout(limit))
            return failed(Status::Failed);
        // Two bytes a word: 2048 words wait for 4096 bytes.
        const qint64 bytes_wanted = 2 * static_cast<qint64>(words);
        const auto start = DeviceCommands::command(QStringLiteral("read"), 1);
        if (!start || !port->write(*start))
            return failed(Status::Failed);
        // Waits for the limit just set, and returns early once stop turns true.
        const auto waited = port->waitForBytes(bytes_wanted, port->timeout(), &stop);
        if (!waited)
            return failed(Status::Failed);
        switch (*waited) {
        case SerialPort::WaitResult::Ready:
            break;
        case SerialPort::WaitResult::TimedOut: {
            // Some bytes arrived means Incomplete, none means TimedOut; the exposure is ended
            // either way so its rest does not reach the next exchange.
            const bool part = port->inWaiting() > 0;
            DeviceExposure::end(*port, pause_);
            return failed(part ? Status::Incomplete : Status::TimedOut);
        }
        case SerialPort::WaitResult::Stopped:
        // A stop and a cancel both give Stopped; the caller tells them apart by its own flag.
        case SerialPort::WaitResult::Cancelled:
            DeviceExposure::end(*port, pause_);
            return failed(Status::Stopped);
        }
        const auto bytes = port->read(bytes_wanted);
        if (!bytes)
            return failed(Status::Failed);
        SingleFrame frame{Status::Good, {}, 0};
        const FrameDecoder::Result decoded = FrameDecoder::decode(*bytes, words, frame.counts);
        if (!decoded.good()) {
            qCWarning(lcExchange).noquote() << FrameDecoder::describe(decoded, words);
            DeviceExposure::end(*port, pause_);
            // A frame that fails to decode is Bad, without the check for a lost port.
            return {Status::Bad, {}, 0};
        }
        frame.peak = decoded.peak;
        return frame;
    } catch (const SerialError& error) {
        qCWarning(lcExchange).noquote()
            << QStringLiteral("A single frame failed: %1").arg(QString::fromUtf8(error.what()));
        return failed(Status::Failed);
    }
}
