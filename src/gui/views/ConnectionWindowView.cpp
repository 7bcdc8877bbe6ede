/*
 * Lets the user pick a spectrometer port and follows the connection attempt in the same dialog.
 * The constructor builds the grid, stops the main window's reconnection and connection timers, and
 * fills the list through port_source; while a port_presence callback exists, a timer re-lists when
 * the set of present ports changes. fillComCombo rebuilds the list, keeping the previous choice
 * where it can, and adds unopenable ports greyed after the devices. setCOMAddress locks the
 * controls, hands the choice to the presenter and falls back to the earlier port; connectionFailed
 * unlocks them, and advanceProgress closes the dialog when the bar fills.
 */
#include "ConnectionWindowView.h"

#include "device/Spectrometer.h"
#include "presenters/ConnectionWindowPresenter.h"
#include "presenters/MainWindowPresenter.h"
#include "shell/MainWindow.h"
#include "widgets/ComboBox.h"
#include "widgets/NotifyUser.h"

#include <QAbstractItemView>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>

ConnectionWindowView::ConnectionWindowView(MainWindow* window, bool startup, PortSource source,
                                           PortPresence presence)
    : QDialog(window)
    , is_startup(startup)
    , main_window(window)
    , port_source(std::move(source))
    , port_presence(std::move(presence)) {
    auto* layout = new QGridLayout(this);
    layout->setSpacing(10);
    layout->addWidget(new QLabel(QStringLiteral("Select a Spectrometer to connect to: "), this), 0,
                      0, 1, 3);
    com_combo_box = new ComboBox(this);
    com_combo_box->setObjectName(QStringLiteral("com_combo_box"));
    // Port names are shown whole (a /dev/serial/by-id link is long): the list is as wide as its
    // longest entry, and the dialog with it.
    com_combo_box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    com_combo_box->view()->setTextElideMode(Qt::ElideNone);
    layout->addWidget(com_combo_box, 1, 0, 1, 2);
    refresh_button = new QPushButton(QStringLiteral("Refresh"), this);
    refresh_button->setObjectName(QStringLiteral("refresh_button"));
    refresh_button->setToolTip(QStringLiteral("Look for spectrometers again"));
    layout->addWidget(refresh_button, 1, 2);
    // The chosen entry whole, wrapped, when it is too long for the box even at the screen's
    // width.
    chosen_label = new QLabel(this);
    chosen_label->setObjectName(QStringLiteral("chosen_label"));
    chosen_label->setTextFormat(Qt::PlainText);
    chosen_label->setWordWrap(true);
    chosen_label->hide();
    layout->addWidget(chosen_label, 5, 0, 1, 3);
    none_found_label = new QLabel(QString::fromLatin1(NONE_FOUND), this);
    none_found_label->setObjectName(QStringLiteral("none_found_label"));
    none_found_label->hide();
    layout->addWidget(none_found_label, 2, 0, 1, 3);
    connect_button = new QPushButton(QStringLiteral("Connect"), this);
    connect_button->setObjectName(QStringLiteral("connect_button"));
    layout->addWidget(connect_button, 3, 0);
    connection_progress = new QProgressBar(this);
    connection_progress->setObjectName(QStringLiteral("connection_progress"));
    connection_progress->setMaximum(730);
    connection_progress->setAlignment(Qt::AlignCenter);
    connection_progress->reset(); // one below the minimum: the first step shows 0
    layout->addWidget(connection_progress, 3, 1, 1, 2);
    port_problem_label = new QLabel(this);
    port_problem_label->setObjectName(QStringLiteral("port_problem_label"));
    port_problem_label->setTextFormat(Qt::PlainText);
    port_problem_label->setWordWrap(true);
    port_problem_label->hide();
    layout->addWidget(port_problem_label, 4, 0, 1, 3);
    // Rows 0 to 3 share the extra height, rows 4 and 5 get none, and column 1 takes the extra
    // width beside Connect.
    for (int row = 0; row < 4; ++row)
        layout->setRowStretch(row, 1);
    layout->setColumnStretch(1, 1);

    // No device supervision while the dialog is open; a connection kept is watched again once it
    // has closed.
    main_window->main_window_presenter->reconnection_timer->stop();
    main_window->connection_timer()->stop();

    presenter_ = new ConnectionWindowPresenter(this, main_window, this);

    Spectrometer* spectrometer = main_window->spectrometer;
    // old_com remembers the port in use when the dialog opened, named by the part of device_name
    // before " (", e.g. "Spectro (COM3)" gives "Spectro"; without an open port it holds no port,
    // and setCOMAddress then has nothing to fall back on.
    if (spectrometer->COMPort) {
        const QString name = spectrometer->device_name.section(QStringLiteral(" ("), 0, 0);
        old_com = COMObject(spectrometer->COMPort, name);
    } else {
        old_com = COMObject(std::nullopt, QString());
    }

    setWindowIcon(QIcon(QStringLiteral(":/quorix-icon")));
    setWindowTitle(QStringLiteral("Select Spectrometer"));
    setMinimumWidth(300);
    setModal(true);
    connect(com_combo_box, &ComboBox::popupAboutToBeShown, this,
            &ConnectionWindowView::populateComCombo);
    connect(refresh_button, &QPushButton::clicked, this, &ConnectionWindowView::populateComCombo);
    connect(com_combo_box, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ConnectionWindowView::showChosenWhole);
    populateComCombo();
    // return_value stays empty until getValues runs, on Connect or from setCOMAddress.
    return_value.reset();
    connect(connect_button, &QPushButton::clicked, this, [this] { getValues(); });

    relist_timer = new QTimer(this);
    relist_timer->setInterval(RELIST_INTERVAL_MS);
    connect(relist_timer, &QTimer::timeout, this, &ConnectionWindowView::relistPorts);
    // Without port_presence there is nothing to compare, so the timer stays stopped and the list
    // changes only on Refresh or when the popup opens.
    if (port_presence)
        relist_timer->start();
}

