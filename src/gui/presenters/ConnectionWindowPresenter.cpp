/*
 * Connects the port chosen in the connection dialog through the spectrometer's selectCOM. It then
 * brings the main window's device actions, status bar, device status label and connection-watch
 * timer in line with the outcome. Acquisition actions are switched off before the open is tried. A
 * failed open, whether reported in the Connection result or thrown as a SerialError, leaves the
 * device actions disabled and the watch timer stopped. A successful open enables the device
 * actions and, for real ports only, starts a two-second watch.
 */
#include "ConnectionWindowPresenter.h"

#include "device/Spectrometer.h"
#include "presenters/MainWindowPresenter.h"
#include "serial/SerialError.h"
#include "shell/MainWindow.h"
#include "views/ConnectionWindowView.h"
#include "widgets/BoundedDoubleSpinBox.h"
#include "widgets/NotifyUser.h"

#include <QAction>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QTimer>

Q_LOGGING_CATEGORY(lcConnectionPresenter, "presenters.ConnectionWindowPresenter", QtInfoMsg)

ConnectionWindowPresenter::ConnectionWindowPresenter(ConnectionWindowView* view, MainWindow* window,
                                                     QObject* parent)
    : QObject(parent)
    , connect_view(view)
    , main_window(window) {}

void ConnectionWindowPresenter::enableDisableAcquisitionButtons(bool enable) {
    main_window->single_shot_data_action->setEnabled(enable);
    main_window->continuous_data_action->setEnabled(enable);
    main_window->get_reference_action->setEnabled(enable);
    main_window->get_background_action->setEnabled(enable);
}

void ConnectionWindowPresenter::updateStatusBar() {
    const QString name = main_window->spectrometer->device_name;
    if (!name.isEmpty())
        main_window->updateStatusBar(QStringLiteral("Status: %1 Selected").arg(name));
}

void ConnectionWindowPresenter::disableDeviceActions() {
    main_window->disableDeviceActions();
}

// The return value only says whether a port was given. Example: std::nullopt gives false, while a
// port that fails to open still gives true after the failure has been reported.
bool ConnectionWindowPresenter::setCOMAddress(const std::optional<COMObject>& com) {
    if (!com) {
        disableDeviceActions();
        return false;
    }

    // Acquisition actions go off before the open is tried, whatever its outcome.
    enableDisableAcquisitionButtons(false);
    Spectrometer::Connection connection;
    try {
        connection = main_window->spectrometer->selectCOM(com);
    } catch (const SerialError& error) {
        // A thrown SerialError takes the same failure path as a refused open, with its what() text
        // as the reason.
        connection = {false, QString::fromUtf8(error.what())};
    }
    if (!connection.opened) {
        // Nothing that needs the device stays usable, and nothing watches a port never opened.
        disableDeviceActions();
        main_window->connection_timer()->stop();
        const QString message =
            QStringLiteral("Unable to connect to %1: %2").arg(com->toString(), connection.error);
        qCCritical(lcConnectionPresenter).noquote() << message;
        main_window->updateStatusBar(QStringLiteral("Unable to connect"));
        NotifyUser(connect_view, QStringLiteral("Unable to connect"), message).show();
        connect_view->connectionFailed();
        return true;
    }

    // recallItime runs only for a dialog opened after startup, not for the one shown at launch.
    if (!connect_view->is_startup)
        main_window->recallItime();
    updateStatusBar();
    // Example: a port named "Simulated Device" in any letter case counts as simulated. It then
    // gets no watch timer, and last_is_single_shot is left as it was.
    const bool simulated = com->port && com->port->toLower() == QStringLiteral("simulated device");
    main_window->enableDeviceActions(simulated);
    // The device status forgets an earlier loss.
    main_window->device_status_label->setText(QStringLiteral("Device status: Idle"));
    if (!simulated) {
        main_window->connection_timer()->start(2000);
        // DeviceSupervision::resume only starts a continuous stream when this flag is false, so a
        // new real connection never resumes one on its own.
        main_window->main_window_presenter->last_is_single_shot = true;
    }
    return true;
}
