#pragma once

#include <QString>
#include <QStringList>

// "calibrate": the pixel-to-wavelength fit of the calibration tool, written to the device
// unless it is a dry run.
class CalibrateCommand {
public:
    CalibrateCommand() = delete;

    static QString help();
    // `arguments` follow the command's name. Returns the exit status; throws UsageError.
    static int run(const QStringList& arguments);
};
