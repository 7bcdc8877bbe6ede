#pragma once

#include <QString>

#include <stdexcept>

// A command line the program cannot act on: an unknown option, a missing or malformed value, a
// value out of range. The program prints the message (one line, naming the option) and ends with
// status 2.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString& message)
        : std::runtime_error(message.toStdString())
        , message_(message) {}

    const QString& message() const { return message_; }

private:
    QString message_;
};
