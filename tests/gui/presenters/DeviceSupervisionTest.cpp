#include "presenters/DeviceSupervision.h"
#include "device/Spectrometer.h"
#include "presenters/MainWindowPresenter.h"
#include "presenters/TimeSeriesPresenter.h"
#include "serial/COMObject.h"
#include "serial/SerialError.h"
#include "shell/MainWindow.h"
#include "shell/QuorixResources.h"
#include "support/ConnectionDialogDriver.h"
#include "support/EmulatorProcess.h"
#include "support/SupervisionBench.h"
#include "views/ConnectionWindowView.h"
#include "views/TimeSeriesDock.h"
#include "views/ToolBoxView.h"
#include "widgets/BoundedDoubleSpinBox.h"
#include "widgets/ComboBox.h"

#include <QAction>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

const QString NOT_DETECTED =
    QStringLiteral("Serial device not detected. Attempting to reconnect...");
constexpr int WAIT_MS = 15000;
const QString GAVE_UP = QStringLiteral("Device status: Not connected: gave up after 5 attempts");

enum class Run { Continuous, Stopped, SingleShot, SingleShotCutOff };

} // namespace
Q_DECLARE_METATYPE(Run)

// Watching the connected spectrometer's port, reconnecting it when it comes back and giving up
// otherwise.
class DeviceSupervisionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void presentPortIsLeftAlone();
    void lossWhileIdleEndsInTheConnectionDialog();
    void reconnection_data();
    void reconnection();
    void openingTheDialogStopsTheAttempts();
    void simulatedDeviceIsNeverWatched();

    void reappearedPortThatCannotBeOpenedIsAFailedAttempt();
    void noSupervisionBeneathAModalWindow();
    void givingUpDuringAContinuousRunEndsTheRun();
    void noGoodFrameInFiveTriesEndsTheRun();
    void framesThatDoNotComeAreCounted();
    void anAttemptThatMeetsASilentDeviceShowsNoErrorBox();
    void reconnectionSaysWhichAttempt();
    void reconnectedStaysVisibleForAWhile();
};

void DeviceSupervisionTest::initTestCase() {
    QuorixResources::init();
    QVERIFY2(!EmulatorProcess::programPath().isEmpty(), "QUORIX_EMULATOR is not set");
}

void DeviceSupervisionTest::presentPortIsLeftAlone() {
    SupervisionBench bench;
    QVERIFY2(bench.emulator.isRunning(), qPrintable(bench.emulator.errorString()));
    bench.connect();
    QVERIFY(bench.spectrometer->hasOpenPort());
    QCOMPARE(bench.spectrometer->COMPort, std::optional<QString>(bench.link));
    QVERIFY(bench.watch()->isActive());
    QCOMPARE(bench.watch()->interval(), 2000);

    const QString before = bench.message();
    fire(bench.watch());
    QCOMPARE(bench.message(), before);
    QVERIFY(bench.watch()->isActive());
    QVERIFY(!bench.reconnection()->isActive());
}

