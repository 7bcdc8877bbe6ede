// The automatic integration time end to end: AutoExposureRun drives the Spectrometer over the
// real serial path against the device emulator, whose counts grow linearly with the integration
// time (--light) above its dark level, clipped at full scale.

#include "device/AutoExposureRun.h"
#include "device/Spectrometer.h"

#include "../core/SignalRecorder.h"
#include "../core/TestHost.h"
#include "support/EmulatorProcess.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using End = AutoExposureResult::End;
using Outcome = AutoExposure::Outcome;

class AutoExposureRunTest : public ::testing::Test {
protected:
    void TearDown() override {
        run.reset();
        spectrometer.closeCOMPort();
    }

    // An emulator whose peak rises `light` counts per ms above a dark level of 1000 counts.
    void startDevice(double light, qint64 itime_us) {
        ASSERT_FALSE(EmulatorProcess::programPath().isEmpty())
            << "QUORIX_EMULATOR names no emulator program";
        emulator = std::make_unique<EmulatorProcess>(
            QStringList{QStringLiteral("--light"), QString::number(light),
                        QStringLiteral("--noise"), QStringLiteral("20")});
        ASSERT_TRUE(emulator->isRunning()) << emulator->errorString().toStdString();
        spectrometer.selectCOM(
            COMObject(emulator->ptyPath(), QStringLiteral("Quorix Spectrometer")));
        ASSERT_TRUE(spectrometer.hasOpenPort());
        ASSERT_TRUE(spectrometer.setItime(static_cast<double>(itime_us)));
    }

    AutoExposureResult runToEnd(double target = 0.8, int deadline_ms = 60000) {
        run = std::make_unique<AutoExposureRun>(spectrometer);
        finished = std::make_unique<SignalRecorder<AutoExposureResult>>(run.get(),
                                                                        &AutoExposureRun::finished);
        frames = std::make_unique<SignalRecorder<int, double, double>>(
            run.get(), &AutoExposureRun::frameTaken);
        EXPECT_TRUE(run->start(target));
        return waitForEnd(deadline_ms);
    }

    AutoExposureResult waitForEnd(int deadline_ms = 60000) {
        if (!waitUntil([this] { return finished->count() > 0; }, deadline_ms)) {
            ADD_FAILURE() << "the run did not end";
            return {};
        }
        EXPECT_FALSE(run->isRunning());
        return std::get<0>(finished->at(0));
    }

    // A field of the emulator's "stats" answer ("itime", "stops", ...).
    qint64 stat(const QString& name) {
        const qint64 value = emulator->stat(name.toLatin1());
        if (value < 0)
            ADD_FAILURE() << "no " << name.toStdString() << " in the emulator's stats";
        return value;
    }

    std::unique_ptr<EmulatorProcess> emulator;
    TestHost host;
    Spectrometer spectrometer{&host};
    std::unique_ptr<AutoExposureRun> run;
    std::unique_ptr<SignalRecorder<AutoExposureResult>> finished;
    std::unique_ptr<SignalRecorder<int, double, double>> frames;
};

struct LightCase {
    std::string name;
    double light;    // counts per ms
    qint64 start_us; // the device's time before the run
    Outcome outcome;
    double expected_us; // the time the run must end with (within 5 % for Reached)
    QString message_start;
};

class AutoExposureLight : public AutoExposureRunTest,
                          public ::testing::WithParamInterface<LightCase> {};

TEST_P(AutoExposureLight, EndsWithTheTimeTheLightAsksFor) {
    const LightCase& c = GetParam();
    startDevice(c.light, c.start_us);
    const AutoExposureResult result = runToEnd();
    ASSERT_EQ(result.end, End::Searched) << result.message.toStdString();
    EXPECT_EQ(result.outcome, c.outcome) << result.message.toStdString();
    ASSERT_TRUE(result.itime_us.has_value());
    if (c.outcome == Outcome::Reached) {
        EXPECT_NEAR(*result.itime_us, c.expected_us, 0.05 * c.expected_us);
        EXPECT_NEAR(result.peak, 0.8 * 65535.0, 0.05 * 0.8 * 65535.0);
    } else {
        EXPECT_EQ(*result.itime_us, c.expected_us);
    }
    EXPECT_TRUE(result.message.startsWith(c.message_start)) << result.message.toStdString();
    EXPECT_LE(result.frames, AutoExposure::MAX_FRAMES);
    EXPECT_EQ(frames->count(), result.frames);
    // The device holds the time the run reports, and so does the spectrometer.
    EXPECT_EQ(stat(QStringLiteral("itime")), static_cast<qint64>(*result.itime_us));
    EXPECT_EQ(spectrometer.current_itime.get(), result.itime_us);
}

