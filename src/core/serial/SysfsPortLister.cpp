/*
 * Lists serial ports by walking a sysfs tree: each entry of class/tty is kept when it has a device
 * link or is an RFCOMM terminal, placeholder 8250 ports are skipped, and the device path is
 * climbed toward the root to find a Bluetooth ancestor and the nearest USB interface and device
 * directories. Their attribute files give the manufacturer and the description. The sysfs root and
 * the device directory come from the constructor, so any tree laid out the same way can be listed.
 * Ports come out in natural name order.
 */
#include "SysfsPortLister.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// The first line of a sysfs attribute file, trimmed; empty when the file is absent.
QString readAttribute(const QString& dir, const QString& name) {
    // Only the first line is read; an absent or unreadable file gives an empty string, which
    // callers treat as no value.
    QFile file(dir + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readLine()).trimmed();
}

// The name of the subsystem (bus or class) a sysfs device directory belongs to.
QString subsystemOf(const QString& dir) {
    const QString target = QFileInfo(dir + QStringLiteral("/subsystem")).symLinkTarget();
    // The link points at the bus or class directory, whose last component, such as "usb", is the
    // name.
    return target.isEmpty() ? QString() : QFileInfo(target).fileName();
}

// Compares names with their digit runs taken as numbers, so that ttyS2 comes before ttyS10.
bool naturalLess(const QString& a, const QString& b) {
    // E.g. "ttyS2" against "ttyS10" compares the runs "2" and "10"; the shorter run is smaller, so
    // ttyS2 sorts first.
    int i = 0;
    int j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            int endA = i;
            int endB = j;
            while (endA < a.size() && a[endA].isDigit())
                ++endA;
            while (endB < b.size() && b[endB].isDigit())
                ++endB;
            const QString numberA = a.mid(i, endA - i);
            const QString numberB = b.mid(j, endB - j);
            // Longer digit runs (without leading zeros) are larger numbers.
            auto significant = [](const QString& digits) {
                int k = 0;
                // Stops before the last digit, so "000" keeps "0" instead of becoming empty.
                while (k < digits.size() - 1 && digits[k] == QLatin1Char('0'))
                    ++k;
                return digits.mid(k);
            };
            const QString sigA = significant(numberA);
            const QString sigB = significant(numberB);
            if (sigA.size() != sigB.size())
                return sigA.size() < sigB.size();
            if (sigA != sigB)
                return sigA < sigB;
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j];
        ++i;
        ++j;
    }
    // The shorter remainder sorts first; when both are equal, the plain comparison splits names
    // like "tty01" and "tty1" that match numerically, keeping the order strict.
    if ((a.size() - i) != (b.size() - j))
        return (a.size() - i) < (b.size() - j);
    return a < b;
}

} // namespace

SysfsPortLister::SysfsPortLister(const QString& sysfsRoot, const QString& deviceDir)
    : sysfsRoot_(sysfsRoot)
    , deviceDir_(deviceDir) {}

QList<PortInfo> SysfsPortLister::availablePorts() const {
    // Canonical, because the climb below compares it with the canonical device path.
    const QString canonicalRoot = QFileInfo(sysfsRoot_).canonicalFilePath();
    const QDir ttyDir(sysfsRoot_ + QStringLiteral("/class/tty"));
    QStringList names = ttyDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    std::sort(names.begin(), names.end(), naturalLess);

    QList<PortInfo> ports;
    for (const QString& name : names) {
        const bool isRfcomm = name.startsWith(QStringLiteral("rfcomm"));
        const QFileInfo deviceLink(ttyDir.filePath(name) + QStringLiteral("/device"));
        const bool hasDevice = deviceLink.exists();
        // Terminals without a device are virtual (consoles, pseudo-terminals); RFCOMM terminals
        // are virtual too but stand for a Bluetooth serial link.
        if (!hasDevice && !isRfcomm)
            continue;

        PortInfo info;
        // A device directory of /dev and the name ttyUSB0 give /dev/ttyUSB0.
        info.portName = deviceDir_ + QLatin1Char('/') + name;
        info.isBluetooth = isRfcomm;

        QString usbDevice;
        QString usbInterface;
        if (hasDevice) {
            const QString devicePath = deviceLink.canonicalFilePath();
            // The legacy 8250 driver registers placeholder ttyS ports for hardware that may not
            // exist; they hang off its platform device.
            if (name.startsWith(QStringLiteral("ttyS")) &&
                QFileInfo(devicePath).fileName() == QStringLiteral("serial8250"))
                continue;

            // Climbs parent directories while they stay below the root; non-USB levels are passed
            // over, and the first level with bInterfaceNumber or idVendor, nearest the terminal,
            // wins.
            for (QString dir = devicePath;
                 dir.size() > canonicalRoot.size() && dir.startsWith(canonicalRoot);
                 dir = QFileInfo(dir).path()) {
                const QString subsystem = subsystemOf(dir);
                if (subsystem == QStringLiteral("bluetooth"))
                    info.isBluetooth = true;
                if (subsystem != QStringLiteral("usb"))
                    continue;
                if (usbInterface.isEmpty() &&
                    QFileInfo::exists(dir + QStringLiteral("/bInterfaceNumber")))
                    usbInterface = dir;
                if (usbDevice.isEmpty() && QFileInfo::exists(dir + QStringLiteral("/idVendor")))
                    usbDevice = dir;
            }
        }
        info.isUsb = !usbDevice.isEmpty();

        const QString product =
            usbDevice.isEmpty() ? QString() : readAttribute(usbDevice, QStringLiteral("product"));
        const QString interfaceText =
            usbInterface.isEmpty() ? QString()
                                   : readAttribute(usbInterface, QStringLiteral("interface"));
        if (!usbDevice.isEmpty())
            info.manufacturer = readAttribute(usbDevice, QStringLiteral("manufacturer"));

        // Product "A" and interface "B" give "A - B"; an interface text equal to the product gives
        // just the product.
        if (!product.isEmpty() && !interfaceText.isEmpty() && interfaceText != product)
            info.description = product + QStringLiteral(" - ") + interfaceText;
        else if (!product.isEmpty())
            info.description = product;
        else if (!interfaceText.isEmpty())
            info.description = interfaceText;
        else if (info.isBluetooth)
            info.description = QStringLiteral("Bluetooth serial port");
        else
            info.description = name;
        ports.append(info);
    }
    return ports;
}
