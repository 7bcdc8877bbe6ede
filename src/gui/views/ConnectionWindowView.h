#pragma once

#include "serial/COMObject.h"
#include "serial/PortDiscovery.h"

#include <QDialog>
#include <QList>

#include <functional>
#include <optional>

class ComboBox;
class ConnectionWindowPresenter;
class MainWindow;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// The connection dialog: the user picks a spectrometer among the ports that answer as one, and
// the connection's progress fills the bar (the dialog then closes itself). Opening it leaves a
// connected device connected: closing it without connecting keeps that connection, which only
// connecting (to that device or another) ends. While it is open it looks for ports plugged in
// or pulled out, probing only ports it has not seen.
class ConnectionWindowView : public QDialog {
    Q_OBJECT

public:
    // The spectrometers present now, and the ports that cannot be opened. A present port of
    // `known` is offered as known, without being probed again.
    using PortSource = std::function<PortDiscovery::Survey(const QList<COMObject>& known)>;
    // The system names of the ports present now (a cheap listing, nothing is opened).
    using PortPresence = std::function<QStringList()>;

    // How often the open dialog lists the ports.
    static constexpr int RELIST_INTERVAL_MS = 1500;
    static constexpr const char* NONE_FOUND = "No spectrometer found";

    ConnectionWindowView(MainWindow* main_window, bool is_startup, PortSource port_source,
                         PortPresence port_presence = {});

    // Probes the ports again and refills the list.
    void populateComCombo();
    // Lists the ports; when they changed, refills the list probing only the new ones.
    void relistPorts();
    // The port object chosen in the list (also kept as return_value).
    std::optional<COMObject> getValues();
    // Shows that a connection is under way.
    void connectToDevice();
    // The Connect handler.
    void setCOMAddress();
    // One connection step done; closes the dialog when the bar is full.
    void advanceProgress();
    // The connection failed: the list and Connect are offered again for another try.
    void connectionFailed();

    ComboBox* com_combo_box;
    QPushButton* connect_button;
    QPushButton* refresh_button;
    QProgressBar* connection_progress;
    // The chosen entry whole, shown only when the box cannot show all of it.
    QLabel* chosen_label;
    // "No spectrometer found", shown while the list is empty.
    QLabel* none_found_label;
    // Why ports that are there cannot be used; hidden when every port opened.
    QLabel* port_problem_label;
    // Lists the ports while the dialog is open.
    QTimer* relist_timer;

    QList<COMObject> ports;
    std::optional<COMObject> old_com;
    const bool is_startup;
    std::optional<COMObject> return_value;

    ConnectionWindowPresenter* presenter() const { return presenter_; }

private:
    // Refills the list from a survey that leaves the `known` ports unprobed; the entry chosen
    // before stays chosen while it is there.
    void fillComCombo(const QList<COMObject>& known);
    // Shows the chosen entry whole below the box when the box cuts it.
    void showChosenWhole();
    // The widest the list may be: most of the screen's width.
    int widestBox() const;

    MainWindow* main_window;
    PortSource port_source;
    PortPresence port_presence;
    // The ports present at the last listing.
    QStringList present_ports;
    ConnectionWindowPresenter* presenter_;
};
