/*
 * Works out a spectrometer's identity by sending "<device?>" and then "<serialno?>" through a
 * caller-given Send. Each answer line is parsed into a name and a serial number that together tell
 * units apart.
 */
#include "DeviceIdentity.h"

#include <utility>

DeviceIdentity::DeviceIdentity(QString name, QString serial)
    : name_(std::move(name))
    , serial_(std::move(serial)) {}

std::optional<QString> DeviceIdentity::nameFrom(const QString& answer) {
    const QString line = answer.trimmed();
    // Trimming first lets "  <A>\r\n" give "A"; the size check rejects "<>", which has nothing
    // between its brackets.
    if (line.size() <= 2 || !line.startsWith(QLatin1Char('<')) || !line.endsWith(QLatin1Char('>')))
        return std::nullopt;
    return line.mid(1, line.size() - 2);
}

std::optional<QString> DeviceIdentity::serialFrom(const QString& answer) {
    static const QString prefix = QStringLiteral("<serialno:");
    const QString line = answer.trimmed();
    // The prefix matches in any case, so "<SerialNo:X>" gives "X"; "<serialno: >" trims to nothing
    // and gives no value.
    if (!line.startsWith(prefix, Qt::CaseInsensitive) || !line.endsWith(QLatin1Char('>')))
        return std::nullopt;
    const QString serial = line.mid(prefix.size(), line.size() - prefix.size() - 1).trimmed();
    if (serial.isEmpty())
        return std::nullopt;
    return serial;
}

std::optional<DeviceIdentity> DeviceIdentity::read(const Send& send) {
    // No answer counts as an empty line, which nameFrom refuses. The serial is asked for only once
    // a name came, and a missing or unreadable serial leaves it empty instead of failing the read.
    const std::optional<QString> name = nameFrom(send("<device?>").value_or(QString()));
    if (!name)
        return std::nullopt;
    return DeviceIdentity(*name,
                          serialFrom(send("<serialno?>").value_or(QString())).value_or(QString()));
}

QString DeviceIdentity::text() const {
    return serial_.isEmpty() ? QStringLiteral("%1 (no serial number)").arg(name_)
                             : QStringLiteral("%1, serial %2").arg(name_, serial_);
}
