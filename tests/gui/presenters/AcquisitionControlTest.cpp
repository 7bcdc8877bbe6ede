/*
 * Drives the main presenter's measurement control end to end through a real main window, with a
 * simulated spectrometer behind the serial port factory. Each test builds a Bench, which wires the
 * simulated device into the spectrometer, sets up the UI and, by default, connects and reads back
 * the integration time. The tests then trigger actions, change combos and type into spin boxes as
 * a user would. They check the status bar, labels, presenter flags and spectrometer state, and
 * observe runs through QSignalSpy on spectrometer signals, waiting at most WAIT_MS. Modal message
 * boxes are answered by a ModalAnswerer that records their titles and texts for comparison.
 */
#include "app/ErrorRecord.h"
#include "data/Spectrum.h"
#include "device/Spectrometer.h"
#include "models/Workspace.h"
#include "numeric/NumberText.h"
#include "presenters/MainWindowPresenter.h"
#include "presenters/WorkspacePresenter.h"
#include "serial/COMObject.h"
#include "serial/SimulatedSerial.h"
#include "shell/MainWindow.h"
#include "shell/QuorixResources.h"
#include "support/ModalAnswerer.h"
#include "support/StartupDialog.h"
#include "views/CalibrationView.h"
#include "views/MainView.h"
#include "views/SpectrometerPlotView.h"
#include "views/WorkspaceView.h"
#include "widgets/BoundedDoubleSpinBox.h"
#include "widgets/DoubleSpinBox.h"
#include "widgets/WhitePlot.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

// Expected message-box title; compared exactly against what the ModalAnswerer records, so any
// change to the application's wording must be mirrored here.
const QString NO_BACKGROUND = QStringLiteral("Error: No Background Spectrum");
const QString NO_REFERENCE = QStringLiteral("Error: No Reference Spectrum");
// Text of the box refusing the two corrected intensity types while no background is stored; it
// goes with the NO_BACKGROUND title in refusedMeasurementTypes.
const QString CORRECTED_NEEDS_BACKGROUND =
    QStringLiteral("A background spectrum must be measured before corrected intensity "
                   "measurements can be performed.");
// Text of the box refusing absorption and transmission. The rows show it under the NO_REFERENCE
// title even when the background is missing too.
const QString NEEDS_REFERENCE =
    QStringLiteral("Background and reference spectra must be measured before absorption or "
                   "transmission measurements can be performed.");
// Status-bar notice expected when the delay commit cannot read a number; it comes before the
// message that the delay was set to 0.
const QString DELAY_MINIMUM =
    QStringLiteral("Minimum delay time is 1 s. Delay is off when set to 0 s.");
// Table length that fits the simulated device's frames: a background measured through the device
// comes back with this size, and tables of another length are refused at the start.
constexpr int PIXELS = 3694;
// Upper bound for every spy wait and QTRY poll. Runs go through the simulated device
// asynchronously, so their signals need time to arrive.
constexpr int WAIT_MS = 15000;

// A simulated spectrometer whose answer to the integration-time query is replaced; a set is
// answered as usual.
class ItimeAnswerDevice : public SimulatedSerial {
public:
    // Takes the same second constructor argument as the plain device made in Bench, so both behave
    // alike apart from the replaced reply.
    ItimeAnswerDevice(const QString& port, QByteArray itime_answer)
        : SimulatedSerial(port, 7u)
        , answer(std::move(itime_answer)) {}

    // Each write sets the flag anew, so only the line read right after an exact "<itime?>" query
    // is replaced; a set command clears it and its reply passes through.
    qint64 write(const QByteArray& data) override {
        queried = data == "<itime?>";
        return SimulatedSerial::write(data);
    }
    QByteArray readLine() override {
        const QByteArray line = SimulatedSerial::readLine();
        // An empty answer makes the query's reply an empty line, which is how the "no answer" row
        // is produced.
        return queried && line.startsWith("<itime") ? answer : line;
    }

private:
    // The reply handed out in place of the device's own integration-time line; it may be empty or
    // not a number.
    QByteArray answer;
    // Atomic, so the flag can be written and read from different threads without a data race.
    std::atomic<bool> queried{false};
};

// The main window with a simulated spectrometer behind its port factory (no pauses in the
// device link), connected the way the connection dialog connects it.
struct Bench {
    // With connected false no port is opened, and device stays null until a test calls selectCOM
    // itself. A set itime_answer swaps in ItimeAnswerDevice for every port the factory makes.
    explicit Bench(bool connected = true, std::optional<QByteArray> itime_answer = std::nullopt) {
        // A sleeper that does nothing makes the device link's pauses return at once, keeping the
        // runs fast.
        spectrometer->setSleeper([](double) {});
        // Captures this so that the raw device pointer is recorded on every port creation; the
        // spectrometer takes ownership through the returned unique_ptr.
        spectrometer->setPortFactory([this, itime_answer](const QString& port) {
            std::unique_ptr<SimulatedSerial> made =
                itime_answer ? std::make_unique<ItimeAnswerDevice>(port, *itime_answer)
                             : std::make_unique<SimulatedSerial>(port, 7u);
            // Non-owning pointer kept before ownership moves out, so tests can inspect the
            // device's state later.
            device = made.get();
            return std::unique_ptr<SerialPort>(std::move(made));
        });
        // The UI has to exist before connecting, because selectCOM and recallItime report through
        // it.
        initUIWithoutConnecting(window);
        if (connected) {
            // Connects the way the connection dialog does, then reads the device's integration
            // time into the box, so the box starts at the device's value (1 ms with the simulated
            // answer of 1000 µs).
            spectrometer->selectCOM(
                COMObject(QStringLiteral("Simulated Device"), QStringLiteral("Simulated Device")));
            window.recallItime();
            // Every device action offered, as for a serial spectrometer.
            window.enableDeviceActions(false);
        }
    }

    // Non-owning pointer owned by the window; valid for the Bench's lifetime.
    MainWindowPresenter* presenter() const { return window.main_window_presenter; }
    // Text currently shown in the status bar; it is empty once the message is cleared.
    QString message() const { return window.statusbar->currentMessage(); }
    // Clears the status bar so that the next message observed can only come from the step that
    // follows.
    void updateStatusBarToNothing() { window.statusbar->clearMessage(); }
    // Idle means both start actions are offered and stop is not; a run in progress shows the
    // opposite on all three.
    bool idle() const {
        return window.continuous_data_action->isEnabled() &&
               window.single_shot_data_action->isEnabled() && !window.stop_data_action->isEnabled();
    }
    // Types text into a box as the user does and presses Return.
    static void type(QAbstractSpinBox* box, const QString& text) {
        // The box needs focus for the key events to reach it.
        box->setFocus();
        // Select-all makes the typed text replace the old value instead of being inserted into it.
        box->selectAll();
        QTest::keyClicks(box, text);
        // Return is what commits the value, the same way a user confirms an edit.
        QTest::keyClick(box, Qt::Key_Return);
    }

    // Declared first so it is built before spectrometer, which is initialised from it; reordering
    // these members would read an unconstructed window.
    MainWindow window{nullptr};
    // Non-owning pointer into the window, fixed for the Bench's lifetime.
    Spectrometer* const spectrometer = window.spectrometer;
    // Updated by the port factory each time a port is opened, so after a reconnect it points at
    // the newest device.
    SimulatedSerial* device = nullptr;
};

