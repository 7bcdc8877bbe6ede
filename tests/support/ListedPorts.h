#pragma once

#include "serial/PortInfo.h"
#include "serial/PortLister.h"

#include <QList>

// The system's port list, as a test sets it.
class ListedPorts : public PortLister {
public:
    QList<PortInfo> availablePorts() const override { return ports; }
    QList<PortInfo> ports;
};

// A USB serial port with the given path and description.
inline PortInfo usbPort(const QString& path,
                        const QString& description = QStringLiteral("USB Serial")) {
    PortInfo info;
    info.portName = path;
    info.description = description;
    info.isUsb = true;
    return info;
}