// 80 % of full scale is 52428 counts: 51428 above the dark level.
INSTANTIATE_TEST_SUITE_P(
    Emulator, AutoExposureLight,
    ::testing::Values(LightCase{"BrightFromSaturation", 51428.0 / 12.4, 100000, Outcome::Reached,
                                12400.0, QStringLiteral("Integration time 12.")},
                      // Saturated at 1 s, 100 ms and 10 ms: a step down by ten each, then
                      // 1 ms is scaled to the target within the frames.
                      LightCase{"BrightFromALongTime", 51428.0 / 1.1, 1000000, Outcome::Reached,
                                1100.0, QStringLiteral("Integration time 1.")},
                      LightCase{"DimFromShort", 51428.0 / 900.0, 1000, Outcome::Reached, 900000.0,
                                QStringLiteral("Integration time 9")},
                      LightCase{"SaturatedAtTheShortest", 2.0e6, 1000, Outcome::Saturated, 50.0,
                                QStringLiteral("Saturated even at 0.05 ms")},
                      LightCase{"TooDarkAtTheLongest", 1.0, 1000, Outcome::TooDark, 1.0e7,
                                QStringLiteral("Too dark even at 10 s")},
                      // Without the light response the peak is the same at every time.
                      LightCase{"ConstantSignal", 0.0, 1000, Outcome::NoResponse, 1000.0,
                                QStringLiteral("The peak hardly rises with the integration time: "
                                               "47 % of full scale at 1.69 ms")}),
    [](const ::testing::TestParamInfo<LightCase>& param) { return param.param.name; });

TEST_F(AutoExposureRunTest, AStopEndsTheRunAndPutsTheTimeBack) {
    // Each frame of 4 s: the stop comes during the first.
    startDevice(1.0, 4000000);
    run = std::make_unique<AutoExposureRun>(spectrometer);
    finished =
        std::make_unique<SignalRecorder<AutoExposureResult>>(run.get(), &AutoExposureRun::finished);
    const qint64 stops_before = stat(QStringLiteral("stops"));
    ASSERT_TRUE(run->start(0.8));
    EXPECT_FALSE(run->start(0.8)); // one run at a time
    ASSERT_TRUE(waitUntil([this] { return stat(QStringLiteral("pending")) > 0; }));
    run->stop();
    const AutoExposureResult result = waitForEnd(3000);
    EXPECT_EQ(result.end, End::Stopped);
    EXPECT_FALSE(result.timeSet());
    EXPECT_EQ(result.message.toStdString(),
              "Auto integration time stopped; integration time back at 4000.00 ms");
    EXPECT_EQ(stat(QStringLiteral("itime")), 4000000);
    // The exposure under way was ended with the stop byte, and nothing of it arrives later.
    EXPECT_GT(stat(QStringLiteral("stops")), stops_before);
    EXPECT_EQ(stat(QStringLiteral("pending")), 0);
    const auto answer = spectrometer.sendCommand("<itime?>");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->trimmed().toStdString(), "<itime:4000000>");
}

TEST_F(AutoExposureRunTest, ADeviceLostMidwayEndsTheRun) {
    startDevice(1.0, 2000000);
    run = std::make_unique<AutoExposureRun>(spectrometer);
    finished =
        std::make_unique<SignalRecorder<AutoExposureResult>>(run.get(), &AutoExposureRun::finished);
    ASSERT_TRUE(run->start(0.8));
    ASSERT_TRUE(waitUntil([this] { return stat(QStringLiteral("pending")) > 0; }));
    ASSERT_TRUE(emulator->sendControl("vanish").startsWith("ok"));
    const AutoExposureResult result = waitForEnd(10000);
    EXPECT_EQ(result.end, End::Lost);
    EXPECT_EQ(result.message.toStdString(), "Auto integration time stopped: the device was lost");
}