// Collects the non-empty status-bar messages.
QStringList spokenMessages(const QSignalSpy& spy) {
    // messageChanged also fires with an empty string when a message is cleared. Those entries are
    // dropped, so a spy holding "", "Delay time set to 0.0 s" yields a single entry.
    QStringList messages;
    for (const auto& arguments : spy)
        if (const QString text = arguments.at(0).toString(); !text.isEmpty())
            messages << text;
    return messages;
}

} // namespace

// The main presenter's measurement control driven through the main window, with a simulated
// spectrometer.
class AcquisitionControlTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before any test, ahead of the first Bench.
    void initTestCase();

    void startingWithoutADeviceChangesNothing_data();
    void startingWithoutADeviceChangesNothing();
    void continuousRunGoesOnUntilStopped();
    void singleShotReadsEveryFrameOfItsSpectrumThenIdles();
    void operationsThatStopARun_data();
    void operationsThatStopARun();

    void otherTriggerModesSwitchTheDelayOff_data();
    void otherTriggerModesSwitchTheDelayOff();
    void delayCommit_data();
    void delayCommit();
    void unchangedValuesDoNotStopTheRun_data();
    void unchangedValuesDoNotStopTheRun();

    void refusedMeasurementTypes_data();
    void refusedMeasurementTypes();
    void acceptedMeasurementTypesLabelThePlot_data();
    void acceptedMeasurementTypesLabelThePlot();

    void integrationTimeIsReadFromTheDevice_data();
    void integrationTimeIsReadFromTheDevice();
    void integrationTimeCommit_data();
    void integrationTimeCommit();
    void arrowChangedIntegrationTimeIsSentBeforeTheRun();
    void integrationTimeChangeDuringTheDelayKeepsTheRunGoing();

    void referenceBeforeBackgroundStartsNothing();
    void backgroundThenReferenceRestoreTheChosenType();
    void backgroundAndReferenceKeepTheirSettings();
    void stopDropsAPendingBackgroundOrReferenceRequest_data();
    void stopDropsAPendingBackgroundOrReferenceRequest();

    void commitsOnAClosedPortSayNoDevice();
    void tablesOfAnotherLengthStartNoRun();
    void aRefusedSpectrumEndsTheRunWithOneMessage();

    void lightLevelWarning_data();
    void lightLevelWarning();
    void frameRateLabel();
    void badFramesShowBesideTheDeviceStatus();
    void restartSessionAsksFirst_data();
    void restartSessionAsksFirst();
    void acquisitionErrorsReachTheErrorBox();
};

void AcquisitionControlTest::initTestCase() {
    // Registers the application resources once for the whole test run, before any window is
    // created.
    QuorixResources::init();
}

// --- runs ----------------------------------------------------------------------------------------

void AcquisitionControlTest::startingWithoutADeviceChangesNothing_data() {
    // Each entry is the object name of an action, looked up with findChild; it must match the
    // objectName the window gives that action.
    QTest::addColumn<QString>("action");
    QTest::newRow("continuous") << "continuous_data_action";
    QTest::newRow("single shot") << "single_shot_data_action";
    QTest::newRow("background") << "get_background_action";
}

void AcquisitionControlTest::startingWithoutADeviceChangesNothing() {
    QFETCH(QString, action);
    // No device, so the guard behind each start action is what the test reaches.
    Bench bench(false);
    // Off without a device; should it be reached all the same, the start refuses.
    QAction* start = bench.window.findChild<QAction*>(action);
    QVERIFY(!start->isEnabled());
    // Forces the action on to get past the disabled button and exercise the presenter's own
    // refusal.
    start->setEnabled(true);
    start->trigger();

    // The refusal leaves everything as before: no run, stop off, status Idle, and no pending
    // background request. The type stays Intensity, even for the background action.
    QCOMPARE(bench.message(), QStringLiteral("No device connected"));
    QVERIFY(!bench.window.stop_data_action->isEnabled());
    QVERIFY(!bench.presenter()->runInProgress());
    QCOMPARE(bench.window.device_status_label->text(), QStringLiteral("Device status: Idle"));
    QVERIFY(!bench.spectrometer->taskActive());
    QVERIFY(bench.presenter()->stop_clicked);
    QVERIFY(!bench.presenter()->set_as_background);
    QCOMPARE(bench.spectrometer->processor->measurement_mode(), QStringLiteral("Intensity"));
}

// Checks that a continuous run repeats spectra until stop, and that stop returns the buttons to
// idle at once.
void AcquisitionControlTest::continuousRunGoesOnUntilStopped() {
    Bench bench;
    QVERIFY(!bench.window.stop_data_action->isEnabled());
    // Counts finished spectra handed to the workspace.
    QSignalSpy spectra(bench.spectrometer, &Spectrometer::update_ws_signal);

    bench.window.continuous_data_action->trigger();
    QVERIFY(bench.window.stop_data_action->isEnabled());
    QVERIFY(!bench.window.continuous_data_action->isEnabled());
    QVERIFY(!bench.window.single_shot_data_action->isEnabled());
    QCOMPARE(bench.window.device_status_label->text(),
             QStringLiteral("Device status: Taking Spectrum"));
    QVERIFY(!bench.presenter()->stop_clicked);
    QVERIFY(!bench.presenter()->last_is_single_shot);
    // At least three spectra show the run repeats instead of ending after one.
    QTRY_VERIFY_WITH_TIMEOUT(spectra.count() >= 3, WAIT_MS);

    // The buttons and labels go idle synchronously, while the device task may still be winding
    // down, so taskActive is polled afterwards.
    bench.window.stop_data_action->trigger();
    QVERIFY(bench.idle());
    QCOMPARE(bench.window.device_status_label->text(), QStringLiteral("Device status: Idle"));
    // The FPS label is reset to its bare prefix on stop.
    QCOMPARE(bench.window.fps_status_label->text(), QStringLiteral("FPS: "));
    QVERIFY(bench.presenter()->stop_clicked);
    // After a stop the presenter records the last run as single shot.
    QVERIFY(bench.presenter()->last_is_single_shot);
    QTRY_VERIFY_WITH_TIMEOUT(!bench.spectrometer->taskActive(), WAIT_MS);
}

// Sets accumulation 3 and averaging 2, then expects one single shot to read 3 × 2 = 6 frames and
// deliver exactly one spectrum.
void AcquisitionControlTest::singleShotReadsEveryFrameOfItsSpectrumThenIdles() {
    Bench bench;
    // Each typed commit reports the look-back as a decimal, so "3" is echoed as 3.0.
    Bench::type(bench.window.acc_spin, QStringLiteral("3"));
    QCOMPARE(bench.message(), QStringLiteral("Accumulation Look Back: 3.0"));
    Bench::type(bench.window.avg_spin, QStringLiteral("2"));
    QCOMPARE(bench.message(), QStringLiteral("Averaging Look Back: 2.0"));

    int frames = 0;
    // The connection is tied to context, which is destroyed before bench and after frames, so the
    // lambda never outlives the counter it increments.
    QObject context;
    // check_peak_signal fires once per frame read, so it counts frames.
    connect(bench.spectrometer, &Spectrometer::check_peak_signal, &context,
            [&frames] { ++frames; });
    QSignalSpy spectra(bench.spectrometer, &Spectrometer::update_ws_signal);
    QSignalSpy ended(bench.spectrometer, &Spectrometer::single_shot_stop_signal);

    bench.window.single_shot_data_action->trigger();
    QVERIFY(bench.window.stop_data_action->isEnabled());
    QVERIFY(bench.presenter()->last_is_single_shot);
    // The single-shot stop signal marks the end of the spectrum.
    QVERIFY(ended.wait(WAIT_MS));
    QVERIFY(bench.idle());
    QCOMPARE(bench.window.device_status_label->text(), QStringLiteral("Device status: Idle"));
    QTRY_VERIFY_WITH_TIMEOUT(!bench.spectrometer->taskActive(), WAIT_MS);
    // Polled, since frame signals may still be delivered after the end signal.
    QTRY_COMPARE(frames, 6);
    // Six frames feed one spectrum and one end signal, not six.
    QCOMPARE(spectra.count(), 1);
    QCOMPARE(ended.count(), 1);
}