void DeviceSupervisionTest::lossWhileIdleEndsInTheConnectionDialog() {
    SupervisionBench bench;
    QVERIFY2(bench.emulator.isRunning(), qPrintable(bench.emulator.errorString()));
    bench.connect();
    QVERIFY(bench.watch()->isActive());

    QVERIFY(bench.vanish());
    // The next watch tick notices it.
    fire(bench.watch());
    QCOMPARE(bench.message(), NOT_DETECTED);
    QVERIFY(!bench.watch()->isActive());
    QVERIFY(bench.reconnection()->isActive());
    QCOMPARE(bench.reconnection()->interval(), 1000);

    ConnectionDialogDriver driver;
    for (int attempt = 1; attempt < DeviceSupervision::RECONNECTION_ATTEMPTS; ++attempt) {
        fire(bench.reconnection());
        QCOMPARE(bench.presenter()->reconnection_timer_count, attempt);
        QVERIFY(bench.reconnection()->isActive());
        QCOMPARE(driver.titles, QStringList());
        QCOMPARE(driver.dialogs, 0);
    }

    QTest::ignoreMessage(QtCriticalMsg, "Serial device not detected.");
    // The fifth attempt gives up: the notice, then the connection dialog (closed by the driver).
    fire(bench.reconnection());
    QCOMPARE(driver.titles, QStringList{QStringLiteral("Serial Error")});
    QCOMPARE(driver.texts, QStringList{QStringLiteral("Serial device not detected.")});
    QCOMPARE(driver.dialogs, 1);
    QCOMPARE(bench.presenter()->reconnection_timer_count, 0);
    QVERIFY(!bench.reconnection()->isActive());
    QVERIFY(!bench.watch()->isActive());
    // Lost for good: nothing that needs the device is offered, and the status says why.
    QVERIFY(!bench.spectrometer->hasOpenPort());
    for (QAction* action : bench.window.deviceActions()) {
        QVERIFY2(!action->isEnabled(), qPrintable(action->objectName()));
        QCOMPARE(action->toolTip(), MainWindow::noDeviceToolTip());
    }
    QCOMPARE(bench.window.device_status_label->text(), GAVE_UP);
}

void DeviceSupervisionTest::reconnection_data() {
    QTest::addColumn<Run>("run");
    QTest::newRow("continuous run resumes") << Run::Continuous;
    QTest::newRow("stopped run stays stopped") << Run::Stopped;
    QTest::newRow("single shot stays idle") << Run::SingleShot;
    QTest::newRow("single shot cut off by the loss ends") << Run::SingleShotCutOff;
}

void DeviceSupervisionTest::reconnection() {
    QFETCH(Run, run);

    SupervisionBench bench;
    QVERIFY2(bench.emulator.isRunning(), qPrintable(bench.emulator.errorString()));
    bench.connect();
    QSignalSpy spectra(bench.spectrometer, &Spectrometer::update_ws_signal);
    // A band followed in the time series, to see the loss there.
    TimeSeriesPresenter* series = bench.window.time_series_dock->presenter;
    QVERIFY(series->setBands(
        {TimeSeriesPresenter::Band{SeriesBand::window(546.0, 5.0), Rgb{}, true, 0}}));

    switch (run) {
    case Run::Continuous:
    case Run::Stopped:
        bench.window.continuous_data_action->trigger();
        QVERIFY(spectra.wait(WAIT_MS));
        if (run == Run::Stopped) {
            bench.window.stop_data_action->trigger();
            QTRY_VERIFY_WITH_TIMEOUT(!bench.spectrometer->taskActive(), WAIT_MS);
        }
        break;
    case Run::SingleShot: {
        QSignalSpy ended(bench.spectrometer, &Spectrometer::single_shot_stop_signal);
        bench.window.single_shot_data_action->trigger();
        QVERIFY(ended.wait(WAIT_MS));
        QTRY_VERIFY_WITH_TIMEOUT(!bench.spectrometer->taskActive(), WAIT_MS);
        break;
    }
    case Run::SingleShotCutOff:
        // The frame never comes: the single shot is still waiting when the device goes.
        QVERIFY(bench.emulator.sendControl("fault hang all").startsWith("ok"));
        bench.window.single_shot_data_action->trigger();
        QVERIFY(bench.window.stop_data_action->isEnabled());
        break;
    }

    QVERIFY(bench.vanish());
    if (run == Run::Continuous || run == Run::SingleShotCutOff) {
        // The failed read reports the loss by itself.
        QTRY_VERIFY_WITH_TIMEOUT(bench.reconnection()->isActive(), WAIT_MS);
    } else {
        fire(bench.watch());
        QVERIFY(bench.reconnection()->isActive());
    }
    QCOMPARE(bench.message(), NOT_DETECTED);
    QVERIFY(!bench.watch()->isActive());

    // Plugged in again under the same name before the attempts run out.
    QVERIFY(bench.reappear());
    spectra.clear();
    fire(bench.reconnection());
    QCOMPARE(bench.message(), QStringLiteral("Status: %1 reconnected.").arg(bench.deviceName()));
    QVERIFY(bench.spectrometer->hasOpenPort());
    QCOMPARE(bench.spectrometer->device_name, bench.deviceName());
    QVERIFY(!bench.reconnection()->isActive());
    QCOMPARE(bench.presenter()->reconnection_timer_count, 0);
    QVERIFY(bench.watch()->isActive());
    QCOMPARE(bench.watch()->interval(), 2000);

    if (run == Run::Continuous) {
        QVERIFY(bench.window.stop_data_action->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(spectra.count() >= 2, WAIT_MS);
        bench.window.stop_data_action->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!bench.spectrometer->taskActive(), WAIT_MS);
        // The time series shows the loss as a gap: the resumed run began a stretch of its own.
        const TimeSeries& rows = series->series();
        int stretches = 0;
        for (int row = 1; row < rows.size(); ++row)
            stretches += rows.startsStretch(row) ? 1 : 0;
        QCOMPARE(stretches, 1);
    } else {
        QVERIFY(bench.idle());
        QVERIFY(!bench.spectrometer->is_running);
        QVERIFY(!bench.spectrometer->taskActive());
        QVERIFY(bench.presenter()->last_is_single_shot);
    }
}

