#include "app/ErrorRecord.h"
#include "device/Spectrometer.h"
#include "presenters/MainWindowPresenter.h"
#include "shell/MainWindow.h"
#include "shell/QuorixResources.h"
#include "support/ConnectionDialogDriver.h"
#include "support/EmulatorProcess.h"
#include "support/SupervisionBench.h"
#include "widgets/BoundedDoubleSpinBox.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmapCache>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

namespace {

constexpr int CYCLES = 100;
// The first memory reading, once the first reconnections and runs have made what is made only
// once (the pool threads' allocator arenas, the plot's buffers, fonts and icons).
constexpr int FIRST_READING = 10;
constexpr int WAIT_MS = 15000;
// What the resident memory may grow between the two readings, over 90 cycles. Each cycle opens
// the port again and reads the wavelength table (about 35 kB of text, 3694 values) and the
// sensitivity table (3694 values), and the run makes new spectra of 3694 points in five columns
// (150 kB each): keeping what one reconnection reads (about 170 kB with the text in both
// encodings) or one spectrum per cycle would add 13 MB or more over the 90 cycles. Without a
// leak the growth stays below 1 MB (with Qt's pixmap cache kept small, see initTestCase), so
// 8 MB leaves ample room for the allocator's ups and downs and still catches either.
constexpr qint64 RSS_GROWTH_LIMIT_KB = 8 * 1024;
// Qt's pixmap cache (10 MB by default) fills with the style's pictures of buttons during the
// run, about 27 kB per cycle here: a growth that stops at the limit, but would hide a leak of that
// size. Kept small, it leaves the program's own memory to the readings.
constexpr int PIXMAP_CACHE_KB = 256;

const QString NOT_DETECTED =
    QStringLiteral("Serial device not detected. Attempting to reconnect...");

// The resident memory of this process in kB (VmRSS of /proc/self/status); -1 when unreadable.
qint64 residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QRegularExpression line(QStringLiteral("^VmRSS:\\s+(\\d+) kB$"),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

// The dialogs and message boxes shown now, modal or not, by class and title.
QStringList shownDialogs() {
    QStringList shown;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog*>(widget) && widget->isVisible())
            shown << QStringLiteral("%1 \"%2\"")
                         .arg(QString::fromLatin1(widget->metaObject()->className()),
                              widget->windowTitle());
    return shown;
}

} // namespace

// One continuous run of the main window through a hundred unplug/replug cycles of the emulated
// spectrometer: every time the run resumes with frames from the new terminal, nothing ever asks
// the user anything, and the memory stays flat.
class ReconnectionSoakTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void continuousRunOutlivesEveryReconnection();
};

void ReconnectionSoakTest::initTestCase() {
    QuorixResources::init();
    QPixmapCache::setCacheLimit(PIXMAP_CACHE_KB);
    QVERIFY2(!EmulatorProcess::programPath().isEmpty(), "QUORIX_EMULATOR is not set");
}