namespace {
// The user operations tried in the middle of a continuous run; each row says whether the run must
// stop.
enum class Operation {
    TriggerChange,
    TypeChange,
    DelayChange,
    RestartSession,
    ResetCalibration,
    CalibrationTool,
    CommandConsole,
    ConnectionDialog,
    Accumulation,
    Averaging,
    PeakFinder,
};
} // namespace
// Lets Operation be stored as a QTest data column.
Q_DECLARE_METATYPE(Operation)

void AcquisitionControlTest::operationsThatStopARun_data() {
    QTest::addColumn<Operation>("operation");
    // True for operations that change the device, its processing or its connection; false for
    // view-side settings and for a restart answered No.
    QTest::addColumn<bool>("stops");

    QTest::newRow("trigger change") << Operation::TriggerChange << true;
    QTest::newRow("accepted type change") << Operation::TypeChange << true;
    QTest::newRow("delay change") << Operation::DelayChange << true;
    // Answered No, nothing changes: the run goes on.
    QTest::newRow("restart session, answered No") << Operation::RestartSession << false;
    QTest::newRow("reset calibration") << Operation::ResetCalibration << true;
    QTest::newRow("calibration tool") << Operation::CalibrationTool << true;
    QTest::newRow("command console") << Operation::CommandConsole << true;
    QTest::newRow("connection dialog") << Operation::ConnectionDialog << true;
    QTest::newRow("accumulation") << Operation::Accumulation << false;
    QTest::newRow("averaging") << Operation::Averaging << false;
    QTest::newRow("peak finder") << Operation::PeakFinder << false;
}

void AcquisitionControlTest::operationsThatStopARun() {
    QFETCH(Operation, operation);
    QFETCH(bool, stops);

    Bench bench;
    // A stored background makes the switch to the background-corrected type acceptable, so the
    // TypeChange row exercises an accepted change rather than a refusal.
    bench.spectrometer->setBackgroundData(QVector<double>(PIXELS, 100.0));
    QSignalSpy spectra(bench.spectrometer, &Spectrometer::update_ws_signal);
    bench.window.continuous_data_action->trigger();
    // Waits for the first spectrum so the operation hits a run that is already producing data.
    QVERIFY(spectra.wait(WAIT_MS));

    // Every modal box is answered No; only the restart question is expected in this test.
    ModalAnswerer answerer(QMessageBox::No);
    switch (operation) {
    case Operation::TriggerChange:
        bench.window.trigger_combo->setCurrentText(QStringLiteral("Rolling"));
        break;
    case Operation::TypeChange:
        bench.window.measurement_combo->setCurrentText(
            QStringLiteral("Intensity (Background Corrected)"));
        break;
    case Operation::DelayChange:
        // 3 s differs from the Bench's delay, so the commit is a real change.
        Bench::type(bench.window.delay_edit, QStringLiteral("3"));
        break;
    case Operation::RestartSession:
        bench.window.new_action->trigger();
        QCOMPARE(answerer.titles, QStringList{"Restart session?"});
        break;
    case Operation::ResetCalibration:
        bench.window.reset_calibration_action->trigger();
        // The reset reports synchronously before the run checks below.
        QCOMPARE(bench.message(), QStringLiteral("Calibration Reset"));
        break;
    case Operation::CalibrationTool:
        bench.window.calibrate_action->trigger();
        break;
    case Operation::CommandConsole:
        bench.window.open_command_window_action->trigger();
        break;
    case Operation::ConnectionDialog:
        bench.window.connect_to_device_action->trigger();
        break;
    case Operation::Accumulation:
        Bench::type(bench.window.acc_spin, QStringLiteral("2"));
        break;
    case Operation::Averaging:
        Bench::type(bench.window.avg_spin, QStringLiteral("2"));
        break;
    case Operation::PeakFinder:
        bench.window.find_peaks_action->trigger();
        break;
    }

    // A stopping operation must leave the same state as pressing stop: buttons idle, both stop
    // flags set, status Idle, and the task ending soon after.
    if (stops) {
        QVERIFY(bench.idle());
        QVERIFY(bench.presenter()->stop_clicked);
        QVERIFY(bench.spectrometer->stop_clicked);
        QCOMPARE(bench.window.device_status_label->text(), QStringLiteral("Device status: Idle"));
        QTRY_VERIFY_WITH_TIMEOUT(!bench.spectrometer->taskActive(), WAIT_MS);
    } else {
        // A non-stopping operation leaves stop offered, and at least one more spectrum must
        // arrive. The run is then stopped so the Bench is destroyed idle.
        QVERIFY(bench.window.stop_data_action->isEnabled());
        const int before = spectra.count();
        QTRY_VERIFY_WITH_TIMEOUT(spectra.count() > before, WAIT_MS);
        bench.window.stop_data_action->trigger();
    }
}

// --- trigger and delay ---------------------------------------------------------------------------

void AcquisitionControlTest::otherTriggerModesSwitchTheDelayOff_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("External") << "External";
    QTest::newRow("Rolling") << "Rolling";
}

void AcquisitionControlTest::otherTriggerModesSwitchTheDelayOff() {
    QFETCH(QString, mode);
    // Trigger and delay are kept by the spectrometer without a port, so no device is needed.
    Bench bench(false);
    Bench::type(bench.window.delay_edit, QStringLiteral("2"));
    // Typed "2" reaches the spectrometer as 2 s.
    QCOMPARE(bench.spectrometer->delay_time, 2.0);

    // Leaving Internal forces the delay to 0 in both the box and the spectrometer, disables the
    // box and reports it.
    bench.window.trigger_combo->setCurrentText(mode);
    QCOMPARE(bench.window.delay_edit->value(), 0.0);
    QCOMPARE(bench.spectrometer->delay_time, 0.0);
    QVERIFY(!bench.window.delay_edit->isEnabled());
    QCOMPARE(bench.message(), QStringLiteral("Delay time set to 0.0 s"));
    QCOMPARE(bench.spectrometer->trigger_mode.get(), std::optional<QString>(mode));

    // Back on Internal the box becomes editable again; the trigger mode follows the combo each
    // time.
    bench.window.trigger_combo->setCurrentText(QStringLiteral("Internal"));
    QVERIFY(bench.window.delay_edit->isEnabled());
    QCOMPARE(bench.spectrometer->trigger_mode.get(), std::optional<QString>("Internal"));
}

