#pragma once

#include "device/Spectrometer.h"
#include "serial/COMObject.h"
#include "serial/PortDiscovery.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>

#include "views/ConnectionWindowView.h"
class MainWindow;
class MainWindowPresenter;
class PortLister;

// Watches a connected spectrometer's port, reconnects it when it comes back within five
// attempts (resuming a continuous run), gives up with a message and the connection dialog
// otherwise; opens the connection dialog and advances its progress bar. The main presenter's
// operations of the same names forward here.
class DeviceSupervision : public QObject {
    Q_OBJECT

public:
    // Which ports the connection dialog offers beyond the spectrometers the system lists.
    struct PortOptions {
        bool simulated = false;  // a "Simulated Device" entry at the end of the list
        QStringList extra_ports; // ports to probe although the system does not list them
    };

    static constexpr int RECONNECTION_ATTEMPTS = 5;

    DeviceSupervision(MainWindowPresenter& presenter, MainWindow* main_window);
    ~DeviceSupervision() override;

    void setPortOptions(const PortOptions& options) { options_ = options; }
    // Replaces the system's port listing and opener (tests).
    void setPortSource(std::unique_ptr<PortLister> lister, PortDiscovery::Opener opener);

    // The spectrometers the connection dialog offers now.
    QList<COMObject> listComPorts() const;
    // The same, with the ports that are there but cannot be opened. The connected port and the
    // present ports of `known` are offered without being opened again.
    PortDiscovery::Survey surveyPorts(const QList<COMObject>& known = {}) const;
    // The system names of the ports present now.
    QStringList presentPorts() const;

    void checkDeviceConnection();
    void trySerialReconnect();
    void resume();
    void serialError(const QString& message);
    void openConnectionWindow(bool is_startup = false);
    void updateStartupProgress();

    ConnectionWindowView* connectionDialog() const { return connection_dialog; }
    // The device on the open port; no value without one (the simulated device included).
    std::optional<COMObject> connectedDevice() const;
    // The device status while reconnecting: "Device status: Reconnecting (2 of 5)…".
    static QString reconnectingStatus(int attempt);
    // How long "reconnected" stays in the status bar before a frame's status may replace it.
    static constexpr int RECONNECTED_HOLD_MS = 4000;
    // A modal window (connection dialog, console, calibration tool, a message) is open: device
    // supervision waits until it has closed.
    static bool modalWindowOpen();

private:
    // The device status says which attempt comes next; the frame rate, stale, is cleared.
    void showReconnecting(int attempt);
    // The device on the port in use, whether or not the port is open now.
    COMObject lastDevice() const;
    // Puts the integration time recorded before the loss back on the device; no value when none
    // was recorded.
    std::optional<Spectrometer::ItimeChange> restoreItime(const std::optional<double>& itime);

    MainWindowPresenter& presenter;
    MainWindow* main_window;
    PortOptions options_;
    std::unique_ptr<PortLister> lister_;
    PortDiscovery::Opener opener_;
    QPointer<ConnectionWindowView> connection_dialog;
};
