/*
 * These tests drive the main window against an emulated spectrometer through SupervisionBench.
 * Each one connects, sets an integration time by typing it as a user would, and then changes it
 * another way: the device clamping it, a console command, or a reconnection after a loss. It then
 * checks that four places agree: the spinbox and the recorded configuration in ms, and the
 * Spectrometer's current_itime and the emulator's stat in units a thousand times smaller (50 ms is
 * 50000).
 */
#include "device/Spectrometer.h"
#include "shell/MainWindow.h"
#include "support/SupervisionBench.h"
#include "views/CommandWindowView.h"
#include "widgets/BoundedDoubleSpinBox.h"

#include <QAction>
#include <QLineEdit>
#include <QtTest>

namespace {

// Upper bound for every wait on spectra, timers and widgets; runs at 100 to 250 ms per frame fit
// well within it.
constexpr int WAIT_MS = 20000;

// Types text into the integration-time box as the user does and presses Return.
void typeItime(MainWindow& window, const QString& text) {
    BoundedDoubleSpinBox* box = window.itime_spinbox;
    // Focus and selectAll make the typed text replace the box's whole value instead of being
    // inserted into it; Return commits it.
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

// Returns the configuration's "Integration Time (ms)" entry, or an invalid QVariant when there is
// none, so a missing entry fails the QVariant comparisons instead of matching.
QVariant recordedItime(const Spectrometer& spectrometer) {
    const ExperimentConfiguration configuration = spectrometer.getExperimentConfiguration();
    for (const auto& entry : configuration)
        if (entry.first == QStringLiteral("Integration Time (ms)"))
            return entry.second;
    return QVariant();
}

} // namespace

// The window's record of the device's settings (the integration-time box, the time spectra are
// labelled with) follows what the device holds, whoever changed it.
class DeviceSettingsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aTimeTheDeviceKeepsShowsInTheBox();
    void aTimeSetInTheConsoleReachesTheWindow();
    void aDeviceBackAfterALossGetsTheRunsTime_data();
    void aDeviceBackAfterALossGetsTheRunsTime();
};

void DeviceSettingsTest::aTimeTheDeviceKeepsShowsInTheBox() {
    // The device accepts only 1000 to 50000, so asking for 200 ms (200000) leaves it at its upper
    // limit, 50000, which is 50 ms everywhere below.
    SupervisionBench bench(false, {QStringLiteral("--itime-limits"), QStringLiteral("1000:50000")});
    QVERIFY2(bench.emulator.isRunning(), qPrintable(bench.emulator.errorString()));
    bench.connect();
    QVERIFY(bench.spectrometer->hasOpenPort());

    typeItime(bench.window, QStringLiteral("200"));
    QCOMPARE(bench.message(), QStringLiteral("The device kept 50.00 ms (200.00 ms was asked for)"));
    QCOMPARE(bench.window.itime_spinbox->value(), 50.0);
    QCOMPARE(bench.spectrometer->current_itime.get(), std::optional<double>(50000.0));
    QCOMPARE(recordedItime(*bench.spectrometer), QVariant(50.0));
    QCOMPARE(bench.emulator.stat("itime"), 50000);
}

