#include "device/Processor.h"
#include "device/Spectrometer.h"
#include "shell/MainWindow.h"
#include "support/SupervisionBench.h"
#include "widgets/BoundedDoubleSpinBox.h"

#include <QAction>
#include <QLabel>
#include <QSpinBox>
#include <QtTest>

#include <algorithm>

namespace {

constexpr int WAIT_MS = 20000;

} // namespace

// Get Background during a continuous run: the background is made of frames exposed after the
// request, never of partial sums or exposures begun before it.
class BackgroundRequestTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aBackgroundDuringARunIsExposedAfterTheRequest();
};

void BackgroundRequestTest::aBackgroundDuringARunIsExposedAfterTheRequest() {
    // Lit: 20 counts per millisecond above the dark level of 1000; dark: no peak at all.
    SupervisionBench bench(false, {QStringLiteral("--amplitude"), QStringLiteral("0"),
                                   QStringLiteral("--light"), QStringLiteral("20")});
    QVERIFY2(bench.emulator.isRunning(), qPrintable(bench.emulator.errorString()));
    bench.connect();
    QVERIFY(bench.spectrometer->hasOpenPort());
    bench.window.acc_spin->setValue(3);
    bench.window.setAccumulationLookBack();
    bench.window.itime_spinbox->setValue(300.0);
    bench.window.updateItime();

    QSignalSpy spectra(bench.spectrometer, &Spectrometer::update_ws_signal);
    bench.window.continuous_data_action->trigger();
    QVERIFY(spectra.wait(WAIT_MS));
    // In the middle of the next spectrum: one lit frame summed, the next one exposing.
    QTRY_VERIFY_WITH_TIMEOUT(bench.spectrometer->processor->accumulated_frames() >= 1 &&
                                 bench.emulator.stat("pending") > 0,
                             WAIT_MS);
    // The user blocks the light and asks for the background.
    QCOMPARE(bench.emulator.sendControl("light 0"), QByteArray("ok"));
    bench.window.get_background_action->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(bench.window.bg_selected_label->text().startsWith(
                                 QStringLiteral("Background selected: True")),
                             WAIT_MS);
    bench.window.stop_data_action->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!bench.spectrometer->taskActive(), WAIT_MS);

    // Three dark frames: 3000 counts and noise; a lit frame in the sum would add 6000.
    const QVector<double> background = bench.spectrometer->processor->background_data();
    QCOMPARE(background.size(), 3694);
    const double peak = *std::max_element(background.cbegin(), background.cend());
    QVERIFY2(peak < 3300.0, qPrintable(QString::number(peak)));
}

QTEST_MAIN(BackgroundRequestTest)
#include "BackgroundRequestTest.moc"