void DeviceSupervisionTest::openingTheDialogStopsTheAttempts() {
    SupervisionBench bench;
    QVERIFY2(bench.emulator.isRunning(), qPrintable(bench.emulator.errorString()));
    bench.connect();
    QVERIFY(bench.vanish());
    fire(bench.watch());
    fire(bench.reconnection());
    fire(bench.reconnection());
    QVERIFY(bench.reconnection()->isActive());

    // The device is back, but the user reconnects it through the dialog.
    QVERIFY(bench.reappear());
    bool reconnecting = true;
    bool watching = true;
    {
        ConnectionDialogDriver driver([&](ConnectionWindowView* dialog) {
            reconnecting = bench.reconnection()->isActive();
            watching = bench.watch()->isActive();
            dialog->connect_button->click();
        });
        bench.window.connect_to_device_action->trigger();
        QCOMPARE(driver.dialogs, 1);
        QVERIFY(driver.closedItself);
        QCOMPARE(driver.titles, QStringList());
    }
    QVERIFY(!reconnecting);
    QVERIFY(!watching);
    QVERIFY(!bench.reconnection()->isActive());
    QVERIFY(bench.spectrometer->hasOpenPort());
    QVERIFY(bench.watch()->isActive());

    // A later loss gets its five attempts, whatever the interrupted reconnection had counted.
    QVERIFY(bench.vanish());
    fire(bench.watch());
    QVERIFY(bench.reconnection()->isActive());
    ConnectionDialogDriver driver;
    for (int attempt = 1; attempt < DeviceSupervision::RECONNECTION_ATTEMPTS; ++attempt) {
        fire(bench.reconnection());
        QVERIFY2(driver.titles.isEmpty(), qPrintable(QString::number(attempt)));
    }
    QTest::ignoreMessage(QtCriticalMsg, "Serial device not detected.");
    fire(bench.reconnection());
    QCOMPARE(driver.titles, QStringList{QStringLiteral("Serial Error")});
    QCOMPARE(driver.dialogs, 1);
}

