/*
 * Walks the system's listed ports and keeps the candidates, then walks the extra ports that exist,
 * probing each name once. A port in the known list is reused without being opened. Any other port
 * is opened through the injected opener, asked "<device?>" and kept when the answer contains the
 * device marker. A failure to open goes to the refused list; any other failure is logged with a
 * stack trace and the port is dropped.
 */
#include "PortDiscovery.h"

#include "app/StackTrace.h"
#include "serial/PortLister.h"
#include "serial/PosixSerialPort.h"
#include "serial/SerialError.h"
#include "serial/SerialPort.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include <exception>

Q_LOGGING_CATEGORY(lcPortDiscovery, "util.functions", QtInfoMsg)

namespace {

const QString kDeviceMarker = QStringLiteral("Quorix Spectrometer");

// True when no byte has its high bit set; an empty line counts as ASCII.
bool isAscii(const QByteArray& bytes) {
    for (char c : bytes)
        if (static_cast<unsigned char>(c) > 0x7F)
            return false;
    return true;
}

} // namespace

PortDiscovery::PortDiscovery(const PortLister& lister, Opener opener, QStringList extraPorts)
    : lister_(lister)
    , opener_(std::move(opener))
    , extraPorts_(std::move(extraPorts)) {}

PortDiscovery::Opener PortDiscovery::defaultOpener() {
    // Each probe gets read and write time limits of 0.1 s, so readLine on a silent port gives up
    // after about 0.1 s.
    return [](const QString& port) { return PosixSerialPort::open(port, 0.1, 0.1); };
}

bool PortDiscovery::isCandidate(const PortInfo& port) {
#ifdef Q_OS_WIN
    // On Windows the lower-cased description must contain "com" and must not contain "bluetooth".
    const QString description = port.description.toLower();
    return description.contains(QStringLiteral("com")) &&
           !description.contains(QStringLiteral("bluetooth"));
#else
    if (port.isBluetooth ||
        port.description.contains(QStringLiteral("bluetooth"), Qt::CaseInsensitive))
        return false;
    // Only the last part of the path is tested: "/dev/ttyACM0" gives "ttyACM0".
    const QString name = QFileInfo(port.portName).fileName();
    return port.isUsb || name.startsWith(QStringLiteral("ttyACM")) ||
           name.startsWith(QStringLiteral("ttyUSB"));
#endif
}

std::optional<QString> PortDiscovery::probe(SerialPort& port) {
    const auto command = QByteArrayLiteral("<device?>");
    // Whatever the port still holds (a frame of an exposure someone else began) is not the answer.
    port.resetInputBuffer();
    port.write(command);
    // Reads through the first line feed, or returns whatever arrived before the time limit.
    const QByteArray line = port.readLine();
    // The SerialError thrown here is caught by probePort's catch-all, which logs it; the port is
    // not added to the refused list.
    if (!isAscii(line))
        throw SerialError("the answer to <device?> is not ASCII text");
    const QString text = QString::fromLatin1(line).trimmed();
    if (text.size() < 2)
        return std::nullopt;
    // Drops the first and last characters, the brackets: "<abc>\r\n" trims to "<abc>" and gives
    // "abc"; "<>" gives an empty name, which matches no device.
    return text.mid(1, text.size() - 2);
}

void PortDiscovery::probePort(const QString& portName, const QList<COMObject>& known,
                              Survey& survey) const {
    // Matched by port name only; a known device whose port has no value never matches.
    for (const COMObject& device : known)
        if (device.port == portName) {
            survey.devices << device;
            return;
        }
    std::unique_ptr<SerialPort> port;
    try {
        port = opener_(portName);
    } catch (const SerialError& error) {
        // A port that is there but will not open is offered with its reason, not left out.
        const QString reason = QString::fromUtf8(error.what());
        qCWarning(lcPortDiscovery).noquote()
            << QStringLiteral("Port %1 cannot be opened: %2").arg(portName, reason);
        survey.refused << RefusedPort{portName, reason};
        return;
    }
    try {
        // A null port from the opener is skipped without a log line.
        if (!port)
            return;
        const std::optional<QString> name = probe(*port);
        // Closed before the name is judged; when probe throws, the port is left to the
        // unique_ptr's destruction.
        port->close();
        if (name && name->contains(kDeviceMarker))
            survey.devices << COMObject(portName, *name);
    } catch (...) {
        const auto info = StackTrace::describe(std::current_exception());
        qCCritical(lcPortDiscovery).noquote()
            << StackTrace::format(info.kind,
                                  info.message + QStringLiteral(" (port %1)").arg(portName),
                                  StackTrace::capture())
                   .join(QString());
    }
}

QList<COMObject> PortDiscovery::listComPorts() const {
    return survey().devices;
}

PortDiscovery::Survey PortDiscovery::survey(const QList<COMObject>& known) const {
    Survey found;
    QStringList probed;
    for (const PortInfo& info : lister_.availablePorts()) {
        if (!isCandidate(info))
            continue;
        // Recorded so that an extra port the system also lists is not probed twice.
        probed << info.portName;
        probePort(info.portName, known, found);
    }
    for (const QString& extra : extraPorts_) {
        if (probed.contains(extra))
            continue;
        probed << extra;
        // An extra port that does not exist is simply not there.
        if (QFileInfo::exists(extra))
            probePort(extra, known, found);
    }
    return found;
}

QStringList PortDiscovery::presentPorts() const {
    QStringList present;
    for (const PortInfo& info : lister_.availablePorts())
        present << info.portName;
    for (const QString& extra : extraPorts_)
        if (QFileInfo::exists(extra) && !present.contains(extra))
            present << extra;
    return present;
}
