/*
 * Tests the connection dialog by driving a real MainWindow whose port discovery is fed only the
 * ports the test lists, each a pseudo-terminal served by an emulator process. Bench owns the
 * window, swaps in a ListedPorts source through the supervision object, and starts emulators with
 * plug(). openDialog() triggers the Connect action while a ConnectionDialogDriver runs a handler
 * on each dialog shown; the driver also records message box titles and texts and whether the
 * dialog closed itself. Most tests call initUIWithoutConnecting, plug devices, then open the
 * dialog. Handlers copy what they see into locals, and those locals are checked after the trigger
 * returns.
 */
#include "device/Spectrometer.h"
#include "presenters/DeviceSupervision.h"
#include "presenters/MainWindowPresenter.h"
#include "serial/COMObject.h"
#include "serial/PortDiscovery.h"
#include "serial/PortLister.h"
#include "serial/SerialError.h"
#include "shell/MainWindow.h"
#include "shell/QuorixResources.h"
#include "support/ConnectionDialogDriver.h"
#include "support/EmulatorProcess.h"
#include "support/ListedPorts.h"
#include "support/StartupDialog.h"
#include "views/ConnectionWindowView.h"
#include "widgets/BoundedDoubleSpinBox.h"
#include "widgets/ComboBox.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// Each entry for an answering emulator is expected as "DEVICE (port)", so a plain emulator must
// name itself with exactly this text; the "other instrument" row shows that another name keeps a
// port off the list.
const QString DEVICE = QStringLiteral("Quorix Spectrometer");

// The main window whose port discovery sees only the ports the test lists (real serial ports:
// emulators on pseudo-terminals).
struct Bench {
    // `simulated` becomes the first port option; in connecting() it makes the dialog offer
    // COMObject::SIMULATED_DEVICE as its only entry, with no emulator plugged.
    explicit Bench(bool simulated = false) {
        // The raw pointer is taken before the move, because `listed` is empty afterwards; plug()
        // later appends to this list through it.
        auto listed = std::make_unique<ListedPorts>();
        lister = listed.get();
        // The default opener really opens and queries each listed port; the emulators' command
        // counters show which ports were probed.
        supervision()->setPortSource(std::move(listed), PortDiscovery::defaultOpener());
        supervision()->setPortOptions({simulated, {}});
    }

    DeviceSupervision* supervision() const { return window.main_window_presenter->supervision; }
    // Lists a new emulator with the given options and returns it.
    EmulatorProcess* plug(const QStringList& arguments = {},
                          const QString& description = QStringLiteral("USB Serial")) {
        // Each emulator sits behind its own unique_ptr, so the pointer returned below stays valid
        // when the vector grows on later plugs.
        devices.push_back(std::make_unique<EmulatorProcess>(arguments));
        EmulatorProcess* device = devices.back().get();
        // The port only joins the list; an open dialog sees it only when it lists again (popup,
        // Refresh button or its relist timer).
        lister->ports << usbPort(device->ptyPath(), description);
        return device;
    }
    // Opens the connection dialog from the Connect action and hands it to `handler`; returns
    // how many dialogs showed.
    int openDialog(const ConnectionDialogDriver::Handler& handler) {
        // The driver must exist before the trigger so it is in place when the dialog shows;
        // trigger() returns only after the handler has run, so `dialogs` counts this one trigger.
        ConnectionDialogDriver driver(handler);
        window.connect_to_device_action->trigger();
        return driver.dialogs;
    }
    // Reads every item text in list order, disabled ones included, such as a "(cannot be opened)"
    // entry.
    QStringList entries(ConnectionWindowView* dialog) const {
        QStringList texts;
        for (int i = 0; i < dialog->com_combo_box->count(); ++i)
            texts << dialog->com_combo_box->itemText(i);
        return texts;
    }

    // The window is declared first: `spectrometer` below is initialised from it, which needs the
    // window already built.
    MainWindow window{nullptr};
    Spectrometer* const spectrometer = window.spectrometer;
    ListedPorts* lister = nullptr;
    // Declared last, so the emulators are destroyed before the window when a Bench goes out of
    // scope.
    std::vector<std::unique_ptr<EmulatorProcess>> devices;
};

// The names of the controls that need a connected device and are enabled.
QStringList enabledDeviceActions(const MainWindow& window) {
    // Collects names rather than a flag, so a failed comparison with an empty list shows which
    // control was left enabled.
    QStringList enabled;
    for (QAction* action : {window.single_shot_data_action, window.continuous_data_action,
                            window.get_reference_action, window.get_background_action,
                            window.open_command_window_action, window.calibrate_action,
                            window.reset_calibration_action})
        if (action->isEnabled())
            enabled << action->objectName();
    // The spinbox is a widget, not an action, so it is checked apart from the seven actions above.
    if (window.itime_spinbox->isEnabled())
        enabled << window.itime_spinbox->objectName();
    return enabled;
}