void ReconnectionSoakTest::continuousRunOutlivesEveryReconnection() {
    SupervisionBench bench;
    QVERIFY2(bench.emulator.isRunning(), qPrintable(bench.emulator.errorString()));
    bench.connect();
    QVERIFY(bench.spectrometer->hasOpenPort());

    // Counted, not recorded: a spy would keep every spectrum and grow the memory itself.
    int spectra = 0;
    QObject counter;
    connect(bench.spectrometer, &Spectrometer::update_ws_signal, &counter, [&] { ++spectra; });
    QSignalSpy errorBoxes(bench.spectrometer, &Spectrometer::traceback_signal);
    // Answers (and so records) every message box and closes every connection dialog that would
    // open, so that none can hold the run.
    ConnectionDialogDriver driver;

    // The run's time is not the device's power-on time (1 ms), which it comes back with.
    bench.window.itime_spinbox->setValue(2.0);
    bench.window.updateItime();
    QCOMPARE(bench.emulator.stat("itime"), 2000);
    bench.window.continuous_data_action->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(spectra >= 2, WAIT_MS);

    const QString reconnected = QStringLiteral("Status: %1 reconnected.").arg(bench.deviceName());
    qint64 firstKb = -1;
    qint64 lastKb = -1;
    QElapsedTimer clock;
    clock.start();
    for (int cycle = 1; cycle <= CYCLES; ++cycle) {
        const QString where = QStringLiteral("cycle %1").arg(cycle);

        // Unplugged during the run: the failed read reports the loss by itself.
        QVERIFY2(bench.vanish(), qPrintable(where));
        QTRY_VERIFY2_WITH_TIMEOUT(bench.reconnection()->isActive(), qPrintable(where), WAIT_MS);
        QVERIFY2(bench.message() == NOT_DETECTED, qPrintable(where + ": " + bench.message()));
        QVERIFY2(!bench.watch()->isActive(), qPrintable(where));

        // Plugged in again: the next attempt reconnects it. Every spectrum from here on is made
        // of frames sent on the new terminal (the old one is closed, and the loss was handled
        // after the last frame read from it).
        QVERIFY2(bench.reappear(), qPrintable(where));
        const qint64 framesBefore = bench.emulator.stat("frames");
        QVERIFY2(framesBefore >= 0, qPrintable(where));
        spectra = 0;
        // Unless the attempt's own second has run out meanwhile and it reconnected already.
        if (bench.reconnection()->isActive())
            fire(bench.reconnection());
        QTRY_VERIFY2_WITH_TIMEOUT(bench.message() == reconnected,
                                  qPrintable(where + ": " + bench.message()), WAIT_MS);
        QVERIFY2(bench.spectrometer->hasOpenPort(), qPrintable(where));
        QVERIFY2(!bench.reconnection()->isActive(), qPrintable(where));
        QVERIFY2(bench.watch()->isActive(), qPrintable(where));

        // The run has resumed, at its own time.
        QVERIFY2(bench.window.stop_data_action->isEnabled(), qPrintable(where));
        QVERIFY2(bench.emulator.stat("itime") == 2000, qPrintable(where));
        QTRY_VERIFY2_WITH_TIMEOUT(spectra >= 2, qPrintable(where), WAIT_MS);
        const int spectraSeen = spectra;
        const qint64 framesAfter = bench.emulator.stat("frames");
        QVERIFY2(framesAfter - framesBefore >= spectraSeen,
                 qPrintable(QStringLiteral("%1: %2 spectra from %3 frames")
                                .arg(where)
                                .arg(spectraSeen)
                                .arg(framesAfter - framesBefore)));

        // Nobody was told or asked anything.
        if (!errorBoxes.isEmpty()) {
            const auto error = errorBoxes.first().first().value<ErrorRecord>();
            QFAIL(qPrintable(
                QStringLiteral("%1: error box %2: %3").arg(where, error.kind, error.message)));
        }
        QVERIFY2(driver.dialogs == 0 && driver.titles.isEmpty(),
                 qPrintable(where + ": " + driver.titles.join(QStringLiteral(", "))));
        QVERIFY2(shownDialogs().isEmpty(),
                 qPrintable(where + ": " + shownDialogs().join(QStringLiteral(", "))));

        if (cycle == FIRST_READING)
            firstKb = residentKb();
        if (cycle == CYCLES)
            lastKb = residentKb();
    }
    qInfo("%d reconnections in %lld ms", CYCLES, static_cast<long long>(clock.elapsed()));
    qInfo("VmRSS after cycle %d: %lld kB; after cycle %d: %lld kB; growth %lld kB", FIRST_READING,
          static_cast<long long>(firstKb), CYCLES, static_cast<long long>(lastKb),
          static_cast<long long>(lastKb - firstKb));
    QVERIFY2(firstKb > 0 && lastKb > 0, "VmRSS could not be read from /proc/self/status");
    QVERIFY2(lastKb - firstKb < RSS_GROWTH_LIMIT_KB,
             qPrintable(QStringLiteral("the resident memory grew by %1 kB over %2 cycles")
                            .arg(lastKb - firstKb)
                            .arg(CYCLES - FIRST_READING)));

    bench.window.stop_data_action->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!bench.spectrometer->taskActive(), WAIT_MS);
}

QTEST_MAIN(ReconnectionSoakTest)
#include "ReconnectionSoakTest.moc"
