#pragma once

#include <QString>
#include <QStringList>

// "acquire": takes spectra with a spectrometer on a serial port or the simulated one and writes
// each as a spectrum file, printing its path.
class AcquireCommand {
public:
    AcquireCommand() = delete;

    static QString help();
    // `arguments` follow the command's name. Returns the exit status; throws UsageError.
    static int run(const QStringList& arguments);
};
