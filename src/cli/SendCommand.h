#pragma once

#include <QString>
#include <QStringList>

// "send": one command to the device by the command console's rules, and its answer.
class SendCommand {
public:
    SendCommand() = delete;

    static QString help();
    // The console's wrapping: "<" in front and ">" at the end where missing; nothing else changes
    // (no lower-casing, no check, no trimming).
    static QString wrap(const QString& text);
    // `arguments` follow the command's name. Returns the exit status; throws UsageError.
    static int run(const QStringList& arguments);
};