TEST_F(AutoExposureRunTest, FrameFaultsEndTheRunWithTheReason) {
    const struct {
        const char* fault;
        End end;
        const char* message;
    } cases[] = {
        {"fault bad-tail all", End::Failed,
         "Auto integration time stopped: the device sent bad "
         "frames"},
        {"fault hang all", End::Failed,
         "Auto integration time stopped: no frame came from the "
         "device at 1.00 ms"},
        {"fault short-frame all", End::Failed,
         "Auto integration time stopped: the device sent incomplete frames"},
        {"fault odd-bytes all", End::Failed,
         "Auto integration time stopped: the device sent incomplete frames"},
    };
    startDevice(51428.0 / 12.4, 1000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_TRUE(emulator->sendControl(c.fault).startsWith("ok"));
        const AutoExposureResult result = runToEnd(0.8, 10000);
        EXPECT_EQ(result.end, c.end);
        EXPECT_EQ(result.message.toStdString(), c.message);
        EXPECT_EQ(result.frames, 0);
        ASSERT_TRUE(emulator->sendControl("fault clear").startsWith("ok"));
        // The link still works: the next run finds the time.
        const AutoExposureResult next = runToEnd();
        EXPECT_EQ(next.outcome, Outcome::Reached) << next.message.toStdString();
        ASSERT_TRUE(spectrometer.setItime(1000.0));
    }
}

// A device that does not take a time: the search never judges frames of another exposure as
// if they were of the time asked for, and the time put back after a stop is checked too.
TEST_F(AutoExposureRunTest, ATimeTheDeviceDoesNotTakeEndsTheRun) {
    // Dim: the search asks for longer times at once.
    startDevice(51428.0 / 900.0, 1000);
    ASSERT_TRUE(emulator->sendControl("itime-limits 1000 1000").startsWith("ok"));
    const AutoExposureResult ignored = runToEnd(0.8, 20000);
    EXPECT_EQ(ignored.end, End::Failed);
    EXPECT_TRUE(ignored.message.startsWith(
        QStringLiteral("Auto integration time stopped: the device kept 1.00 ms (")))
        << ignored.message.toStdString();
    EXPECT_EQ(ignored.itime_us, std::optional<double>(1000.0));
    EXPECT_EQ(spectrometer.current_itime.get(), std::optional<double>(1000.0));

    // From 5 s, saturated there, the search goes to a tenth, 0.5 s; while that frame is exposed
    // the device stops taking times above 0.25 s, so the 5 s in force before cannot be put back.
    ASSERT_TRUE(emulator->sendControl("itime-limits 0 1000000000").startsWith("ok"));
    ASSERT_TRUE(spectrometer.setItime(5000000.0));
    run = std::make_unique<AutoExposureRun>(spectrometer);
    finished =
        std::make_unique<SignalRecorder<AutoExposureResult>>(run.get(), &AutoExposureRun::finished);
    frames = std::make_unique<SignalRecorder<int, double, double>>(run.get(),
                                                                   &AutoExposureRun::frameTaken);
    ASSERT_TRUE(run->start(0.8));
    ASSERT_TRUE(waitUntil([this] {
        return frames->count() == 1 && stat(QStringLiteral("itime")) == 500000 &&
               stat(QStringLiteral("pending")) > 0;
    }));
    ASSERT_TRUE(emulator->sendControl("itime-limits 0 250000").startsWith("ok"));
    run->stop();
    const AutoExposureResult stopped = waitForEnd(5000);
    EXPECT_EQ(stopped.end, End::Stopped);
    EXPECT_EQ(stopped.message.toStdString(),
              "Auto integration time stopped; the integration time could not be put back: the "
              "device kept 250.00 ms (5000.00 ms was asked for)");
    EXPECT_EQ(stopped.itime_us, std::optional<double>(250000.0));
    EXPECT_EQ(stat(QStringLiteral("itime")), 250000);
}

TEST_F(AutoExposureRunTest, NoDeviceNoRun) {
    const AutoExposureResult result = runToEnd(0.8, 5000);
    EXPECT_EQ(result.end, End::Lost);
    EXPECT_EQ(result.message.toStdString(), "No device connected");
    EXPECT_EQ(result.frames, 0);
}

} // namespace
