#include "device/Spectrometer.h"

#include "FakeDevice.h"
#include "LogCapture.h"
#include "SignalRecorder.h"
#include "TestHost.h"
#include "device/SpectrometerHost.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace {

const QString PORT = QStringLiteral("/dev/ttyFAKE0");

class SpectrometerTest : public ::testing::Test {
protected:
    SpectrometerTest() {
        host.spectrometer = &spectrometer;
        spectrometer.setPortFactory([this](const QString& name) -> std::unique_ptr<SerialPort> {
            if (openFailure)
                openFailure();
            device->reopen();
            return std::make_unique<FakePort>(device, name);
        });
        // Pauses take no time here; nothing in these tests depends on their length.
        spectrometer.setSleeper([](double) { std::this_thread::yield(); });
        QObject::connect(&spectrometer, &Spectrometer::update_ws_signal, &spectrometer,
                         [this](const QVector<double>& spectrum) {
                             spectra.append(spectrum);
                             spectrometer.continueRun(host.stop_flag);
                         });
    }

    ~SpectrometerTest() override {
        host.stop_flag = true;
        spectrometer.stopDataStream();
        spectrometer.waitForIdle(10);
        host.pool.waitForDone();
    }

    void connectDevice() {
        spectrometer.selectCOM(COMObject(PORT, QStringLiteral("Quorix Spectrometer")));
    }

    // Waits until the run has ended: no task alive and nothing left in the event queue for it.
    bool waitForIdle() {
        const bool idle = waitUntil([this] { return !spectrometer.taskActive(); });
        QCoreApplication::processEvents();
        return idle && !spectrometer.taskActive();
    }

    int startCommands() const {
        return device->count(QStringLiteral("write <read:1>")) +
               device->count(QStringLiteral("write <ext:1>")) +
               device->count(QStringLiteral("write <roll:0>"));
    }

    std::shared_ptr<FakeDevice> device = std::make_shared<FakeDevice>();
    std::function<void()> openFailure;
    TestHost host;
    Spectrometer spectrometer{&host};
    QVector<QVector<double>> spectra;
};

// --- connection ---------------------------------------------------------------------------------

TEST_F(SpectrometerTest, ConnectionReadsRangeWavelengthsAndSensitivities) {
    SignalRecorder<> progress(&spectrometer, &Spectrometer::update_progressbar_signal);
    LogCapture log;
    connectDevice();
    EXPECT_EQ(spectrometer.COMPort, PORT);
    EXPECT_EQ(spectrometer.device_name, QStringLiteral("Quorix Spectrometer (/dev/ttyFAKE0)"));
    EXPECT_EQ(spectrometer.start_pixel, 0);
    EXPECT_EQ(spectrometer.end_pixel, 3693);
    EXPECT_EQ(spectrometer.chunk_size, 3696);
    ASSERT_EQ(spectrometer.wavelengths.size(), 3694);
    EXPECT_DOUBLE_EQ(spectrometer.wavelengths.first(), 340.0);
    EXPECT_DOUBLE_EQ(spectrometer.wavelengths.last(), 778.0);
    EXPECT_EQ(spectrometer.sensitivities, QVector<double>(3694, 1.0));
    EXPECT_EQ(progress.count(), 731);
    EXPECT_EQ(spectrometer.trigger_mode.get(), QStringLiteral("Internal"));
    // The itime answer of 1000 us sets the floor of 0.1 s; the queries put it back each time.
    EXPECT_DOUBLE_EQ(device->currentTimeout(), 0.1);
    for (const char* message :
         {"Getting scan length", "Getting wavelength range", "Getting sensitivities"})
        EXPECT_TRUE(log.contains(QtInfoMsg, QString::fromLatin1(message))) << message;
    EXPECT_EQ(device->count(QStringLiteral("write <corr@320?>")), 1);
    EXPECT_EQ(device->count(QStringLiteral("write <corr@1050?>")), 1);
}

struct WavelengthCase {
    const char* name;
    QByteArray answer;
    bool connects;      // all zeros: a device without a calibration, its pixels numbered
    bool lengthMessage; // "Wavelength array incorrect length"
    bool readMessage;   // "Error retrieving wavelength"
};

QByteArray numbers(int count, double value) {
    QByteArray line;
    for (int i = 0; i < count; ++i)
        line += (i ? "," : "") + QByteArray::number(value);
    return line + '\n';
}

class WavelengthAnswers : public SpectrometerTest,
                          public ::testing::WithParamInterface<WavelengthCase> {};

