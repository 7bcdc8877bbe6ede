#pragma once

#include <QString>
#include <QStringList>

// "ports": the spectrometers on the serial ports, found as the connection dialog finds them.
class PortsCommand {
public:
    PortsCommand() = delete;

    static QString help();
    // `arguments` follow the command's name. Returns the exit status; throws UsageError.
    static int run(const QStringList& arguments);
};