// What the handler saw in the dialog.
struct Seen {
    QStringList entries;
    // -2 is never a combo index, so it tells "handler never ran" apart from -1, the combo's
    // "nothing selected".
    int index = -2;
    bool connectEnabled = false;
};

} // namespace

// The connection dialog: which spectrometers it offers, what it preselects, connecting to the
// chosen one and what the main window looks like afterwards.
class ConnectionDialogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before every other slot.
    void initTestCase();

    void preselection_data();
    void preselection();
    void openingTheListProbesAgain();
    void portsThatAreNotOffered_data();
    void portsThatAreNotOffered();

    void connecting_data();
    void connecting();
    void connectWithoutAChoice_data();
    void connectWithoutAChoice();
    void closingTheDialogKeepsTheConnection();
    void deviceActionsWaitForADevice();
    void noSpectrometerFoundOffersRefresh();
    void aDevicePluggedInWhileOpenIsFound();
    void longPortNamesAreShownWhole();

    void portsThatCannotBeOpenedAreListedWithTheirReason();
    void aFailedConnectionSaysWhyAndEnablesNothing_data();
    void aFailedConnectionSaysWhyAndEnablesNothing();
    void aDeviceLostWhileConnectingIsReported();
};

void ConnectionDialogTest::initTestCase() {
    // Resources are loaded once for all windows the tests build.
    QuorixResources::init();
    // Every test starts emulators, so without the program path the whole run stops here instead of
    // failing test by test.
    QVERIFY2(!EmulatorProcess::programPath().isEmpty(), "QUORIX_EMULATOR is not set");
}

// --- what is offered -----------------------------------------------------------------------------

void ConnectionDialogTest::preselection_data() {
    QTest::addColumn<int>("found");
    QTest::addColumn<int>("selected");
    // Zero devices select nothing; one or two select the first; three select the second.
    QTest::newRow("none") << 0 << -1;
    QTest::newRow("one") << 1 << 0;
    QTest::newRow("two") << 2 << 0;
    QTest::newRow("three") << 3 << 1;
}

void ConnectionDialogTest::preselection() {
    QFETCH(int, found);
    QFETCH(int, selected);

    // A fresh Bench per row, so no port listed by an earlier row carries over.
    Bench bench;
    initUIWithoutConnecting(bench.window);
    QStringList expected;
    for (int i = 0; i < found; ++i) {
        EmulatorProcess* device = bench.plug();
        QVERIFY2(device->isRunning(), qPrintable(device->errorString()));
        // Entries are expected in the order the emulators were plugged.
        expected << QStringLiteral("%1 (%2)").arg(DEVICE, device->ptyPath());
    }

    Seen seen;
    // Exactly one dialog must show for one Connect.
    QCOMPARE(bench.openDialog([&](ConnectionWindowView* dialog) {
        seen.entries = bench.entries(dialog);
        seen.index = dialog->com_combo_box->currentIndex();
        seen.connectEnabled = dialog->connect_button->isEnabled();
    }),
             1);
    QCOMPARE(seen.entries, expected);
    QCOMPARE(seen.index, selected);
    // Connect is enabled only when at least one spectrometer is offered.
    QCOMPARE(seen.connectEnabled, found > 0);
}

void ConnectionDialogTest::openingTheListProbesAgain() {
    Bench bench;
    initUIWithoutConnecting(bench.window);

    Seen before;
    Seen after;
    EmulatorProcess* device = nullptr;
    bench.openDialog([&](ConnectionWindowView* dialog) {
        before.entries = bench.entries(dialog);
        before.connectEnabled = dialog->connect_button->isEnabled();
        // The device is plugged in while the dialog is open; opening the list finds it.
        device = bench.plug();
        // Showing and hiding the popup stands in for the user opening the list; the entries are
        // read right after, so the relisting must be complete without further event processing.
        dialog->com_combo_box->showPopup();
        dialog->com_combo_box->hidePopup();
        after.entries = bench.entries(dialog);
        after.index = dialog->com_combo_box->currentIndex();
        after.connectEnabled = dialog->connect_button->isEnabled();
    });
    QVERIFY(before.entries.isEmpty());
    QVERIFY(!before.connectEnabled);
    // Guards the pointer before it is used in the expected entry.
    QVERIFY(device && device->isRunning());
    QCOMPARE(after.entries, QStringList{QStringLiteral("%1 (%2)").arg(DEVICE, device->ptyPath())});
    // The first spectrometer found is selected as soon as it appears.
    QCOMPARE(after.index, 0);
    QVERIFY(after.connectEnabled);
}