void ConnectionWindowView::populateComCombo() {
    // A manual fill passes no known ports to port_source; relistPorts passes the current list
    // instead.
    fillComCombo({});
}

void ConnectionWindowView::relistPorts() {
    // Not while connecting, nor under the open list.
    if (!com_combo_box->isEnabled() || com_combo_box->view()->isVisible() || !port_presence)
        return;
    // Sorting makes the comparison ignore the order in which ports are reported; an unchanged set
    // leaves the list and its choice alone.
    QStringList present = port_presence();
    present.sort();
    if (present == present_ports)
        return;
    fillComCombo(ports);
}

void ConnectionWindowView::fillComCombo(const QList<COMObject>& known) {
    // The current entry is taken before clear() resets the index; an index past the devices (a
    // greyed entry) or -1 gives no choice to keep.
    const std::optional<COMObject> chosen =
        com_combo_box->currentIndex() >= 0 && com_combo_box->currentIndex() < ports.size()
            ? std::optional<COMObject>(ports.at(com_combo_box->currentIndex()))
            : std::nullopt;
    // present_ports is refreshed on every fill, so relistPorts compares against the set seen by
    // the latest fill.
    if (port_presence) {
        present_ports = port_presence();
        present_ports.sort();
    }
    com_combo_box->clear();
    // An unset port_source yields an empty Survey: no devices, no refused ports, Connect disabled
    // and the none-found note shown.
    const PortDiscovery::Survey found = port_source ? port_source(known) : PortDiscovery::Survey();
    ports = found.devices;
    for (const COMObject& port : ports)
        com_combo_box->addItem(port.toString());
    // Ports that are there but cannot be opened are shown, greyed, after the spectrometers.
    QStringList problems;
    for (const PortDiscovery::RefusedPort& refused : found.refused) {
        com_combo_box->addItem(QStringLiteral("%1 (cannot be opened)").arg(refused.port));
        const int row = com_combo_box->count() - 1;
        com_combo_box->setItemData(row, refused.reason, Qt::ToolTipRole);
        // Qt::UserRole - 1 is the flags role of Qt's standard item model; flags of 0 leave the
        // entry disabled.
        com_combo_box->setItemData(row, 0, Qt::UserRole - 1); // not selectable
        problems << refused.reason;
    }
    port_problem_label->setText(problems.join(QLatin1Char('\n')));
    port_problem_label->setVisible(!problems.isEmpty());
    none_found_label->setVisible(ports.isEmpty());
    // The previous choice is kept when an equal COMObject is still listed; otherwise the
    // second-to-last device is chosen, e.g. index 1 of three, or index 0 when there are fewer than
    // two.
    const int kept = chosen ? ports.indexOf(*chosen) : -1;
    com_combo_box->setCurrentIndex(kept >= 0 ? kept : ports.size() >= 2 ? ports.size() - 2 : 0);
    connect_button->setEnabled(!ports.isEmpty());
    // As wide as the longest entry, within the screen; the dialog widens with it.
    com_combo_box->setMinimumWidth(std::min(com_combo_box->sizeHint().width(), widestBox()));
    showChosenWhole();
    // The dialog only grows here: a narrower list leaves its width as it is.
    if (width() < minimumSizeHint().width())
        resize(minimumSizeHint().width(), height());
}