void AcquisitionControlTest::delayCommit_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<double>("start");
    QTest::addColumn<bool>("typed"); // typed and Return, or text put in the box and committed
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("stored");
    QTest::addColumn<QStringList>("messages");

    const QLocale c(QLocale::C);
    // Rows trace the commit: start is the value already committed, text what is entered, stored
    // the resulting delay in box and spectrometer, messages the non-empty status texts in order.
    QTest::newRow("a delay") << c << 0.0 << true << "2.5" << 2.5
                             << QStringList{"Delay time set to 2.5 s"};
    QTest::newRow("off") << c << 3.0 << true << "0" << 0.0
                         << QStringList{"Delay time set to 0.0 s"};
    // The box moves a value inside (0, 1) out of it before the commit reads it.
    QTest::newRow("inside the excluded interval, over 0")
        << c << 0.0 << true << "0.4" << 0.0 << QStringList{};
    // From 5, the same 0.4 ends as 0, a change, so the 0.0 s message appears.
    QTest::newRow("inside the excluded interval, over 5")
        << c << 5.0 << true << "0.4" << 0.0 << QStringList{"Delay time set to 0.0 s"};
    // Text put straight into the line edit, not typed, reaches the commit as no number; the commit
    // reports the minimum and sets 0.
    QTest::newRow("text that is no number")
        << c << 2.0 << false << "abc" << 0.0
        << QStringList{DELAY_MINIMUM, "Delay time set to 0.0 s"};
    // The box reads with its own locale, so "2,5" under a German locale is 2.5.
    QTest::newRow("decimal comma of the box's locale")
        << QLocale(QLocale::German, QLocale::Germany) << 0.0 << true << "2,5" << 2.5
        << QStringList{"Delay time set to 2.5 s"};
}

void AcquisitionControlTest::delayCommit() {
    QFETCH(QLocale, locale);
    QFETCH(double, start);
    QFETCH(bool, typed);
    QFETCH(QString, text);
    QFETCH(double, stored);
    QFETCH(QStringList, messages);

    Bench bench(false);
    DoubleSpinBox* box = bench.window.delay_edit;
    // The locale is set before the start value so the box parses and shows numbers the row's way.
    box->setLocale(locale);
    box->setValue(start);
    // Commits the start value before the spy exists, so its message is not counted in the row's
    // messages.
    bench.window.setDelayTime();
    QCOMPARE(bench.spectrometer->delay_time, start);

    QSignalSpy spoken(bench.window.statusbar, &QStatusBar::messageChanged);
    if (typed) {
        Bench::type(box, text);
    } else {
        // The spin box's inner line edit takes the text directly, without the keyboard path of
        // type; the commit is then called by hand.
        box->findChild<QLineEdit*>()->setText(text);
        bench.window.setDelayTime();
    }
    QCOMPARE(bench.spectrometer->delay_time, stored);
    QCOMPARE(box->value(), stored);
    QCOMPARE(spokenMessages(spoken), messages);
}

void AcquisitionControlTest::unchangedValuesDoNotStopTheRun_data() {
    // Each row types a box's current Bench value: delay 0 s and integration time 1 ms as read from
    // the simulated device.
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::newRow("delay") << "delay_edit"
                           << "0";
    QTest::newRow("integration time") << "itime_spinbox"
                                      << "1";
}

void AcquisitionControlTest::unchangedValuesDoNotStopTheRun() {
    QFETCH(QString, box);
    QFETCH(QString, text);

    Bench bench;
    QSignalSpy spectra(bench.spectrometer, &Spectrometer::update_ws_signal);
    bench.window.continuous_data_action->trigger();
    QVERIFY(spectra.wait(WAIT_MS));

    QSignalSpy spoken(bench.window.statusbar, &QStatusBar::messageChanged);
    // Boxes are found by object name, so the row names must match the window's objectName values.
    Bench::type(bench.window.findChild<QAbstractSpinBox*>(box), text);
    // An unchanged commit speaks no message and leaves the run and presenter untouched.
    QVERIFY(spokenMessages(spoken).isEmpty());
    QVERIFY(bench.window.stop_data_action->isEnabled());
    QVERIFY(!bench.presenter()->stop_clicked);
    const int before = spectra.count();
    QTRY_VERIFY_WITH_TIMEOUT(spectra.count() > before, WAIT_MS);
    bench.window.stop_data_action->trigger();
}

// --- measurement type ----------------------------------------------------------------------------

void AcquisitionControlTest::refusedMeasurementTypes_data() {
    // background says whether a background table is stored; in_force is the type active before the
    // attempt; chosen is the type selected; title and text are the expected refusal box.
    QTest::addColumn<bool>("background");
    QTest::addColumn<QString>("in_force");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    QTest::newRow("background corrected without background")
        << false << "Intensity"
        << "Intensity (Background Corrected)" << NO_BACKGROUND << CORRECTED_NEEDS_BACKGROUND;
    QTest::newRow("sensitivity corrected without background")
        << false << "Intensity"
        << "Intensity (Sensitivity Corrected)" << NO_BACKGROUND << CORRECTED_NEEDS_BACKGROUND;
    QTest::newRow("absorption without background")
        << false << "Intensity"
        << "Absorption" << NO_REFERENCE << NEEDS_REFERENCE;
    QTest::newRow("transmission without reference, background corrected in force")
        << true << "Intensity (Background Corrected)"
        << "Transmission/Reflection" << NO_REFERENCE << NEEDS_REFERENCE;
    QTest::newRow("absorption without reference, sensitivity corrected in force")
        << true << "Intensity (Sensitivity Corrected)"
        << "Absorption" << NO_REFERENCE << NEEDS_REFERENCE;
    // With a background but no reference, absorption is refused whatever intensity type is in
    // force.
    QTest::newRow("absorption without reference, intensity in force")
        << true << "Intensity"
        << "Absorption" << NO_REFERENCE << NEEDS_REFERENCE;
}

void AcquisitionControlTest::refusedMeasurementTypes() {
    QFETCH(bool, background);
    QFETCH(QString, in_force);
    QFETCH(QString, chosen);
    QFETCH(QString, title);
    QFETCH(QString, text);

    Bench bench(false);
    // Only the background is ever stored here, so every type that needs a reference is refused.
    if (background)
        bench.spectrometer->setBackgroundData(QVector<double>(PIXELS, 100.0));
    bench.spectrometer->processor->setMeasurementMode(in_force);
    {
        // Blocking the combo's signals shows in_force without running the presenter's change
        // handling, so no box or message comes from the setup.
        const QSignalBlocker blocker(bench.window.measurement_combo);
        bench.window.measurement_combo->setCurrentText(in_force);
    }

    ModalAnswerer answerer;
    bench.window.measurement_combo->setCurrentText(chosen);
    // Exactly one box, with the expected title and text.
    QCOMPARE(answerer.titles, QStringList{title});
    QCOMPARE(answerer.texts, QStringList{text});
    // The combo goes back to the type still in force, which stays.
    QCOMPARE(bench.window.measurement_combo->currentText(), in_force);
    QCOMPARE(bench.spectrometer->processor->measurement_mode(), in_force);
    // A refused type speaks nothing in the status bar.
    QCOMPARE(bench.message(), QString());
}

void AcquisitionControlTest::acceptedMeasurementTypesLabelThePlot_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("label");

    // Expected left-axis titles: the three intensity types share Counts; the other two have their
    // own units.
    QTest::newRow("Intensity") << "Intensity"
                               << "Counts";
    QTest::newRow("background corrected") << "Intensity (Background Corrected)"
                                          << "Counts";
    QTest::newRow("sensitivity corrected") << "Intensity (Sensitivity Corrected)"
                                           << "Counts";
    QTest::newRow("transmission") << "Transmission/Reflection"
                                  << "Transmission/Reflection";
    QTest::newRow("absorption") << "Absorption"
                                << "Absorbance Units";
}