// A device without a calibration answers zeros and its pixels are numbered 1 ... 3694; one whose
// answer is of the wrong length or unreadable is no connection (its spectra would be labelled
// with pixel numbers as if they were wavelengths). The caller says why, once: no error box.
TEST_P(WavelengthAnswers, NumberThePixelsOrRefuseTheConnection) {
    const WavelengthCase& c = GetParam();
    device->wavelengthAnswer = c.answer;
    SignalRecorder<ErrorRecord> traceback(&spectrometer, &Spectrometer::traceback_signal);
    LogCapture log;
    const Spectrometer::Connection connection =
        spectrometer.selectCOM(COMObject(PORT, QStringLiteral("Quorix Spectrometer")));
    EXPECT_EQ(connection.opened, c.connects);
    EXPECT_EQ(spectrometer.hasOpenPort(), c.connects);
    if (c.connects) {
        QVector<double> expected(3694);
        for (int i = 0; i < expected.size(); ++i)
            expected[i] = i + 1;
        EXPECT_EQ(spectrometer.wavelengths, expected);
    } else {
        EXPECT_EQ(connection.error,
                  QStringLiteral("The device at %1 did not say its wavelengths").arg(PORT));
    }
    EXPECT_EQ(log.contains(QtCriticalMsg, QStringLiteral("Wavelength array incorrect length")),
              c.lengthMessage);
    EXPECT_EQ(log.contains(QtCriticalMsg, QStringLiteral("Error retrieving wavelength")),
              c.readMessage);
    EXPECT_EQ(traceback.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, WavelengthAnswers,
    ::testing::Values(WavelengthCase{"AllZeros", numbers(3694, 0.0), true, false, false},
                      WavelengthCase{"TooFew", numbers(3000, 500.0), false, true, false},
                      WavelengthCase{"TooMany", numbers(5000, 500.0), false, true, false},
                      WavelengthCase{"Garbage", QByteArray("<wavs:what?>\n"), false, true, true},
                      WavelengthCase{"NoAnswer", QByteArray(), false, true, true}),
    [](const ::testing::TestParamInfo<WavelengthCase>& tp) { return tp.param.name; });

TEST_F(SpectrometerTest, AFailedSensitivityQueryGivesEveryPixelFactorOne) {
    device->sensitivityAnswer = [](int nm) -> std::optional<QByteArray> {
        if (nm == 400)
            return std::nullopt;
        return "<corr@" + QByteArray::number(nm) + ":2.5>\n";
    };
    SignalRecorder<> progress(&spectrometer, &Spectrometer::update_progressbar_signal);
    LogCapture log;
    connectDevice();
    EXPECT_EQ(progress.count(), 80);
    EXPECT_EQ(spectrometer.sensitivities, QVector<double>(3694, 1.0));
    EXPECT_TRUE(
        log.contains(QtWarningMsg, QStringLiteral("Error retrieving Sensitivity for 400 nm")));
    EXPECT_EQ(device->count(QStringLiteral("write <corr@401?>")), 0);
}

TEST_F(SpectrometerTest, AGarbledSensitivityAnswerCountsAsAFailedQuery) {
    device->sensitivityAnswer = [](int nm) -> std::optional<QByteArray> {
        return nm == 321 ? QByteArray("<corr@321:\xff\xfe>\n")
                         : "<corr@" + QByteArray::number(nm) + ":2>\n";
    };
    SignalRecorder<> progress(&spectrometer, &Spectrometer::update_progressbar_signal);
    connectDevice();
    EXPECT_EQ(progress.count(), 1);
    EXPECT_EQ(spectrometer.sensitivities, QVector<double>(3694, 1.0));
}

// Factors N^2 at N nm: pixels between whole wavelengths get the straight line between them;
// pixels below 320 nm or above 1050 nm get the factor at 320 nm or 1050 nm.
TEST_F(SpectrometerTest, SensitivitiesAreInterpolatedAndClippedToTheTable) {
    QByteArray line;
    const QVector<double> chosen{300.0, 320.5, 500.25, 1050.0, 1100.0, 700.0};
    for (int i = 0; i < 3694; ++i)
        line += (i ? ", " : "") + QByteArray::number(i < chosen.size() ? chosen[i] : 600.0);
    device->wavelengthAnswer = line + '\n';
    device->sensitivityAnswer = [](int nm) -> std::optional<QByteArray> {
        return "<corr@" + QByteArray::number(nm) + ":" + QByteArray::number(nm * nm) + ">\n";
    };
    connectDevice();
    ASSERT_EQ(spectrometer.sensitivities.size(), 3694);
    const QVector<double>& s = spectrometer.sensitivities;
    EXPECT_DOUBLE_EQ(s[0], 320.0 * 320.0);
    EXPECT_DOUBLE_EQ(s[1], (320.0 * 320.0 + 321.0 * 321.0) / 2);
    EXPECT_DOUBLE_EQ(s[2], 500.0 * 500.0 + 0.25 * (501.0 * 501.0 - 500.0 * 500.0));
    EXPECT_DOUBLE_EQ(s[3], 1050.0 * 1050.0);
    EXPECT_DOUBLE_EQ(s[4], 1050.0 * 1050.0);
    EXPECT_DOUBLE_EQ(s[5], 700.0 * 700.0);
}

struct RangeCase {
    const char* name;
    QByteArray start;
    QByteArray end;
    const char* message;
};

class PixelRange : public SpectrometerTest, public ::testing::WithParamInterface<RangeCase> {};

// A range that cannot be read or makes no sense leaves the range in force, says why, and the
// read time limit is put back.
TEST_P(PixelRange, ThatIsUnusableKeepsThePreviousRange) {
    const RangeCase& c = GetParam();
    connectDevice();
    device->startPixelAnswer = c.start;
    device->endPixelAnswer = c.end;
    const double limit = device->currentTimeout();
    SignalRecorder<ErrorRecord> traceback(&spectrometer, &Spectrometer::traceback_signal);
    LogCapture log;
    EXPECT_FALSE(spectrometer.getScanLength().has_value());
    EXPECT_EQ(spectrometer.start_pixel, 0);
    EXPECT_EQ(spectrometer.end_pixel, 3693);
    EXPECT_EQ(spectrometer.chunk_size, 3696);
    EXPECT_TRUE(log.containsText(QtCriticalMsg, QString::fromLatin1(c.message)));
    EXPECT_EQ(traceback.count(), 1);
    EXPECT_DOUBLE_EQ(device->currentTimeout(), limit);
    EXPECT_EQ(spectrometer.getWavelengths().size(), 3694);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, PixelRange,
    ::testing::Values(
        RangeCase{"EndBeforeStart", "<startpixel:10>\n", "<endpixel:5>\n", "Pixel range 10 to 5"},
        RangeCase{"TooManyPixels", "<startpixel:0>\n", "<endpixel:70000>\n", "refused"},
        RangeCase{"HugeEnd", "<startpixel:-2147483648>\n", "<endpixel:2147483647>\n", "refused"},
        RangeCase{"GarbledStart", "<startpixel:abc>\n", "<endpixel:3693>\n",
                  "Error retrieving start pixel"},
        RangeCase{"CarriageReturn", "<startpixel:0>\r\n", "<endpixel:3693>\n",
                  "Error retrieving start pixel"},
        RangeCase{"NoEnd", "<startpixel:0>\n", "", "Error retrieving end pixel"}),
    [](const ::testing::TestParamInfo<RangeCase>& tp) { return tp.param.name; });

TEST_F(SpectrometerTest, ANewRangeResizesFramesAndWavelengths) {
    connectDevice();
    device->startPixelAnswer = "<startpixel:10>\n";
    device->endPixelAnswer = "<endpixel:19>\n";
    device->pixels = 10;
    EXPECT_EQ(spectrometer.getScanLength(), 12);
    EXPECT_EQ(spectrometer.getWavelengths().size(), 10);
}

// A port that cannot be opened is logged and its reason returned to the caller, which tells the
// user once (device supervision tries several times); the port in use stays as it was.
TEST_F(SpectrometerTest, AWriteTimeOutOnOpeningIsReturnedAndKeepsThePort) {
    connectDevice();
    openFailure = [] { throw SerialWriteTimeout("write timed out"); };
    SignalRecorder<ErrorRecord> traceback(&spectrometer, &Spectrometer::traceback_signal);
    LogCapture log;
    const Spectrometer::Connection connection =
        spectrometer.selectCOM(COMObject(QStringLiteral("/dev/ttyOTHER"), QStringLiteral("Other")));
    EXPECT_TRUE(log.contains(
        QtWarningMsg, QStringLiteral("Timeout connecting to spectrometer at /dev/ttyOTHER")));
    EXPECT_FALSE(connection.opened);
    EXPECT_EQ(connection.error, QStringLiteral("write timed out"));
    EXPECT_EQ(traceback.count(), 0);
    EXPECT_EQ(spectrometer.COMPort, PORT);
    EXPECT_EQ(spectrometer.device_name, QStringLiteral("Other (/dev/ttyOTHER)"));
    EXPECT_TRUE(spectrometer.hasOpenPort());
}

TEST_F(SpectrometerTest, AnyOtherOpeningFailureIsReturnedWithItsReason) {
    openFailure = [] { throw SerialError("no such device"); };
    SignalRecorder<ErrorRecord> traceback(&spectrometer, &Spectrometer::traceback_signal);
    LogCapture log;
    const Spectrometer::Connection connection =
        spectrometer.selectCOM(COMObject(PORT, QStringLiteral("Quorix Spectrometer")));
    EXPECT_TRUE(log.contains(QtWarningMsg,
                             QStringLiteral("Error connecting to spectrometer at %1").arg(PORT)));
    EXPECT_FALSE(connection.opened);
    EXPECT_EQ(connection.error, QStringLiteral("no such device"));
    EXPECT_EQ(traceback.count(), 0);
    EXPECT_FALSE(spectrometer.COMPort.has_value());
    EXPECT_FALSE(spectrometer.hasOpenPort());

    openFailure = nullptr;
    EXPECT_TRUE(
        spectrometer.selectCOM(COMObject(PORT, QStringLiteral("Quorix Spectrometer"))).opened);
}

TEST(COMObjectText, NamesTheDeviceAndItsPort) {
    EXPECT_EQ(
        COMObject(QStringLiteral("/dev/ttyACM0"), QStringLiteral("Quorix Spectrometer")).toString(),
        QStringLiteral("Quorix Spectrometer (/dev/ttyACM0)"));
    EXPECT_EQ(COMObject(QStringLiteral("Simulated Device"), QStringLiteral("Simulated Device"))
                  .toString(),
              QStringLiteral("Simulated Device"));
}

// The default factory gives the simulated device for its port name, in any case; it answers no
// sensitivity query, so every factor is 1, and it delivers frames.
TEST(SimulatedDevice, ConnectsThroughTheDefaultFactoryAndTakesASpectrum) {
    TestHost host;
    Spectrometer spectrometer(&host);
    host.spectrometer = &spectrometer;
    spectrometer.setSleeper([](double) {});
    SignalRecorder<> progress(&spectrometer, &Spectrometer::update_progressbar_signal);
    spectrometer.selectCOM(
        COMObject(QStringLiteral("simulated DEVICE"), QStringLiteral("Simulated Device")));
    EXPECT_EQ(spectrometer.COMPort, QStringLiteral("simulated DEVICE"));
    EXPECT_EQ(spectrometer.chunk_size, 3696);
    ASSERT_EQ(spectrometer.wavelengths.size(), 3694);
    EXPECT_DOUBLE_EQ(spectrometer.wavelengths.first(), 340.0);
    EXPECT_EQ(spectrometer.sensitivities, QVector<double>(3694, 1.0));
    EXPECT_EQ(progress.count(), 0);

    spectrometer.setItime(1000.0);
    SignalRecorder<QVector<double>> spectra(&spectrometer, &Spectrometer::update_ws_signal);
    SignalRecorder<bool> singleShotStop(&spectrometer, &Spectrometer::single_shot_stop_signal);
    host.userStart(false);
    ASSERT_TRUE(singleShotStop.wait());
    ASSERT_EQ(spectra.count(), 1);
    EXPECT_EQ(std::get<0>(spectra.at(0)).size(), 3694);
    EXPECT_EQ(spectrometer.errors, 0);
    host.userStop();
    EXPECT_TRUE(spectrometer.waitForIdle(10));
}

// --- commands -----------------------------------------------------------------------------------

TEST_F(SpectrometerTest, ItimeAnswersAreReadAsWholeMicroseconds) {
    connectDevice();
    device->itimeAnswer = "<itime:100000.5>\n";
    EXPECT_EQ(spectrometer.getItime(), 100000);
    EXPECT_FALSE(spectrometer.current_itime.get().has_value()); // reading does not store
}

TEST_F(SpectrometerTest, UnreadableItimeAnswersGiveTheLastKnownValue) {
    connectDevice();
    EXPECT_EQ(spectrometer.getItime(), 1000);
    spectrometer.setItime(50000.0);
    for (const QByteArray& answer : {QByteArray("<itime:abc>\n"), QByteArray(""),
                                     QByteArray("<itime:\xff>\n"), QByteArray("<itime:nan>\n")}) {
        device->itimeAnswer = answer;
        EXPECT_EQ(spectrometer.getItime(), 50000) << answer.toStdString();
    }
}

TEST_F(SpectrometerTest, TheSameItimeIsSentOnce) {
    connectDevice();
    spectrometer.setItime(100000.0);
    spectrometer.setItime(100000.0);
    EXPECT_EQ(device->count(QStringLiteral("write <itime:100000.0>")), 1);
    spectrometer.setItime(50.0);
    EXPECT_EQ(device->count(QStringLiteral("write <itime:50.0>")), 1);
    EXPECT_EQ(spectrometer.current_itime.get(), 50.0);
}

TEST_F(SpectrometerTest, SetItimeCanAskTheHostForAContinuousRun) {
    connectDevice();
    spectrometer.setItime(2000.0);
    EXPECT_EQ(host.continuousStarts, 0);
    spectrometer.setItime(2000.0, true);
    EXPECT_EQ(host.continuousStarts, 1);
    EXPECT_TRUE(spectrometer.is_continuous);
}

// The record of the integration time follows what the device says it holds after a set: the
// echo of the set, else the answer to the query, else nothing (unknown, so the next start sends
// the time again). Only a confirmed time counts as set.
TEST_F(SpectrometerTest, ASetIntegrationTimeIsConfirmedByTheDevice) {
    using Status = Spectrometer::ItimeChange::Status;
    struct Case {
        const char* what;
        QByteArray setAnswer;
        QByteArray queryAnswer;
        Status status;
        std::optional<double> held;
        QString message;
    };
    const Case cases[] = {
        {"echoed", "<itime:5000>\n", "<itime:5000>\n", Status::Set, 5000.0, QString()},
        {"echoed as a decimal", "<itime:5000.0>\n", "<itime:1000>\n", Status::Set, 5000.0,
         QString()},
        {"clamped", "<itime:1000>\n", "<itime:1000>\n", Status::Kept, 1000.0,
         QStringLiteral("The device kept 1.00 ms (5.00 ms was asked for)")},
        {"no answer, query says it took it", "", "<itime:5000>\n", Status::Set, 5000.0, QString()},
        {"no answer, query says it kept the old", "", "<itime:1000>\n", Status::Kept, 1000.0,
         QStringLiteral("The device kept 1.00 ms (5.00 ms was asked for)")},
        {"refused, query unanswered", "Unknown command: <itime:5000.0>\n", "", Status::Unconfirmed,
         std::nullopt,
         QStringLiteral("The device did not confirm the integration time of 5.00 ms")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        connectDevice();
        spectrometer.current_itime.set(1000.0);
        device->itimeSetAnswer = c.setAnswer;
        device->itimeAnswer = c.queryAnswer;
        SignalRecorder<> recorded(&spectrometer, &Spectrometer::itime_recorded_signal);
        const Spectrometer::ItimeChange change = spectrometer.setItime(5000.0, true);
        EXPECT_EQ(change.status, c.status);
        EXPECT_EQ(bool(change), c.status == Status::Set);
        EXPECT_EQ(change.held, c.held);
        EXPECT_EQ(spectrometer.current_itime.get(), c.held);
        EXPECT_EQ(change.message, c.message);
        EXPECT_EQ(recorded.count(), 1);
        // A run resumes only on a time the device is known to hold.
        spectrometer.stopDataStream();
        EXPECT_TRUE(spectrometer.waitForIdle(10));
    }
    EXPECT_EQ(host.continuousStarts, 5);
}

TEST_F(SpectrometerTest, ANegativeDelayIsIgnored) {
    spectrometer.setDelayTime(2.5);
    spectrometer.setDelayTime(-1.0);
    EXPECT_EQ(spectrometer.delay_time, 2.5);
    spectrometer.setDelayTime(0.0);
    EXPECT_EQ(spectrometer.delay_time, 0.0);
}

TEST_F(SpectrometerTest, AnEmptyAnswerIsNoResponse) {
    connectDevice();
    device->clearLog();
    LogCapture log;
    EXPECT_EQ(spectrometer.sendCommand("<gain?>"), QStringLiteral("No response"));
    EXPECT_TRUE(log.contains(QtInfoMsg, QStringLiteral("cmd: <gain?>")));
    EXPECT_TRUE(spectrometer.stop_clicked);
    EXPECT_EQ(device->count(QStringLiteral("timeout 0.1")), 2); // set for the exchange ...
    EXPECT_DOUBLE_EQ(device->currentTimeout(), 0.1);            // ... and restored (was 0.1)
}

TEST_F(SpectrometerTest, AnswersAreReturnedWithTheirLineEnding) {
    connectDevice();
    device->itimeAnswer = "<itime:1000>\r\n";
    EXPECT_EQ(spectrometer.sendCommand("<itime?>"), QStringLiteral("<itime:1000>\r\n"));
}

TEST_F(SpectrometerTest, ANonAsciiAnswerGivesNoValueAndReleasesTheExchange) {
    connectDevice();
    device->itimeAnswer = "<itime:\xc3\xa9>\n";
    EXPECT_FALSE(spectrometer.sendCommand("<itime?>").has_value());
    EXPECT_FALSE(spectrometer.cmd_send_in_progress);
}

TEST_F(SpectrometerTest, WithoutAPortNothingIsSent) {
    EXPECT_FALSE(spectrometer.sendCommand("<itime?>").has_value());
    EXPECT_TRUE(device->log().isEmpty());
}

// A second caller waits in 0.2 s steps; its command is written only after the first exchange
// has read its answer.
TEST_F(SpectrometerTest, ExchangesAreSerialised) {
    connectDevice();
    std::atomic<bool> secondWaiting{false};
    spectrometer.setSleeper([&](double seconds) {
        if (seconds == 0.2)
            secondWaiting = true;
        std::this_thread::yield();
    });
    std::atomic<bool> firstInExchange{false};
    device->beforeReadLine = [&](const QByteArray& written) {
        if (written == "<gain?>") {
            firstInExchange = true;
            // Hold the first exchange open until the second caller has found it taken.
            const QDeadlineTimer deadline(10000);
            while (!secondWaiting && !deadline.hasExpired())
                std::this_thread::yield();
        }
    };
    device->clearLog();

    std::optional<QString> first;
    std::thread caller([&] { first = spectrometer.sendCommand("<gain?>"); });
    ASSERT_TRUE(waitUntil([&] { return firstInExchange.load(); }));
    const auto second = spectrometer.sendCommand("<offset?>");
    caller.join();

    EXPECT_TRUE(secondWaiting);
    EXPECT_TRUE(first.has_value());
    EXPECT_TRUE(second.has_value());
    const QStringList log = device->log();
    const int firstWrite = log.indexOf(QStringLiteral("write <gain?>"));
    const int firstRead = log.indexOf(QStringLiteral("readLine"), firstWrite);
    const int secondWrite = log.indexOf(QStringLiteral("write <offset?>"));
    ASSERT_GE(firstWrite, 0);
    ASSERT_GT(firstRead, firstWrite);
    EXPECT_GT(secondWrite, firstRead);
}

TEST_F(SpectrometerTest, AnOperatingSystemFailureBecomesSerialErrorSignal) {
    connectDevice();
    SignalRecorder<> serialError(&spectrometer, &Spectrometer::serial_error_signal);
    spectrometer.is_running = true;
    device->failNext = QStringLiteral("write");
    EXPECT_FALSE(spectrometer.sendCommand("<gain?>").has_value());
    EXPECT_EQ(serialError.count(), 1);
    EXPECT_FALSE(spectrometer.is_running);
    EXPECT_FALSE(spectrometer.cmd_send_in_progress);
}

// Whichever operation meets the lost device first reports it; the port is not used again and
// closing it still works.
TEST_F(SpectrometerTest, ALostPortIsReportedOnceAndNotUsedAgain) {
    connectDevice();
    SignalRecorder<> serialErrors(&spectrometer, &Spectrometer::serial_error_signal);
    device->failNext = QStringLiteral("flush");
    spectrometer.flushInputBuffer();
    EXPECT_EQ(serialErrors.count(), 1);
    device->clearLog();
    EXPECT_FALSE(spectrometer.sendCommand("<gain?>").has_value());
    spectrometer.stopDataStream();
    spectrometer.closeCOMPort();
    EXPECT_EQ(device->log(), QStringList{QStringLiteral("close")});
    EXPECT_EQ(serialErrors.count(), 1);
}

TEST_F(SpectrometerTest, StoppingAClosedPortTouchesNothing) {
    connectDevice();
    spectrometer.setTriggerMode(QStringLiteral("External"));
    spectrometer.closeCOMPort();
    device->clearLog();
    spectrometer.stopDataStream();
    EXPECT_TRUE(device->log().isEmpty());
    EXPECT_TRUE(spectrometer.stop_clicked);
}

TEST_F(SpectrometerTest, TriggerAndMeasurementModesAreStoredAndLogged) {
    connectDevice();
    LogCapture log;
    spectrometer.setTriggerMode(QStringLiteral("Rolling"));
    spectrometer.setMeasurementMode(QStringLiteral("Absorption"));
    EXPECT_EQ(spectrometer.trigger_mode.get(), QStringLiteral("Rolling"));
    EXPECT_EQ(spectrometer.processor->measurement_mode(), QStringLiteral("Absorption"));
    EXPECT_TRUE(log.contains(QtInfoMsg, QStringLiteral("Rolling selected")));
    EXPECT_TRUE(log.contains(QtInfoMsg, QStringLiteral("Absorption selected")));
}

TEST_F(SpectrometerTest, ResetCalibrationRereadsRangeAndWavelengths) {
    connectDevice();
    device->clearLog();
    device->wavelengthAnswer = numbers(3694, 0.0);
    spectrometer.resetCalibration();
    EXPECT_EQ(device->count(QStringLiteral("write <resetwavcal:1>")), 1);
    EXPECT_EQ(device->count(QStringLiteral("write <startpixel?>")), 1);
    EXPECT_EQ(spectrometer.wavelengths.first(), 1.0);
}

TEST_F(SpectrometerTest, TheConfigurationRecordHasItsKeysInOrder) {
    connectDevice();
    // Never committed: whole-number start values, as files record them ("1", "1", "0").
    const ExperimentConfiguration initial = spectrometer.getExperimentConfiguration();
    ASSERT_EQ(initial.size(), 6);
    for (int i : {1, 2, 3}) {
        EXPECT_EQ(initial[i].second.userType(), QMetaType::Int) << initial[i].first.toStdString();
        EXPECT_EQ(initial[i].second.toInt(), i == 3 ? 0 : 1);
    }
    spectrometer.setItime(100000.0);
    spectrometer.setAccumulationLookBack(3);
    spectrometer.setAveragingLookBack(2);
    spectrometer.setDelayTime(1.5);
    const ExperimentConfiguration record = spectrometer.getExperimentConfiguration();
    const ExperimentConfiguration expected{
        {QStringLiteral("Integration Time (ms)"), 100.0},
        {QStringLiteral("Accumulation Number"), 3},
        {QStringLiteral("Averaging Number"), 2},
        {QStringLiteral("Delay Time"), 1.5},
        {QStringLiteral("Trigger Mode"), QStringLiteral("Internal")},
        {QStringLiteral("Measurement Type"), QStringLiteral("Intensity")}};
    EXPECT_EQ(record, expected);
    // Committed values are reals ("3.0").
    for (int i : {1, 2, 3})
        EXPECT_EQ(record[i].second.userType(), QMetaType::Double) << record[i].first.toStdString();
}

// --- acquisition --------------------------------------------------------------------------------

struct LimitCase {
    const char* mode;
    double itime; // microseconds
    double limit; // seconds
};

class ReadLimit : public SpectrometerTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(ReadLimit, FollowsTheTriggerMode) {
    const LimitCase& c = GetParam();
    connectDevice();
    spectrometer.setItime(c.itime);
    spectrometer.setTriggerMode(QString::fromLatin1(c.mode));
    device->clearLog();
    host.userStart(false);
    ASSERT_TRUE(waitUntil([&] { return spectra.size() == 1; }));
    EXPECT_EQ(device->count(QStringLiteral("wait %1").arg(c.limit)), 1)
        << device->log().join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Modes, ReadLimit,
                         ::testing::Values(LimitCase{"Internal", 50000.0, 0.1},
                                           LimitCase{"Internal", 10000000.0, 11.0},
                                           LimitCase{"Internal", 1000000.0, 1.1},
                                           LimitCase{"External", 50000.0, 99999.0},
                                           LimitCase{"Rolling", 50000.0, 99999.0}));

TEST_F(SpectrometerTest, AnUnknownTriggerModeIsLogged) {
    connectDevice();
    spectrometer.trigger_mode.set(QStringLiteral("Sideways"));
    LogCapture log;
    spectrometer.setupDataRead();
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Invalid mode: Sideways")));
}

// A stop ends the exposure under way in every trigger mode (an Internal-mode frame left to come
// would reach whatever reads next) and empties what the device sent so far.
class StopSequence : public SpectrometerTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(StopSequence, EndsTheExposureInEveryMode) {
    connectDevice();
    spectrometer.setTriggerMode(QString::fromLatin1(GetParam()));
    device->clearLog();
    spectrometer.stopDataStream();
    EXPECT_EQ(device->count(QStringLiteral("write x")), 1);
    EXPECT_EQ(device->count(QStringLiteral("cancel")), 1);
    EXPECT_EQ(device->count(QStringLiteral("flush")), 1);
    EXPECT_TRUE(spectrometer.stop_clicked);
    EXPECT_FALSE(spectrometer.is_running);
    EXPECT_FALSE(spectrometer.stopping_data_stream);
}

INSTANTIATE_TEST_SUITE_P(Modes, StopSequence, ::testing::Values("Internal", "External", "Rolling"));

TEST_F(SpectrometerTest, StoppingClearsTheProcessorsPartialSums) {
    connectDevice();
    spectrometer.setAccumulationLookBack(2);
    spectrometer.processor->addData(QVector<quint16>(3694, 5));
    ASSERT_EQ(spectrometer.processor->accumulated_frames(), 1);
    spectrometer.stopDataStream();
    EXPECT_EQ(spectrometer.processor->accumulated_frames(), 0);
}

TEST_F(SpectrometerTest, ASingleShotOfThreeByTwoReadsSixFramesAndGivesOneSpectrum) {
    connectDevice();
    spectrometer.setAccumulationLookBack(3);
    spectrometer.setAveragingLookBack(2);
    SignalRecorder<bool> singleShotStop(&spectrometer, &Spectrometer::single_shot_stop_signal);
    SignalRecorder<> autosave(&spectrometer, &Spectrometer::autosave_signal);
    SignalRecorder<int> peaks(&spectrometer, &Spectrometer::check_peak_signal);
    device->clearLog();

    host.userStart(false);
    ASSERT_TRUE(singleShotStop.wait());
    ASSERT_TRUE(waitForIdle());

    EXPECT_EQ(startCommands(), 6);
    EXPECT_EQ(spectra.size(), 1);
    EXPECT_EQ(singleShotStop.count(), 1);
    EXPECT_EQ(std::get<0>(singleShotStop.at(0)), false);
    EXPECT_EQ(autosave.count(), 6);
    EXPECT_EQ(peaks.count(), 6);
    EXPECT_FALSE(spectrometer.is_running);
    // The spectrum is the mean of two sums of three frames (frames 1 to 6 of the device).
    QVector<double> expected(3694, 0.0);
    for (int seed = 1; seed <= 6; ++seed) {
        const QByteArray bytes = FakeDevice::frame(3696, seed);
        for (int i = 0; i < 3694; ++i)
            expected[i] += qFromLittleEndian<quint16>(bytes.constData() + 2 * (i + 1));
    }
    for (double& value : expected)
        value /= 2;
    EXPECT_EQ(spectra.first(), expected);
}

TEST_F(SpectrometerTest, AContinuousRunGoesOnUntilStopped) {
    connectDevice();
    host.userStart(true);
    ASSERT_TRUE(waitUntil([&] { return spectra.size() >= 5; }));
    host.userStop();
    ASSERT_TRUE(waitForIdle());
    const int frames = startCommands();
    const int count = spectra.size();
    // Nothing follows a stop: no task is alive and nothing is left to start one.
    QCoreApplication::processEvents();
    EXPECT_FALSE(spectrometer.taskActive());
    EXPECT_EQ(startCommands(), frames);
    EXPECT_EQ(spectra.size(), count);
}

TEST_F(SpectrometerTest, AStopWhileWaitingForATriggerEndsTheTaskWithoutReading) {
    connectDevice();
    spectrometer.setTriggerMode(QStringLiteral("External"));
    device->silentTriggers = true;
    device->blockWaits = true;
    SignalRecorder<> autosave(&spectrometer, &Spectrometer::autosave_signal);
    device->clearLog();
    host.userStart(true);
    ASSERT_TRUE(waitUntil([&] { return device->blockedWaiters() == 1; }));
    host.userStop();
    ASSERT_TRUE(waitForIdle());
    const QStringList log = device->log();
    EXPECT_TRUE(std::none_of(log.begin(), log.end(),
                             [](const QString& entry) { return entry.startsWith("read "); }));
    EXPECT_EQ(device->count(QStringLiteral("write x")), 1);
    EXPECT_EQ(autosave.count(), 0);
    EXPECT_TRUE(spectra.isEmpty());
}

struct BadFrameCase {
    const char* name;
    bool continuous;
    QByteArray bad;
};

class BadFrameRecovery : public SpectrometerTest,
                         public ::testing::WithParamInterface<BadFrameCase> {};

// After a bad frame the run goes on by itself: the stop sequence of the recovery does not leave
// the stop flag set, and a new task reads the next frame.
TEST_P(BadFrameRecovery, TheRunGoesOnByItself) {
    const BadFrameCase& c = GetParam();
    connectDevice();
    device->frames = {device->goodFrame(1), c.bad, device->goodFrame(2), device->goodFrame(3)};
    SignalRecorder<int> badFrames(&spectrometer, &Spectrometer::bad_frame_signal);
    SignalRecorder<bool> singleShotStop(&spectrometer, &Spectrometer::single_shot_stop_signal);
    spectrometer.setAccumulationLookBack(c.continuous ? 1 : 2);
    LogCapture log;

    host.userStart(c.continuous);
    if (c.continuous) {
        ASSERT_TRUE(waitUntil([&] { return spectra.size() >= 3; }));
        EXPECT_FALSE(spectrometer.stop_clicked);
        host.userStop();
    } else {
        ASSERT_TRUE(singleShotStop.wait());
    }
    ASSERT_TRUE(waitForIdle());

    EXPECT_EQ(spectrometer.errors, 1);
    ASSERT_EQ(badFrames.count(), 1);
    EXPECT_EQ(std::get<0>(badFrames.at(0)), 1);
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Error #1")));
    if (!c.continuous) {
        // The recovery dropped the partial sum of frame 1; frames 2 and 3 make the spectrum.
        EXPECT_EQ(spectra.size(), 1);
        EXPECT_EQ(singleShotStop.count(), 1);
        EXPECT_EQ(startCommands(), 4);
    }
}

QByteArray truncatedFrame() {
    return FakeDevice::frame(3695);
}
QByteArray oddFrame() {
    return FakeDevice::frame(3696).left(7391);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, BadFrameRecovery,
    ::testing::Values(
        BadFrameCase{"ContinuousShortFrame", true, truncatedFrame()},
        BadFrameCase{"ContinuousBadTail", true, FakeDevice::frame(3696, 1, 0xFFFE, 0xFFFE)},
        BadFrameCase{"SingleShotOddBytes", false, oddFrame()},
        BadFrameCase{"SingleShotBadHead", false, FakeDevice::frame(3696, 1, 0, 0xFFFF)}),
    [](const ::testing::TestParamInfo<BadFrameCase>& tp) { return tp.param.name; });

TEST_F(SpectrometerTest, AUserStopDuringRecoveryIsHonoured) {
    connectDevice();
    device->frames = {truncatedFrame()};
    // The stop comes while the recovery runs its stop sequence.
    spectrometer.setSleeper([this](double) {
        if (spectrometer.errors == 1)
            spectrometer.stop_clicked = true;
    });
    host.userStart(true);
    ASSERT_TRUE(waitUntil([&] { return spectrometer.errors == 1; }));
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(startCommands(), 1);
    EXPECT_TRUE(spectra.isEmpty());
}

TEST_F(SpectrometerTest, AHangIsHandledAndTheRunGoesOn) {
    connectDevice();
    device->frames = {QByteArray(), device->goodFrame(1)};
    SignalRecorder<bool> singleShotStop(&spectrometer, &Spectrometer::single_shot_stop_signal);
    LogCapture log;
    device->clearLog();
    host.userStart(false);
    ASSERT_TRUE(singleShotStop.wait());
    ASSERT_TRUE(waitForIdle());
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Hang")));
    EXPECT_TRUE(log.contains(QtInfoMsg, QStringLiteral("Read cancelled")));
    EXPECT_TRUE(log.contains(QtInfoMsg, QStringLiteral("Stop command written")));
    EXPECT_EQ(device->count(QStringLiteral("write x")), 1);
    EXPECT_EQ(startCommands(), 2);
    EXPECT_EQ(spectra.size(), 1);
    EXPECT_EQ(spectrometer.errors, 0);
}

// The device goes away while a frame is awaited: the loss is reported once, as a serial error
// (device supervision takes it from there), never a second time as an error box.
TEST_F(SpectrometerTest, APortFailureWhileWaitingEndsTheRunWithOneReport) {
    connectDevice();
    SignalRecorder<> serialErrors(&spectrometer, &Spectrometer::serial_error_signal);
    SignalRecorder<ErrorRecord> traceback(&spectrometer, &Spectrometer::traceback_signal);
    device->failNext = QStringLiteral("wait");
    host.userStart(true);
    ASSERT_TRUE(waitUntil([&] { return serialErrors.count() > 0; }));
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(serialErrors.count(), 1);
    EXPECT_EQ(traceback.count(), 0);
    EXPECT_FALSE(spectrometer.is_running);
    EXPECT_TRUE(spectra.isEmpty());
    EXPECT_EQ(startCommands(), 1); // no task follows a failed port
}

TEST_F(SpectrometerTest, APortFailureDuringTheReadDropsTheFrameQuietly) {
    connectDevice();
    SignalRecorder<> serialErrors(&spectrometer, &Spectrometer::serial_error_signal);
    SignalRecorder<> autosave(&spectrometer, &Spectrometer::autosave_signal);
    device->failNext = QStringLiteral("read");
    host.userStart(true);
    // Emitted on the pool thread: it may have come before the wait begins.
    ASSERT_TRUE(waitUntil([&] { return serialErrors.count() >= 1; }));
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(spectrometer.errors, 0);
    EXPECT_EQ(autosave.count(), 0);
    EXPECT_FALSE(spectrometer.is_running);
}

// A start asked for while a task is alive (the stopped task of the previous run still ending)
// waits for it, so two tasks never read the port at once.
TEST_F(SpectrometerTest, AStartWhileATaskIsAliveIsKeptUntilItEnds) {
    connectDevice();
    spectrometer.setTriggerMode(QStringLiteral("External"));
    device->silentTriggers = true;
    device->blockWaits = true;
    host.userStart(true);
    ASSERT_TRUE(waitUntil([&] { return device->blockedWaiters() == 1; }));

    // A start without a stop (the task is still waiting): kept, not launched.
    spectrometer.startDataStream(true);
    EXPECT_EQ(startCommands(), 1);
    EXPECT_EQ(device->blockedWaiters(), 1);

    // The frame comes: the task ends and launches the kept start.
    device->push(device->goodFrame());
    ASSERT_TRUE(waitUntil([&] { return startCommands() == 2 && device->blockedWaiters() == 1; }));

    // A stop drops whatever start is kept; the waiting task ends without reading.
    host.userStop();
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(startCommands(), 2);
    EXPECT_EQ(device->maxBlockedWaiters(), 1);
}

struct FpsCase {
    bool enabled;
    int emitted;
};

class FramesPerSecond : public SpectrometerTest, public ::testing::WithParamInterface<FpsCase> {};

// The clock advances 0.4 s per reading: tasks 3 and 6 close a window of just over a second,
// each counting the 2 tasks before it.
TEST_P(FramesPerSecond, AreCountedPerWindowAndSentWhenWanted) {
    connectDevice();
    auto ticks = std::make_shared<std::atomic<int>>(0);
    spectrometer.setClock([ticks] { return 0.4 * (*ticks)++; });
    host.fps = GetParam().enabled;
    spectrometer.setAccumulationLookBack(7);
    SignalRecorder<int> fps(&spectrometer, &Spectrometer::update_fps_signal);
    SignalRecorder<bool> singleShotStop(&spectrometer, &Spectrometer::single_shot_stop_signal);
    host.userStart(false);
    ASSERT_TRUE(singleShotStop.wait());
    ASSERT_TRUE(waitForIdle());
    ASSERT_EQ(fps.count(), GetParam().emitted);
    for (const auto& call : fps.calls())
        EXPECT_EQ(std::get<0>(call), 2);
    EXPECT_EQ(spectrometer.scans, 1); // task 7 opened the third window
}

INSTANTIATE_TEST_SUITE_P(Switch, FramesPerSecond,
                         ::testing::Values(FpsCase{true, 2}, FpsCase{false, 0}));

TEST_F(SpectrometerTest, AContinuousRunWithADelayGoesOnAfterEachPause) {
    connectDevice();
    spectrometer.setAccumulationLookBack(2);
    spectrometer.setDelayTime(0.05);
    SignalRecorder<bool> singleShotStop(&spectrometer, &Spectrometer::single_shot_stop_signal);
    host.userStart(true);
    ASSERT_TRUE(waitUntil([&] { return spectra.size() >= 2; }));
    host.userStop();
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(singleShotStop.count(), 0);
    EXPECT_GE(startCommands(), 4);
}

struct ReadAheadCase {
    const char* name;
    bool continuous;
    double delay;
    bool more;
    int ahead;
    // Frames asked of the device by the time the first spectrum's receiver is done with it.
    int frames;
};

class ReadAhead : public SpectrometerTest, public ::testing::WithParamInterface<ReadAheadCase> {};

// A continuous run without a delay asks for the next frame before it hands a spectrum on, and
// the frame task goes on by itself for the host's reserve of frames: while the receiver of the
// first spectrum holds the user-interface thread, the device reads the next frame and the
// reserve, and not one frame more. With a delay, in a single shot, or when the owner wants no
// further spectrum, nothing is read until the receiver has returned.
TEST_P(ReadAhead, TheDeviceReadsWhileASpectrumIsHandedOn) {
    const ReadAheadCase& c = GetParam();
    connectDevice();
    spectrometer.setDelayTime(c.delay);
    host.more = c.more;
    host.ahead = c.ahead;
    int frames_while_handed_on = 0;
    QObject::connect(&spectrometer, &Spectrometer::update_ws_signal, &spectrometer, [&] {
        if (spectra.size() != 1)
            return;
        // Waits here, on the user-interface thread, as a slow receiver would, until the frame
        // tasks have stopped by themselves.
        const QDeadlineTimer limit(10000);
        while ((startCommands() < c.frames || spectrometer.taskActive()) && !limit.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        frames_while_handed_on = startCommands();
        host.userStop();
    });
    host.userStart(c.continuous);
    ASSERT_TRUE(waitUntil([&] { return spectra.size() >= 1; }));
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(frames_while_handed_on, c.frames);
    EXPECT_EQ(spectra.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ReadAhead,
    ::testing::Values(ReadAheadCase{"continuous", true, 0.0, true, 0, 2},
                      ReadAheadCase{"continuous with a reserve of three", true, 0.0, true, 3, 5},
                      ReadAheadCase{"continuous with a delay", true, 0.05, true, 3, 1},
                      ReadAheadCase{"single shot", false, 0.0, true, 3, 1},
                      ReadAheadCase{"the owner's last spectrum", true, 0.0, false, 3, 1}),
    [](const ::testing::TestParamInfo<ReadAheadCase>& param) {
        std::string name = param.param.name;
        std::replace_if(
            name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); }, '_');
        return name;
    });

// A frame that reaches the user-interface thread after a stop belongs to no run: it is not added
// to the next run's spectrum.
TEST_F(SpectrometerTest, AFrameArrivingAfterAStopIsDropped) {
    connectDevice();
    SignalRecorder<> autosave(&spectrometer, &Spectrometer::autosave_signal);
    spectrometer.setAccumulationLookBack(2);
    spectrometer.stopDataStream();
    spectrometer.notifyGui(QVariant::fromValue(QVector<quint16>(3694, 5)));
    EXPECT_EQ(spectrometer.processor->accumulated_frames(), 0);
    EXPECT_EQ(autosave.count(), 0);

    spectrometer.stop_clicked = false;
    spectrometer.notifyGui(QVariant::fromValue(QVector<quint16>(3694, 5)));
    EXPECT_EQ(spectrometer.processor->accumulated_frames(), 1);
    EXPECT_EQ(autosave.count(), 1);
}

// The delay timer of a stopped continuous run starts nothing, even when a new run has begun by
// the time it expires.
TEST_F(SpectrometerTest, AStopCancelsThePendingDelayOfAContinuousRun) {
    connectDevice();
    spectrometer.setDelayTime(0.05);
    // The user stops right after the first spectrum was shown and its delay began.
    QObject::connect(&spectrometer, &Spectrometer::update_ws_signal, &spectrometer, [&] {
        if (spectra.size() == 1)
            host.userStop();
    });
    host.userStart(true);
    ASSERT_TRUE(waitUntil([&] { return spectra.size() == 1; }));
    ASSERT_TRUE(waitForIdle());

    SignalRecorder<bool> singleShotStop(&spectrometer, &Spectrometer::single_shot_stop_signal);
    host.userStart(false);
    ASSERT_TRUE(singleShotStop.wait());
    // Timers of one thread expire in order: once this later one has fired, so has the delay.
    bool later = false;
    QTimer::singleShot(200, [&] { later = true; });
    ASSERT_TRUE(waitUntil([&] { return later; }));
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(spectra.size(), 2);
    EXPECT_EQ(startCommands(), 2);
    EXPECT_EQ(singleShotStop.count(), 1);
}

TEST_F(SpectrometerTest, ClosingThePortStopsTheRunFirst) {
    connectDevice();
    spectrometer.setTriggerMode(QStringLiteral("Rolling"));
    device->silentTriggers = true;
    device->blockWaits = true;
    host.userStart(true);
    ASSERT_TRUE(waitUntil([&] { return device->blockedWaiters() == 1; }));
    host.stop_flag = true;
    spectrometer.closeCOMPort();
    EXPECT_FALSE(spectrometer.taskActive());
    EXPECT_FALSE(device->isOpen());
    EXPECT_EQ(spectrometer.COMPort, PORT);
}

// --- unhappy paths ------------------------------------------------------------------------------

// A port closed before the exchange (the connection dialog was closed without connecting) or
// under it: nothing escapes, nothing is stored, nothing claims an effect.
TEST_F(SpectrometerTest, OnAClosedPortExchangesAndCommitsChangeNothing) {
    connectDevice();
    spectrometer.current_itime.set(1000.0);
    spectrometer.closeCOMPort();
    device->clearLog();

    EXPECT_FALSE(spectrometer.sendCommand("<itime?>").has_value());
    EXPECT_FALSE(spectrometer.setItime(5000.0));
    EXPECT_EQ(spectrometer.current_itime.get(), std::optional<double>(1000.0));
    EXPECT_FALSE(spectrometer.resetCalibration());
    EXPECT_EQ(spectrometer.getItime(), std::optional<qint64>(1000));
    EXPECT_TRUE(device->log().isEmpty());
    EXPECT_FALSE(spectrometer.cmd_send_in_progress);

    // Closed while the exchange waits for its answer.
    connectDevice();
    device->beforeReadLine = [this](const QByteArray&) { device->close(); };
    EXPECT_FALSE(spectrometer.setItime(7000.0));
    EXPECT_EQ(spectrometer.current_itime.get(), std::optional<double>(1000.0));
    EXPECT_FALSE(spectrometer.cmd_send_in_progress);
}

// A background of another length than the frames would refuse every spectrum: the first refusal
// ends the run with the lengths, instead of reading frames for ever.
TEST_F(SpectrometerTest, ARefusedSpectrumEndsTheRunAndNamesTheLengths) {
    connectDevice();
    spectrometer.setBackgroundData(QVector<double>(1000, 1.0));
    spectrometer.setMeasurementMode(QStringLiteral("Intensity (Background Corrected)"));
    SignalRecorder<QString> refused(&spectrometer, &Spectrometer::run_refused_signal);
    host.userStart(true);
    ASSERT_TRUE(refused.wait());
    ASSERT_TRUE(waitForIdle());
    // Nothing more comes: no continuation was asked for.
    bool later = false;
    QTimer::singleShot(50, [&] { later = true; });
    ASSERT_TRUE(waitUntil([&] { return later; }));

    ASSERT_EQ(refused.count(), 1);
    const QString reason = std::get<0>(refused.at(0));
    EXPECT_TRUE(reason.contains(QStringLiteral("1000"))) << reason.toStdString();
    EXPECT_TRUE(reason.contains(QStringLiteral("3694"))) << reason.toStdString();
    EXPECT_TRUE(spectra.isEmpty());
    EXPECT_EQ(startCommands(), 1);
    EXPECT_TRUE(spectrometer.stop_clicked);
    EXPECT_FALSE(spectrometer.taskActive());
}

// An exchange asked for while a frame is being transferred (Internal mode, where a stop lets the
// read run on): the frame's read is cancelled at once, the exchange's short answer limit is only
// set once the frame task has let go of the port, and the answer is the device's.
TEST_F(SpectrometerTest, AnExchangeDuringAFrameTransferCancelsTheReadFirst) {
    connectDevice();
    spectrometer.current_itime.set(10e6); // a read limit of 11 s
    device->blockReads = true;
    device->frames.push_back(FakeDevice::frame(3696).left(4000)); // the rest never comes
    host.userStart(true);
    ASSERT_TRUE(waitUntil([&] { return device->blockedReaders() == 1; }));
    device->clearLog();

    host.stop_flag = true;
    const auto answer = spectrometer.sendCommand("<itime?>");
    EXPECT_EQ(answer, QStringLiteral("<itime:1000>\n"));
    EXPECT_FALSE(spectrometer.taskActive());
    EXPECT_EQ(device->timeoutsWhileBusy(), 0);
    const QStringList log = device->log();
    const int cancel = log.indexOf(QStringLiteral("cancel"));
    const int limit = log.indexOf(QStringLiteral("timeout 0.1"));
    const int write = log.indexOf(QStringLiteral("write <itime?>"));
    ASSERT_GE(cancel, 0);
    EXPECT_LT(cancel, limit);
    EXPECT_LT(limit, write);
    // The stop sequence's flush belongs to this exchange: it comes before its command.
    EXPECT_LT(log.lastIndexOf(QStringLiteral("flush")), write);
    ASSERT_TRUE(waitForIdle());
    EXPECT_TRUE(spectra.isEmpty());
}

// A stop asked for while another caller's exchange waits for its answer leaves that exchange's
// answer alone: no flush, no stop byte lands between its command and its answer.
TEST_F(SpectrometerTest, AStopDuringAnotherExchangeDoesNotTouchItsAnswer) {
    connectDevice();
    spectrometer.setTriggerMode(QStringLiteral("External"));
    device->beforeReadLine = [this](const QByteArray& written) {
        if (written == "<itime?>")
            spectrometer.stopDataStream();
    };
    device->clearLog();
    EXPECT_EQ(spectrometer.sendCommand("<itime?>"), QStringLiteral("<itime:1000>\n"));
    const QStringList log = device->log();
    const int write = log.indexOf(QStringLiteral("write <itime?>"));
    const int read = log.indexOf(QStringLiteral("readLine"), write);
    ASSERT_GE(write, 0);
    ASSERT_GT(read, write);
    EXPECT_EQ(log.mid(write + 1, read - write - 1), QStringList());
}

// Every frame belongs to the run it was read for. A frame whose task ended before a stop, but
// which reaches the user-interface thread only after the next run began, is not summed into
// that run's spectrum.
TEST_F(SpectrometerTest, AFrameOfAStoppedRunNeverEntersTheNextRun) {
    connectDevice();
    spectrometer.setAccumulationLookBack(2);
    host.userStart(true);
    // The first run's frame is read; its result waits in the event queue (no events are
    // processed until both runs have read their frame).
    const QDeadlineTimer deadline(10000);
    while (spectrometer.taskActive() && !deadline.hasExpired())
        std::this_thread::yield();
    ASSERT_FALSE(spectrometer.taskActive());

    host.userStop();
    host.userStart(true);
    host.stop_flag = true; // no continuation: one frame of the new run
    while (spectrometer.taskActive() && !deadline.hasExpired())
        std::this_thread::yield();
    ASSERT_FALSE(spectrometer.taskActive());
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    EXPECT_TRUE(spectra.isEmpty());
    EXPECT_EQ(spectrometer.processor->accumulated_frames(), 1);
}

// Devices of any accepted pixel range deliver frames, also those whose whole frame is shorter
// than the usual wait threshold.
struct PixelsCase {
    const char* name;
    int pixels;
};

class FrameLength : public SpectrometerTest, public ::testing::WithParamInterface<PixelsCase> {};

TEST_P(FrameLength, EveryPixelRangeDeliversItsSpectrum) {
    const int pixels = GetParam().pixels;
    device->pixels = pixels;
    device->endPixelAnswer = "<endpixel:" + QByteArray::number(pixels - 1) + ">\n";
    connectDevice();
    ASSERT_EQ(spectrometer.chunk_size, pixels + 2);
    LogCapture log;
    SignalRecorder<bool> singleShotStop(&spectrometer, &Spectrometer::single_shot_stop_signal);
    host.userStart(false);
    ASSERT_TRUE(singleShotStop.wait());
    ASSERT_TRUE(waitForIdle());
    ASSERT_EQ(spectra.size(), 1);
    EXPECT_EQ(spectra.first().size(), pixels);
    EXPECT_FALSE(log.contains(QtWarningMsg, QStringLiteral("Hang")));
    EXPECT_EQ(startCommands(), 1);
}

INSTANTIATE_TEST_SUITE_P(Pixels, FrameLength,
                         ::testing::Values(PixelsCase{"Pixels1000", 1000},
                                           PixelsCase{"Pixels1600", 1600},
                                           PixelsCase{"Pixels3694", 3694}),
                         [](const auto& c) { return std::string(c.param.name); });

} // namespace