void DeviceSupervisionTest::simulatedDeviceIsNeverWatched() {
    SupervisionBench bench(true);
    QVERIFY2(bench.emulator.isRunning(), qPrintable(bench.emulator.errorString()));
    bench.connect();
    QVERIFY(bench.watch()->isActive());

    // From the watched serial device to the simulated one.
    QStringList entries;
    ConnectionDialogDriver driver([&](ConnectionWindowView* dialog) {
        for (int i = 0; i < dialog->com_combo_box->count(); ++i)
            entries << dialog->com_combo_box->itemText(i);
        dialog->com_combo_box->setCurrentIndex(dialog->com_combo_box->count() - 1);
        dialog->connect_button->click();
    });
    bench.window.connect_to_device_action->trigger();
    QCOMPARE(entries, (QStringList{bench.deviceName(), COMObject::SIMULATED_DEVICE}));
    QCOMPARE(bench.spectrometer->COMPort,
             std::optional<QString>(QString::fromLatin1(COMObject::SIMULATED_DEVICE)));
    QVERIFY(!bench.watch()->isActive());

    // A run of the simulated device leaves it unwatched too.
    QSignalSpy spectra(bench.spectrometer, &Spectrometer::update_ws_signal);
    bench.window.continuous_data_action->trigger();
    QVERIFY(spectra.wait(WAIT_MS));
    bench.window.stop_data_action->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!bench.spectrometer->taskActive(), WAIT_MS);
    QVERIFY(!bench.watch()->isActive());
    QVERIFY(!bench.reconnection()->isActive());
}

// The port is listed again but will not open (its permissions changed, another program holds
// it): that is a failed attempt, not a reconnection. After the last one: one message, one
// connection dialog, and no error box per attempt.
void DeviceSupervisionTest::reappearedPortThatCannotBeOpenedIsAFailedAttempt() {
    SupervisionBench bench;
    QVERIFY2(bench.emulator.isRunning(), qPrintable(bench.emulator.errorString()));
    bench.connect();
    QVERIFY(bench.vanish());
    fire(bench.watch());
    QVERIFY(bench.reconnection()->isActive());
    QVERIFY(bench.reappear());
    bench.spectrometer->setPortFactory([](const QString& port) -> std::unique_ptr<SerialPort> {
        throw SerialError("could not open port " + port.toStdString() + ": Permission denied");
    });
    QSignalSpy errorBoxes(bench.spectrometer, &Spectrometer::traceback_signal);

    ConnectionDialogDriver driver;
    for (int attempt = 1; attempt < DeviceSupervision::RECONNECTION_ATTEMPTS; ++attempt) {
        fire(bench.reconnection());
        QCOMPARE(bench.presenter()->reconnection_timer_count, attempt);
        QVERIFY(bench.reconnection()->isActive());
        QVERIFY(!bench.message().endsWith(QStringLiteral("reconnected.")));
        QCOMPARE(driver.titles, QStringList());
        QVERIFY(!bench.watch()->isActive());
    }
    QTest::ignoreMessage(QtCriticalMsg, "Serial device not detected.");
    fire(bench.reconnection());
    QCOMPARE(driver.titles, QStringList{QStringLiteral("Serial Error")});
    QCOMPARE(driver.dialogs, 1);
    QCOMPARE(errorBoxes.count(), 0);
    QVERIFY(!bench.reconnection()->isActive());
    QVERIFY(!bench.spectrometer->hasOpenPort());
}

// A loss met while a modal window is open (the console's exchange failed, the calibration tool
// is open) starts no reconnection beneath it and opens no connection dialog over it; once it
// has closed, the watch notices the loss.
void DeviceSupervisionTest::noSupervisionBeneathAModalWindow() {
    SupervisionBench bench;
    QVERIFY2(bench.emulator.isRunning(), qPrintable(bench.emulator.errorString()));
    bench.connect();
    QVERIFY(bench.vanish());

    bool reconnectingBeneath = true;
    int dialogsBeneath = -1;
    {
        ConnectionDialogDriver driver;
        QDialog modal(&bench.window);
        modal.setModal(true);
        QTimer::singleShot(0, &modal, [&] {
            emit bench.spectrometer->serial_error_signal();
            fire(bench.watch());
            QCoreApplication::processEvents();
            reconnectingBeneath = bench.reconnection()->isActive();
            dialogsBeneath = driver.dialogs;
            modal.accept();
        });
        modal.exec();
    }
    QVERIFY(!reconnectingBeneath);
    QCOMPARE(dialogsBeneath, 0);
    QVERIFY(bench.watch()->isActive());

    fire(bench.watch());
    QCOMPARE(bench.message(), NOT_DETECTED);
    QVERIFY(bench.reconnection()->isActive());

    // Attempts that fall while a modal window is open are neither made nor counted.
    int countBeneath = -1;
    int dialogsDuringAttempts = -1;
    {
        ConnectionDialogDriver driver;
        QDialog modal(&bench.window);
        modal.setModal(true);
        QTimer::singleShot(0, &modal, [&] {
            for (int i = 0; i < 2 * DeviceSupervision::RECONNECTION_ATTEMPTS; ++i)
                fire(bench.reconnection());
            countBeneath = bench.presenter()->reconnection_timer_count;
            dialogsDuringAttempts = driver.dialogs;
            modal.accept();
        });
        modal.exec();
    }
    QCOMPARE(countBeneath, 0);
    QCOMPARE(dialogsDuringAttempts, 0);
    QVERIFY(bench.reconnection()->isActive());
}

