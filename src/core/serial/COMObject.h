#pragma once

#include <QString>
#include <optional>

// A spectrometer found on a serial port: the system's port name and the device's name. Its text
// form, shown in port lists and kept as the spectrometer's device name, is "{name} ({port})", or
// the port name alone for the simulated device.
class COMObject {
public:
    static constexpr const char* SIMULATED_DEVICE = "Simulated Device";

    COMObject() = default;
    COMObject(std::optional<QString> port, QString name);

    std::optional<QString> port; // no value when there was no previous port
    QString name;

    QString toString() const;

    bool operator==(const COMObject& other) const;
    bool operator!=(const COMObject& other) const { return !(*this == other); }
};
