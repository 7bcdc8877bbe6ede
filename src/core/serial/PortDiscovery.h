#pragma once

#include "serial/COMObject.h"
#include "serial/PortInfo.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

class PortLister;
class SerialPort;

// Finds the spectrometers among the serial ports: each candidate port is asked "<device?>" and
// offered when its answer names a Quorix spectrometer.
class PortDiscovery {
public:
    // Opens a port for probing, with read and write time limits of 0.1 s; throws SerialError.
    using Opener = std::function<std::unique_ptr<SerialPort>(const QString& port)>;

    // `extraPorts` are probed even though the system does not list them (a link under
    // /dev/serial/by-id, a pseudo-terminal).
    PortDiscovery(const PortLister& lister, Opener opener, QStringList extraPorts = {});

    // The real system: sysfs listing and POSIX ports.
    static Opener defaultOpener();

    // Whether a listed port may be a spectrometer: USB serial and CDC-ACM ports, never Bluetooth.
    static bool isCandidate(const PortInfo& port);

    // A candidate port that exists but cannot be opened, and why (permission denied, busy).
    struct RefusedPort {
        QString port;
        QString reason;
    };
    // What a probe of every candidate port found.
    struct Survey {
        QList<COMObject> devices;
        QList<RefusedPort> refused;
    };

    // The spectrometers found, in the system's port order, then the extra ports.
    QList<COMObject> listComPorts() const;
    // The same, with the ports that could not be opened to be probed. A port of `known` that is
    // present is offered as it is known, without being opened again (a port in use, or one
    // probed before).
    Survey survey(const QList<COMObject>& known = {}) const;

    // The system names of the ports present now: the listed ones and the extra ones that exist.
    QStringList presentPorts() const;

    // Asks one open port for its device name; no value when it does not answer as a device.
    static std::optional<QString> probe(SerialPort& port);

private:
    // Adds what probing one port found to `survey`; a known port is added unprobed.
    void probePort(const QString& portName, const QList<COMObject>& known, Survey& survey) const;

    const PortLister& lister_;
    Opener opener_;
    QStringList extraPorts_;
};