// Giving up during a continuous run ends the run as Stop does: buttons, device label, the
// toolbox's editors, the frame-rate label and the run flags.
void DeviceSupervisionTest::givingUpDuringAContinuousRunEndsTheRun() {
    SupervisionBench bench;
    QVERIFY2(bench.emulator.isRunning(), qPrintable(bench.emulator.errorString()));
    bench.connect();
    bench.window.fps_action->setChecked(true);
    QSignalSpy spectra(bench.spectrometer, &Spectrometer::update_ws_signal);
    bench.window.continuous_data_action->trigger();
    QVERIFY(spectra.wait(WAIT_MS));
    QVERIFY(!bench.window.toolbox_view()->comments_edit->isEnabled());

    QVERIFY(bench.vanish());
    QTRY_VERIFY_WITH_TIMEOUT(bench.reconnection()->isActive(), WAIT_MS);
    ConnectionDialogDriver driver;
    for (int attempt = 1; attempt < DeviceSupervision::RECONNECTION_ATTEMPTS; ++attempt)
        fire(bench.reconnection());
    QTest::ignoreMessage(QtCriticalMsg, "Serial device not detected.");
    fire(bench.reconnection());
    QCOMPARE(driver.dialogs, 1);

    QVERIFY(!bench.window.stop_data_action->isEnabled());
    QVERIFY(!bench.window.continuous_data_action->isEnabled());
    QCOMPARE(bench.window.device_status_label->text(), GAVE_UP);
    QVERIFY(bench.presenter()->stop_clicked);
    QVERIFY(bench.presenter()->last_is_single_shot);
    QVERIFY(!bench.presenter()->runInProgress());
    QVERIFY(bench.window.toolbox_view()->comments_edit->isEnabled());
    QVERIFY(bench.window.toolbox_view()->colour_button->isEnabled());
    QCOMPARE(bench.window.fps_status_label->text(), QStringLiteral("FPS: "));
    QVERIFY(bench.spectrometer->stop_clicked);
    QVERIFY(!bench.spectrometer->taskActive());
}

