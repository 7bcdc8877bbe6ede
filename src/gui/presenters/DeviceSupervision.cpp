#include "DeviceSupervision.h"

#include "device/Spectrometer.h"
#include "presenters/MainWindowPresenter.h"
#include "serial/SysfsPortLister.h"
#include "shell/MainWindow.h"
#include "views/ConnectionWindowView.h"
#include "widgets/NotifyUser.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTimer>

DeviceSupervision::DeviceSupervision(MainWindowPresenter& owner, MainWindow* window)
    : QObject(&owner)
    , presenter(owner)
    , main_window(window)
    , lister_(std::make_unique<SysfsPortLister>())
    , opener_(PortDiscovery::defaultOpener()) {}

DeviceSupervision::~DeviceSupervision() = default;

void DeviceSupervision::setPortSource(std::unique_ptr<PortLister> lister,
                                      PortDiscovery::Opener opener) {
    lister_ = std::move(lister);
    opener_ = std::move(opener);
}

QList<COMObject> DeviceSupervision::listComPorts() const {
    QList<COMObject> ports = PortDiscovery(*lister_, opener_, options_.extra_ports).listComPorts();
    if (options_.simulated)
        ports << COMObject(QString::fromLatin1(COMObject::SIMULATED_DEVICE),
                           QString::fromLatin1(COMObject::SIMULATED_DEVICE));
    return ports;
}

QStringList DeviceSupervision::presentPorts() const {
    return PortDiscovery(*lister_, opener_, options_.extra_ports).presentPorts();
}

void DeviceSupervision::checkDeviceConnection() {
    Spectrometer* spectrometer = main_window->spectrometer;
    // A frame read in progress is never interrupted by the check.
    if (spectrometer->is_running)
        return;
    if (spectrometer->COMPort && presentPorts().contains(*spectrometer->COMPort))
        return;
    presenter.updateStatusBar(
        QStringLiteral("Serial device not detected. Attempting to reconnect..."));
    main_window->connection_timer()->stop();
    // A new loss gets all its attempts, also after a reconnection that the connection dialog
    // interrupted (that one never reset the count).
    presenter.reconnection_timer_count = 0;
    presenter.reconnection_timer->start(1000);
}

void DeviceSupervision::trySerialReconnect() {
    Spectrometer* spectrometer = main_window->spectrometer;
    presenter.reconnection_timer_count += 1;
    const QString port = spectrometer->COMPort.value_or(QString());
    QString name = spectrometer->device_name;
    name.replace(QStringLiteral(" (%1)").arg(port), QString());
    const COMObject com(spectrometer->COMPort, name);

    if (!port.isEmpty() && presentPorts().contains(port)) {
        spectrometer->selectCOM(com);
        presenter.updateStatusBar(
            QStringLiteral("Status: %1 reconnected.").arg(spectrometer->device_name));
        presenter.reconnection_timer->stop();
        resume();
    } else if (presenter.reconnection_timer_count >= RECONNECTION_ATTEMPTS) {
        presenter.reconnection_timer_count = 0;
        presenter.reconnection_timer->stop();
        serialError(QStringLiteral("Serial device not detected."));
    }
}

void DeviceSupervision::resume() {
    main_window->connection_timer()->start(2000);
    presenter.reconnection_timer_count = 0;
    if (!presenter.last_is_single_shot)
        presenter.startDataStream(true);
}

void DeviceSupervision::serialError(const QString& message) {
    NotifyUser(main_window, QStringLiteral("Serial Error"), message).show();
    qCCritical(lcMainWindowPresenter).noquote() << message;
    presenter.enableDisableButtons(false);
    main_window->device_status_label->setText(QStringLiteral("Device status: Idle"));
    openConnectionWindow(false);
}

void DeviceSupervision::openConnectionWindow(bool is_startup) {
    if (main_window->spectrometer->is_running || presenter.runInProgress())
        presenter.stopDataStream();
    auto* dialog =
        new ConnectionWindowView(main_window, is_startup, [this] { return listComPorts(); });
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connection_dialog = dialog;
    connect(dialog->connect_button, &QPushButton::clicked, dialog,
            &ConnectionWindowView::setCOMAddress);
    dialog->exec();
    presenter.recallItime();
}

void DeviceSupervision::updateStartupProgress() {
    if (connection_dialog)
        connection_dialog->advanceProgress();
}
