#pragma once

#include <QString>
#include <QStringList>

// "autoexpose": finds the integration time that puts the highest count at a target share of
// full scale, leaves it set on the device and prints what was found (JSON).
class AutoExposeCommand {
public:
    AutoExposeCommand() = delete;

    static QString help();
    // `arguments` follow the command's name. Returns the exit status; throws UsageError.
    static int run(const QStringList& arguments);
};
