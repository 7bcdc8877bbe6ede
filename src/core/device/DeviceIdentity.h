#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// Which spectrometer this is, whatever port it is reached through: the name it answers to
// "<device?>" and the serial number it answers to "<serialno?>". Two units of one model on one
// port differ by their serial numbers; one unit through a /dev/serial/by-id link and through its
// /dev/ttyACM path is the same. A device that gives no serial number is known by its name alone.
class DeviceIdentity {
public:
    // Sends one command and gives the answer line; no value when none came.
    using Send = std::function<std::optional<QString>(const QByteArray& command)>;

    DeviceIdentity() = default;
    DeviceIdentity(QString name, QString serial);

    // Asks the device its name and serial number; no value when it does not answer "<device?>"
    // with a name (a device without a name has no identity).
    static std::optional<DeviceIdentity> read(const Send& send);
    // The name in an answer to "<device?>": the trimmed line without its first and last
    // characters, "<Quorix Spectrometer>" gives "Quorix Spectrometer". No value for a line that
    // is not enclosed in "<" and ">" (such as "No response") or holds nothing between them.
    static std::optional<QString> nameFrom(const QString& answer);
    // The serial number in an answer to "<serialno?>": "<serialno:EMU-0001>" gives "EMU-0001".
    // No value for any other line ("Unknown command: …", "No response") or an empty number.
    static std::optional<QString> serialFrom(const QString& answer);

    const QString& name() const { return name_; }
    // Empty when the device gave none.
    const QString& serial() const { return serial_; }
    bool isEmpty() const { return name_.isEmpty(); }
    // For people: "Quorix Spectrometer, serial EMU-0001", or "Quorix Spectrometer (no serial
    // number)".
    QString text() const;

    bool operator==(const DeviceIdentity& other) const {
        return name_ == other.name_ && serial_ == other.serial_;
    }
    bool operator!=(const DeviceIdentity& other) const { return !(*this == other); }

private:
    QString name_;
    QString serial_;
};