void DeviceSettingsTest::aTimeSetInTheConsoleReachesTheWindow() {
    SupervisionBench bench;
    QVERIFY2(bench.emulator.isRunning(), qPrintable(bench.emulator.errorString()));
    bench.connect();
    QVERIFY(bench.spectrometer->hasOpenPort());
    typeItime(bench.window, QStringLiteral("100"));
    QCOMPARE(bench.emulator.stat("itime"), 100000);

    // The console is used during a run at 100 ms.
    QSignalSpy spectra(bench.spectrometer, &Spectrometer::update_ws_signal);
    bench.window.continuous_data_action->trigger();
    QVERIFY(spectra.wait(WAIT_MS));
    {
        // The console lives only in this block; the command sets 250000 on the device directly,
        // bypassing the spinbox, while the continuous run goes on.
        CommandWindowView console(&bench.window, bench.spectrometer);
        console.command_text_edit()->setText(QStringLiteral("itime:250000"));
        QTest::keyClick(console.command_text_edit(), Qt::Key_Return);
    }
    QCOMPARE(bench.emulator.stat("itime"), 250000);
    // The spinbox follows the device asynchronously, so it is polled; the other values are checked
    // once it has caught up.
    QTRY_COMPARE_WITH_TIMEOUT(bench.window.itime_spinbox->value(), 250.0, WAIT_MS);
    QCOMPARE(bench.spectrometer->current_itime.get(), std::optional<double>(250000.0));
    QCOMPARE(recordedItime(*bench.spectrometer), QVariant(250.0));

    // The next run measures and labels 250 ms.
    const int before = spectra.count();
    bench.window.single_shot_data_action->trigger();
    // Waiting for a new spectrum and for idle together ensures the recorded time comes from the
    // finished single-shot run.
    QTRY_VERIFY_WITH_TIMEOUT(spectra.count() > before && bench.idle(), WAIT_MS);
    QCOMPARE(bench.emulator.stat("itime"), 250000);
    QCOMPARE(recordedItime(*bench.spectrometer), QVariant(250.0));
}

void DeviceSettingsTest::aDeviceBackAfterALossGetsTheRunsTime_data() {
    QTest::addColumn<QByteArray>("limits"); // what the device takes when it is back
    QTest::addColumn<double>("held");       // ms
    QTest::addColumn<QString>("said");      // after "Status: <device> reconnected."
    QTest::newRow("the time is sent again")
        << QByteArray("itime-limits 0 1000000000") << 200.0 << QString();
    QTest::newRow("a time the device no longer takes is said")
        << QByteArray("itime-limits 0 50000") << 50.0
        << QStringLiteral(" The device kept 50.00 ms (200.00 ms was asked for)");
}

void DeviceSettingsTest::aDeviceBackAfterALossGetsTheRunsTime() {
    QFETCH(QByteArray, limits);
    QFETCH(double, held);
    QFETCH(QString, said);

    // The device's power-on time is 1 ms.
    SupervisionBench bench;
    QVERIFY2(bench.emulator.isRunning(), qPrintable(bench.emulator.errorString()));
    bench.connect();
    typeItime(bench.window, QStringLiteral("200"));
    QSignalSpy spectra(bench.spectrometer, &Spectrometer::update_ws_signal);
    bench.window.continuous_data_action->trigger();
    QVERIFY(spectra.wait(WAIT_MS));

    QVERIFY(bench.vanish());
    QTRY_VERIFY_WITH_TIMEOUT(bench.reconnection()->isActive(), WAIT_MS);
    QVERIFY(bench.reappear());
    // Back from the loss, the device is at its power-on 1000, so a later 200000 can only come from
    // the time being sent again.
    QCOMPARE(bench.emulator.stat("itime"), 1000);
    // The limits are set before the attempt fires so they apply to the time it resends.
    QCOMPARE(bench.emulator.sendControl(limits), QByteArray("ok"));
    // Cleared so the wait below counts only spectra of the resumed run.
    spectra.clear();
    fire(bench.reconnection());
    QCOMPARE(bench.message(),
             QStringLiteral("Status: %1 reconnected.%2").arg(bench.deviceName(), said));
    // Before the run resumes the device holds the time its spectra are labelled with.
    QCOMPARE(bench.emulator.stat("itime"), qint64(held * 1000.0));
    QCOMPARE(bench.spectrometer->current_itime.get(), std::optional<double>(held * 1000.0));
    QTRY_COMPARE_WITH_TIMEOUT(bench.window.itime_spinbox->value(), held, WAIT_MS);
    QVERIFY(spectra.wait(WAIT_MS));
    QCOMPARE(recordedItime(*bench.spectrometer), QVariant(held));
    // The run is stopped and awaited so the bench is torn down with no task active.
    bench.window.stop_data_action->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!bench.spectrometer->taskActive(), WAIT_MS);
}

QTEST_MAIN(DeviceSettingsTest)
#include "DeviceSettingsTest.moc"
