#include "DeviceSupervision.h"

#include "device/Spectrometer.h"
#include "presenters/AutoExposurePresenter.h"
#include "presenters/MainWindowPresenter.h"
#include "serial/SysfsPortLister.h"
#include "shell/MainWindow.h"
#include "views/ConnectionWindowView.h"

#include <QApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QMessageBox>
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
    return surveyPorts().devices;
}

PortDiscovery::Survey DeviceSupervision::surveyPorts(const QList<COMObject>& known) const {
    QList<COMObject> held = known;
    // The port in use is not opened a second time: its device is offered as connected.
    if (const std::optional<COMObject> device = connectedDevice())
        held.prepend(*device);
    PortDiscovery::Survey found =
        PortDiscovery(*lister_, opener_, options_.extra_ports).survey(held);
    if (options_.simulated)
        found.devices << COMObject(QString::fromLatin1(COMObject::SIMULATED_DEVICE),
                                   QString::fromLatin1(COMObject::SIMULATED_DEVICE));
    return found;
}

COMObject DeviceSupervision::lastDevice() const {
    const Spectrometer* spectrometer = main_window->spectrometer;
    QString name = spectrometer->device_name;
    name.replace(QStringLiteral(" (%1)").arg(spectrometer->COMPort.value_or(QString())), QString());
    return COMObject(spectrometer->COMPort, name);
}

std::optional<COMObject> DeviceSupervision::connectedDevice() const {
    const Spectrometer* spectrometer = main_window->spectrometer;
    if (!spectrometer->hasOpenPort() || !spectrometer->COMPort ||
        spectrometer->COMPort->compare(QString::fromLatin1(COMObject::SIMULATED_DEVICE),
                                       Qt::CaseInsensitive) == 0)
        return std::nullopt;
    return lastDevice();
}

QString DeviceSupervision::reconnectingStatus(int attempt) {
    return QStringLiteral("Device status: Reconnecting (%1 of %2)…")
        .arg(attempt)
        .arg(RECONNECTION_ATTEMPTS);
}

void DeviceSupervision::showReconnecting(int attempt) {
    main_window->device_status_label->setText(reconnectingStatus(attempt));
    // No frame comes while the device is away: a frame rate would be stale.
    main_window->fps_status_label->setText(QString());
}

bool DeviceSupervision::modalWindowOpen() {
    return QApplication::activeModalWidget() != nullptr;
}

QStringList DeviceSupervision::presentPorts() const {
    return PortDiscovery(*lister_, opener_, options_.extra_ports).presentPorts();
}

void DeviceSupervision::checkDeviceConnection() {
    Spectrometer* spectrometer = main_window->spectrometer;
    // A frame read in progress is never interrupted by the check.
    if (spectrometer->is_running)
        return;
    // Never beneath a modal window: the watch looks again once it has closed.
    if (modalWindowOpen())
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
    showReconnecting(1);
}

