#pragma once

#include <QString>

// One serial port as the operating system lists it.
struct PortInfo {
    QString portName;     // device path, e.g. "/dev/ttyACM0"
    QString description;  // the device's product (and interface) text, or a plain description
    QString manufacturer; // empty when the device does not tell
    bool isUsb = false;
    bool isBluetooth = false;
};
