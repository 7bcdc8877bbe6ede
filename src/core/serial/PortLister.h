#pragma once

#include "serial/PortInfo.h"

#include <QList>

// The source of the serial ports the system offers; abstract so that port discovery can be
// tested without hardware.
class PortLister {
public:
    virtual ~PortLister();
    // The ports present now, ordered by port name.
    virtual QList<PortInfo> availablePorts() const = 0;
};
