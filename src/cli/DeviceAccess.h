#pragma once

#include "serial/COMObject.h"

#include <QString>

class Spectrometer;

// How the program reaches a spectrometer on a serial port given by path.
class DeviceAccess {
public:
    DeviceAccess() = delete;

    // Asks the port "<device?>" as the connection dialog does and gives the port object the
    // dialog would offer, "{name} ({port})". Throws CommandFailure when the port cannot be opened
    // or no Quorix spectrometer answers there.
    static COMObject identify(const QString& path);

    // Opens the port for command exchanges only (the console and the calibration write): the
    // spectrometer gets the port, with the application's 15 s limits and its failure handling,
    // and the "Internal" trigger mode that connecting sets, but none of the set-up queries.
    // Throws CommandFailure when the port cannot be opened.
    static void attach(Spectrometer& spectrometer, const QString& path);

    // Whether the operating system reported the spectrometer's port as failed.
    static bool portLost(const Spectrometer& spectrometer);
};
