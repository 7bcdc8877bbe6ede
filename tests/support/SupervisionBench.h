#pragma once

#include "device/Spectrometer.h"
#include "presenters/DeviceSupervision.h"
#include "presenters/MainWindowPresenter.h"
#include "serial/PortDiscovery.h"
#include "serial/PortLister.h"
#include "shell/MainWindow.h"
#include "support/ConnectionDialogDriver.h"
#include "support/EmulatorProcess.h"
#include "views/ConnectionWindowView.h"

#include <QAction>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

// The system lists no serial port: the spectrometer is reached through an extra port.
class NoListedPorts : public PortLister {
public:
    QList<PortInfo> availablePorts() const override { return {}; }
};

// Fires a timer's timeout as if it had run out.
inline void fire(QTimer* timer) {
    QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
}

// The main window connected through its start-up dialog to an emulated spectrometer whose port
// is a link that follows the device when it is plugged in again (`reappear`).
struct SupervisionBench {
    // `emulatorOptions` are given to the emulator beside its link.
    explicit SupervisionBench(bool simulated = false, const QStringList& emulatorOptions = {})
        : link(dir.filePath(QStringLiteral("quorix-spectrometer")))
        , emulator(QStringList{QStringLiteral("--link"), link} + emulatorOptions) {
        supervision()->setPortSource(std::make_unique<NoListedPorts>(),
                                     PortDiscovery::defaultOpener());
        supervision()->setPortOptions({simulated, {link}});
    }

    // Runs initUI and connects the entry the start-up dialog preselects (the emulator; with
    // the simulated device offered too, still the emulator: the next-to-last entry).
    void connect() {
        ConnectionDialogDriver driver(
            [](ConnectionWindowView* dialog) { dialog->connect_button->click(); });
        window.initUI();
    }

    MainWindowPresenter* presenter() const { return window.main_window_presenter; }
    DeviceSupervision* supervision() const { return presenter()->supervision; }
    QTimer* watch() const { return window.connection_timer(); }
    QTimer* reconnection() const { return presenter()->reconnection_timer; }
    QString message() const { return window.statusbar->currentMessage(); }
    QString deviceName() const { return QStringLiteral("Quorix Spectrometer (%1)").arg(link); }
    bool idle() const {
        return window.continuous_data_action->isEnabled() &&
               window.single_shot_data_action->isEnabled() && !window.stop_data_action->isEnabled();
    }
    bool vanish() { return emulator.sendControl("vanish") == "ok"; }
    bool reappear() { return emulator.sendControl("reappear").startsWith("ok /"); }

    QTemporaryDir dir;
    const QString link;
    EmulatorProcess emulator;
    MainWindow window{nullptr};
    Spectrometer* const spectrometer = window.spectrometer;
};
