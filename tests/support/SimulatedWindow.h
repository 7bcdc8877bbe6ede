#pragma once

#include "device/Spectrometer.h"
#include "serial/COMObject.h"
#include "serial/SimulatedSerial.h"
#include "shell/MainWindow.h"
#include "support/StartupDialog.h"

#include <QVector>

#include <memory>

// Brings the main window up without the start-up connection dialog, with the simulated
// spectrometer behind its port factory (no pauses in the device link). When `connected`, the
// simulated device is connected the way the connection dialog connects it; otherwise the
// spectrometer gets `wavelengths` as its table and stays without a device.
inline void initWithSimulatedDevice(MainWindow& window, bool connected,
                                    const QVector<double>& wavelengths = {}) {
    Spectrometer* spectrometer = window.spectrometer;
    spectrometer->setSleeper([](double) {});
    spectrometer->setPortFactory([](const QString& port) {
        return std::unique_ptr<SerialPort>(std::make_unique<SimulatedSerial>(port, 7u));
    });
    initUIWithoutConnecting(window);
    if (connected) {
        spectrometer->selectCOM(
            COMObject(QStringLiteral("Simulated Device"), QStringLiteral("Simulated Device")));
        window.recallItime();
        // Every device action offered, as for a serial spectrometer: the tests drive them all.
        window.enableDeviceActions(false);
    } else {
        spectrometer->wavelengths = wavelengths;
    }
}
