// "calibrate --port" and the calibration history beside the settings: entries are keyed by the
// device's name and serial number, not by the port it was reached through, and a history that
// cannot be written ends the run with a status of its own.

#include "CliProcess.h"
#include "data/CalibrationHistory.h"
#include "device/DeviceIdentity.h"
#include "support/EmulatorProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int HISTORY_NOT_WRITTEN = 3;

const QString NAME = QStringLiteral("Quorix Spectrometer");

class CliCalibrationHistory : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(CliProcess::programPath().isEmpty()) << "QUORIX_CLI names no program";
        ASSERT_FALSE(EmulatorProcess::programPath().isEmpty()) << "QUORIX_EMULATOR is not set";
        ASSERT_TRUE(folder.isValid());
        useConfigFolder(folder.filePath(QStringLiteral("config")));
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", saved_config); }

    // The settings, and so the history, go into this folder.
    static void useConfigFolder(const QString& path) {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path));
    }
    QString historyPath() const {
        return folder.filePath(QStringLiteral("config/Quorix/Spectroscopy calibrations.jsonl"));
    }

    static std::unique_ptr<EmulatorProcess> startEmulator(const QStringList& arguments) {
        auto emulator = std::make_unique<EmulatorProcess>(arguments);
        EXPECT_TRUE(emulator->isRunning()) << emulator->errorString().toStdString();
        return emulator;
    }

    // A two-point calibration written to the device at `port`.
    static CliProcess::Result calibrate(const QString& port) {
        return CliProcess::run({QStringLiteral("calibrate"), QStringLiteral("--port"), port,
                                QStringLiteral("--point"), QStringLiteral("100:404.66"),
                                QStringLiteral("--point"), QStringLiteral("2000:696.54")});
    }

    QTemporaryDir folder;
    const QByteArray saved_config = qgetenv("XDG_CONFIG_HOME");
};

// One unit through its terminal and through a link to it shares one history; a second unit of
// the same model behind the same link has its own; a unit without a serial number is known by
// its name alone.
TEST_F(CliCalibrationHistory, TheHistoryKnowsTheDeviceNotThePort) {
    const QString link = folder.filePath(QStringLiteral("usb-Quorix_Spectrometer-if00"));
    {
        const auto unit = startEmulator({QStringLiteral("--link"), link});
        for (const QString& port : {unit->ptyPath(), link}) {
            const CliProcess::Result result = calibrate(port);
            ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
        }
    }
    {
        const auto other = startEmulator({QStringLiteral("--link"), link,
                                          QStringLiteral("--serial"), QStringLiteral("EMU-0002")});
        const CliProcess::Result result = calibrate(link);
        ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    }
    {
        const auto unnumbered =
            startEmulator({QStringLiteral("--link"), link, QStringLiteral("--silent-query"),
                           QStringLiteral("serialno")});
        const CliProcess::Result result = calibrate(link);
        ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    }

    const CalibrationHistory history(historyPath());
    const QVector<CalibrationHistory::Entry> all = history.entries();
    ASSERT_EQ(all.size(), 4);
    // The device text stays "name (port)" for people reading the file.
    EXPECT_TRUE(all[0].device.startsWith(NAME + QStringLiteral(" (/dev/pts/")))
        << all[0].device.toStdString();
    EXPECT_EQ(all[1].device, QStringLiteral("%1 (%2)").arg(NAME, link));
    EXPECT_EQ(all[2].device, all[1].device);

    const struct {
        const char* label;
        DeviceIdentity identity;
        int entries;
    } cases[] = {
        {"the unit through two ports", DeviceIdentity(NAME, QStringLiteral("EMU-0001")), 2},
        {"another unit behind the same link", DeviceIdentity(NAME, QStringLiteral("EMU-0002")), 1},
        {"a unit without a serial number", DeviceIdentity(NAME, QString()), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(history.entriesOf(c.identity).size(), c.entries);
    }

    // The identity in the file: the name, and the serial number where the device gave one.
    QFile file(historyPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(QJsonDocument::fromJson(lines[2]).object().value(QStringLiteral("identity")),
              QJsonValue(QJsonObject{{QStringLiteral("name"), NAME},
                                     {QStringLiteral("serial"), QStringLiteral("EMU-0002")}}));
    EXPECT_EQ(QJsonDocument::fromJson(lines[3]).object().value(QStringLiteral("identity")),
              QJsonValue(QJsonObject{{QStringLiteral("name"), NAME}}));
}

// The calibration is written and printed, but the history is not: a status of its own, and
// standard error says why.
TEST_F(CliCalibrationHistory, AHistoryThatCannotBeWrittenEndsWithItsOwnStatus) {
    const struct {
        const char* label;
        void (*block)(const QTemporaryDir& folder);
    } cases[] = {
        {"the settings folder is a file",
         [](const QTemporaryDir& where) {
             const QString file = where.filePath(QStringLiteral("not-a-folder"));
             QFile blocker(file);
             ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
             useConfigFolder(file);
         }},
        {"the history file is a folder",
         [](const QTemporaryDir& where) {
             ASSERT_TRUE(QDir().mkpath(
                 where.filePath(QStringLiteral("config/Quorix/Spectroscopy calibrations.jsonl"))));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir where;
        ASSERT_TRUE(where.isValid());
        useConfigFolder(where.filePath(QStringLiteral("config")));
        c.block(where);
        const auto unit = startEmulator({});
        const CliProcess::Result result = calibrate(unit->ptyPath());
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, HISTORY_NOT_WRITTEN) << result.errors.toStdString();
        // The JSON is printed and says the calibration was written, and the device holds it.
        ASSERT_EQ(result.lines.size(), 1) << result.output.toStdString();
        const QJsonObject json = QJsonDocument::fromJson(result.lines.first().toUtf8()).object();
        EXPECT_EQ(json.value(QStringLiteral("written")), QJsonValue(true));
        const CliProcess::Result poly1 =
            CliProcess::run({QStringLiteral("send"), QStringLiteral("--port"), unit->ptyPath(),
                             QStringLiteral("poly1?")});
        const double a1 = json.value(QStringLiteral("coefficients")).toArray().at(1).toDouble();
        EXPECT_NEAR(poly1.lines.value(0).mid(7).chopped(1).toDouble(), a1, 1e-12)
            << poly1.lines.value(0).toStdString();
        const QStringList errors = result.errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_FALSE(errors.isEmpty());
        EXPECT_TRUE(errors.last().startsWith(QStringLiteral(
            "The calibration was written to the device, but the history was not written: ")))
            << errors.last().toStdString();
    }
}

} // namespace
