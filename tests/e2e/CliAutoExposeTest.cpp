// The automatic integration time on the command line: "autoexpose" and "acquire --auto-itime"
// against the device emulator, whose peak grows linearly with the integration time (--light)
// above a dark level of 1000 counts.

#include "CliProcess.h"
#include "data/SpectrumFile.h"
#include "numeric/NumberText.h"
#include "support/EmulatorProcess.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>

namespace {

// The peak rises 51428 counts above the dark level (to 80 % of full scale) in 12.4 ms.
const QString LIGHT_12_4_MS = QString::number(51428.0 / 12.4);

class CliAutoExpose : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(CliProcess::programPath().isEmpty()) << "QUORIX_CLI names no program";
        ASSERT_FALSE(EmulatorProcess::programPath().isEmpty()) << "QUORIX_EMULATOR is not set";
        ASSERT_TRUE(folder.isValid());
        out = folder.filePath(QStringLiteral("spectra"));
    }

    // Starts a fresh emulator, and the previous one goes out of the fixture when the pointer is
    // reassigned, so each loop iteration in a test starts from its own device. `itime_us` is in
    // microseconds: the default of 1000 is 1 ms. A noise level of 20 counts is why the checks
    // below use tolerances rather than exact values.
    void startEmulator(const QString& light, const QString& itime_us = QStringLiteral("1000")) {
        emulator = std::make_unique<EmulatorProcess>(
            QStringList{QStringLiteral("--light"), light, QStringLiteral("--itime"), itime_us,
                        QStringLiteral("--noise"), QStringLiteral("20")});
        ASSERT_TRUE(emulator->isRunning()) << emulator->errorString().toStdString();
    }

    // The arguments for "autoexpose" against the current emulator. Any `extra` options come after
    // the port.
    QStringList autoexpose(const QStringList& extra = {}) const {
        return QStringList{QStringLiteral("autoexpose"), QStringLiteral("--port"),
                           emulator->ptyPath()}
               << extra;
    }

    // Reads the device's present integration time in microseconds from the emulator's "stats"
    // answer. That answer is a space-separated list of key=value fields, and mid(6) skips the six
    // characters of "itime=". If the field is missing, the failure is recorded and -1 is returned,
    // so the caller's comparison fails instead of reading garbage.
    qint64 emulatorItime() const {
        const QString answer = QString::fromLatin1(emulator->sendControl("stats"));
        for (const QString& field : answer.split(QLatin1Char(' ')))
            if (field.startsWith(QStringLiteral("itime=")))
                return field.mid(6).toLongLong();
        ADD_FAILURE() << "no itime in " << answer.toStdString();
        return -1;
    }

    // The command must print exactly one line. If it printed none, value(0) gives an empty string,
    // fromJson of that gives an empty object, and the later lookups fail cleanly.
    static QJsonObject json(const CliProcess::Result& result) {
        EXPECT_EQ(result.lines.size(), 1) << result.output.toStdString();
        return QJsonDocument::fromJson(result.lines.value(0).toUtf8()).object();
    }

    // `out` is only a path inside this folder. It is not created here, and the folder and
    // everything under it go away with the fixture.
    QTemporaryDir folder;
    QString out;
    std::unique_ptr<EmulatorProcess> emulator;
};

TEST_F(CliAutoExpose, PrintsTheTimeFoundAndLeavesItOnTheDevice) {
    // With no target the default is 80 %: 0.8 x 65535 = 52428, minus the dark 1000 gives 51428,
    // which the light reaches in 12.4 ms. At 50 %: (32767.5 - 1000) / 4147.42 counts per ms is
    // about 7.66 ms.
    const struct {
        const char* target; // --target, or none
        double percent;
        double expected_ms;
    } cases[] = {
        {nullptr, 80.0, 12.4},
        {"50", 50.0, (0.5 * 65535.0 - 1000.0) / (51428.0 / 12.4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        startEmulator(LIGHT_12_4_MS);
        QStringList extra;
        if (c.target)
            extra << QStringLiteral("--target") << QString::fromLatin1(c.target);
        const CliProcess::Result result = CliProcess::run(autoexpose(extra));
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
        const QJsonObject found = json(result);
        // Exactly these six members: itime_ms, peak, target, frames, outcome and message.
        EXPECT_EQ(found.keys().size(), 6);
        const double itime_ms = found.value(QStringLiteral("itime_ms")).toDouble();
        EXPECT_NEAR(itime_ms, c.expected_ms, 0.05 * c.expected_ms);
        EXPECT_NEAR(found.value(QStringLiteral("peak")).toDouble(), c.percent / 100.0 * 65535.0,
                    0.05 * c.percent / 100.0 * 65535.0);
        EXPECT_EQ(found.value(QStringLiteral("target")).toDouble(), c.percent);
        EXPECT_GE(found.value(QStringLiteral("frames")).toInt(), 1);
        EXPECT_LE(found.value(QStringLiteral("frames")).toInt(), 8);
        EXPECT_EQ(found.value(QStringLiteral("outcome")).toString(), QStringLiteral("reached"));
        EXPECT_TRUE(found.value(QStringLiteral("message"))
                        .toString()
                        .startsWith(QStringLiteral("Integration time ")));
        // The time found stays on the device, rounded to whole microseconds. For example, 12.4 ms
        // is read back as 12400.
        EXPECT_EQ(emulatorItime(), qRound64(itime_ms * 1000.0));
    }
}

TEST_F(CliAutoExpose, ATargetOutOfReachPrintsTheTimeSetAndFails) {
    // 2000000 counts per ms saturates even at 0.05 ms, where the rise is 100000 counts. So the
    // search ends at that lower end, reports "saturated", exits 1, and leaves 50 µs on the device.
    startEmulator(QStringLiteral("2000000"));
    const CliProcess::Result result = CliProcess::run(autoexpose());
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 1);
    const QJsonObject found = json(result);
    EXPECT_EQ(found.value(QStringLiteral("outcome")).toString(), QStringLiteral("saturated"));
    EXPECT_EQ(found.value(QStringLiteral("itime_ms")).toDouble(), 0.05);
    EXPECT_TRUE(result.errors.contains(QStringLiteral("Saturated even at 0.05 ms")))
        << result.errors.toStdString();
    EXPECT_EQ(emulatorItime(), 50);
}

TEST_F(CliAutoExpose, CtrlCStopsTheSearchAndPutsTheTimeBack) {
    // One count per ms with a 5 s first exposure leaves time to interrupt. The loop waits, for at
    // most 30 s, until the emulator reports a frame pending.
    startEmulator(QStringLiteral("1"), QStringLiteral("5000000"));
    CliProcess cli(autoexpose());
    // The first frame's exposure of 5 s is under way.
    const QDeadlineTimer deadline(30000);
    while (!emulator->sendControl("stats").contains(" pending=1") && !deadline.hasExpired())
        QThread::msleep(20);
    ASSERT_FALSE(deadline.hasExpired());
    cli.sendSignal(SIGINT);
    const CliProcess::Result result = cli.finish(30000);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.lines.isEmpty()) << result.output.toStdString();
    EXPECT_TRUE(result.errors.trimmed().endsWith(QStringLiteral("Interrupted")))
        << result.errors.toStdString();
    // After Ctrl-C the device gets back the 5000000 µs it had before the search. Nothing is
    // printed on standard output.
    EXPECT_EQ(emulatorItime(), 5000000);
}

