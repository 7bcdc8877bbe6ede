/*
 * Connects the command-line program to a spectrometer on a serial path in two ways. identify()
 * opens a port through port discovery, asks it for the device's name and closes it again. attach()
 * opens a POSIX port and hands it to a Spectrometer for later command exchanges. Serial errors on
 * either path become CommandFailure messages that name the path, and portLost() reads back the
 * failure state that attach()'s error callback leaves.
 */
#include "DeviceAccess.h"

#include "CommandFailure.h"
#include "device/Serial.h"
#include "device/Spectrometer.h"
#include "protocol/DeviceCommands.h"
#include "serial/PortDiscovery.h"
#include "serial/PosixSerialPort.h"
#include "serial/SerialError.h"

#include <memory>

namespace {

// Passed as both time limits that PosixSerialPort::open takes.
constexpr double PORT_LIMIT_SECONDS = 15.0; // the application's limits for an open device
const QString DEVICE_MARKER = QStringLiteral("Quorix Spectrometer");

} // namespace

COMObject DeviceAccess::identify(const QString& path) {
    std::optional<QString> name;
    try {
        std::unique_ptr<SerialPort> port = PortDiscovery::defaultOpener()(path);
        if (!port)
            throw SerialError("the port could not be opened");
        name = PortDiscovery::probe(*port);
        port->close();
    } catch (const SerialError& error) {
        throw CommandFailure(
            QStringLiteral("Cannot reach %1: %2").arg(path, QString::fromUtf8(error.what())));
    }
    // No name means the probe got no answer, and a name without DEVICE_MARKER belongs to some
    // other device; both are refused before a COMObject is made.
    if (!name)
        throw CommandFailure(
            QStringLiteral("No spectrometer answered at %1 (no answer to <device?>)").arg(path));
    if (!name->contains(DEVICE_MARKER))
        throw CommandFailure(QStringLiteral("The device at %1 is not a Quorix spectrometer "
                                            "(it calls itself \"%2\")")
                                 .arg(path, *name));
    return COMObject(path, *name);
}

void DeviceAccess::attach(Spectrometer& spectrometer, const QString& path) {
    std::unique_ptr<SerialPort> port;
    try {
        port = PosixSerialPort::open(path, PORT_LIMIT_SECONDS, PORT_LIMIT_SECONDS);
    } catch (const SerialError& error) {
        throw CommandFailure(
            QStringLiteral("Cannot open %1: %2").arg(path, QString::fromUtf8(error.what())));
    }
    if (!port)
        throw CommandFailure(QStringLiteral("Cannot open %1").arg(path));
    // The failure callback keeps only this raw pointer, so the spectrometer must outlive the
    // Serial installed below.
    Spectrometer* const owner = &spectrometer;
    spectrometer.serial.set(
        std::make_shared<Serial>(std::move(port), [owner](const SerialOsError& error) {
            qCWarning(lcSpectrometer).noquote()
                << QStringLiteral("Serial port failure: %1").arg(QString::fromUtf8(error.what()));
            owner->is_running = false;
            emit owner->serial_error_signal();
        }));
    spectrometer.COMPort = path;
    spectrometer.trigger_mode.set(DeviceCommands::MODES().at(1));
}

// False when no port is attached.
bool DeviceAccess::portLost(const Spectrometer& spectrometer) {
    const auto port = spectrometer.serial.get();
    return port && port->lost();
}