void AcquisitionControlTest::acceptedMeasurementTypesLabelThePlot() {
    QFETCH(QString, chosen);
    QFETCH(QString, label);

    Bench bench(false);
    // Both tables are stored, so every type passes the checks and is accepted.
    bench.spectrometer->setBackgroundData(QVector<double>(PIXELS, 100.0));
    bench.spectrometer->setReferenceData(QVector<double>(PIXELS, 1000.0));
    // A different type is selected first because setting the combo to its current text is no
    // change; for Absorption the other type is Intensity, and Absorption for the rest.
    const QString other = chosen == QLatin1String("Absorption") ? QStringLiteral("Intensity")
                                                                : QStringLiteral("Absorption");
    bench.window.measurement_combo->setCurrentText(other);

    ModalAnswerer answerer;
    bench.window.measurement_combo->setCurrentText(chosen);
    // No box appears for an accepted type.
    QVERIFY(answerer.titles.isEmpty());
    QCOMPARE(bench.spectrometer->processor->measurement_mode(), chosen);
    // Accepted types are announced as the type name followed by " mode selected.".
    QCOMPARE(bench.message(), chosen + QStringLiteral(" mode selected."));
    // The plot's y-axis title follows the type.
    QCOMPARE(bench.window.plot_view()->plot_window->axisTitle(QwtPlot::yLeft).text(), label);
}

// --- integration time ----------------------------------------------------------------------------

void AcquisitionControlTest::integrationTimeIsReadFromTheDevice_data() {
    // A null QByteArray keeps the plain simulated device; QByteArray("") is non-null but empty, so
    // it selects ItimeAnswerDevice with an empty reply.
    QTest::addColumn<QByteArray>("answer"); // empty: the simulated device's own answer
    QTest::addColumn<double>("microseconds");
    QTest::addColumn<double>("shown");

    // A time the device did not say is not guessed (-1: none recorded): the box keeps its value,
    // the status bar says so, and committing the box sends that value.
    QTest::newRow("device answer") << QByteArray() << 1000.0 << 1.0;
    QTest::newRow("answer that is no number") << QByteArray("<itime:abc>") << -1.0 << 12.5;
    QTest::newRow("no answer") << QByteArray("") << -1.0 << 12.5;
}

void AcquisitionControlTest::integrationTimeIsReadFromTheDevice() {
    QFETCH(QByteArray, answer);
    QFETCH(double, microseconds);
    QFETCH(double, shown);

    // Connects by hand after setting the box to 12.5 ms, so a failed read is seen to leave that
    // value in place.
    Bench bench(false, answer.isNull() ? std::nullopt : std::optional<QByteArray>(answer));
    bench.window.itime_spinbox->setValue(12.5);
    bench.spectrometer->selectCOM(
        COMObject(QStringLiteral("Simulated Device"), QStringLiteral("Simulated Device")));
    bench.window.recallItime();
    QCOMPARE(bench.window.itime_spinbox->value(), shown);
    // A readable answer is stored in microseconds and the test ends there.
    if (microseconds >= 0.0) {
        QCOMPARE(bench.spectrometer->current_itime.get(), std::optional<double>(microseconds));
        return;
    }
    // An unreadable or missing answer records no time at all and announces that the box's value
    // will be sent.
    QCOMPARE(bench.spectrometer->current_itime.get(), std::optional<double>());
    QCOMPARE(bench.message(),
             QStringLiteral("The device did not say its integration time: 12.5 ms is sent at the "
                            "next start"));
    // Committing then sends the box's value: 12.5 ms × 1000 = 12500 µs.
    bench.window.updateItime();
    QCOMPARE(bench.spectrometer->current_itime.get(), std::optional<double>(12500.0));
}

void AcquisitionControlTest::integrationTimeCommit_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("microseconds");
    QTest::addColumn<QString>("message");

    // Each row gives the text typed, the microseconds the device must hold and the status message,
    // which echoes the committed milliseconds.
    QTest::newRow("whole") << "100" << 100000.0 << "Integration time set to 100.0 ms";
    QTest::newRow("fraction") << "2.5" << 2500.0 << "Integration time set to 2.5 ms";
    // 2.01 ms x 1000 is 2009.9999999999998 in binary: the device still gets whole microseconds.
    QTest::newRow("hundredths") << "2.01" << 2010.0 << "Integration time set to 2.01 ms";
    // 0.01 ms ends at the box's lower bound, 0.05 ms, which is 50 µs.
    QTest::newRow("below the minimum") << "0.01" << 50.0 << "Integration time set to 0.05 ms";
    // 20000 ms ends at the upper bound, 10000 ms, which is 10,000,000 µs.
    QTest::newRow("above the maximum")
        << "20000" << 10000000.0 << "Integration time set to 10000.0 ms";
}

void AcquisitionControlTest::integrationTimeCommit() {
    QFETCH(QString, text);
    QFETCH(double, microseconds);
    QFETCH(QString, message);

    // Connected, so the commit reaches the simulated device.
    Bench bench;
    Bench::type(bench.window.itime_spinbox, text);
    QCOMPARE(bench.message(), message);
    // Exact comparisons: QCOMPARE on doubles would forgive the last bit.
    QVERIFY(bench.device->state().itime == microseconds);
    QVERIFY(bench.spectrometer->current_itime.get() == std::optional<double>(microseconds));
    // The command value is the text sent to the device: the microseconds formatted by NumberText.
    QCOMPARE(bench.device->state().command_value,
             std::optional<QString>(NumberText::format(microseconds)));
}

void AcquisitionControlTest::arrowChangedIntegrationTimeIsSentBeforeTheRun() {
    Bench bench;
    // An arrow step changes the box from 1.0 to 2.0 without a commit, so the device still holds
    // 1000 µs.
    QTest::keyClick(bench.window.itime_spinbox, Qt::Key_Up);
    QCOMPARE(bench.window.itime_spinbox->value(), 2.0);
    QCOMPARE(bench.device->state().itime, 1000.0);

    QSignalSpy spectra(bench.spectrometer, &Spectrometer::update_ws_signal);
    bench.window.continuous_data_action->trigger();
    // Starting the run sends the pending 2.0 ms first, as 2000 µs, and reports it.
    QCOMPARE(bench.device->state().itime, 2000.0);
    QCOMPARE(bench.message(), QStringLiteral("Integration time set to 2.0 ms"));
    // The run still goes on at the new time.
    QTRY_VERIFY_WITH_TIMEOUT(spectra.count() >= 2, WAIT_MS);
    QVERIFY(bench.window.stop_data_action->isEnabled());
    bench.window.stop_data_action->trigger();
}

// A 1 s delay makes the run pause between spectra.
void AcquisitionControlTest::integrationTimeChangeDuringTheDelayKeepsTheRunGoing() {
    Bench bench;
    Bench::type(bench.window.delay_edit, QStringLiteral("1"));
    QSignalSpy spectra(bench.spectrometer, &Spectrometer::update_ws_signal);
    bench.window.continuous_data_action->trigger();
    QVERIFY(spectra.wait(WAIT_MS));

    // Within the 1 s pause after a spectrum, when no frame is being read.
    Bench::type(bench.window.itime_spinbox, QStringLiteral("3"));
    // The new time reaches the device at once, and the run neither stops nor marks itself stopped.
    QCOMPARE(bench.device->state().itime, 3000.0);
    QVERIFY(bench.window.stop_data_action->isEnabled());
    QVERIFY(!bench.presenter()->stop_clicked);
    const int before = spectra.count();
    // At least one more spectrum arrives after the change.
    QTRY_VERIFY_WITH_TIMEOUT(spectra.count() > before, WAIT_MS);
    bench.window.stop_data_action->trigger();
}

