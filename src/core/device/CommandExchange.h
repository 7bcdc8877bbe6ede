#pragma once

#include "device/DeviceExposure.h"
#include "device/SingleFrame.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class Serial;

// The exchanges with the device outside a run, one at a time: a command and its answer line, or a
// single frame. Each waits its turn (a second caller tries again every 0.2 s), then makes the
// port its own: the frame task gives the port up and the exposure under way is ended, so that
// nothing of a run is taken for the answer, and no stop of another caller lands in it.
class CommandExchange {
public:
    using Pause = DeviceExposure::Pause;
    // Makes the port the exchange's own before it starts: ends the frame task and the exposure
    // under way (the spectrometer's stop sequence).
    using Claim = std::function<void(const std::shared_ptr<Serial>& port)>;

    // The answer limit of a command.
    static constexpr double ANSWER_LIMIT = 0.1;

    // What came back for a command: the answer line, or, when the bytes were not text (a frame
    // asked for by hand), how many bytes arrived within the answer limit.
    struct Answer {
        std::optional<QString> line;
        qint64 binaryBytes = 0;

        // What a console shows for it: the line, or "binary answer, N bytes"; no value when
        // nothing came (the exchange failed).
        std::optional<QString> shown() const {
            if (line)
                return line;
            if (binaryBytes > 0)
                return QStringLiteral("binary answer, %1 bytes").arg(binaryBytes);
            return std::nullopt;
        }
    };

    // `busy` is set for the length of an exchange; whoever else uses the port looks at it.
    CommandExchange(std::atomic<bool>& busy, Pause pause, Claim claim);

    // The answer line (with its line ending), "No response" for an empty line; no value when
    // the port failed or was closed under the exchange, or the answer is not ASCII. Throws
    // SerialWriteTimeout.
    std::optional<QString> command(const std::shared_ptr<Serial>& port, const QByteArray& cmd);
    // As command(), also counting the bytes of an answer that is not ASCII (read until the port
    // is quiet, so that nothing of it is left for the next command).
    Answer answer(const std::shared_ptr<Serial>& port, const QByteArray& cmd);

    // Takes one frame of `words` words with "<read:1>", waiting at most `limit` seconds and
    // ending early when `stop` becomes true; an exposure not read to its end is ended.
    SingleFrame singleFrame(const std::shared_ptr<Serial>& port, int words, double limit,
                            const std::atomic<bool>& stop);

private:
    // Waits for the exchange's turn; the turn ends with the returned guard.
    std::shared_ptr<void> takeTurn();
    // Reads what else arrives until the port is quiet; gives the number of bytes read.
    static qint64 readRest(Serial& port);

    std::atomic<bool>& busy_;
    Pause pause_;
    Claim claim_;
};
