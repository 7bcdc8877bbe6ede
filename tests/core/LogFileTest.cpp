/*
 * Exercises the log file sink: the text of one record, level filtering through a logging category,
 * truncation when the same path is opened again, whole lines under concurrent writers, failure on
 * an unwritable path, and a stack trace written on a fatal signal. Each test works in its own
 * temporary directory, and TearDown closes the sink so that a failed assertion does not leave it
 * open for the next test. The test category has an information threshold, which is why debug
 * output never reaches the file.
 */
#include "app/LogFile.h"

#include <QDateTime>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

// The category name is the logger name the expected lines carry, and the QtInfoMsg threshold turns
// its debug messages off.
Q_LOGGING_CATEGORY(lcTestModule, "models.Spectrometer", QtInfoMsg)

namespace {

// Returns no lines if the file cannot be opened, and drops the empty piece that the final newline
// leaves after split, so the count equals the number of records.
QList<QByteArray> readLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

class LogFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("Quorix Spectroscopy.log"));
    }
    void TearDown() override { LogFile::close(); }

    QTemporaryDir dir;
    QString path;
};

TEST_F(LogFileTest, RecordHasTimeLoggerLevelAndMessage) {
    // 12 ms appears as ",012": always three digits after a comma.
    const QDateTime time(QDate(2026, 3, 7), QTime(9, 5, 4, 12));
    EXPECT_EQ(LogFile::formatRecord(QtInfoMsg, QStringLiteral("models.Spectrometer"),
                                    QStringLiteral("Getting scan length"), time),
              QStringLiteral(
                  "2026-03-07 09:05:04,012 - models.Spectrometer - INFO - Getting scan length"));
    EXPECT_EQ(LogFile::levelName(QtWarningMsg), QStringLiteral("WARNING"));
    // Critical messages are written with the level name ERROR.
    EXPECT_EQ(LogFile::levelName(QtCriticalMsg), QStringLiteral("ERROR"));
}

TEST_F(LogFileTest, CategoriesWriteAtInformationLevelAndAbove) {
    ASSERT_TRUE(LogFile::open(path));
    qCDebug(lcTestModule) << "dropped";
    qCInfo(lcTestModule).noquote() << "Getting wavelength range";
    qCWarning(lcTestModule).noquote() << "Hang";
    // A message with no category goes to the default one, which the file names "root".
    qCritical().noquote() << "unexpected";
    LogFile::close();

    const QList<QByteArray> lines = readLines(path);
    // Three lines, because the debug record was dropped.
    ASSERT_EQ(lines.size(), 3);
    const QRegularExpression stamp(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3} - )"));
    for (const auto& line : lines)
        EXPECT_TRUE(stamp.match(QString::fromUtf8(line)).hasMatch()) << line.constData();
    EXPECT_TRUE(lines[0].endsWith(" - models.Spectrometer - INFO - Getting wavelength range"));
    EXPECT_TRUE(lines[1].endsWith(" - models.Spectrometer - WARNING - Hang"));
    EXPECT_TRUE(lines[2].endsWith(" - root - ERROR - unexpected"));
}

TEST_F(LogFileTest, OpeningAgainKeepsOnlyTheNewRun) {
    ASSERT_TRUE(LogFile::open(path));
    qCInfo(lcTestModule).noquote() << "first run";
    LogFile::close();
    // Opening the same path again truncates the file instead of appending to it.
    ASSERT_TRUE(LogFile::open(path));
    qCInfo(lcTestModule).noquote() << "second run";
    LogFile::close();

    const QList<QByteArray> lines = readLines(path);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith("second run"));
}

TEST_F(LogFileTest, RecordsFromManyThreadsStayWholeLines) {
    ASSERT_TRUE(LogFile::open(path));
    constexpr int threads = 8;
    constexpr int perThread = 300;
    // A 200-character payload makes each record long enough that interleaved writes would break
    // the line pattern below.
    const QString payload(200, QLatin1Char('y'));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([t, &payload] {
            for (int i = 0; i < perThread; ++i)
                qCInfo(lcTestModule).noquote()
                    << QStringLiteral("t%1 n%2 %3").arg(t).arg(i).arg(payload);
        });
    for (auto& w : workers)
        w.join();
    LogFile::close();

    const QList<QByteArray> lines = readLines(path);
    // 8 threads times 300 records gives 2400 lines; a lost or split record changes the count.
    ASSERT_EQ(lines.size(), threads * perThread);
    const QRegularExpression whole(
        QStringLiteral(R"(^\S+ \S+ - models\.Spectrometer - INFO - t\d+ n\d+ y{200}$)"));
    for (const auto& line : lines)
        ASSERT_TRUE(whole.match(QString::fromUtf8(line)).hasMatch()) << line.constData();
}

TEST_F(LogFileTest, UnwritablePathIsReported) {
    // Opening fails when the parent folder does not exist, and no path is kept afterwards.
    EXPECT_FALSE(LogFile::open(dir.filePath(QStringLiteral("missing/folder/x.log"))));
    EXPECT_TRUE(LogFile::path().isEmpty());
}

// A fatal signal still leaves its stack trace in the log before the process ends.
TEST_F(LogFileTest, FatalSignalLeavesStackTraceInLog) {
    // The variable names a helper program that crashes on purpose; the test fails rather than
    // skips when it is unset.
    const QByteArray probe = qgetenv("QUORIX_CRASH_PROBE");
    ASSERT_FALSE(probe.isEmpty()) << "QUORIX_CRASH_PROBE is not set";
    for (const char* signal : {"segv", "abort"}) {
        QProcess process;
        // The helper gets the log path and the kind of signal to raise.
        process.start(QString::fromUtf8(probe), {path, QString::fromUtf8(signal)});
        // Waits at most 30 s for the helper to finish.
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit) << signal;

        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray log = file.readAll();
        EXPECT_TRUE(log.contains("INFO - about to crash")) << log.constData();
        EXPECT_TRUE(log.contains(qstrcmp(signal, "segv") == 0 ? "Segmentation fault" : "Aborted"))
            << log.constData();
        EXPECT_TRUE(log.contains("Stack trace")) << log.constData();
        // The trace must include the crashing function's name, so it has to be symbolised.
        EXPECT_TRUE(log.contains("crashHere")) << log.constData(); // the frame that crashed
    }
}

} // namespace