void ConnectionDialogTest::portsThatAreNotOffered_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("description");
    // `opened` says whether the port is expected to have received any command at all.
    QTest::addColumn<bool>("opened");

    // A spectrometer behind a Bluetooth port would answer, but such a port is never opened.
    QTest::newRow("bluetooth") << QStringList() << "Bluetooth serial link" << false;
    // The Bluetooth check must match in any letter case and anywhere in the description.
    QTest::newRow("BLUETOOTH in capitals") << QStringList() << "USB BLUETOOTH adapter" << false;
    // Opened and asked, but the answer does not name a spectrometer.
    QTest::newRow("other instrument")
        << QStringList{"--name", "Other Instrument"} << "USB Serial" << true;
    // The emulator stays silent on the device query, so probing sees no answer at all.
    QTest::newRow("no answer") << QStringList{"--silent-query", "device"} << "USB Serial" << true;
    // A name with a non-ASCII character is rejected even though it starts with the expected text.
    QTest::newRow("not ASCII") << QStringList{"--name",
                                              QStringLiteral("Quorix Spectrometer \u00b5")}
                               << "USB Serial" << true;
}

void ConnectionDialogTest::portsThatAreNotOffered() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, description);
    QFETCH(bool, opened);

    Bench bench;
    initUIWithoutConnecting(bench.window);
    // The port in question comes first: a failure on it must not end the search.
    EmulatorProcess* skipped = bench.plug(arguments, description);
    QVERIFY2(skipped->isRunning(), qPrintable(skipped->errorString()));
    EmulatorProcess* good = bench.plug();
    QVERIFY2(good->isRunning(), qPrintable(good->errorString()));

    Seen seen;
    bench.openDialog([&](ConnectionWindowView* dialog) { seen.entries = bench.entries(dialog); });
    // Only the good emulator is offered, whatever happened to the first.
    QCOMPARE(seen.entries, QStringList{QStringLiteral("%1 (%2)").arg(DEVICE, good->ptyPath())});
    const QByteArray stats = skipped->sendControl("stats");
    QVERIFY2(stats.startsWith("ok "), stats.constData());
    // A port never opened shows zero commands; an opened one was asked at least once.
    QCOMPARE(stats.contains(" commands=0 "), !opened);
}

// --- connecting ----------------------------------------------------------------------------------

void ConnectionDialogTest::connecting_data() {
    QTest::addColumn<bool>("simulated");
    // The row name is also how failures are reported; `simulated` feeds Bench and chooses the
    // expected entry.
    QTest::newRow("emulated serial port") << false;
    // The simulated device answers no sensitivity query: the bar never fills, and the dialog
    // closes as soon as the device is connected.
    QTest::newRow("simulated device") << true;
}

void ConnectionDialogTest::connecting() {
    QFETCH(bool, simulated);

    Bench bench(simulated);
    initUIWithoutConnecting(bench.window);
    // Default for the simulated row; the serial row replaces it with the plugged emulator's entry.
    QString entry = QString::fromLatin1(COMObject::SIMULATED_DEVICE);
    if (!simulated) {
        EmulatorProcess* device = bench.plug();
        QVERIFY2(device->isRunning(), qPrintable(device->errorString()));
        entry = QStringLiteral("%1 (%2)").arg(DEVICE, device->ptyPath());
    }

    // Every value the progress bar takes during connecting, in order.
    QList<int> progress;
    QString titleWhileConnecting;
    QString buttonWhileConnecting;
    bool listEnabledWhileConnecting = true;
    QStringList entries;
    QString titleBefore;
    ConnectionDialogDriver driver([&](ConnectionWindowView* dialog) {
        entries = bench.entries(dialog);
        titleBefore = dialog->windowTitle();
        // Connected with the dialog as context, so the lambda is dropped when the dialog is
        // destroyed. The first value snapshots the dialog in its connecting state.
        connect(dialog->connection_progress, &QProgressBar::valueChanged, dialog, [&](int value) {
            if (progress.isEmpty()) {
                titleWhileConnecting = dialog->windowTitle();
                buttonWhileConnecting = dialog->connect_button->text();
                listEnabledWhileConnecting = dialog->com_combo_box->isEnabled();
            }
            progress << value;
        });
        // The simulated device reports no progress, so the snapshot is taken here once click()
        // returns instead.
        dialog->connect_button->click();
        if (progress.isEmpty()) {
            titleWhileConnecting = dialog->windowTitle();
            buttonWhileConnecting = dialog->connect_button->text();
            listEnabledWhileConnecting = dialog->com_combo_box->isEnabled();
        }
    });
    // Triggered directly rather than through openDialog() because the driver's texts and
    // closedItself are checked below.
    bench.window.connect_to_device_action->trigger();

    QCOMPARE(entries, QStringList{entry});
    QCOMPARE(titleBefore, QStringLiteral("Select Spectrometer"));
    // No message box may appear on a successful connection.
    QCOMPARE(driver.texts, QStringList());
    QCOMPARE(titleWhileConnecting, QStringLiteral("Reading Calibration..."));
    QCOMPARE(buttonWhileConnecting, QStringLiteral("Connecting..."));
    QVERIFY(!listEnabledWhileConnecting);
    if (simulated) {
        // With nothing to read, the dialog must close on its own once connected, with no progress
        // values.
        QVERIFY2(driver.closedItself, "the dialog did not close once the device was connected");
        QVERIFY(progress.isEmpty());
    } else {
        QVERIFY2(driver.closedItself, "the dialog did not close when the progress was full");
        // Count and end values pin how the bar fills while the sensitivities are read.
        QCOMPARE(progress.size(), 731);
        QCOMPARE(progress.first(), 0);
        QCOMPARE(progress.last(), 730);
    }
    // The supervision holds no dialog once it has closed.
    QVERIFY(!bench.supervision()->connectionDialog());

    MainWindow& window = bench.window;
    // The status bar names the connected entry exactly as it was offered.
    QCOMPARE(window.statusbar->currentMessage(), QStringLiteral("Status: %1 Selected").arg(entry));
    QVERIFY(bench.spectrometer->hasOpenPort());
    for (QAction* action : {window.single_shot_data_action, window.continuous_data_action,
                            window.get_reference_action, window.get_background_action})
        QVERIFY2(action->isEnabled(), qPrintable(action->objectName()));
    QVERIFY(window.itime_spinbox->isEnabled());
    // The simulated-type menu is only for the simulated device; the command window and calibration
    // only for a serial port.
    QCOMPARE(window.simulated_type_menu->isEnabled(), simulated);
    QCOMPARE(window.open_command_window_action->isEnabled(), !simulated);
    QCOMPARE(window.calibrate_action->isEnabled(), !simulated);
    QCOMPARE(window.reset_calibration_action->isEnabled(), !simulated);
    // Only a serial port is watched.
    QCOMPARE(window.connection_timer()->isActive(), !simulated);
    if (!simulated) {
        // The serial watch runs every 2000 ms.
        QCOMPARE(window.connection_timer()->interval(), 2000);
        QVERIFY(window.main_window_presenter->last_is_single_shot);
    }
    // A successful connection leaves no reconnection pending.
    QVERIFY(!window.main_window_presenter->reconnection_timer->isActive());
}

