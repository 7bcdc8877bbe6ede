/*
 * Holds a found device's port and name and renders them for display; equality compares both
 * fields.
 */
#include "COMObject.h"

#include <utility>

COMObject::COMObject(std::optional<QString> port_, QString name_)
    : port(std::move(port_))
    , name(std::move(name_)) {}

QString COMObject::toString() const {
    const QString portText = port.value_or(QStringLiteral("None"));
    // Without a port the text is "{name} (None)".
    if (port && *port == QLatin1String(SIMULATED_DEVICE))
        return portText;
    return QStringLiteral("%1 (%2)").arg(name, portText);
}

bool COMObject::operator==(const COMObject& other) const {
    return port == other.port && name == other.name;
}
