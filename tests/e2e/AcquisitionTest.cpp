// The device link end to end: Spectrometer, Serial and PosixSerialPort against the device
// emulator on a pseudo-terminal, with the production pauses and read limits.

#include "device/Spectrometer.h"

#include "../core/LogCapture.h"
#include "../core/SignalRecorder.h"
#include "../core/TestHost.h"
#include "support/EmulatorProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

class AcquisitionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(EmulatorProcess::programPath().isEmpty())
            << "QUORIX_EMULATOR names no emulator program";
        emulator = std::make_unique<EmulatorProcess>(emulatorArguments());
        ASSERT_TRUE(emulator->isRunning()) << emulator->errorString().toStdString();
        host.spectrometer = &spectrometer;
        QObject::connect(&spectrometer, &Spectrometer::update_ws_signal, &spectrometer,
                         [this](const QVector<double>& spectrum) {
                             spectra.append(spectrum);
                             spectrometer.continueRun(host.stop_flag);
                         });
    }

    void TearDown() override {
        host.stop_flag = true;
        spectrometer.stopDataStream();
        spectrometer.closeCOMPort();
        EXPECT_TRUE(spectrometer.waitForIdle(20));
    }

    virtual QStringList emulatorArguments() const { return {QStringLiteral("--seed"), "7"}; }

    // Connects and sets the integration time the way a user's start commits it.
    void connectDevice(double itime = 1000.0) {
        spectrometer.selectCOM(
            COMObject(emulator->ptyPath(), QStringLiteral("Quorix Spectrometer")));
        ASSERT_TRUE(spectrometer.hasOpenPort());
        spectrometer.setItime(itime);
    }

    bool waitForIdle() {
        const bool idle = waitUntil([this] { return !spectrometer.taskActive(); }, 20000);
        QCoreApplication::processEvents();
        return idle;
    }

    // A field of the emulator's "stats" answer ("frames", "stops", "armed", ...).
    int stat(const QString& name) {
        const qint64 value = emulator->stat(name.toLatin1());
        if (value < 0)
            ADD_FAILURE() << "no " << name.toStdString() << " in the emulator's stats";
        return static_cast<int>(value);
    }

    std::unique_ptr<EmulatorProcess> emulator;
    TestHost host;
    Spectrometer spectrometer{&host};
    QVector<QVector<double>> spectra;
};

TEST_F(AcquisitionTest, ConnectingReadsTheDevicesSetUp) {
    SignalRecorder<> progress(&spectrometer, &Spectrometer::update_progressbar_signal);
    connectDevice();
    EXPECT_EQ(progress.count(), 731);
    EXPECT_EQ(spectrometer.chunk_size, 3696);
    ASSERT_EQ(spectrometer.wavelengths.size(), 3694);
    EXPECT_NEAR(spectrometer.wavelengths.first(), 320.0, 1e-3);
    EXPECT_NEAR(spectrometer.wavelengths.last(), 1050.0, 1e-3);
    ASSERT_EQ(spectrometer.sensitivities.size(), 3694);
    const auto [low, high] =
        std::minmax_element(spectrometer.sensitivities.cbegin(), spectrometer.sensitivities.cend());
    EXPECT_GE(*low, 0.6 - 1e-9);
    EXPECT_LE(*high, 1.0 + 1e-9);
    EXPECT_LT(*low, *high);
    EXPECT_EQ(spectrometer.getItime(), 1000);
}

TEST_F(AcquisitionTest, AContinuousRunYieldsSpectraUntilStopped) {
    connectDevice();
    SignalRecorder<int> peaks(&spectrometer, &Spectrometer::check_peak_signal);
    host.userStart(true);
    ASSERT_TRUE(waitUntil([&] { return spectra.size() >= 5; }));
    host.userStop();
    ASSERT_TRUE(waitForIdle());
    for (const QVector<double>& spectrum : spectra) {
        ASSERT_EQ(spectrum.size(), 3694);
        // The emulator's peak stands well above its baseline.
        EXPECT_GT(*std::max_element(spectrum.cbegin(), spectrum.cend()), 20000.0);
    }
    EXPECT_GE(peaks.count(), 5);
    EXPECT_EQ(spectrometer.errors, 0);
    EXPECT_FALSE(spectrometer.is_running);
}

