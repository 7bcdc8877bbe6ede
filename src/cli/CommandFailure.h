#pragma once

#include <QString>

#include <stdexcept>

// A command that could not do its job for a reason outside the command line: the device could not
// be reached or was lost, a file could not be read or written. The program prints the message (one
// line) and ends with status 1.
class CommandFailure : public std::runtime_error {
public:
    explicit CommandFailure(const QString& message)
        : std::runtime_error(message.toStdString())
        , message_(message) {}

    const QString& message() const { return message_; }

private:
    QString message_;
};
