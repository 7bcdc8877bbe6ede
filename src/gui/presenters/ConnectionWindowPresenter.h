#pragma once

#include "serial/COMObject.h"

#include <QObject>
#include <optional>

class ConnectionWindowView;
class MainWindow;

// Connects the spectrometer chosen in the connection dialog and sets the main window's actions
// for a connected (or absent) device.
class ConnectionWindowPresenter : public QObject {
    Q_OBJECT

public:
    ConnectionWindowPresenter(ConnectionWindowView* connect_view, MainWindow* main_window,
                              QObject* parent = nullptr);

    // Returns false when given no port object; otherwise connects it and returns true. A port
    // that cannot be opened is reported to the user ("Unable to connect" with the reason), and
    // every action that needs the device stays disabled.
    bool setCOMAddress(const std::optional<COMObject>& com);
    // Disables every action that needs a connected device.
    void disableDeviceActions();
    // Enables or disables the actions that take spectra.
    void enableDisableAcquisitionButtons(bool enable);
    // "Status: {device} Selected" in the main window's status bar.
    void updateStatusBar();

private:
    ConnectionWindowView* connect_view;
    MainWindow* main_window;
};
