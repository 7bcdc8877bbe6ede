/*
 * Exercises the tool bar's automatic integration-time search against an emulated spectrometer
 * driven through SupervisionBench. Each test connects the bench, sets the emulator's light with a
 * control command, triggers the Auto action and waits on the presenter's ended signal, whose first
 * argument is an AutoExposureResult. Outcomes are checked in three places that must agree: the
 * integration-time box, the emulator's own "itime", "pending" and "stops" stats, and the status
 * bar message. The two helpers are shared by the tests: one polls until a frame is being exposed,
 * the other commits a box value as the user would.
 */
#include "presenters/AutoExposurePresenter.h"
#include "device/MeasurementConditions.h"
#include "device/Spectrometer.h"
#include "presenters/MainWindowPresenter.h"
#include "shell/MainWindow.h"
#include "support/SimulatedWindow.h"
#include "support/SupervisionBench.h"
#include "views/AutoTargetDialog.h"
#include "views/CommandWindowView.h"
#include "widgets/BoundedDoubleSpinBox.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

namespace {

// Upper bound, in milliseconds, for every signal wait and poll in this file.
constexpr int WAIT_MS = 30000;
// The emulator's peak rises 51428 counts above its dark level of 1000 (to 80 % of full scale)
// in 12.4 ms.
const QByteArray LIGHT_12_4_MS = QByteArray::number(51428.0 / 12.4);

// Polls the emulator's "pending" stat until it reaches 1 and returns false once 30 s pass first;
// tests use it to act while the search has an exposure under way.
bool waitForExposure(EmulatorProcess& emulator) {
    QDeadlineTimer deadline(WAIT_MS);
    while (emulator.stat("pending") < 1) {
        if (deadline.hasExpired())
            return false;
        // qWait keeps the event loop turning, so the spectrometer's traffic and the presenter's
        // slots progress while polling; a plain sleep would stall them.
        QTest::qWait(10);
    }
    return true;
}

// Commits a time in the box as the user's Return does.
void commitItime(MainWindow& window, double ms) {
    // setValue only changes the widget; updateItime is what sends the value to the device, so both
    // calls are needed, in this order.
    window.itime_spinbox->setValue(ms);
    window.updateItime();
}

} // namespace

// The tool bar's "Auto": the integration time found against the emulated sensor, shown in the
// box and the status bar; stopping it, losing the device and the refusals.
class AutoExposurePresenterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void findsTheTimeWhateverTheAccumulation();
    void theTargetIsChosenAndRemembered();
    void aStopPutsTheTimeBack();
    void aLostDeviceEndsTheSearch();
    // Qt Test runs the next slot once for each row added here, and the slot reads the row's "what"
    // with QFETCH.
    void whatUsesThePortEndsTheSearchFirst_data();
    void whatUsesThePortEndsTheSearchFirst();
    void neverDuringARunNorWithoutADevice();
    void screenshot();
};