void ConnectionDialogTest::connectWithoutAChoice_data() {
    QTest::addColumn<bool>("startup");
    QTest::addColumn<bool>("previousPort");
    // `told` says whether a "No Device Selected" message box is expected.
    QTest::addColumn<bool>("told");

    QTest::newRow("start-up dialog") << true << false << false;
    QTest::newRow("connect action") << false << false << true;
    // With a port connected before, an empty choice reconnects to it without telling the user.
    QTest::newRow("connect action, previous port") << false << true << false;
}

// Connect with an empty list (the handler itself; the button is disabled then).
void ConnectionDialogTest::connectWithoutAChoice() {
    QFETCH(bool, startup);
    QFETCH(bool, previousPort);
    QFETCH(bool, told);

    Bench bench;
    // Created but never plugged into the Bench, so the dialog's list stays empty.
    std::unique_ptr<EmulatorProcess> previous;
    if (previousPort) {
        // Connected before, but not offered by the dialog now.
        previous = std::make_unique<EmulatorProcess>();
        QVERIFY2(previous->isRunning(), qPrintable(previous->errorString()));
    }

    if (!startup) {
        initUIWithoutConnecting(bench.window);
        if (previous) {
            // The earlier connection is made directly, not through the dialog, so only the
            // reconnect path is tested below.
            bench.spectrometer->selectCOM(COMObject(previous->ptyPath(), DEVICE));
            QVERIFY(bench.spectrometer->hasOpenPort());
        }
    }
    int entries = -1;
    // Starts opposite to the expected value, so the check below fails if the handler never runs.
    bool startupDialog = !startup;
    ConnectionDialogDriver driver([&](ConnectionWindowView* dialog) {
        entries = dialog->com_combo_box->count();
        startupDialog = dialog->is_startup;
        // Called directly: with an empty list the Connect button is disabled, so clicking it would
        // do nothing.
        dialog->setCOMAddress();
    });
    // initUI() shows the start-up dialog; the Connect action shows the ordinary one.
    if (startup)
        bench.window.initUI();
    else
        bench.window.connect_to_device_action->trigger();
    QCOMPARE(driver.dialogs, 1);
    QCOMPARE(startupDialog, startup);
    QCOMPARE(entries, 0);

    if (told) {
        QCOMPARE(driver.titles, QStringList{QStringLiteral("No Device Selected")});
        QCOMPARE(driver.texts,
                 QStringList{QStringLiteral("Select a device in the connection toolbox.")});
    } else {
        QCOMPARE(driver.titles, QStringList());
    }

    MainWindow& window = bench.window;
    if (previousPort) {
        // The previous device is connected again.
        QVERIFY(driver.closedItself);
        QVERIFY(bench.spectrometer->hasOpenPort());
        // The spectrometer is back on the earlier port, under its usual "DEVICE (port)" name.
        QCOMPARE(bench.spectrometer->COMPort, std::optional<QString>(previous->ptyPath()));
        QCOMPARE(bench.spectrometer->device_name,
                 QStringLiteral("%1 (%2)").arg(DEVICE, previous->ptyPath()));
        QVERIFY(window.continuous_data_action->isEnabled());
        QVERIFY(window.connection_timer()->isActive());
    } else {
        // Without a previous port nothing opens, no control needing a device is enabled and
        // nothing is watched.
        QVERIFY(!bench.spectrometer->hasOpenPort());
        QCOMPARE(enabledDeviceActions(window), QStringList());
        QVERIFY(!window.simulated_type_menu->isEnabled());
        QVERIFY(!window.connection_timer()->isActive());
    }
}