TEST_F(AcquisitionTest, ASingleShotAccumulatesAndEnds) {
    connectDevice();
    spectrometer.setAccumulationLookBack(3);
    spectrometer.setAveragingLookBack(2);
    SignalRecorder<bool> singleShotStop(&spectrometer, &Spectrometer::single_shot_stop_signal);
    SignalRecorder<> autosave(&spectrometer, &Spectrometer::autosave_signal);
    const int before = stat(QStringLiteral("frames"));
    host.userStart(false);
    ASSERT_TRUE(singleShotStop.wait(20000));
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(stat(QStringLiteral("frames")) - before, 6);
    EXPECT_EQ(spectra.size(), 1);
    EXPECT_EQ(autosave.count(), 6);
    // Three frames are summed: the peak lies near three times the emulator's 31000.
    EXPECT_GT(*std::max_element(spectra[0].cbegin(), spectra[0].cend()), 80000.0);
}

TEST_F(AcquisitionTest, AHangIsHandledAndTheRunGoesOn) {
    connectDevice();
    ASSERT_EQ(emulator->sendControl("fault hang"), QByteArray("ok"));
    LogCapture log;
    host.userStart(true);
    ASSERT_TRUE(waitUntil([&] { return spectra.size() >= 3; }, 20000));
    host.userStop();
    ASSERT_TRUE(waitForIdle());
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Hang")));
    EXPECT_TRUE(log.contains(QtInfoMsg, QStringLiteral("Stop command written")));
    EXPECT_EQ(spectrometer.errors, 0);
}

class BadFrame : public AcquisitionTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(BadFrame, IsCountedAndTheRunGoesOn) {
    connectDevice();
    const QByteArray fault = QByteArray("fault ") + GetParam();
    ASSERT_TRUE(emulator->sendControl(fault).startsWith("ok"));
    SignalRecorder<int> badFrames(&spectrometer, &Spectrometer::bad_frame_signal);
    LogCapture log;
    host.userStart(true);
    ASSERT_TRUE(waitUntil([&] { return spectra.size() >= 3; }, 20000));
    EXPECT_FALSE(spectrometer.stop_clicked);
    host.userStop();
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(spectrometer.errors, 1);
    EXPECT_EQ(badFrames.count(), 1);
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Error #1")));
    for (const QVector<double>& spectrum : spectra)
        EXPECT_EQ(spectrum.size(), 3694);
}

INSTANTIATE_TEST_SUITE_P(Faults, BadFrame,
                         ::testing::Values("bad-head", "bad-tail", "short-frame", "odd-bytes"));

TEST_F(AcquisitionTest, AnExternalTriggerGivesAFrameAndAStopEndsTheWait) {
    connectDevice();
    spectrometer.setTriggerMode(QStringLiteral("External"));
    SignalRecorder<bool> singleShotStop(&spectrometer, &Spectrometer::single_shot_stop_signal);
    host.userStart(false);
    ASSERT_TRUE(waitUntil([&] { return stat(QStringLiteral("armed")) == 1; }));
    ASSERT_EQ(emulator->sendControl("trigger"), QByteArray("ok fired"));
    ASSERT_TRUE(singleShotStop.wait(20000));
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(spectra.size(), 1);

    // Armed again and never triggered: the user's stop writes "x" and ends the wait.
    const int stops = stat(QStringLiteral("stops"));
    host.userStart(false);
    ASSERT_TRUE(waitUntil([&] { return stat(QStringLiteral("armed")) == 1; }));
    host.userStop();
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(stat(QStringLiteral("armed")), 0);
    EXPECT_GT(stat(QStringLiteral("stops")), stops);
    EXPECT_EQ(spectra.size(), 1);
}

