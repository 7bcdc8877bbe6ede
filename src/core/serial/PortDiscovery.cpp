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
    return [](const QString& port) { return PosixSerialPort::open(port, 0.1, 0.1); };
}

bool PortDiscovery::isCandidate(const PortInfo& port) {
#ifdef Q_OS_WIN
    const QString description = port.description.toLower();
    return description.contains(QStringLiteral("com")) &&
           !description.contains(QStringLiteral("bluetooth"));
#else
    if (port.isBluetooth ||
        port.description.contains(QStringLiteral("bluetooth"), Qt::CaseInsensitive))
        return false;
    const QString name = QFileInfo(port.portName).fileName();
    return port.isUsb || name.startsWith(QStringLiteral("ttyACM")) ||
           name.startsWith(QStringLiteral("ttyUSB"));
#endif
}

std::optional<QString> PortDiscovery::probe(SerialPort& port) {
    const auto command = QByteArrayLiteral("<device?>");
    port.write(command);
    const QByteArray line = port.readLine();
    if (!isAscii(line))
        throw SerialError("the answer to <device?> is not ASCII text");
    const QString text = QString::fromLatin1(line).trimmed();
    if (text.size() < 2)
        return std::nullopt;
    return text.mid(1, text.size() - 2);
}

std::optional<COMObject> PortDiscovery::probePort(const QString& portName) const {
    try {
        std::unique_ptr<SerialPort> port = opener_(portName);
        if (!port)
            return std::nullopt;
        const std::optional<QString> name = probe(*port);
        port->close();
        if (name && name->contains(kDeviceMarker))
            return COMObject(portName, *name);
    } catch (...) {
        const auto info = StackTrace::describe(std::current_exception());
        qCCritical(lcPortDiscovery).noquote()
            << StackTrace::format(info.kind,
                                  info.message + QStringLiteral(" (port %1)").arg(portName),
                                  StackTrace::capture())
                   .join(QString());
    }
    return std::nullopt;
}

QList<COMObject> PortDiscovery::listComPorts() const {
    QList<COMObject> found;
    QStringList probed;
    for (const PortInfo& info : lister_.availablePorts()) {
        if (!isCandidate(info))
            continue;
        probed << info.portName;
        if (auto com = probePort(info.portName))
            found << *com;
    }
    for (const QString& extra : extraPorts_) {
        if (probed.contains(extra))
            continue;
        probed << extra;
        if (auto com = probePort(extra))
            found << *com;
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