// Connects the emulator through the dialog, as the user does.
bool connectThroughTheDialog(Bench& bench) {
    // True only if exactly one dialog showed and a port is open after its Connect was clicked.
    return bench.openDialog(
               [](ConnectionWindowView* dialog) { dialog->connect_button->click(); }) == 1 &&
           bench.spectrometer->hasOpenPort();
}

void ConnectionDialogTest::closingTheDialogKeepsTheConnection() {
    Bench bench;
    initUIWithoutConnecting(bench.window);
    EmulatorProcess* device = bench.plug({QStringLiteral("--itime"), QStringLiteral("100000")});
    QVERIFY2(device->isRunning(), qPrintable(device->errorString()));
    QVERIFY(connectThroughTheDialog(bench));
    MainWindow& window = bench.window;
    QVERIFY(window.connection_timer()->isActive());
    // Command count after connecting, so the check below catches any probe made while the dialog
    // is open.
    const qint64 commandsBefore = device->stat("commands");

    bool portOpen = false;
    bool watching = true;
    QStringList entries;
    std::optional<COMObject> previous;
    qint64 commandsWhileOpen = -1;
    // The handler clicks nothing, so the dialog ends without any connection attempt.
    QCOMPARE(bench.openDialog([&](ConnectionWindowView* dialog) {
        portOpen = bench.spectrometer->hasOpenPort();
        commandsWhileOpen = device->stat("commands");
        watching = window.connection_timer()->isActive();
        entries = bench.entries(dialog);
        previous = dialog->old_com;
    }),
             1);

    // Open: the connection is there, offered in the list without being probed a second time;
    // the watch waits.
    QVERIFY(portOpen);
    // The watch is paused while the dialog is open.
    QVERIFY(!watching);
    // Listing the connected port did not send it any command.
    QCOMPARE(commandsWhileOpen, commandsBefore);
    const QString entry = QStringLiteral("%1 (%2)").arg(DEVICE, device->ptyPath());
    QCOMPARE(entries, QStringList{entry});
    // The dialog keeps the current connection as old_com.
    QCOMPARE(previous, std::optional<COMObject>(COMObject(device->ptyPath(), DEVICE)));
    // Closed without connecting: still connected and watched, and measuring works.
    QVERIFY(bench.spectrometer->hasOpenPort());
    QVERIFY(window.connection_timer()->isActive());
    QVERIFY(window.single_shot_data_action->isEnabled());
    QVERIFY(window.continuous_data_action->isEnabled());
    // Spies are created before the trigger so no emission is missed.
    QSignalSpy spectra(bench.spectrometer, &Spectrometer::update_ws_signal);
    QSignalSpy ended(bench.spectrometer, &Spectrometer::single_shot_stop_signal);
    window.single_shot_data_action->trigger();
    // A single shot must finish within 15 s and deliver exactly one spectrum.
    QVERIFY(ended.wait(15000));
    QCOMPARE(spectra.count(), 1);
}

void ConnectionDialogTest::deviceActionsWaitForADevice() {
    Bench bench;
    MainWindow& window = bench.window;
    // The tooltips the actions have of their own (Stop, disabled from the start, aside).
    QMap<QString, QString> own;
    for (QAction* action : window.deviceActions())
        own[action->objectName()] = action->toolTip();
    // Makes sure deviceActions() is not empty, so the map really holds the tooltips to restore.
    QVERIFY(own.contains(QStringLiteral("get_background_action")));
    initUIWithoutConnecting(window);
    const QString why = QStringLiteral("Connect a spectrometer first (System → Connect)");
    QCOMPARE(window.connect_to_device_action->text(), QStringLiteral("&Connect"));
    QCOMPARE(window.system_menu->title(), QStringLiteral("&System"));
    // The shared tooltip text comes from one static function, so every action says the same.
    QCOMPARE(MainWindow::noDeviceToolTip(), why);

    // No device: nothing that needs one is offered, and each says why.
    for (QAction* action : window.deviceActions()) {
        QVERIFY2(!action->isEnabled(), qPrintable(action->objectName()));
        QCOMPARE(action->toolTip(), why);
    }
    QVERIFY(!window.itime_spinbox->isEnabled());
    // The keys do nothing either.
    QSignalSpy spectra(bench.spectrometer, &Spectrometer::update_ws_signal);
    window.single_shot_data_action->trigger();
    window.continuous_data_action->trigger();
    // Triggering the disabled actions must not start a run.
    QVERIFY(!window.main_window_presenter->runInProgress());

    // Connected: they are offered with their own tooltips.
    EmulatorProcess* device = bench.plug({QStringLiteral("--itime"), QStringLiteral("100000")});
    QVERIFY2(device->isRunning(), qPrintable(device->errorString()));
    QVERIFY(connectThroughTheDialog(bench));
    for (QAction* action : {window.single_shot_data_action, window.continuous_data_action,
                            window.auto_itime_action, window.get_background_action,
                            window.get_reference_action, window.open_command_window_action,
                            window.calibrate_action, window.reset_calibration_action}) {
        QVERIFY2(action->isEnabled(), qPrintable(action->objectName()));
        // After connecting, each action gets back the tooltip it had before, auto integration time
        // included.
        QCOMPARE(action->toolTip(), own.value(action->objectName()));
    }
    // Stop has nothing to stop, but a device: its own tooltip.
    QVERIFY(!window.stop_data_action->isEnabled());
    // Stop stays disabled with no run under way, yet shows its own tooltip now that a device is
    // connected.
    QCOMPARE(window.stop_data_action->toolTip(), QStringLiteral("Stop Data Acquisition (F8)"));
}