// --- background and reference --------------------------------------------------------------------

void AcquisitionControlTest::referenceBeforeBackgroundStartsNothing() {
    // Connected, so the refusal comes from the missing background, not a missing device.
    Bench bench;
    ModalAnswerer answerer;
    bench.window.get_reference_action->trigger();

    // One box saying the background must come first; no request is pending and nothing runs.
    QCOMPARE(answerer.titles, QStringList{NO_BACKGROUND});
    QCOMPARE(answerer.texts, QStringList{"A background spectrum must be measured before a "
                                         "reference spectrum can be measured."});
    QVERIFY(!bench.presenter()->set_as_reference);
    QVERIFY(bench.idle());
    QVERIFY(!bench.spectrometer->taskActive());
    QCOMPARE(bench.spectrometer->processor->measurement_mode(), QStringLiteral("Intensity"));
    // The label still reports no reference.
    QCOMPARE(bench.window.ref_selected_label->text(), QStringLiteral("Reference selected: False"));
}

// A background single shot is taken in Intensity; a reference is taken background corrected and
// then restores the type the user chose.
void AcquisitionControlTest::backgroundThenReferenceRestoreTheChosenType() {
    Bench bench;
    Processor* processor = bench.spectrometer->processor;
    QSignalSpy ended(bench.spectrometer, &Spectrometer::single_shot_stop_signal);

    // The background request is flagged and a run starts to take it.
    bench.window.get_background_action->trigger();
    QVERIFY(bench.presenter()->set_as_background);
    QVERIFY(bench.window.stop_data_action->isEnabled());
    QVERIFY(ended.wait(WAIT_MS));
    // The flag is cleared once the spectrum has been stored as the background, with the full table
    // length.
    QVERIFY(!bench.presenter()->set_as_background);
    QCOMPARE(bench.window.bg_selected_label->text(), QStringLiteral("Background selected: True"));
    QCOMPARE(processor->background_data().size(), PIXELS);
    QCOMPARE(processor->measurement_mode(), QStringLiteral("Intensity"));
    QVERIFY(bench.idle());

    const QString chosen = QStringLiteral("Intensity (Sensitivity Corrected)");
    bench.window.measurement_combo->setCurrentText(chosen);
    QCOMPARE(processor->measurement_mode(), chosen);

    // Sensitivity corrected is accepted here because the background now exists.
    bench.window.get_reference_action->trigger();
    QVERIFY(bench.presenter()->set_as_reference);
    // Measured background corrected; the combo keeps showing the user's choice.
    QCOMPARE(processor->measurement_mode(), QStringLiteral("Intensity (Background Corrected)"));
    QCOMPARE(bench.window.measurement_combo->currentText(), chosen);
    // When the reference shot ends, its table is stored and the chosen type is back in force.
    QVERIFY(ended.wait(WAIT_MS));
    QVERIFY(!bench.presenter()->set_as_reference);
    QCOMPARE(bench.window.ref_selected_label->text(), QStringLiteral("Reference selected: True"));
    QCOMPARE(processor->reference_data().size(), PIXELS);
    QCOMPARE(processor->measurement_mode(), chosen);
    QVERIFY(bench.idle());
}

// A background and a reference keep the integration time, accumulation and averaging they were
// measured with: when the settings in force differ, the labels say how, and a corrected type
// that uses them gets a warning above the plot. Nothing is blocked.
void AcquisitionControlTest::backgroundAndReferenceKeepTheirSettings() {
    Bench bench;
    QSignalSpy ended(bench.spectrometer, &Spectrometer::single_shot_stop_signal);
    // Sets the box and commits directly, without typing.
    const auto commitItime = [&bench](double ms) {
        bench.window.itime_spinbox->setValue(ms);
        bench.window.updateItime();
    };
    // Sets the accumulation and commits it the same way.
    const auto commitAccumulation = [&bench](int count) {
        bench.window.acc_spin->setValue(count);
        bench.window.setAccumulationLookBack();
    };
    QLabel* background = bench.window.bg_selected_label;
    QLabel* reference = bench.window.ref_selected_label;
    QLabel* warning = bench.window.main_view->stale_warning_label;

    // Both tables are measured at 100 ms with accumulation and averaging at 1.
    commitItime(100.0);
    bench.window.get_background_action->trigger();
    QVERIFY(ended.wait(WAIT_MS));
    bench.window.get_reference_action->trigger();
    QVERIFY(ended.wait(WAIT_MS));
    QCOMPARE(background->text(), QStringLiteral("Background selected: True"));
    QCOMPARE(reference->text(), QStringLiteral("Reference selected: True"));
    // Only the start of the tooltip is compared; the full text is printed if the check fails.
    QVERIFY2(background->toolTip().startsWith(QStringLiteral(
                 "Background measured with 100 ms, accumulation 1, averaging 1, measured 20")),
             qPrintable(background->toolTip()));
    // Matching settings leave the label unstyled.
    QVERIFY(background->styleSheet().isEmpty());

    // The note lists each setting that differs as measured ≠ in force.
    const QString stale = QStringLiteral("(stale: 100 ms ≠ 12.4 ms)");
    commitItime(12.4);
    QCOMPARE(background->text(), QStringLiteral("Background selected: True ") + stale);
    QCOMPARE(reference->text(), QStringLiteral("Reference selected: True ") + stale);
    // A stale table colours its label.
    QVERIFY(background->styleSheet().contains(QStringLiteral("color")));
    // Intensity uses neither table.
    QVERIFY(warning->isHidden());

    // Each type is paired with the warning expected above the plot; an empty string means the
    // warning is hidden.
    const struct {
        const char* type;
        const char* warning; // empty: none
    } types[] = {
        {"Intensity (Background Corrected)",
         "Warning: the background (100 ms ≠ 12.4 ms) was measured with other settings than those "
         "in force; Intensity (Background Corrected) values may be off."},
        {"Transmission/Reflection",
         "Warning: the background (100 ms ≠ 12.4 ms) and the reference (100 ms ≠ 12.4 ms) were "
         "measured with other settings than those in force; Transmission/Reflection values may "
         "be off."},
        {"Intensity", ""},
        {"Absorption",
         "Warning: the background (100 ms ≠ 12.4 ms) and the reference (100 ms ≠ 12.4 ms) were "
         "measured with other settings than those in force; Absorption values may be off."},
    };
    // The types alternate so the warning is seen both shown and hidden again (Intensity hides it).
    for (const auto& type : types) {
        bench.window.measurement_combo->setCurrentText(QString::fromUtf8(type.type));
        QCOMPARE(bench.spectrometer->processor->measurement_mode(), QString::fromUtf8(type.type));
        // For an empty warning the first character is '\0', so !*type.warning is true and the
        // label is expected hidden.
        QCOMPARE(warning->isHidden(), !*type.warning);
        QCOMPARE(warning->text(), QString::fromUtf8(type.warning));
    }

    // Measuring goes on: the warning only warns.
    bench.window.single_shot_data_action->trigger();
    QVERIFY(ended.wait(WAIT_MS));
    // The sixth entry of the new spectrum's configuration is expected to hold the type it was
    // measured with.
    QCOMPARE(bench.window.workspace_view()->workspace_model->lastSpectrum()->config().at(5).second,
             QVariant(QStringLiteral("Absorption")));

    // Accumulation 5 against the tables' 1 adds a second item to the stale note.
    commitAccumulation(5);
    QCOMPARE(background->text(),
             QStringLiteral("Background selected: True (stale: 100 ms ≠ 12.4 ms, accumulation "
                            "1 ≠ 5)"));
    // Restoring both settings clears the notes, the colour and the warning.
    commitItime(100.0);
    commitAccumulation(1);
    QCOMPARE(background->text(), QStringLiteral("Background selected: True"));
    QCOMPARE(reference->text(), QStringLiteral("Reference selected: True"));
    QVERIFY(background->styleSheet().isEmpty());
    QVERIFY(warning->isHidden());
}