TEST_F(CliAutoExpose, ADeviceLostMidwayFails) {
    // A 3 s exposure is under way when the emulator is told to vanish. The run must then fail with
    // "lost" on standard error.
    startEmulator(QStringLiteral("1"), QStringLiteral("3000000"));
    CliProcess cli(autoexpose());
    const QDeadlineTimer deadline(30000);
    while (!emulator->sendControl("stats").contains(" pending=1") && !deadline.hasExpired())
        QThread::msleep(20);
    ASSERT_FALSE(deadline.hasExpired());
    ASSERT_TRUE(emulator->sendControl("vanish").startsWith("ok"));
    const CliProcess::Result result = cli.finish(30000);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.lines.isEmpty()) << result.output.toStdString();
    EXPECT_TRUE(result.errors.contains(QStringLiteral("lost"))) << result.errors.toStdString();
}

// Three spellings of the option: a bare flag followed by another option (default 80 %), a separate
// value (60 %), and the "=40" form. In the last case --itime 200 is also given, yet the expected
// time still follows the target. For example, 40 % gives (26214 - 1000) / 4147.42, about 6.08 ms.
TEST_F(CliAutoExpose, AcquireFindsTheTimeFirstAndTheFilesRecordIt) {
    const struct {
        QStringList options;
        double percent;
    } cases[] = {
        // A bare --auto-itime followed by another option: the default target.
        {{QStringLiteral("--auto-itime"), QStringLiteral("--count"), QStringLiteral("2")}, 80.0},
        {{QStringLiteral("--auto-itime"), QStringLiteral("60"), QStringLiteral("--count"),
          QStringLiteral("2")},
         60.0},
        {{QStringLiteral("--auto-itime=40"), QStringLiteral("--itime"), QStringLiteral("200"),
          QStringLiteral("--count"), QStringLiteral("2")},
         40.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        startEmulator(LIGHT_12_4_MS);
        // Emptied so that the two paths printed for --count 2 can only be files from this run.
        QDir(out).removeRecursively();
        const CliProcess::Result result =
            CliProcess::run(QStringList{QStringLiteral("acquire"), QStringLiteral("--port"),
                                        emulator->ptyPath(), QStringLiteral("--out"), out}
                            << c.options);
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
        ASSERT_EQ(result.lines.size(), 2) << result.errors.toStdString();
        // The device holds the time found, in microseconds. Each file's metadata must carry that
        // same value in ms, in NumberText's format.
        const double itime_ms = static_cast<double>(emulatorItime()) / 1000.0;
        const double expected_ms = (c.percent / 100.0 * 65535.0 - 1000.0) / (51428.0 / 12.4);
        EXPECT_NEAR(itime_ms, expected_ms, 0.05 * expected_ms);
        for (const QString& path : result.lines) {
            const SpectrumFile::ReadResult read = SpectrumFile::read(path);
            ASSERT_TRUE(read.ok()) << read.message.toStdString();
            EXPECT_EQ(read.record->metadata.value(QStringLiteral("Integration Time (ms)")),
                      NumberText::format(itime_ms));
            const double peak =
                *std::max_element(read.record->Intensity.cbegin(), read.record->Intensity.cend());
            // The brightest pixel of each saved spectrum must land within 6 % of the target
            // fraction of 65535.
            EXPECT_NEAR(peak, c.percent / 100.0 * 65535.0, 0.06 * c.percent / 100.0 * 65535.0);
        }
    }
}

} // namespace
