/*
 * Tests a simulated serial spectrometer: the answers it gives to commands, what it prints for
 * commands it does not know, the wavelengths it reports, the frames it produces and how a running
 * exposure can be ended. Every test builds its own device with the same seed, so the noise in its
 * frames repeats from run to run. A frame exists only after a start command, and it is then taken
 * with waitForBytes, inWaiting and read. A frame holds one start word of 65534, one 16-bit word
 * per pixel and one end word of 65535.
 */
#include "serial/SimulatedSerial.h"
#include "support/FrameWords.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// One word per pixel; the endpixel query answers with the last index, 3693.
constexpr int pixels = 3694;
// Two bytes per word, for the pixels plus the start and end words: 2 × 3696 = 7392 bytes.
constexpr qint64 frameBytes = 2 * (pixels + 2);
// A fixed seed; two devices built with it give identical frames, as SameSeedGivesTheSameFrames
// checks.
constexpr quint32 seed = 20240611;

// Starts an exposure and collects its frame.
QByteArray takeFrame(SimulatedSerial& device) {
    device.write("<read:1>");
    // If no frame comes within 30 s, an empty array is returned, so the caller's size checks fail
    // instead of reading a partial frame.
    if (device.waitForBytes(frameBytes, 30.0) != SerialPort::WaitResult::Ready)
        return {};
    return device.read(frameBytes);
}

// ---- The command table ---------------------------------------------------------------------

struct AnswerCase {
    std::vector<const char*> written; // commands written before the line is read
    const char* line;                 // what the line read gives
};

class SimulatedAnswers : public ::testing::TestWithParam<AnswerCase> {};

// The commands are written in order and only then is one line read, so the answer belongs to the
// last command written.
TEST_P(SimulatedAnswers, AnswerTheLastCommandWritten) {
    SimulatedSerial device(QStringLiteral("Simulated Device"), seed);
    for (const char* command : GetParam().written)
        device.write(command);
    EXPECT_EQ(device.readLine(), QByteArray(GetParam().line));
}

// Each row lists commands written and the line then read. Set commands echo their value, and
// "<poly5:2>" reads back as 2.0. Start commands and "x" leave no line. A rejected "<itime:fast>"
// leaves the default of 1000.
INSTANTIATE_TEST_SUITE_P(
    Table, SimulatedAnswers,
    ::testing::Values(
        AnswerCase{{"<itime?>"}, "<itime:1000>"},
        AnswerCase{{"<itime:50000.0>"}, "<itime:50000.0>"},
        AnswerCase{{"<itime:50000.0>", "<itime?>"}, "<itime:50000.0>"},
        AnswerCase{{"<preflush?>"}, "<preflush:1>"}, AnswerCase{{"<poly0?>"}, "<poly0:0.0>"},
        AnswerCase{{"<poly3:-1.5e-05>"}, "<poly3:-1.5e-05>"},
        AnswerCase{{"<poly5:2>", "<poly5?>"}, "<poly5:2.0>"},
        AnswerCase{{"<startpixel?>"}, "<startpixel:0>"},
        AnswerCase{{"<endpixel?>"}, "<endpixel:3693>"}, AnswerCase{{"<read:1>"}, ""},
        AnswerCase{{"<ext:1>"}, ""}, AnswerCase{{"x"}, ""}, AnswerCase{{"hello"}, "Invalid Syntax"},
        AnswerCase{{"<read>"}, "Invalid Syntax"}, AnswerCase{{"<itime:fast>"}, "Invalid Syntax"},
        AnswerCase{{"<itime:fast>", "<itime?>"}, "<itime:1000>"}));

TEST(SimulatedSerialCommands, UnknownCommandsGiveNoAnswerAndAreReported) {
    struct Case {
        const char* written;
        const char* reported;
    };
    // For "<corr@400?>" the reported name is expected to be empty; for the others it is the
    // command's own name.
    for (const Case& c : {Case{"<corr@400?>", ""}, Case{"<roll:0>", "roll"},
                          Case{"<resetwavcal:1>", "resetwavcal"}}) {
        SCOPED_TRACE(c.written);
        SimulatedSerial device(QStringLiteral("Simulated Device"), seed);
        device.write(c.written);
        // Capture starts after the write and before readLine, so the report is expected to be
        // printed when the line is read.
        testing::internal::CaptureStdout();
        const QByteArray line = device.readLine();
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(line.isEmpty());
        EXPECT_EQ(printed, std::string("key error: Cannot find function for simulated command: ") +
                               c.reported + "\n");
    }
}