void ConnectionDialogTest::noSpectrometerFoundOffersRefresh() {
    Bench bench;
    initUIWithoutConnecting(bench.window);

    bool saidNone = false;
    QString said;
    bool refreshShown = false;
    QStringList afterRefresh;
    bool saidNoneAfter = true;
    bool connectEnabledAfter = false;
    EmulatorProcess* device = nullptr;
    bench.openDialog([&](ConnectionWindowView* dialog) {
        // isVisibleTo() asks whether the label would be visible within the dialog.
        saidNone = dialog->none_found_label->isVisibleTo(dialog);
        said = dialog->none_found_label->text();
        refreshShown = dialog->refresh_button->isVisibleTo(dialog) &&
                       dialog->refresh_button->text() == QStringLiteral("Refresh");
        // Without this the relist timer could find the device on its own, and the button would not
        // be tested.
        dialog->relist_timer->stop(); // only the button finds it here
        device = bench.plug();
        dialog->refresh_button->click();
        afterRefresh = bench.entries(dialog);
        saidNoneAfter = dialog->none_found_label->isVisibleTo(dialog);
        connectEnabledAfter = dialog->connect_button->isEnabled();
    });
    QVERIFY(saidNone);
    QCOMPARE(said, QStringLiteral("No spectrometer found"));
    QVERIFY(refreshShown);
    QVERIFY(device && device->isRunning());
    QCOMPARE(afterRefresh, QStringList{QStringLiteral("%1 (%2)").arg(DEVICE, device->ptyPath())});
    // Once a device is found, the "none found" label is hidden again.
    QVERIFY(!saidNoneAfter);
    QVERIFY(connectEnabledAfter);
}

// A device plugged in while the dialog is open shows up by itself; the ports seen before are not
// opened again for it.
void ConnectionDialogTest::aDevicePluggedInWhileOpenIsFound() {
    Bench bench;
    initUIWithoutConnecting(bench.window);
    EmulatorProcess* first = bench.plug();
    QVERIFY2(first->isRunning(), qPrintable(first->errorString()));

    QStringList before;
    QStringList after;
    int index = -1;
    EmulatorProcess* second = nullptr;
    qint64 firstCommands = -1;
    bench.openDialog([&](ConnectionWindowView* dialog) {
        before = bench.entries(dialog);
        firstCommands = first->stat("commands");
        second = bench.plug();
        const QString found = QStringLiteral("%1 (%2)").arg(DEVICE, second->ptyPath());
        // Events are processed for up to 10 s until the relist timer finds the second emulator.
        QTRY_VERIFY_WITH_TIMEOUT(bench.entries(dialog).contains(found), 10000);
        after = bench.entries(dialog);
        index = dialog->com_combo_box->currentIndex();
    });
    QVERIFY(second && second->isRunning());
    const QString firstEntry = QStringLiteral("%1 (%2)").arg(DEVICE, first->ptyPath());
    QCOMPARE(before, QStringList{firstEntry});
    QCOMPARE(after,
             (QStringList{firstEntry, QStringLiteral("%1 (%2)").arg(DEVICE, second->ptyPath())}));
    // The entry chosen before stays chosen.
    QCOMPARE(index, 0);
    // An unchanged command count shows the first port was not probed again.
    QCOMPARE(first->stat("commands"), firstCommands);
}

