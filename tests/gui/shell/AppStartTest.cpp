#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

// The window program started as a user starts it, before any window: its options, and a
// machine without a display (a terminal over SSH). Nothing here may open a window.
class AppStartTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void startsOrRefusesWithOneClearLine_data();
    void startsOrRefusesWithOneClearLine();

private:
    QTemporaryDir home_;
};

namespace {

struct Run {
    bool finished = false;
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString output;
    QString errors;
};

// Runs the program with `arguments` where no display is to be had: no X or Wayland display
// and no platform chosen for Qt, in a home of its own.
Run runWithoutDisplay(const QStringList& arguments, const QString& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(qEnvironmentVariable("QUORIX_APP"), arguments);
    Run run;
    run.finished = process.waitForFinished(30000);
    if (!run.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    run.exitCode = process.exitCode();
    run.status = process.exitStatus();
    run.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.errors = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

} // namespace

void AppStartTest::initTestCase() {
    QVERIFY2(!qEnvironmentVariableIsEmpty("QUORIX_APP"), "QUORIX_APP names no program");
    QVERIFY(home_.isValid());
}

void AppStartTest::startsOrRefusesWithOneClearLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exit_code");
    // Standard output for help, otherwise the one line on standard error.
    QTest::addColumn<QString>("said");

    const QString noDisplay =
        QStringLiteral("quorix-spectroscopy: no display is available (DISPLAY is not set); "
                       "quorix-spectroscopy-cli does the same jobs without one");
    QTest::newRow("no options") << QStringList() << 1 << noDisplay;
    QTest::newRow("a simulated device")
        << QStringList{QStringLiteral("--simulated")} << 1 << noDisplay;
    QTest::newRow("a port") << QStringList{QStringLiteral("--port"), QStringLiteral("/dev/ttyX")}
                            << 1 << noDisplay;
    QTest::newRow("an unknown option")
        << QStringList{QStringLiteral("--simulated"), QStringLiteral("--bogus")} << 2
        << QStringLiteral("quorix-spectroscopy: unknown option '--bogus' (see --help)");
    QTest::newRow("a port without its path")
        << QStringList{QStringLiteral("--port")} << 2
        << QStringLiteral("quorix-spectroscopy: --port needs a value: --port PATH (see --help)");
    QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << 0
                        << QStringLiteral("Usage: quorix-spectroscopy [options]");
    QTest::newRow("--help beside a wrong option")
        << QStringList{QStringLiteral("--bogus"), QStringLiteral("--help")} << 0
        << QStringLiteral("Usage: quorix-spectroscopy [options]");
}

void AppStartTest::startsOrRefusesWithOneClearLine() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exit_code);
    QFETCH(QString, said);

    const Run run = runWithoutDisplay(arguments, home_.path());
    QVERIFY2(run.finished, "the program did not end");
    QCOMPARE(run.status, QProcess::NormalExit);
    QCOMPARE(run.exitCode, exit_code);
    if (exit_code == 0) {
        QVERIFY2(run.output.startsWith(said), qPrintable(run.output));
        QVERIFY(run.output.contains(QStringLiteral("-h, --help")));
        return;
    }
    // One line: no crash trace, no advice to reinstall.
    QCOMPARE(run.errors, said + QLatin1Char('\n'));
    QVERIFY(run.output.isEmpty());
}

QTEST_GUILESS_MAIN(AppStartTest)
#include "AppStartTest.moc"