// While the device is away the status bar says which of the five attempts comes, not "Taking
// Spectrum", and shows no frame rate; giving up says so with a warning.
void DeviceSupervisionTest::reconnectionSaysWhichAttempt() {
    SupervisionBench bench(false, {QStringLiteral("--itime"), QStringLiteral("100000")});
    QVERIFY2(bench.emulator.isRunning(), qPrintable(bench.emulator.errorString()));
    bench.connect();
    bench.window.fps_action->setChecked(true);
    QSignalSpy spectra(bench.spectrometer, &Spectrometer::update_ws_signal);
    QSignalSpy rates(bench.spectrometer, &Spectrometer::update_fps_signal);
    bench.window.continuous_data_action->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(rates.count() >= 1, WAIT_MS);
    QVERIFY(bench.window.fps_status_label->text().startsWith(QStringLiteral("FPS: ")));

    QVERIFY(bench.vanish());
    QTRY_VERIFY_WITH_TIMEOUT(bench.reconnection()->isActive(), WAIT_MS);
    QLabel* status = bench.window.device_status_label;
    QCOMPARE(status->text(), QStringLiteral("Device status: Reconnecting (1 of 5)…"));
    QCOMPARE(bench.window.fps_status_label->text(), QString());
    // What the run would report meanwhile changes neither.
    emit bench.spectrometer->update_fps_signal(9);
    emit bench.spectrometer->hang_signal(bench.spectrometer->hangs + 3);
    QCOMPARE(status->text(), QStringLiteral("Device status: Reconnecting (1 of 5)…"));
    QCOMPARE(bench.window.fps_status_label->text(), QString());

    ConnectionDialogDriver driver;
    for (int attempt = 1; attempt < DeviceSupervision::RECONNECTION_ATTEMPTS; ++attempt) {
        fire(bench.reconnection());
        QCOMPARE(status->text(),
                 QStringLiteral("Device status: Reconnecting (%1 of 5)…").arg(attempt + 1));
    }
    QTest::ignoreMessage(QtCriticalMsg, "Serial device not detected.");
    fire(bench.reconnection());
    QCOMPARE(driver.titles, QStringList{QStringLiteral("Serial Error")});
    QCOMPARE(driver.icons, QList<QMessageBox::Icon>{QMessageBox::Warning});
    QCOMPARE(status->text(), GAVE_UP);
}

// "reconnected" is not cleared by the first frames of the resumed run.
void DeviceSupervisionTest::reconnectedStaysVisibleForAWhile() {
    SupervisionBench bench(false, {QStringLiteral("--itime"), QStringLiteral("100000")});
    QVERIFY2(bench.emulator.isRunning(), qPrintable(bench.emulator.errorString()));
    bench.connect();
    QSignalSpy spectra(bench.spectrometer, &Spectrometer::update_ws_signal);
    bench.window.continuous_data_action->trigger();
    QVERIFY(spectra.wait(WAIT_MS));
    QVERIFY(bench.vanish());
    QTRY_VERIFY_WITH_TIMEOUT(bench.reconnection()->isActive(), WAIT_MS);
    QVERIFY(bench.reappear());
    spectra.clear();
    QElapsedTimer since;
    since.start();
    fire(bench.reconnection());
    const QString back = QStringLiteral("Status: %1 reconnected.").arg(bench.deviceName());
    QCOMPARE(bench.message(), back);
    // Frames of 100 ms: two have come well within the hold.
    QTRY_VERIFY_WITH_TIMEOUT(spectra.count() >= 2, WAIT_MS);
    if (since.elapsed() < DeviceSupervision::RECONNECTED_HOLD_MS)
        QCOMPARE(bench.message(), back);
    // The run's status is back (a busy machine may add frames that did not come in time).
    QVERIFY2(bench.window.device_status_label->text().startsWith(
                 QStringLiteral("Device status: Taking Spectrum")),
             qPrintable(bench.window.device_status_label->text()));
    // Once the hold is over the frames' light-level check has the bar again.
    QTRY_VERIFY_WITH_TIMEOUT(bench.message().isEmpty(),
                             DeviceSupervision::RECONNECTED_HOLD_MS + WAIT_MS);
    bench.window.stop_data_action->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!bench.spectrometer->taskActive(), WAIT_MS);
}