// A long port name (a /dev/serial/by-id link) is shown whole, also when it turns up while the
// dialog is open.
void ConnectionDialogTest::longPortNamesAreShownWhole() {
    Bench bench;
    initUIWithoutConnecting(bench.window);
    // The directory, and the link inside it, live until the end of the test.
    QTemporaryDir dir;
    const QString link =
        dir.filePath(QStringLiteral("usb-Quorix_QX-2048_0123456789ABCDEF-if00-port0"));

    QString entry;
    int needed = 0;
    int shown = 0;
    QString whole;
    int wholeRight = 0;
    int dialogWidth = 0;
    bench.openDialog([&](ConnectionWindowView* dialog) {
        // The emulator is told to serve a link at `link`; the listing is then replaced by that
        // link alone, so the entry names the link path.
        EmulatorProcess* device = bench.plug({QStringLiteral("--link"), link});
        QVERIFY2(device->isRunning(), qPrintable(device->errorString()));
        bench.lister->ports = {usbPort(link)};
        dialog->com_combo_box->showPopup();
        dialog->com_combo_box->hidePopup();
        // Pending events are handled before the box is measured.
        QCoreApplication::processEvents();
        entry = dialog->com_combo_box->currentText();
        // Width the entry needs in the box's own font.
        needed = QFontMetrics(dialog->com_combo_box->font()).horizontalAdvance(entry);
        // The text's room inside the box, frame and arrow taken off.
        QStyleOptionComboBox option;
        option.initFrom(dialog->com_combo_box);
        // Width of the text area inside the box, without its frame and arrow.
        shown = dialog->com_combo_box->style()
                    ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField,
                                     dialog->com_combo_box)
                    .width();
        if (dialog->chosen_label->isVisibleTo(dialog)) {
            // Zero-width spaces (U+200B) are removed before comparing, so the label must hold the
            // entry's whole text.
            whole = dialog->chosen_label->text().remove(QChar(0x200B));
            wholeRight = dialog->chosen_label->geometry().right();
        }
        dialogWidth = dialog->width();
        // QUORIX_SCREENSHOTS=<folder> keeps a picture of the dialog for a look by eye.
        if (const QString shots = qEnvironmentVariable("QUORIX_SCREENSHOTS"); !shots.isEmpty())
            dialog->grab().save(QDir(shots).filePath(QStringLiteral("connection-long-port.png")));
    });
    QCOMPARE(entry, QStringLiteral("%1 (%2)").arg(DEVICE, link));
    // Whole in the box, or (wider than the screen allows) whole in the wrapped line below it.
    if (shown < needed) {
        QCOMPARE(whole, entry);
        QVERIFY(wholeRight < dialogWidth);
    }
}

// --- ports that cannot be used -------------------------------------------------------------------

// A port that is there but refuses to open (no permission, held by another program) is listed,
// greyed, with the reason and its remedy, instead of silently missing.
void ConnectionDialogTest::portsThatCannotBeOpenedAreListedWithTheirReason() {
    Bench bench;
    initUIWithoutConnecting(bench.window);
    EmulatorProcess* device = bench.plug();
    QVERIFY2(device->isRunning(), qPrintable(device->errorString()));
    // A port path that the opener below refuses.
    const QString locked = QStringLiteral("/dev/ttyACM7");
    const QString reason = QStringLiteral(
        "could not open port /dev/ttyACM7: Permission denied. Your user must be in the group "
        "\"dialout\" that owns the device (sudo usermod -aG dialout $USER), then log out and in "
        "again.");
    // A fresh source keeps the emulator's port and adds the refused one after it.
    auto listed = std::make_unique<ListedPorts>();
    listed->ports = bench.lister->ports;
    listed->ports << usbPort(locked);
    // The refused port throws the given reason; every other port is opened the default way.
    bench.supervision()->setPortSource(std::move(listed), [&](const QString& port) {
        if (port == locked)
            throw SerialError(reason.toStdString());
        return PortDiscovery::defaultOpener()(port);
    });

    QStringList entries;
    bool lockedSelectable = true;
    bool problemShown = false;
    QString problem;
    int index = -1;
    bench.openDialog([&](ConnectionWindowView* dialog) {
        entries = bench.entries(dialog);
        auto* model = qobject_cast<QStandardItemModel*>(dialog->com_combo_box->model());
        // Item 1 is the refused port; it must be disabled so it cannot be selected.
        lockedSelectable = model && model->item(1) && model->item(1)->isEnabled();
        problemShown = dialog->port_problem_label->isVisibleTo(dialog);
        problem = dialog->port_problem_label->text();
        index = dialog->com_combo_box->currentIndex();
        // QUORIX_SCREENSHOTS=<folder> keeps a picture of the dialog for a look by eye.
        if (const QString shots = qEnvironmentVariable("QUORIX_SCREENSHOTS"); !shots.isEmpty())
            dialog->grab().save(
                QDir(shots).filePath(QStringLiteral("connection-refused-port.png")));
    });
    // The refused port is still listed, marked "(cannot be opened)", after the usable one.
    QCOMPARE(entries, (QStringList{QStringLiteral("%1 (%2)").arg(DEVICE, device->ptyPath()),
                                   locked + QStringLiteral(" (cannot be opened)")}));
    QVERIFY(!lockedSelectable);
    QVERIFY(problemShown);
    // The reason is shown word for word.
    QCOMPARE(problem, reason);
    // The selection stays on the usable entry.
    QCOMPARE(index, 0);
}

