/*
 * Checks that switching autosave on and off during a continuous run of the emulated spectrometer
 * at 100 ms neither stops the run nor disables stop. The folder dialog is replaced by a lambda
 * returning a temporary directory, and CSV files counted there show that spectra are written only
 * while autosave is on. Each switch is followed by waiting for pending autosave writes before
 * files are counted.
 */
#include "device/Spectrometer.h"
#include "presenters/FileIOController.h"
#include "presenters/MainWindowPresenter.h"
#include "shell/MainWindow.h"
#include "shell/QuorixResources.h"
#include "support/SupervisionBench.h"
#include "widgets/BoundedDoubleSpinBox.h"

#include <QAction>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

namespace {

constexpr int WAIT_MS = 30000;

// Lists only regular files ending in .csv, sorted by name; the tests use just the count.
QStringList csvFiles(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
}

} // namespace

// Turning autosave on or off is a choice about files, not about the measurement: a continuous
// run of the emulated spectrometer at 100 ms goes on through both, and only the spectra kept
// while it is on are written.
class AutosaveToggleTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Loads the application's resources once, before any test slot runs.
    void initTestCase() { QuorixResources::init(); }
    void togglingAutosaveKeepsTheRunGoing();
};

void AutosaveToggleTest::togglingAutosaveKeepsTheRunGoing() {
    SupervisionBench bench;
    QVERIFY2(bench.emulator.isRunning(), qPrintable(bench.emulator.errorString()));
    bench.connect();
    QVERIFY(bench.spectrometer->hasOpenPort());
    MainWindowPresenter* presenter = bench.presenter();
    QTemporaryDir folder;
    // The replacement skips the folder dialog and always returns the temporary directory, which
    // outlives every use within this test.
    presenter->file_io.choose_folder = [&folder](QWidget*, const QString&, const QString&) {
        return std::optional<QString>(folder.path());
    };
    bench.window.itime_spinbox->setValue(100.0);
    bench.window.updateItime();
    // 100 ms committed through the box reads 100000 µs on the emulator.
    QCOMPARE(bench.emulator.stat("itime"), 100000);
    bench.window.keep_spectra_action->setChecked(true);

    QSignalSpy spectra(bench.spectrometer, &Spectrometer::update_ws_signal);
    bench.window.continuous_data_action->trigger();
    QVERIFY(spectra.wait(WAIT_MS));
    QVERIFY(presenter->continuousRunInProgress());

    bench.window.toggle_autosave_action->setChecked(true);
    QVERIFY(presenter->autosave);
    QVERIFY(presenter->continuousRunInProgress());
    QVERIFY(bench.window.stop_data_action->isEnabled());
    // Spectra go on coming, and now reach the folder.
    const int before = spectra.count();
    // At least two more spectra after switching on, so some arrive with autosave already active.
    QTRY_VERIFY_WITH_TIMEOUT(spectra.count() >= before + 2, WAIT_MS);
    QVERIFY(presenter->file_io.waitForAutosave(WAIT_MS));
    QTRY_VERIFY_WITH_TIMEOUT(!csvFiles(folder.path()).isEmpty(), WAIT_MS);

    bench.window.toggle_autosave_action->setChecked(false);
    QVERIFY(!presenter->autosave);
    QVERIFY(presenter->continuousRunInProgress());
    // Writes queued before switching off must finish first, so that the count taken next includes
    // every file written while autosave was on.
    QVERIFY(presenter->file_io.waitForAutosave(WAIT_MS));
    const int written = csvFiles(folder.path()).size();
    const int off_at = spectra.count();
    QTRY_VERIFY_WITH_TIMEOUT(spectra.count() >= off_at + 2, WAIT_MS);
    QVERIFY(presenter->continuousRunInProgress());
    // Two more spectra later, no file has been added.
    QCOMPARE(csvFiles(folder.path()).size(), written);

    bench.window.stop_data_action->trigger();
    // The run is stopped and the spectrometer's task awaited before the bench is destroyed.
    QTRY_VERIFY_WITH_TIMEOUT(!bench.spectrometer->taskActive(), WAIT_MS);
}

QTEST_MAIN(AutosaveToggleTest)
#include "AutosaveToggleTest.moc"
