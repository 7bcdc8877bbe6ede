/*
 * Ends an exposure: cancels the pending read, sends the stop command (or the bare byte), pauses,
 * then drops buffered input.
 */
#include "DeviceExposure.h"

#include "device/Serial.h"
#include "protocol/DeviceCommands.h"

void DeviceExposure::end(Serial& port, const Pause& pause) {
    if (!port.isOpen())
        return;
    port.cancelRead();
    port.write(DeviceCommands::command(QStringLiteral("x")).value_or(QByteArray("x")));
    pause(SETTLE_SECONDS);
    port.resetInputBuffer();
}