TEST_F(AcquisitionTest, AVanishedDeviceGivesSerialErrorSignal) {
    connectDevice();
    SignalRecorder<> serialErrors(&spectrometer, &Spectrometer::serial_error_signal);
    host.userStart(true);
    ASSERT_TRUE(waitUntil([&] { return spectra.size() >= 2; }));
    // Emitted on the pool thread: it may come before the emulator's answer.
    const int before = serialErrors.count();
    ASSERT_TRUE(emulator->sendControl("vanish").startsWith("ok"));
    ASSERT_TRUE(waitUntil([&] { return serialErrors.count() > before; }, 20000));
    ASSERT_TRUE(waitForIdle());
    EXPECT_FALSE(spectrometer.is_running);
    // The run has ended: no task follows a failed port.
    EXPECT_FALSE(spectrometer.taskActive());
}

// Exchanges asked for in the middle of a fast continuous run (a console command, an
// integration-time change) always read their own answer: the frame read is ended first and no
// frame byte is taken for the answer.
TEST_F(AcquisitionTest, ExchangesDuringARunAlwaysReadTheirOwnAnswer) {
    connectDevice(1.0);
    for (int round = 0; round < 20; ++round) {
        const int before = spectra.size();
        host.userStart(true);
        ASSERT_TRUE(waitUntil([&] { return spectra.size() > before; })) << "round " << round;
        host.stop_flag = true;
        EXPECT_EQ(spectrometer.sendCommand("<itime?>"), QStringLiteral("<itime:1>\n"))
            << "round " << round;
    }
    ASSERT_TRUE(waitForIdle());
    for (const QVector<double>& spectrum : spectra)
        ASSERT_EQ(spectrum.size(), 3694);
    EXPECT_EQ(spectrometer.errors, 0);
}

// An exposure begun for a run and then abandoned (the user's stop, a console command, a change of
// the integration time, closing the port) is ended at the device in every trigger mode: its frame
// never arrives later, in whatever reads next. Exposures of 2 s, so that each abandon lands in the
// middle of one.
TEST_F(AcquisitionTest, AnAbandonedExposureIsEndedAtTheDevice) {
    const struct {
        const char* name;
        std::function<void()> abandon;
    } cases[] = {
        {"stop", [this] { host.userStop(); }},
        {"console command",
         [this] {
             host.stop_flag = true;
             EXPECT_EQ(spectrometer.sendCommand("<itime?>"), QStringLiteral("<itime:2000000>\n"));
         }},
        {"integration-time change",
         [this] {
             host.stop_flag = true;
             EXPECT_TRUE(spectrometer.setItime(1500000.0));
             EXPECT_EQ(stat(QStringLiteral("itime")), 1500000);
         }},
        {"closing the port",
         [this] {
             host.stop_flag = true;
             spectrometer.closeCOMPort();
         }},
    };
    connectDevice(2000000.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(spectrometer.setItime(2000000.0));
        const int stops = stat(QStringLiteral("stops"));
        host.userStart(true);
        ASSERT_TRUE(waitUntil([&] { return stat(QStringLiteral("pending")) > 0; }));
        c.abandon();
        EXPECT_EQ(stat(QStringLiteral("pending")), 0);
        EXPECT_GT(stat(QStringLiteral("stops")), stops);
        ASSERT_TRUE(waitForIdle());
    }
    EXPECT_TRUE(spectra.isEmpty());
}

// The emulator's peak grows with the integration time: 10 counts per millisecond above 1000.
class LitDevice : public AcquisitionTest {
protected:
    QStringList emulatorArguments() const override {
        return {QStringLiteral("--seed"), QStringLiteral("7"), QStringLiteral("--light"),
                QStringLiteral("10")};
    }
};