int ConnectionWindowView::widestBox() const {
    const QScreen* shown_on = screen();
    // Nine tenths of the available screen width, e.g. 1728 px on a 1920 px screen; with no screen
    // it is the box's own hint, so nothing counts as cut.
    return shown_on ? shown_on->availableGeometry().width() * 9 / 10
                    : com_combo_box->sizeHint().width();
}

void ConnectionWindowView::showChosenWhole() {
    // Only a list wider than the screen allows cuts its entries.
    const bool cut = com_combo_box->sizeHint().width() > widestBox();
    // A path breaks after its separators (a zero-width space there lets the line wrap).
    QString breakable = com_combo_box->currentText();
    // E.g. "/dev/serial/by-id" gets a zero-width space after each slash and after the dash; the
    // label shows the text only when the entry is cut and is hidden otherwise.
    for (const QChar separator : {QLatin1Char('/'), QLatin1Char('_'), QLatin1Char('-')})
        breakable.replace(separator, QString(separator) + QChar(0x200B));
    chosen_label->setText(cut ? breakable : QString());
    chosen_label->setVisible(cut);
}

std::optional<COMObject> ConnectionWindowView::getValues() {
    int index = com_combo_box->currentIndex();
    // An index one past the devices, the first greyed entry, falls back to the last device; any
    // other index outside the devices clears return_value.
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
    // The choice is read before connectToDevice disables the list.
    const std::optional<COMObject> chosen = getValues();
    connectToDevice();
    // Connecting ends the connection in force, also to the same device (without a choice, the
    // previous device is connected again below).
    main_window->spectrometer->closeCOMPort();
    if (presenter_->setCOMAddress(chosen)) {
        // The simulated device holds no calibration to read, so its progress never fills:
        // once it is connected there is nothing left to wait for.
        const bool simulated =
            chosen->port && chosen->port->compare(QString::fromLatin1(COMObject::SIMULATED_DEVICE),
                                                  Qt::CaseInsensitive) == 0;
        // The simulated port is matched case-insensitively, and the dialog closes only while it is
        // still shown and the port really opened.
        if (simulated && isVisible() && main_window->spectrometer->hasOpenPort())
            close();
        return;
    }
    // On failure the port held before the dialog opened is tried again; without one, only a dialog
    // opened after startup tells the user that nothing was selected.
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
    // reset() puts the bar back below its minimum, so a new attempt again starts at 0.
    connection_progress->reset();
}

void ConnectionWindowView::advanceProgress() {
    // After reset() value() is one below the minimum, -1 here, so the first step shows 0 and the
    // 731st reaches the maximum of 730 and closes the dialog.
    connection_progress->setValue(connection_progress->value() + 1);
    if (connection_progress->value() == connection_progress->maximum())
        close();
}