void AcquisitionControlTest::stopDropsAPendingBackgroundOrReferenceRequest_data() {
    QTest::addColumn<bool>("reference");
    QTest::newRow("background") << false;
    QTest::newRow("reference") << true;
}

// A background or reference asked for during a continuous run is taken from the run's next
// spectrum. A stop before that spectrum came drops the request: the type in force comes back,
// and no later spectrum becomes the background or reference by accident.
void AcquisitionControlTest::stopDropsAPendingBackgroundOrReferenceRequest() {
    // Selects which pending request the stop must drop.
    QFETCH(bool, reference);

    Bench bench;
    Processor* processor = bench.spectrometer->processor;
    QSignalSpy ended(bench.spectrometer, &Spectrometer::single_shot_stop_signal);
    // A background is measured first, so both requests are accepted and sensitivity corrected can
    // be chosen.
    bench.window.get_background_action->trigger();
    QVERIFY(ended.wait(WAIT_MS));
    const QVector<double> background = processor->background_data();
    QCOMPARE(background.size(), PIXELS);
    const QString chosen = QStringLiteral("Intensity (Sensitivity Corrected)");
    bench.window.measurement_combo->setCurrentText(chosen);
    QCOMPARE(processor->measurement_mode(), chosen);
    QSignalSpy spectra(bench.spectrometer, &Spectrometer::update_ws_signal);
    // A continuous run is started; a background or reference requested now would be taken from its
    // next spectrum.
    bench.window.continuous_data_action->trigger();
    QVERIFY(spectra.wait(WAIT_MS));

    // Asked for and stopped with no event processed in between: no spectrum came for it.
    (reference ? bench.window.get_reference_action : bench.window.get_background_action)->trigger();
    // The request is flagged, then stop comes before any event loop pass can deliver a spectrum.
    QVERIFY(reference ? bench.presenter()->set_as_reference : bench.presenter()->set_as_background);
    bench.window.stop_data_action->trigger();
    // The stop drops both flags and leaves the chosen type in force.
    QVERIFY(!bench.presenter()->set_as_background);
    QVERIFY(!bench.presenter()->set_as_reference);
    QCOMPARE(processor->measurement_mode(), chosen);
    QTRY_VERIFY_WITH_TIMEOUT(!bench.spectrometer->taskActive(), WAIT_MS);

    // The next spectrum is an ordinary one.
    bench.window.single_shot_data_action->trigger();
    QVERIFY(ended.wait(WAIT_MS));
    QCOMPARE(processor->background_data(), background);
    QVERIFY(processor->reference_data().isEmpty());
    QCOMPARE(bench.window.ref_selected_label->text(), QStringLiteral("Reference selected: False"));
    QCOMPARE(processor->measurement_mode(), chosen);
    const auto last = bench.window.workspace_view()->workspace_model->lastSpectrum();
    QVERIFY(last);
    QVERIFY(!last->spectrum_type().has_value());
}

// --- a port that was closed, tables that do not fit
// -----------------------------------------------

// The connection dialog closed without connecting leaves the port closed: a commit of the
// integration time or a calibration reset changes nothing and says so, instead of claiming it.
void AcquisitionControlTest::commitsOnAClosedPortSayNoDevice() {
    // A single shot runs first so an integration time is recorded and the task has ended before
    // the port is closed.
    Bench bench;
    QSignalSpy ended(bench.spectrometer, &Spectrometer::single_shot_stop_signal);
    bench.window.single_shot_data_action->trigger();
    QVERIFY(ended.wait(WAIT_MS));
    QTRY_VERIFY_WITH_TIMEOUT(!bench.spectrometer->taskActive(), WAIT_MS);
    const auto before = bench.spectrometer->current_itime.get();
    // Closes the port directly, as a connection dialog closed without connecting leaves it.
    bench.spectrometer->closeCOMPort();
    QSignalSpy messages(bench.window.statusbar, &QStatusBar::messageChanged);

    // The commit is refused with a no-device message, and the recorded time stays as before.
    Bench::type(bench.window.itime_spinbox, QStringLiteral("250"));
    QCOMPARE(bench.message(), QStringLiteral("No device connected"));
    QCOMPARE(bench.spectrometer->current_itime.get(), before);

    // Enabled by hand so the presenter's own check is reached.
    bench.window.reset_calibration_action->setEnabled(true);
    bench.window.reset_calibration_action->trigger();
    QCOMPARE(bench.message(), QStringLiteral("No device connected"));

    // The calibration tool writes to the device: it says so first, then opens so that points
    // can be picked (the answerer closes it).
    bench.window.calibrate_action->setEnabled(true);
    // Cleared so the message after the calibration tool can only come from it.
    bench.updateStatusBarToNothing();
    {
        // The answerer is scoped to the tool's opening, closing the no-device box and then the
        // tool.
        ModalAnswerer answerer;
        bench.window.calibrate_action->trigger();
        QCOMPARE(answerer.titles, QStringList{QStringLiteral("No device connected")});
    }
    QCOMPARE(bench.message(), QStringLiteral("No device connected"));
    // The tool still opens after the warning.
    QVERIFY(bench.presenter()->calibration_window);
    // Across the whole test, no success message for the calibration reset or the integration time
    // may have been spoken.
    const QStringList spoken = spokenMessages(messages);
    QVERIFY2(!spoken.contains(QStringLiteral("Calibration Reset")), qPrintable(spoken.join('|')));
    QVERIFY2(std::none_of(spoken.cbegin(), spoken.cend(),
                          [](const QString& m) { return m.startsWith("Integration time set"); }),
             qPrintable(spoken.join('|')));
}

// A background measured on a device with another pixel range does not fit this device's frames:
// the start is refused with the lengths, and nothing runs.
void AcquisitionControlTest::tablesOfAnotherLengthStartNoRun() {
    // A 1000-value background against frames of PIXELS values, with a type that uses the
    // background.
    Bench bench;
    bench.spectrometer->setBackgroundData(QVector<double>(1000, 100.0));
    bench.spectrometer->processor->setMeasurementMode(
        QStringLiteral("Intensity (Background Corrected)"));
    ModalAnswerer answerer;
    bench.window.continuous_data_action->trigger();
    // The start is refused with one box whose text names both lengths, and no run begins.
    QCOMPARE(answerer.titles, QStringList{QStringLiteral("Cannot Measure")});
    QVERIFY2(answerer.texts.value(0).contains(QStringLiteral("1000")) &&
                 answerer.texts.value(0).contains(QString::number(PIXELS)),
             qPrintable(answerer.texts.value(0)));
    QVERIFY(bench.idle());
    QVERIFY(!bench.spectrometer->taskActive());
}