// The time is changed in the middle of a 2 s exposure and a run at 100 ms follows: none of its
// spectra is the 2 s exposure begun before the change (its peak would stand near 21 000).
TEST_F(LitDevice, NoSpectrumAfterATimeChangeIsTheExposureBegunBeforeIt) {
    connectDevice(2000000.0);
    host.userStart(true);
    ASSERT_TRUE(waitUntil([&] { return stat(QStringLiteral("pending")) > 0; }));
    host.stop_flag = true;
    ASSERT_TRUE(spectrometer.setItime(100000.0));
    ASSERT_TRUE(waitForIdle());
    spectra.clear();
    // Beyond the 2 s at which the abandoned frame was due.
    host.userStart(true);
    ASSERT_TRUE(waitUntil([&] { return spectra.size() >= 25; }, 30000));
    host.userStop();
    ASSERT_TRUE(waitForIdle());
    for (const QVector<double>& spectrum : spectra) {
        const double peak = *std::max_element(spectrum.cbegin(), spectrum.cend());
        EXPECT_NEAR(peak, 2000.0, 200.0);
    }
    EXPECT_EQ(spectrometer.errors, 0);
}

// A device that does not say its pixel range or its wavelengths is not connected with guessed
// ones: every frame of a device of another length would be bad, and pixel numbers in place of
// wavelengths would label every spectrum wrongly. The port is closed again.
struct SilentSetUp {
    const char* name;
    QStringList arguments;
    const char* unsaid;
};

class SilentSetUpDevice : public AcquisitionTest,
                          public ::testing::WithParamInterface<SilentSetUp> {
protected:
    QStringList emulatorArguments() const override { return GetParam().arguments; }
};

TEST_P(SilentSetUpDevice, IsNotAConnection) {
    const Spectrometer::Connection connection = spectrometer.selectCOM(
        COMObject(emulator->ptyPath(), QStringLiteral("Quorix Spectrometer")));
    EXPECT_FALSE(connection.opened);
    EXPECT_EQ(connection.error, QStringLiteral("The device at %1 did not say its %2")
                                    .arg(emulator->ptyPath(), QLatin1String(GetParam().unsaid)));
    EXPECT_FALSE(spectrometer.hasOpenPort());
}

INSTANTIATE_TEST_SUITE_P(
    Emulator, SilentSetUpDevice,
    ::testing::Values(SilentSetUp{"PixelRange",
                                  {QStringLiteral("--end-pixel"), QStringLiteral("2047"),
                                   QStringLiteral("--silent-query"), QStringLiteral("endpixel")},
                                  "pixel range"},
                      SilentSetUp{"Wavelengths",
                                  {QStringLiteral("--silent-query"), QStringLiteral("wavs")},
                                  "wavelengths"}),
    [](const ::testing::TestParamInfo<SilentSetUp>& tp) { return tp.param.name; });

// A device whose whole frame is shorter than the usual wait threshold still delivers spectra.
class ShortDevice : public AcquisitionTest {
protected:
    QStringList emulatorArguments() const override {
        return {QStringLiteral("--seed"), QStringLiteral("7"), QStringLiteral("--end-pixel"),
                QStringLiteral("999")};
    }
};

TEST_F(ShortDevice, OfAThousandPixelsDeliversItsSpectra) {
    connectDevice();
    ASSERT_EQ(spectrometer.chunk_size, 1002);
    ASSERT_EQ(spectrometer.wavelengths.size(), 1000);
    LogCapture log;
    host.userStart(true);
    ASSERT_TRUE(waitUntil([&] { return spectra.size() >= 3; }));
    host.userStop();
    ASSERT_TRUE(waitForIdle());
    for (const QVector<double>& spectrum : spectra)
        ASSERT_EQ(spectrum.size(), 1000);
    EXPECT_FALSE(log.contains(QtWarningMsg, QStringLiteral("Hang")));
    EXPECT_EQ(spectrometer.errors, 0);
}

} // namespace