QTEST_MAIN(DeviceSupervisionTest)
// A device that sends only bad frames is not read for ever: after five in a row the run ends, the
// tool bar is idle again and the status bar says why; the device is still connected.
void DeviceSupervisionTest::noGoodFrameInFiveTriesEndsTheRun() {
    SupervisionBench bench;
    QVERIFY2(bench.emulator.isRunning(), qPrintable(bench.emulator.errorString()));
    bench.connect();
    bench.window.itime_spinbox->setValue(100.0);
    bench.window.updateItime();
    QVERIFY(bench.emulator.sendControl("fault bad-tail all").startsWith("ok"));
    QSignalSpy gaveUp(bench.spectrometer, &Spectrometer::no_good_frame_signal);
    bench.window.continuous_data_action->trigger();
    QVERIFY(gaveUp.wait(WAIT_MS));
    QTRY_VERIFY_WITH_TIMEOUT(!bench.spectrometer->taskActive(), WAIT_MS);
    QVERIFY(bench.idle());
    // Bad frames, or on a busy machine a frame later than its read limit: five in a row.
    QVERIFY2(bench.message().startsWith(
                 QStringLiteral("No good frame from the device in 5 tries: the last one ")),
             qPrintable(bench.message()));
    QVERIFY(bench.spectrometer->hasOpenPort());
}

// A frame that does not come is counted beside the bad ones, and the run goes on.
void DeviceSupervisionTest::framesThatDoNotComeAreCounted() {
    SupervisionBench bench;
    QVERIFY2(bench.emulator.isRunning(), qPrintable(bench.emulator.errorString()));
    bench.connect();
    bench.window.itime_spinbox->setValue(100.0);
    bench.window.updateItime();
    QVERIFY(bench.emulator.sendControl("fault hang 2").startsWith("ok"));
    QVERIFY(bench.emulator.sendControl("fault bad-tail 1").startsWith("ok"));
    QSignalSpy spectra(bench.spectrometer, &Spectrometer::update_ws_signal);
    bench.window.continuous_data_action->trigger();
    QVERIFY(spectra.wait(WAIT_MS));
    QTRY_COMPARE_WITH_TIMEOUT(
        bench.window.device_status_label->text(),
        QStringLiteral(
            "Device status: Taking Spectrum (bad frames: 1, frames that did not come: 2)"),
        WAIT_MS);
    bench.window.stop_data_action->trigger();
    QCOMPARE(bench.window.device_status_label->text(), QStringLiteral("Device status: Idle"));
}

// Back, but not yet answering its set-up: the attempt fails quietly (no error box left over the
// run the next attempt resumes).
void DeviceSupervisionTest::anAttemptThatMeetsASilentDeviceShowsNoErrorBox() {
    SupervisionBench bench;
    QVERIFY2(bench.emulator.isRunning(), qPrintable(bench.emulator.errorString()));
    bench.connect();
    QSignalSpy errorBoxes(bench.spectrometer, &Spectrometer::traceback_signal);
    QSignalSpy spectra(bench.spectrometer, &Spectrometer::update_ws_signal);
    bench.window.continuous_data_action->trigger();
    QVERIFY(spectra.wait(WAIT_MS));
    QVERIFY(bench.vanish());
    QTRY_VERIFY_WITH_TIMEOUT(bench.reconnection()->isActive(), WAIT_MS);

    for (const QByteArray& query : {QByteArray("endpixel"), QByteArray("wavs")}) {
        QVERIFY(bench.emulator.sendControl("silent " + query).startsWith("ok"));
        QVERIFY(bench.reappear());
        const int attempts = bench.presenter()->reconnection_timer_count;
        fire(bench.reconnection());
        QCOMPARE(bench.presenter()->reconnection_timer_count, attempts + 1);
        QVERIFY(bench.reconnection()->isActive());
        QCOMPARE(bench.message(), NOT_DETECTED);
        QVERIFY(bench.emulator.sendControl("unsilent " + query).startsWith("ok"));
    }
    QVERIFY(bench.reappear());
    spectra.clear();
    fire(bench.reconnection());
    QCOMPARE(bench.message(), QStringLiteral("Status: %1 reconnected.").arg(bench.deviceName()));
    QVERIFY(spectra.wait(WAIT_MS));
    QCOMPARE(errorBoxes.count(), 0);
    bench.window.stop_data_action->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!bench.spectrometer->taskActive(), WAIT_MS);
}

#include "DeviceSupervisionTest.moc"