TEST(SimulatedSerialCommands, WavelengthsSpanTheLampRangeEvenly) {
    SimulatedSerial device(QStringLiteral("Simulated Device"), seed);
    device.write("<wavs?>");
    const QStringList texts = QString::fromUtf8(device.readLine()).split(QStringLiteral(", "));
    ASSERT_EQ(texts.size(), pixels);
    std::vector<double> values;
    for (const QString& text : texts) {
        bool ok = false;
        values.push_back(text.toDouble(&ok));
        ASSERT_TRUE(ok) << text.toStdString();
    }
    EXPECT_EQ(values.front(), 340.0);
    EXPECT_EQ(values.back(), 778.0);
    // The span is 778 − 340 = 438 nm over 3693 gaps, about 0.1186 nm per pixel.
    const double step = 438.0 / (pixels - 1);
    for (size_t i = 1; i < values.size(); ++i)
        ASSERT_NEAR(values[i] - values[i - 1], step, 1e-9) << "at pixel " << i;
}

// ---- Frames --------------------------------------------------------------------------------

TEST(SimulatedSerialFrames, NothingWaitsUntilAnExposureIsStarted) {
    SimulatedSerial device(QStringLiteral("Simulated Device"), seed);
    EXPECT_EQ(device.inWaiting(), 0);
    // With nothing pending, a zero-second wait must time out at once instead of blocking.
    EXPECT_EQ(device.waitForBytes(2, 0.0), SerialPort::WaitResult::TimedOut);
}

TEST(SimulatedSerialFrames, StartCommandsGiveOneWellFormedFrame) {
    for (const char* start : {"<read:1>", "<ext:1>", "<roll:0>"}) {
        SCOPED_TRACE(start);
        SimulatedSerial device(QStringLiteral("Simulated Device"), seed);
        device.write(start);
        // Waiting for only 3204 bytes is enough, because the next line expects the whole frame to
        // be waiting already.
        ASSERT_EQ(device.waitForBytes(3204, 30.0), SerialPort::WaitResult::Ready);
        EXPECT_EQ(device.inWaiting(), frameBytes);
        const QByteArray frame = device.read(frameBytes);
        ASSERT_EQ(frame.size(), frameBytes);
        const auto w = frameWords(frame);
        EXPECT_EQ(w.front(), 65534);
        EXPECT_EQ(w.back(), 65535);
        // Pixel words stop at 65534, so 65535 is found only in the end word.
        EXPECT_TRUE(std::all_of(w.begin() + 1, w.end() - 1, [](quint16 v) { return v <= 65534; }));
        EXPECT_EQ(device.inWaiting(), 0);
        // The reading flag clears once the frame has been taken.
        EXPECT_FALSE(device.state().reading);
    }
}

// The acquisition loop gives up on a frame (a hang) after the read time limit, the larger of
// 0.1 s and 1.1 × the integration time; a 1 ms exposure must be reported well inside it.
TEST(SimulatedSerialFrames, FrameIsReportedWithinTheAcquisitionTimeLimit) {
    SimulatedSerial device(QStringLiteral("Simulated Device"), seed);
    // 0.1 s is the floor of the read time limit described above, which is what applies to a 1 ms
    // exposure.
    device.setTimeout(0.1);
    device.write("<read:1>");
    EXPECT_EQ(device.waitForBytes(3204, 0.1), SerialPort::WaitResult::Ready);
    EXPECT_EQ(device.read(frameBytes).size(), frameBytes);
}