// Even with accumulation 5 and averaging 3, the search must land within 5 % of 12.4 ms, the time
// at which the emulated peak reaches 80 % of full scale.
void AutoExposurePresenterTest::findsTheTimeWhateverTheAccumulation() {
    SupervisionBench bench;
    bench.connect();
    QVERIFY(bench.window.spectrometer->hasOpenPort());
    // The light is given in counts per millisecond: 51428 / 12.4 ≈ 4147.4, so 12.4 ms lifts the
    // peak from 1000 to 52428, which is 80 % of 65535.
    QCOMPARE(bench.emulator.sendControl("light " + LIGHT_12_4_MS), QByteArray("ok"));
    // Accumulation and averaging would sum and average frames: the search takes single ones.
    bench.window.acc_spin->setValue(5);
    bench.window.setAccumulationLookBack();
    bench.window.avg_spin->setValue(3);
    bench.window.setAveragingLookBack();
    // The background is taken at 100 ms so that, once the search changes the time, it is reported
    // as stale.
    commitItime(bench.window, 100.0);
    // A background measured at 100 ms.
    QSignalSpy shot(bench.window.spectrometer, &Spectrometer::single_shot_stop_signal);
    bench.window.get_background_action->trigger();
    QVERIFY(shot.wait(WAIT_MS));
    QCOMPARE(bench.window.bg_selected_label->text(), QStringLiteral("Background selected: True"));

    AutoExposurePresenter* presenter = bench.presenter()->auto_exposure;
    QSignalSpy ended(presenter, &AutoExposurePresenter::ended);
    QAction* action = bench.window.auto_itime_action;
    QCOMPARE(action->iconText(), QStringLiteral("Auto"));
    // While the search runs, the action turns into "Stop Auto", the box and both data actions are
    // disabled and only stop stays enabled.
    action->trigger();
    QVERIFY(presenter->isRunning());
    QCOMPARE(action->iconText(), QStringLiteral("Stop Auto"));
    QVERIFY(!bench.window.itime_spinbox->isEnabled());
    QVERIFY(!bench.window.continuous_data_action->isEnabled());
    QVERIFY(!bench.window.single_shot_data_action->isEnabled());
    QVERIFY(bench.window.stop_data_action->isEnabled());
    QVERIFY(ended.wait(WAIT_MS));

    // ended.at(0) is the argument list of the first emission; its first argument holds the result.
    const auto result = ended.at(0).at(0).value<AutoExposureResult>();
    QCOMPARE(result.outcome, AutoExposure::Outcome::Reached);
    const double box = bench.window.itime_spinbox->value();
    // 5 % of 12.4 ms is 0.62 ms, so the box must lie between 11.78 and 13.02 ms.
    QVERIFY2(std::abs(box - 12.4) <= 0.05 * 12.4, qPrintable(QString::number(box)));
    // The emulator counts in microseconds: a box of 12.40 ms must read 12400.
    QCOMPARE(bench.emulator.stat("itime"), qRound64(box * 1000.0));
    QCOMPARE(*bench.window.spectrometer->current_itime.get(), box * 1000.0);
    // The message repeats the box with two decimals, e.g. "Integration time 12.40 ms: peak at … %
    // of full scale".
    QVERIFY2(bench.message().startsWith(
                 QStringLiteral("Integration time %1 ms: peak at ").arg(box, 0, 'f', 2)),
             qPrintable(bench.message()));
    QVERIFY(bench.message().endsWith(QStringLiteral("% of full scale")));
    QVERIFY(bench.idle());
    QVERIFY(bench.window.itime_spinbox->isEnabled());
    QCOMPARE(action->iconText(), QStringLiteral("Auto"));
    QCOMPARE(bench.window.device_status_label->text(), QStringLiteral("Device status: Idle"));
    // The background now belongs to other settings.
    QCOMPARE(bench.window.bg_selected_label->text(),
             QStringLiteral("Background selected: True (stale: 100 ms ≠ %1 ms)")
                 .arg(MeasurementConditions::numberText(box)));

    // The box holds what the device holds: a single shot that commits the box changes nothing.
    bench.window.single_shot_data_action->trigger();
    // The single shot commits the box again; an unchanged device time proves the box already held
    // what the device holds.
    QTRY_VERIFY_WITH_TIMEOUT(bench.idle(), WAIT_MS);
    QCOMPARE(bench.emulator.stat("itime"), qRound64(box * 1000.0));
}

// The target starts at 80 %; the dialog is opened twice with 50 entered, first cancelled, then
// accepted.
void AutoExposurePresenterTest::theTargetIsChosenAndRemembered() {
    SupervisionBench bench;
    bench.connect();
    QCOMPARE(bench.emulator.sendControl("light " + LIGHT_12_4_MS), QByteArray("ok"));
    AutoExposurePresenter* presenter = bench.presenter()->auto_exposure;
    QCOMPARE(presenter->targetPercent(), 80);

    // Cancelled: nothing changes. Accepted: the new target is kept.
    for (const bool accept : {false, true}) {
        // The driver is queued before the trigger because the trigger returns only after the modal
        // dialog closes; QTRY_VERIFY waits until that dialog is the active modal widget.
        QTimer::singleShot(0, [accept] {
            QTRY_VERIFY(qobject_cast<AutoTargetDialog*>(QApplication::activeModalWidget()));
            auto* dialog = qobject_cast<AutoTargetDialog*>(QApplication::activeModalWidget());
            QCOMPARE(dialog->target_spinbox->minimum(), 10);
            // Up to 87 %: a search inside its tolerance never sets off the light warning.
            QCOMPARE(dialog->target_spinbox->maximum(), 87);
            dialog->target_spinbox->setValue(50);
            if (accept)
                dialog->accept();
            else
                dialog->reject();
        });
        bench.window.auto_target_action->trigger();
        QCOMPARE(presenter->targetPercent(), accept ? 50 : 80);
    }
    // The accepted target is persisted under this settings key.
    QCOMPARE(QSettings().value(QStringLiteral("Auto Integration Time/target")).toInt(), 50);

    QSignalSpy ended(presenter, &AutoExposurePresenter::ended);
    // Starting from 1 ms, the search must still climb to the new 50 % target.
    commitItime(bench.window, 1.0);
    bench.window.auto_itime_action->trigger();
    QVERIFY(ended.wait(WAIT_MS));
    const auto result = ended.at(0).at(0).value<AutoExposureResult>();
    QCOMPARE(result.outcome, AutoExposure::Outcome::Reached);
    // Half of 65535 is 32767.5; 5 % of that allows about ±1638 counts.
    QVERIFY2(std::abs(result.peak - 0.5 * 65535.0) <= 0.05 * 0.5 * 65535.0,
             qPrintable(QString::number(result.peak)));
    // Removing the group lets the next run start again from the default 80 %, which the check
    // above expects.
    QSettings().remove(QStringLiteral("Auto Integration Time"));
}

