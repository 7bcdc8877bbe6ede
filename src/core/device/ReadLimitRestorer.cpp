/*
 * Records the port's read time limit when built and sets it back when destroyed; a SerialError
 * while restoring is logged, not thrown. A lost port is left unchanged.
 */
#include "ReadLimitRestorer.h"

#include "device/Serial.h"
#include "serial/SerialError.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcReadLimit, "models.Spectrometer", QtInfoMsg)

} // namespace

ReadLimitRestorer::ReadLimitRestorer(const std::shared_ptr<Serial>& port)
    : port_(port)
    , previous_(port->timeout()) {}

ReadLimitRestorer::~ReadLimitRestorer() {
    // An exception escaping a destructor would end the program.
    try {
        port_->setTimeout(previous_);
    } catch (const SerialError& error) {
        qCWarning(lcReadLimit).noquote()
            << QStringLiteral("Could not restore the read time limit: %1")
                   .arg(QString::fromUtf8(error.what()));
    }
}