void DeviceSupervision::trySerialReconnect() {
    // A modal window opened meanwhile: no attempt is made (or counted) beneath it.
    if (modalWindowOpen())
        return;
    Spectrometer* spectrometer = main_window->spectrometer;
    presenter.reconnection_timer_count += 1;
    const QString port = spectrometer->COMPort.value_or(QString());
    const COMObject com = lastDevice();

    // Only a port that opens again counts as back; one that is there but cannot be opened is a
    // failed attempt.
    bool reopened = false;
    // The time the spectra are labelled with; the device may come back without it (powered
    // afresh, with its power-on time).
    const std::optional<double> itime = spectrometer->current_itime.get();
    if (!port.isEmpty() && presentPorts().contains(port)) {
        const Spectrometer::Connection connection = spectrometer->selectCOM(com);
        reopened = connection.opened;
        if (!reopened)
            qCWarning(lcMainWindowPresenter).noquote()
                << QStringLiteral("Reconnection attempt %1 failed: %2")
                       .arg(presenter.reconnection_timer_count)
                       .arg(connection.error);
    }
    if (reopened) {
        presenter.reconnection_timer->stop();
        const QString back =
            QStringLiteral("Status: %1 reconnected.").arg(spectrometer->device_name);
        const std::optional<Spectrometer::ItimeChange> restored = restoreItime(itime);
        // The time of the run cannot be known: it does not resume with unlabelled frames (a
        // stopped run is not started again).
        if (restored && !restored->held)
            presenter.stopDataStream();
        // The run actions follow the device back; a run resumed below takes them again.
        presenter.enableDisableButtons(presenter.runInProgress());
        if (!presenter.runInProgress())
            main_window->device_status_label->setText(QStringLiteral("Device status: Idle"));
        // Seen for a while: the frames of a resumed run do not clear it at once.
        presenter.holdStatusBar(restored && !restored->message.isEmpty()
                                    ? QStringLiteral("%1 %2").arg(back, restored->message)
                                    : back,
                                RECONNECTED_HOLD_MS);
        resume();
    } else if (presenter.reconnection_timer_count >= RECONNECTION_ATTEMPTS) {
        presenter.reconnection_timer_count = 0;
        presenter.reconnection_timer->stop();
        serialError(QStringLiteral("Serial device not detected."));
    } else {
        showReconnecting(presenter.reconnection_timer_count + 1);
    }
}

std::optional<Spectrometer::ItimeChange>
DeviceSupervision::restoreItime(const std::optional<double>& itime) {
    if (!itime)
        return std::nullopt; // nothing recorded: the next start sends the box's time
    Spectrometer* spectrometer = main_window->spectrometer;
    // Sent whatever the record says, and confirmed: the record was the old device's.
    spectrometer->current_itime.set(std::nullopt);
    return spectrometer->setItime(*itime);
}

void DeviceSupervision::resume() {
    main_window->connection_timer()->start(2000);
    presenter.reconnection_timer_count = 0;
    if (!presenter.last_is_single_shot)
        presenter.startDataStream(true);
    else if (presenter.runInProgress())
        // A single shot cut off by the loss is not taken again: the window says it has ended.
        presenter.stopDataStream();
}

void DeviceSupervision::serialError(const QString& message) {
    // The run ends completely, as after Stop: buttons, editors, live curve, frame rate, flags.
    presenter.stopDataStream();
    // The device is lost for good: its port is closed and nothing that needs it stays enabled.
    main_window->spectrometer->closeCOMPort();
    main_window->disableDeviceActions();
    main_window->device_status_label->setText(
        QStringLiteral("Device status: Not connected: gave up after %1 attempts")
            .arg(RECONNECTION_ATTEMPTS));
    QMessageBox::warning(main_window, QStringLiteral("Serial Error"), message);
    qCCritical(lcMainWindowPresenter).noquote() << message;
    openConnectionWindow(false);
}

void DeviceSupervision::openConnectionWindow(bool is_startup) {
    // The dialog closes the port: a search for the integration time puts the time in force
    // before back first, and no frame of it is left to come.
    presenter.auto_exposure->stopAndWait();
    if (main_window->spectrometer->is_running || presenter.runInProgress())
        presenter.stopDataStream();
    auto* dialog = new ConnectionWindowView(
        main_window, is_startup,
        [this](const QList<COMObject>& known) { return surveyPorts(known); },
        [this] { return presentPorts(); });
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connection_dialog = dialog;
    connect(dialog->connect_button, &QPushButton::clicked, dialog,
            &ConnectionWindowView::setCOMAddress);
    dialog->exec();
    presenter.recallItime();
    // A connection the dialog kept (closed without connecting) is watched again.
    if (connectedDevice() && !main_window->connection_timer()->isActive())
        main_window->connection_timer()->start(2000);
}

void DeviceSupervision::updateStartupProgress() {
    if (connection_dialog)
        connection_dialog->advanceProgress();
}