// With light 1, 4000 ms raises the peak only 4000 counts above the dark level, far below the
// target, so the search is still running when it is stopped.
void AutoExposurePresenterTest::aStopPutsTheTimeBack() {
    SupervisionBench bench;
    bench.connect();
    QCOMPARE(bench.emulator.sendControl("light 1"), QByteArray("ok"));
    commitItime(bench.window, 4000.0);
    AutoExposurePresenter* presenter = bench.presenter()->auto_exposure;
    QSignalSpy ended(presenter, &AutoExposurePresenter::ended);

    // Both ways of stopping are run in turn against the same spy, cleared before each round.
    const struct {
        const char* how;
        QAction* action;
    } stops[] = {{"the tool bar's stop", bench.window.stop_data_action},
                 {"the action again", bench.window.auto_itime_action}};
    for (const auto& stop : stops) {
        ended.clear();
        bench.window.auto_itime_action->trigger();
        // Stopping only once an exposure is under way checks that the outstanding frame is
        // abandoned too.
        QVERIFY2(waitForExposure(bench.emulator), stop.how);
        stop.action->trigger();
        QVERIFY2(ended.wait(WAIT_MS), stop.how);
        QCOMPARE(bench.message(),
                 QStringLiteral("Auto integration time stopped; integration time back at "
                                "4000.00 ms"));
        QCOMPARE(bench.window.itime_spinbox->value(), 4000.0);
        // 4000 ms is 4000000 µs; "pending" at 0 means no exposure is left outstanding.
        QCOMPARE(bench.emulator.stat("itime"), 4000000);
        QCOMPARE(bench.emulator.stat("pending"), 0);
        QVERIFY(bench.idle());
    }
}

// The device vanishes during an exposure; the search must end as Lost and give back the box and
// the action.
void AutoExposurePresenterTest::aLostDeviceEndsTheSearch() {
    SupervisionBench bench;
    bench.connect();
    QCOMPARE(bench.emulator.sendControl("light 1"), QByteArray("ok"));
    commitItime(bench.window, 3000.0);
    AutoExposurePresenter* presenter = bench.presenter()->auto_exposure;
    QSignalSpy ended(presenter, &AutoExposurePresenter::ended);
    bench.window.auto_itime_action->trigger();
    QVERIFY(waitForExposure(bench.emulator));
    QVERIFY(bench.vanish());
    QVERIFY(ended.wait(WAIT_MS));
    const auto result = ended.at(0).at(0).value<AutoExposureResult>();
    QCOMPARE(result.end, AutoExposureResult::End::Lost);
    QVERIFY(!presenter->isRunning());
    QVERIFY(bench.window.itime_spinbox->isEnabled());
    QCOMPARE(bench.window.auto_itime_action->iconText(), QStringLiteral("Auto"));
}

void AutoExposurePresenterTest::whatUsesThePortEndsTheSearchFirst_data() {
    QTest::addColumn<QString>("what");
    QTest::newRow("the console") << QStringLiteral("console");
    QTest::newRow("the connection dialog") << QStringLiteral("dialog");
    QTest::newRow("closing the window") << QStringLiteral("close");
}

