#include "ConnectionWindowView.h"

#include "device/Spectrometer.h"
#include "presenters/ConnectionWindowPresenter.h"
#include "presenters/MainWindowPresenter.h"
#include "shell/MainWindow.h"
#include "widgets/ComboBox.h"
#include "widgets/NotifyUser.h"

#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

ConnectionWindowView::ConnectionWindowView(MainWindow* window, bool startup, PortSource source)
    : QDialog(window)
    , is_startup(startup)
    , main_window(window)
    , port_source(std::move(source)) {
    auto* layout = new QGridLayout(this);
    layout->setSpacing(10);
    layout->addWidget(new QLabel(QStringLiteral("Select a Spectrometer to connect to: "), this), 0,
                      0, 1, 2);
    com_combo_box = new ComboBox(this);
    com_combo_box->setObjectName(QStringLiteral("com_combo_box"));
    layout->addWidget(com_combo_box, 1, 0, 1, 2);
    connect_button = new QPushButton(QStringLiteral("Connect"), this);
    connect_button->setObjectName(QStringLiteral("connect_button"));
    layout->addWidget(connect_button, 2, 0);
    connection_progress = new QProgressBar(this);
    connection_progress->setObjectName(QStringLiteral("connection_progress"));
    connection_progress->setMaximum(730);
    connection_progress->setAlignment(Qt::AlignCenter);
    connection_progress->reset(); // one below the minimum: the first step shows 0
    layout->addWidget(connection_progress, 2, 1);
    port_problem_label = new QLabel(this);
    port_problem_label->setObjectName(QStringLiteral("port_problem_label"));
    port_problem_label->setTextFormat(Qt::PlainText);
    port_problem_label->setWordWrap(true);
    port_problem_label->hide();
    layout->addWidget(port_problem_label, 3, 0, 1, 2);
    for (int row = 0; row < 3; ++row)
        layout->setRowStretch(row, 1);
    layout->setColumnStretch(1, 1);

    // No device supervision while the dialog is open.
    main_window->main_window_presenter->reconnection_timer->stop();
    main_window->connection_timer()->stop();

    presenter_ = new ConnectionWindowPresenter(this, main_window, this);

    Spectrometer* spectrometer = main_window->spectrometer;
    if (spectrometer->COMPort) {
        const QString name = spectrometer->device_name.section(QStringLiteral(" ("), 0, 0);
        old_com = COMObject(spectrometer->COMPort, name);
    } else {
        old_com = COMObject(std::nullopt, QString());
    }
    spectrometer->closeCOMPort();

    setWindowIcon(QIcon(QStringLiteral(":/quorix-icon")));
    setWindowTitle(QStringLiteral("Select Spectrometer"));
    setMinimumWidth(300);
    setModal(true);
    connect(com_combo_box, &ComboBox::popupAboutToBeShown, this,
            &ConnectionWindowView::populateComCombo);
    populateComCombo();
    return_value.reset();
    connect(connect_button, &QPushButton::clicked, this, [this] { getValues(); });
}

void ConnectionWindowView::populateComCombo() {
    com_combo_box->clear();
    const PortDiscovery::Survey found = port_source ? port_source() : PortDiscovery::Survey();
    ports = found.devices;
    for (const COMObject& port : ports)
        com_combo_box->addItem(port.toString());
    // Ports that are there but cannot be opened are shown, greyed, after the spectrometers.
    QStringList problems;
    for (const PortDiscovery::RefusedPort& refused : found.refused) {
        com_combo_box->addItem(QStringLiteral("%1 (cannot be opened)").arg(refused.port));
        const int row = com_combo_box->count() - 1;
        com_combo_box->setItemData(row, refused.reason, Qt::ToolTipRole);
        com_combo_box->setItemData(row, 0, Qt::UserRole - 1); // not selectable
        problems << refused.reason;
    }
    port_problem_label->setText(problems.join(QLatin1Char('\n')));
    port_problem_label->setVisible(!problems.isEmpty());
    com_combo_box->setCurrentIndex(ports.size() >= 2 ? ports.size() - 2 : 0);
    connect_button->setEnabled(!ports.isEmpty());
}

std::optional<COMObject> ConnectionWindowView::getValues() {
    int index = com_combo_box->currentIndex();
    if (index == ports.size())
        index = ports.size() - 1;
    if (index >= 0 && index < ports.size())
        return_value = ports.at(index);
    else
        return_value.reset();
    return return_value;
}

void ConnectionWindowView::connectToDevice() {
    setWindowTitle(QStringLiteral("Reading Calibration..."));
    com_combo_box->setEnabled(false);
    connect_button->setEnabled(false);
    connect_button->setText(QStringLiteral("Connecting..."));
}

void ConnectionWindowView::setCOMAddress() {
    const std::optional<COMObject> chosen = getValues();
    connectToDevice();
    if (presenter_->setCOMAddress(chosen)) {
        // The simulated device holds no calibration to read, so its progress never fills:
        // once it is connected there is nothing left to wait for.
        const bool simulated =
            chosen->port && chosen->port->compare(QString::fromLatin1(COMObject::SIMULATED_DEVICE),
                                                  Qt::CaseInsensitive) == 0;
        if (simulated && isVisible() && main_window->spectrometer->hasOpenPort())
            close();
        return;
    }
    if (old_com && old_com->port) {
        presenter_->setCOMAddress(old_com);
    } else if (!is_startup) {
        NotifyUser(this, QStringLiteral("No Device Selected"),
                   QStringLiteral("Select a device in the connection toolbox."))
            .show();
    }
}

void ConnectionWindowView::connectionFailed() {
    setWindowTitle(QStringLiteral("Select Spectrometer"));
    com_combo_box->setEnabled(true);
    connect_button->setText(QStringLiteral("Connect"));
    connect_button->setEnabled(!ports.isEmpty());
    connection_progress->reset();
}

void ConnectionWindowView::advanceProgress() {
    connection_progress->setValue(connection_progress->value() + 1);
    if (connection_progress->value() == connection_progress->maximum())
        close();
}
