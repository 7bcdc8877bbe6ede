#pragma once

#include "serial/PortLister.h"

#include <QString>

// Lists the serial ports of a Linux system from sysfs: the entries of class/tty that stand for a
// device (ttyACM*, ttyUSB*, ttyS* backed by real hardware, other terminals with a device) and
// Bluetooth RFCOMM terminals. Product, manufacturer and interface strings come from the USB
// device where there is one. Nothing is filtered beyond that; Bluetooth and USB ports are flagged.
class SysfsPortLister : public PortLister {
public:
    // `sysfsRoot`: where sysfs is mounted; `deviceDir`: where the device nodes are. Tests point
    // both at a fake tree.
    explicit SysfsPortLister(const QString& sysfsRoot = QStringLiteral("/sys"),
                             const QString& deviceDir = QStringLiteral("/dev"));

    QList<PortInfo> availablePorts() const override;

private:
    const QString sysfsRoot_;
    const QString deviceDir_;
};