// The search is stopped, and the time in force before put back on the device, before the console
// sends, the connection dialog closes the port or the window closes: the device never keeps an
// intermediate time of the search, nor sends a frame of it later.
void AutoExposurePresenterTest::whatUsesThePortEndsTheSearchFirst() {
    // Each row uses the port differently while the search exposes; every path must end the search
    // once and put the 400 ms back on the device.
    QFETCH(QString, what);
    SupervisionBench bench;
    bench.connect();
    QCOMPARE(bench.emulator.sendControl("light 1"), QByteArray("ok"));
    commitItime(bench.window, 400.0);
    AutoExposurePresenter* presenter = bench.presenter()->auto_exposure;
    QSignalSpy ended(presenter, &AutoExposurePresenter::ended);
    bench.window.auto_itime_action->trigger();
    // The second frame, at the longest time.
    QTRY_VERIFY_WITH_TIMEOUT(
        bench.emulator.stat("itime") == 10000000 && bench.emulator.stat("pending") > 0, WAIT_MS);
    // The stop count before the interruption lets the check below prove that an exposure was
    // stopped.
    const qint64 stopsBefore = bench.emulator.stat("stops");

    if (what == QStringLiteral("console")) {
        // The console is closed as soon as it shows.
        QTimer closer;
        // The console is opened from within this call, so a 10 ms timer looks for it as the active
        // modal widget and closes it.
        connect(&closer, &QTimer::timeout, [] {
            if (auto* console = qobject_cast<CommandWindowView*>(QApplication::activeModalWidget()))
                console->close();
        });
        closer.start(10);
        bench.presenter()->openCommandWindow();
    } else if (what == QStringLiteral("dialog")) {
        // The driver clicks connect in each connection dialog it sees and counts them.
        ConnectionDialogDriver driver(
            [](ConnectionWindowView* dialog) { dialog->connect_button->click(); });
        bench.presenter()->openConnectionWindow();
        QCOMPARE(driver.dialogs, 1);
        // The device was found again: no frame of the search answered the probe.
        QVERIFY(bench.spectrometer->hasOpenPort());
    } else {
        // closeProcedure receives the event the window would get; an accepted event means the
        // close goes ahead.
        QCloseEvent event;
        bench.presenter()->closeProcedure(&event);
        QVERIFY(event.isAccepted());
    }
    // Whatever the path, ended fires exactly once.
    QCOMPARE(ended.count(), 1);
    QVERIFY(!presenter->isRunning());
    // 400 ms restored on the device reads 400000 µs.
    QCOMPARE(bench.emulator.stat("itime"), 400000);
    QVERIFY(bench.emulator.stat("stops") > stopsBefore);
    QCOMPARE(bench.emulator.stat("pending"), 0);
    QCOMPARE(bench.window.itime_spinbox->value(), 400.0);
}

// Two refusals: no device connected, and a continuous run in progress.
void AutoExposurePresenterTest::neverDuringARunNorWithoutADevice() {
    {
        // The scoped window is destroyed before the bench is built.
        MainWindow window(nullptr);
        initWithSimulatedDevice(window, false);
        // toggle is called directly, so the refusal is checked without relying on the action's
        // enabled state.
        window.main_window_presenter->auto_exposure->toggle();
        QVERIFY(!window.main_window_presenter->auto_exposure->isRunning());
        QCOMPARE(window.statusbar->currentMessage(), QStringLiteral("No device connected"));
    }
    SupervisionBench bench;
    bench.connect();
    bench.window.continuous_data_action->trigger();
    QVERIFY(!bench.window.auto_itime_action->isEnabled());
    AutoExposurePresenter* presenter = bench.presenter()->auto_exposure;
    // The action is disabled during the run, so the presenter is driven directly to reach its
    // refusal message.
    presenter->toggle();
    QVERIFY(!presenter->isRunning());
    QCOMPARE(bench.message(),
             QStringLiteral("Stop the measurement before finding the integration time"));
    bench.window.stop_data_action->trigger();
    QVERIFY(bench.window.auto_itime_action->isEnabled());
}

// Runs only when QUORIX_SCREENSHOTS names a folder; otherwise it is skipped.
void AutoExposurePresenterTest::screenshot() {
    // QUORIX_SCREENSHOTS=<folder> keeps a picture of the window after Auto for a look by eye.
    const QString folder = qEnvironmentVariable("QUORIX_SCREENSHOTS");
    if (folder.isEmpty())
        QSKIP("QUORIX_SCREENSHOTS names no folder for pictures");
    SupervisionBench bench;
    bench.connect();
    bench.window.resize(1280, 800);
    bench.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bench.window));
    QCOMPARE(bench.emulator.sendControl("light " + LIGHT_12_4_MS), QByteArray("ok"));
    commitItime(bench.window, 100.0);
    QSignalSpy shot(bench.window.spectrometer, &Spectrometer::single_shot_stop_signal);
    bench.window.get_background_action->trigger();
    QVERIFY(shot.wait(WAIT_MS));
    bench.window.measurement_combo->setCurrentText(
        QStringLiteral("Intensity (Background Corrected)"));
    QSignalSpy ended(bench.presenter()->auto_exposure, &AutoExposurePresenter::ended);
    bench.window.auto_itime_action->trigger();
    QVERIFY(ended.wait(WAIT_MS));
    const QString message = bench.message();
    // A single shot after the search draws a spectrum at the new time; its own status message
    // replaces the search's, so that one is shown again below.
    bench.window.single_shot_data_action->trigger();
    QVERIFY(shot.wait(WAIT_MS));
    bench.window.statusbar->showMessage(message);
    QCoreApplication::processEvents();
    // save returns false when the file cannot be written, which fails the test.
    QVERIFY(bench.window.grab().save(QDir(folder).filePath(QStringLiteral("auto-itime.png"))));
}

// QTEST_MAIN supplies main and the application object; the .moc include is needed because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(AutoExposurePresenterTest)
#include "AutoExposurePresenterTest.moc"