void ConnectionDialogTest::aFailedConnectionSaysWhyAndEnablesNothing_data() {
    QTest::addColumn<QString>("reason");
    QTest::newRow("permission denied")
        << QStringLiteral("could not open port X: Permission denied. Your user must be in the "
                          "group \"dialout\" that owns the device");
    QTest::newRow("busy") << QStringLiteral("could not open port X: Device or resource busy");
    QTest::newRow("gone") << QStringLiteral("could not open port X: No such file or directory");
}

// The chosen port cannot be opened: the user is told why, the status bar never says "Selected",
// nothing that needs the device is enabled, no watch starts, and the dialog offers another try.
void ConnectionDialogTest::aFailedConnectionSaysWhyAndEnablesNothing() {
    QFETCH(QString, reason);

    Bench bench;
    initUIWithoutConnecting(bench.window);
    EmulatorProcess* device = bench.plug();
    QVERIFY2(device->isRunning(), qPrintable(device->errorString()));
    // Only the spectrometer's own port factory throws; listing still uses the default opener, so
    // the emulator is offered but connecting to it fails.
    bench.spectrometer->setPortFactory([&](const QString&) -> std::unique_ptr<SerialPort> {
        throw SerialError(reason.toStdString());
    });

    QString titleAfter;
    bool connectEnabledAfter = false;
    // The exact critical log line is expected; QTest counts it as a failure if it never comes.
    QTest::ignoreMessage(QtCriticalMsg,
                         qPrintable(QStringLiteral("Unable to connect to %1 (%2): %3")
                                        .arg(DEVICE, device->ptyPath(), reason)));
    ConnectionDialogDriver driver([&](ConnectionWindowView* dialog) {
        dialog->connect_button->click();
        titleAfter = dialog->windowTitle();
        connectEnabledAfter = dialog->connect_button->isEnabled();
    });
    bench.window.connect_to_device_action->trigger();

    // Exactly one message box, titled "Unable to connect", containing the reason.
    QCOMPARE(driver.titles, QStringList{QStringLiteral("Unable to connect")});
    QVERIFY2(driver.texts.value(0).contains(reason), qPrintable(driver.texts.value(0)));
    // The dialog goes back to its selecting state with Connect enabled for another try.
    QCOMPARE(titleAfter, QStringLiteral("Select Spectrometer"));
    QVERIFY(connectEnabledAfter);
    MainWindow& window = bench.window;
    QVERIFY(!window.statusbar->currentMessage().contains(QStringLiteral("Selected")));
    QVERIFY(!bench.spectrometer->hasOpenPort());
    QCOMPARE(enabledDeviceActions(window), QStringList());
    // No watch starts for a port that never opened.
    QVERIFY(!window.connection_timer()->isActive());
}

// The device goes away while its sensitivities are being read: the connection is reported as
// failed, not as "Selected", and nothing that needs the device is enabled.
void ConnectionDialogTest::aDeviceLostWhileConnectingIsReported() {
    Bench bench;
    initUIWithoutConnecting(bench.window);
    EmulatorProcess* device = bench.plug();
    QVERIFY2(device->isRunning(), qPrintable(device->errorString()));

    QByteArray vanished;
    ConnectionDialogDriver driver([&](ConnectionWindowView* dialog) {
        // At a progress value of 100, while the sensitivities are being read, the emulator is told
        // to stop answering.
        connect(dialog->connection_progress, &QProgressBar::valueChanged, dialog, [&](int value) {
            if (value == 100)
                vanished = device->sendControl("vanish");
        });
        dialog->connect_button->click();
    });
    // Only the start and end of the log line are pinned; the device and port in the middle may
    // vary.
    QTest::ignoreMessage(QtCriticalMsg,
                         QRegularExpression(QStringLiteral("^Unable to connect to .*stopped "
                                                           "answering$")));
    bench.window.connect_to_device_action->trigger();

    // The emulator confirmed the vanish, so the failure below really came mid-connection.
    QCOMPARE(vanished, QByteArray("ok"));
    QCOMPARE(driver.titles, QStringList{QStringLiteral("Unable to connect")});
    QVERIFY2(driver.texts.value(0).contains(QStringLiteral("stopped answering")),
             qPrintable(driver.texts.value(0)));
    MainWindow& window = bench.window;
    QVERIFY(!window.statusbar->currentMessage().contains(QStringLiteral("Selected")));
    QCOMPARE(enabledDeviceActions(window), QStringList());
    QVERIFY(!window.connection_timer()->isActive());
    // A lost connection attempt also schedules no reconnection.
    QVERIFY(!window.main_window_presenter->reconnection_timer->isActive());
}

// Creates the application and runs every private slot; the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(ConnectionDialogTest)
#include "ConnectionDialogTest.moc"