TEST(SimulatedSerialFrames, FrameCanBeReadInPieces) {
    SimulatedSerial device(QStringLiteral("Simulated Device"), seed);
    device.write("<read:1>");
    // No waitForBytes comes first, so this read must itself wait for the exposure to finish.
    const QByteArray first = device.read(3204);
    const QByteArray rest = device.read(frameBytes - 3204);
    ASSERT_EQ(first.size(), 3204);
    ASSERT_EQ(rest.size(), frameBytes - 3204);
    const auto w = frameWords(first + rest);
    EXPECT_EQ(w.front(), 65534);
    EXPECT_EQ(w.back(), 65535);
}

TEST(SimulatedSerialFrames, OddSizeReadIsRefusedAndKeepsTheFrame) {
    SimulatedSerial device(QStringLiteral("Simulated Device"), seed);
    device.write("<read:1>");
    ASSERT_EQ(device.waitForBytes(frameBytes, 30.0), SerialPort::WaitResult::Ready);
    testing::internal::CaptureStdout();
    // 7391 bytes is an odd count, so it is refused with a printed message and the frame stays in
    // place.
    const QByteArray refused = device.read(frameBytes - 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Invalid size\n");
    EXPECT_TRUE(refused.isEmpty());
    EXPECT_EQ(device.inWaiting(), frameBytes);
}

TEST(SimulatedSerialFrames, ResetInputBufferDropsAWaitingFrame) {
    SimulatedSerial device(QStringLiteral("Simulated Device"), seed);
    device.write("<read:1>");
    ASSERT_EQ(device.waitForBytes(frameBytes, 30.0), SerialPort::WaitResult::Ready);
    device.resetInputBuffer();
    EXPECT_EQ(device.inWaiting(), 0);
}

TEST(SimulatedSerialFrames, NonPositiveIntegrationTimeBecomesOneMicrosecond) {
    SimulatedSerial device(QStringLiteral("Simulated Device"), seed);
    // The zero time is clamped, and the query then answers "<itime:1>".
    device.write("<itime:0.0>");
    ASSERT_EQ(takeFrame(device).size(), frameBytes);
    device.write("<itime?>");
    EXPECT_EQ(device.readLine(), QByteArray("<itime:1>"));
}

// The lamp's strongest line is 2793 at 508.438 nm, scaled by 0.01 × 1000 µs = 10. The pixel
// nearest the line lies 0.02 nm off it, which costs under 300 counts of interpolation; the noise
// has a standard deviation of 150, so the highest of the pixels near the line stays within about
// four standard deviations of it.
TEST(SimulatedSerialFrames, LampPeaksAtItsStrongestLine) {
    SimulatedSerial device(QStringLiteral("Simulated Device"), seed);
    const auto w = frameWords(takeFrame(device));
    ASSERT_EQ(w.size(), static_cast<size_t>(pixels + 2));
    const auto peak = std::max_element(w.begin() + 1, w.end() - 1);
    // Subtracting one skips the start word; indices then map linearly, so index 1 gives 340 nm and
    // index 3694 gives 778 nm.
    const double wavelength = 340.0 + 438.0 * (peak - w.begin() - 1) / (pixels - 1);
    EXPECT_NEAR(wavelength, 508.438, 1.0);
    // 2793 × 10 = 27930, allowed to be off by the interpolation loss plus four standard deviations
    // of noise.
    EXPECT_NEAR(*peak, 27930, 300 + 4 * 150);
    // Away from every line the lamp is dark: a pixel at 340 nm holds noise only.
    EXPECT_LT(w[1], 5 * 150);
}

// The Gaussian source peaks at 0.001 × itime × 10^6 / √(2π·50) = 56 419 at 1000 µs, in the middle
// pixel, with noise of standard deviation 250; it grows with the integration time until clipped.
TEST(SimulatedSerialFrames, GaussianPeaksInTheMiddleAndScalesWithIntegrationTime) {
    SimulatedSerial device(QStringLiteral("Simulated Device"), seed);
    device.setPlotType(QString::fromLatin1(SimulatedSerial::GAUSSIAN));
    const auto w = frameWords(takeFrame(device));
    ASSERT_EQ(w.size(), static_cast<size_t>(pixels + 2));
    const auto peak = std::max_element(w.begin() + 1, w.end() - 1);
    // The middle pixel is at 3693 / 2 = 1846.5; the peak must lie within 30 pixels of it.
    EXPECT_NEAR(peak - w.begin() - 1, (pixels - 1) / 2.0, 30.0);
    EXPECT_NEAR(*peak, 56419, 5 * 250);

    device.write("<itime:500.0>");
    const auto half = frameWords(takeFrame(device));
    // Halving the time to 500 µs halves the middle pixel (word 1847) to about 28209.5.
    EXPECT_NEAR(half[1 + (pixels - 1) / 2], 56419 / 2.0, 5 * 250);

    device.write("<itime:2000.0>");
    const auto saturated = frameWords(takeFrame(device));
    // At 2000 µs the peak would be about 112838, so it is clipped to 65534, the largest pixel
    // value.
    EXPECT_EQ(*std::max_element(saturated.begin() + 1, saturated.end() - 1), 65534);
}

TEST(SimulatedSerialFrames, SameSeedGivesTheSameFrames) {
    SimulatedSerial a(QStringLiteral("Simulated Device"), seed);
    SimulatedSerial b(QStringLiteral("Simulated Device"), seed);
    const QByteArray first = takeFrame(a);
    EXPECT_EQ(first, takeFrame(b));
    // A second frame from the same device draws fresh noise.
    EXPECT_NE(first, takeFrame(a)); // the noise differs from frame to frame
}

// ---- Ending an exposure ---------------------------------------------------------------------

// A ten-second exposure is ended from another thread; the pending read returns without a frame
// (it would otherwise return the frame after ten seconds). The other thread keeps ending it until
// the read has returned, so the test does not depend on who comes first.
TEST(SimulatedSerialCancel, CancelOrStopCommandEndsALongExposureAtOnce) {
    struct Case {
        const char* how;
        void (*end)(SimulatedSerial&);
    };
    const Case cases[] = {{"cancelRead", [](SimulatedSerial& d) { d.cancelRead(); }},
                          {"x", [](SimulatedSerial& d) { d.write("x"); }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        SimulatedSerial device(QStringLiteral("Simulated Device"), seed);
        device.write("<itime:10000000.0>");
        device.write("<read:1>");
        // The exposure is under way as soon as the start command is written.
        ASSERT_TRUE(device.state().reading);

        std::atomic<bool> done{false};
        std::thread ender([&] {
            while (!done.load()) {
                c.end(device);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        // This read blocks the test thread until another thread ends the exposure.
        const QByteArray frame = device.read(frameBytes);
        // The flag is set only after the read has returned, so the ender loop stops and the join
        // can finish.
        done = true;
        ender.join();

        EXPECT_TRUE(frame.isEmpty());
        EXPECT_FALSE(device.state().reading);
        EXPECT_EQ(device.inWaiting(), 0);
    }
}

TEST(SimulatedSerialCancel, WaitEndsOnStopAndOnCancel) {
    SimulatedSerial device(QStringLiteral("Simulated Device"), seed);
    device.write("<itime:10000000.0>");
    device.write("<read:1>");

    std::atomic<bool> stop{false};
    // The flag may be set before or during the wait; in either case the result must be Stopped.
    std::thread stopper([&] { stop = true; });
    EXPECT_EQ(device.waitForBytes(frameBytes, 60.0, &stop), SerialPort::WaitResult::Stopped);
    stopper.join();

    std::atomic<bool> done{false};
    std::thread canceller([&] {
        while (!done.load()) {
            device.cancelRead();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // With no stop flag given, an ended exposure must report Cancelled, not Stopped or TimedOut.
    EXPECT_EQ(device.waitForBytes(frameBytes, 60.0), SerialPort::WaitResult::Cancelled);
    done = true;
    canceller.join();
}

TEST(SimulatedSerialCancel, ReadTimeLimitEndsTheWait) {
    SimulatedSerial device(QStringLiteral("Simulated Device"), seed);
    // A 0.05 s read limit is far shorter than the ten-second exposure set next.
    device.setTimeout(0.05);
    device.write("<itime:10000000.0>");
    device.write("<read:1>");
    EXPECT_TRUE(device.read(frameBytes).isEmpty());
    // Unlike cancelRead, running out of read time leaves the exposure running, so reading stays
    // true.
    EXPECT_TRUE(device.state().reading); // the exposure goes on
}

} // namespace
