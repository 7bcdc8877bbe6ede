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

// The connection dialog: the user picks a spectrometer among the ports that answer as one, and
// the connection's progress fills the bar (the dialog then closes itself).
class ConnectionWindowView : public QDialog {
    Q_OBJECT

public:
    // The spectrometers present now, and the ports that cannot be opened, probed afresh at every
    // call.
    using PortSource = std::function<PortDiscovery::Survey()>;

    ConnectionWindowView(MainWindow* main_window, bool is_startup, PortSource port_source);

    // Probes the ports again and refills the list.
    void populateComCombo();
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
    QProgressBar* connection_progress;
    // Why ports that are there cannot be used; hidden when every port opened.
    QLabel* port_problem_label;

    QList<COMObject> ports;
    std::optional<COMObject> old_com;
    const bool is_startup;
    std::optional<COMObject> return_value;

    ConnectionWindowPresenter* presenter() const { return presenter_; }

private:
    MainWindow* main_window;
    PortSource port_source;
    ConnectionWindowPresenter* presenter_;
};