// Tables that stop fitting during a run (here: a background of another length put in place
// directly) make the processor refuse the next spectrum: the run ends, with one message naming
// the lengths, and the buttons are idle again.
void AcquisitionControlTest::aRefusedSpectrumEndsTheRunWithOneMessage() {
    // Starts a run first; the mismatching background is then put in place during it.
    Bench bench;
    QSignalSpy spectra(bench.spectrometer, &Spectrometer::update_ws_signal);
    bench.window.continuous_data_action->trigger();
    QVERIFY(spectra.wait(WAIT_MS));

    ModalAnswerer answerer;
    // Set while the run goes on, so the next spectrum is the one the processor refuses.
    bench.spectrometer->setBackgroundData(QVector<double>(1000, 100.0));
    bench.spectrometer->processor->setMeasurementMode(
        QStringLiteral("Intensity (Background Corrected)"));
    // Waits for the refusal box, then for the task to end.
    QTRY_VERIFY_WITH_TIMEOUT(!answerer.titles.isEmpty(), WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(!bench.spectrometer->taskActive(), WAIT_MS);
    // What the ended task still had queued is delivered: it brings no second message.
    QCoreApplication::processEvents();
    // Exactly one box names both lengths, and the buttons, the stop flag and the status are back
    // to idle.
    QCOMPARE(answerer.titles, QStringList{QStringLiteral("Cannot Measure")});
    QVERIFY2(answerer.texts.value(0).contains(QStringLiteral("1000")) &&
                 answerer.texts.value(0).contains(QString::number(PIXELS)),
             qPrintable(answerer.texts.value(0)));
    QVERIFY(bench.idle());
    QVERIFY(bench.presenter()->stop_clicked);
    QCOMPARE(bench.window.device_status_label->text(), QStringLiteral("Device status: Idle"));
}

// --- light level, frame rate, bad frames, errors -------------------------------------------------

void AcquisitionControlTest::lightLevelWarning_data() {
    // Each row is a sequence of frame peaks and the status message expected after the last one; an
    // empty message means the status bar was cleared.
    QTest::addColumn<QList<int>>("peaks");
    QTest::addColumn<QString>("message");

    const QString warning = QStringLiteral("Warning: Light intensity too high.");
    // A peak equal to 60000 is not too high, and the status bar ends empty, so even the earlier
    // delay message is cleared.
    QTest::newRow("at the threshold") << QList<int>{60000} << QString();
    QTest::newRow("one count above") << QList<int>{60001} << warning;
    QTest::newRow("saturated") << QList<int>{65535} << warning;
    // Only the last frame counts: a dim frame after a bright one clears the warning, and a bright
    // one after a dim one raises it.
    QTest::newRow("the next frame clears it") << QList<int>{60001, 59000} << QString();
    QTest::newRow("a bright frame after a dim one") << QList<int>{100, 60001} << warning;
}

void AcquisitionControlTest::lightLevelWarning() {
    QFETCH(QList<int>, peaks);
    QFETCH(QString, message);

    Bench bench(false);
    // Puts an unrelated message in place so the test shows whether the peak check replaces or
    // clears it.
    bench.window.updateStatusBar(QStringLiteral("Delay time set to 2.0 s"));
    for (int peak : peaks)
        emit bench.spectrometer->check_peak_signal(peak);
    QCOMPARE(bench.message(), message);
}

void AcquisitionControlTest::frameRateLabel() {
    Bench bench(false);
    // The rate is shown after the label prefix.
    emit bench.spectrometer->update_fps_signal(12);
    QCOMPARE(bench.window.fps_status_label->text(), QStringLiteral("FPS: 12"));
    QVERIFY(bench.window.fpsEnabled());

    // Turning the rate display off empties the label.
    bench.window.fps_action->trigger();
    QVERIFY(bench.window.fps_status_label->text().isEmpty());
    QVERIFY(!bench.window.fpsEnabled());

    // Turning it back on shows the bare prefix until the next rate arrives.
    bench.window.fps_action->trigger();
    QCOMPARE(bench.window.fps_status_label->text(), QStringLiteral("FPS: "));
    QVERIFY(bench.window.fpsEnabled());
}

void AcquisitionControlTest::badFramesShowBesideTheDeviceStatus() {
    Bench bench;
    // While idle a bad-frame signal leaves the status unchanged.
    emit bench.spectrometer->bad_frame_signal(bench.spectrometer->errors + 1);
    QCOMPARE(bench.window.device_status_label->text(), QStringLiteral("Device status: Idle"));

    QSignalSpy spectra(bench.spectrometer, &Spectrometer::update_ws_signal);
    bench.window.continuous_data_action->trigger();
    QVERIFY(spectra.wait(WAIT_MS));
    // The signal carries a running total. Emitting the current count plus 2 during the run is
    // expected to show 2, so the label counts from the value errors held at that point.
    const int before = bench.spectrometer->errors;
    emit bench.spectrometer->bad_frame_signal(before + 2);
    QCOMPARE(bench.window.device_status_label->text(),
             QStringLiteral("Device status: Taking Spectrum (bad frames: 2)"));

    // Stop brings the status back to plain Idle, without the count.
    bench.window.stop_data_action->trigger();
    QCOMPARE(bench.window.device_status_label->text(), QStringLiteral("Device status: Idle"));
}

void AcquisitionControlTest::restartSessionAsksFirst_data() {
    // The button is stored as an int and cast back to QMessageBox::StandardButton when used.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("cleared");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("texts");
    // Yes to the restart leads to the workspace's own question, answered Yes as well.
    QTest::newRow("Yes") << int(QMessageBox::Yes) << true
                         << QStringList{"Restart session?", "Clear Workspace?"}
                         << QStringList{"Are you sure you want to restart session?",
                                        "Are you sure you want to delete all spectra from the "
                                        "workspace?"};
    // Answered No, only the first question is asked and the workspace keeps its spectrum.
    QTest::newRow("No") << int(QMessageBox::No) << false << QStringList{"Restart session?"}
                        << QStringList{"Are you sure you want to restart session?"};
}

void AcquisitionControlTest::restartSessionAsksFirst() {
    QFETCH(int, answer);
    QFETCH(bool, cleared);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, texts);

    Bench bench(false);
    WorkspacePresenter* presenter = bench.window.workspace_view()->workspace_view_presenter;
    const Workspace* workspace = bench.window.workspace_view()->workspace_model;
    // Adds a spectrum so that clearing the workspace can be seen.
    presenter->updateWorkspace(QVector<double>(PIXELS, 1.0));
    QVERIFY(workspace->lastSpectrum());

    ModalAnswerer answerer(static_cast<QMessageBox::StandardButton>(answer));
    bench.window.new_action->trigger();
    QCOMPARE(answerer.titles, titles);
    QCOMPARE(answerer.texts, texts);
    // A cleared workspace has no last spectrum.
    QCOMPARE(workspace->lastSpectrum() == nullptr, cleared);
}

void AcquisitionControlTest::acquisitionErrorsReachTheErrorBox() {
    Bench bench(false);
    // The record's type and message, with an empty third field, are expected as "type: message" in
    // a non-modal error box.
    emit bench.spectrometer->traceback_signal(
        ErrorRecord{QStringLiteral("SerialError"), QStringLiteral("port vanished"), {}});
    QVERIFY(bench.window.errorBox());
    QCOMPARE(bench.window.errorBox()->text(), QStringLiteral("SerialError: port vanished"));
    QVERIFY(!bench.window.errorBox()->isModal());
}

// Creates the application and runs every private slot as a test; the moc include after it is
// needed because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(AcquisitionControlTest)

#include "AcquisitionControlTest.moc"
