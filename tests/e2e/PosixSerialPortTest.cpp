#include "serial/PosixSerialPort.h"
#include "serial/SerialError.h"
#include "support/EmulatorProcess.h"
#include "support/FrameWords.h"
#include "support/UnprivilegedScope.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr qint64 frameBytes = 7392; // 3696 words: head, 3694 counts, tail

// Runs `operation` while another thread keeps calling cancelRead() until it has returned, so the
// cancel reaches the operation while it is pending whichever thread comes first.
template <typename Operation> auto whileCancelling(PosixSerialPort& port, Operation operation) {
    std::atomic<bool> done{false};
    std::thread canceller([&] {
        while (!done.load()) {
            port.cancelRead();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    auto result = operation();
    done = true;
    canceller.join();
    return result;
}

// The real serial path: a PosixSerialPort on the emulator's pseudo-terminal.
class EmulatedDevice : public ::testing::Test {
protected:
    void start(const QStringList& arguments = {}) {
        emulator_ = std::make_unique<EmulatorProcess>(arguments);
        ASSERT_TRUE(emulator_->isRunning()) << emulator_->errorString().toStdString();
        port_ = std::make_unique<PosixSerialPort>(emulator_->ptyPath(), 5.0, 5.0);
    }

    QByteArray query(const QByteArray& command) {
        port_->write(command);
        return port_->readLine();
    }

    std::unique_ptr<EmulatorProcess> emulator_;
    std::unique_ptr<PosixSerialPort> port_;
};

// ---- Text answers --------------------------------------------------------------------------

struct AnswerCase {
    QStringList arguments;
    const char* command;
    const char* line;
};

class EmulatedAnswers : public EmulatedDevice, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(EmulatedAnswers, QueryGivesOneLine) {
    start(GetParam().arguments);
    EXPECT_EQ(query(GetParam().command), QByteArray(GetParam().line));
}

INSTANTIATE_TEST_SUITE_P(
    Table, EmulatedAnswers,
    ::testing::Values(AnswerCase{{}, "<device?>", "<Quorix Spectrometer>\n"},
                      AnswerCase{{"--name", "Quorix Spectrometer QS2"},
                                 "<device?>",
                                 "<Quorix Spectrometer QS2>\n"},
                      AnswerCase{{}, "<startpixel?>", "<startpixel:0>\n"},
                      AnswerCase{{}, "<endpixel?>", "<endpixel:3693>\n"},
                      AnswerCase{{"--end-pixel", "2047"}, "<endpixel?>", "<endpixel:2047>\n"},
                      AnswerCase{{}, "<itime?>", "<itime:1000>\n"},
                      AnswerCase{{}, "<itime:100000.0>", "<itime:100000>\n"},
                      AnswerCase{{}, "<poly3:-1.5e-05>", "<poly3:-1.5e-05>\n"},
                      AnswerCase{{}, "<resetwavcal:1>", "<resetwavcal:1>\n"},
                      AnswerCase{{"--crlf"}, "<startpixel?>", "<startpixel:0>\r\n"}));

TEST_F(EmulatedDevice, LinesFollowingALineFeedAreKept) {
    start();
    // Both answers may arrive in one piece; the second must survive the first line read.
    port_->write("<device?><itime?>");
    EXPECT_EQ(port_->readLine(), QByteArray("<Quorix Spectrometer>\n"));
    const QByteArray second("<itime:1000>\n");
    ASSERT_EQ(port_->waitForBytes(second.size(), 5.0), SerialPort::WaitResult::Ready);
    EXPECT_EQ(port_->inWaiting(), second.size());
    EXPECT_EQ(port_->readLine(), second);
    EXPECT_EQ(port_->inWaiting(), 0);
}

TEST_F(EmulatedDevice, WavelengthsAndSensitivitiesAnswer) {
    start();
    const QList<QByteArray> wavelengths = query("<wavs?>").trimmed().split(',');
    ASSERT_EQ(wavelengths.size(), 3694);
    EXPECT_DOUBLE_EQ(wavelengths.front().toDouble(), 320.0);
    EXPECT_DOUBLE_EQ(wavelengths.back().toDouble(), 1050.0);

    const QByteArray line = query("<corr@400?>");
    ASSERT_TRUE(line.startsWith("<corr@400:") && line.endsWith(">\n")) << line.toStdString();
    bool ok = false;
    EXPECT_GT(line.mid(10, line.size() - 12).toDouble(&ok), 0.0);
    EXPECT_TRUE(ok);
}

TEST_F(EmulatedDevice, SwitchesChangeAnswersAtRunTime) {
    start({"--silent-query", "corr@400"});
    port_->setTimeout(0.2);
    EXPECT_TRUE(query("<corr@400?>").isEmpty()); // left unanswered: the time limit ends the read
    EXPECT_FALSE(query("<corr@401?>").isEmpty());

    EXPECT_EQ(emulator_->sendControl("crlf on"), QByteArray("ok"));
    EXPECT_EQ(query("<itime?>"), QByteArray("<itime:1000>\r\n"));
}

// ---- Frames --------------------------------------------------------------------------------

TEST_F(EmulatedDevice, FrameArrivesWhole) {
    start();
    port_->write("<read:1>");
    ASSERT_EQ(port_->waitForBytes(3204, 5.0), SerialPort::WaitResult::Ready);
    const QByteArray frame = port_->read(frameBytes);
    ASSERT_EQ(frame.size(), frameBytes);
    const auto w = frameWords(frame);
    EXPECT_EQ(w.front(), 65534);
    EXPECT_EQ(w.back(), 65535);
    EXPECT_EQ(port_->inWaiting(), 0);
}

TEST_F(EmulatedDevice, WaitWakesForDataLongBeforeItsTimeLimit) {
    // A 0.3 s exposure against a 600 s limit: only the frame's arrival can end this wait.
    start({"--itime", "300000"});
    port_->write("<read:1>");
    EXPECT_EQ(port_->waitForBytes(frameBytes, 600.0), SerialPort::WaitResult::Ready);
    EXPECT_EQ(port_->inWaiting(), frameBytes);
}

TEST_F(EmulatedDevice, WaitTimesOutWhenTheFrameNeverComes) {
    start({"--fault", "hang"});
    port_->write("<read:1>");
    EXPECT_EQ(port_->waitForBytes(3204, 0.2), SerialPort::WaitResult::TimedOut);
    EXPECT_EQ(port_->inWaiting(), 0);
}

TEST_F(EmulatedDevice, WaitEndsOnStop) {
    start();
    std::atomic<bool> stop{false};
    std::thread stopper([&] { stop = true; });
    EXPECT_EQ(port_->waitForBytes(1, 600.0, &stop), SerialPort::WaitResult::Stopped);
    stopper.join();
}

TEST_F(EmulatedDevice, CancelEndsPendingOperationsOnly) {
    start({"--fault", "hang:all"});
    port_->write("<read:1>");

    EXPECT_EQ(whileCancelling(*port_, [this] { return port_->waitForBytes(1, 600.0); }),
              SerialPort::WaitResult::Cancelled);
    port_->setTimeout(600.0);
    EXPECT_TRUE(whileCancelling(*port_, [this] { return port_->read(frameBytes); }).isEmpty());
    EXPECT_TRUE(whileCancelling(*port_, [this] { return port_->readLine(); }).isEmpty());

    // Cancels that came while nothing was pending do not touch the next exchange.
    port_->cancelRead();
    EXPECT_EQ(query("<device?>"), QByteArray("<Quorix Spectrometer>\n"));
}

// A cancel is aimed at the read that holds the port: a read queued behind it (the answer of an
// exchange that waits for a frame read to end) runs normally once it has the port.
TEST_F(EmulatedDevice, ACancelSparesTheReadQueuedBehindTheCancelledOne) {
    start({"--fault", "hang:all"});
    port_->write("<read:1>");
    QByteArray frame = "unset";
    std::thread frameReader([&] { frame = port_->read(frameBytes); });
    // Give each read time to start; a late start only makes the case pass without showing it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    QByteArray line = "unset";
    std::thread answerReader([&] { line = port_->readLine(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    port_->cancelRead();
    frameReader.join();
    port_->write("<device?>");
    answerReader.join();
    EXPECT_TRUE(frame.isEmpty());
    EXPECT_EQ(line, QByteArray("<Quorix Spectrometer>\n"));
}

TEST_F(EmulatedDevice, StopCommandEndsAPendingExposure) {
    start({"--itime", "600000000"});
    port_->write("<read:1>");
    port_->write("x");
    // The stop is seen before the query is answered; no frame is left to come.
    EXPECT_EQ(query("<device?>"), QByteArray("<Quorix Spectrometer>\n"));
    EXPECT_TRUE(emulator_->sendControl("stats").contains(" stops=1 "));
    EXPECT_TRUE(emulator_->sendControl("stats").contains(" pending=0 "));
}

TEST_F(EmulatedDevice, ExternalTriggerSendsAFrame) {
    start();
    EXPECT_EQ(emulator_->sendControl("trigger"), QByteArray("error not armed"));
    port_->write("<ext:1>");
    // The trigger can only fire once the emulator has seen "<ext:1>".
    QByteArray fired;
    for (int attempt = 0; attempt < 500 && fired != "ok fired"; ++attempt)
        fired = emulator_->sendControl("trigger");
    ASSERT_EQ(fired, QByteArray("ok fired"));
    ASSERT_EQ(port_->waitForBytes(frameBytes, 5.0), SerialPort::WaitResult::Ready);
    EXPECT_EQ(frameWords(port_->read(frameBytes)).back(), 65535);
}

struct FaultCase {
    const char* fault;
    qint64 bytes;                // what one read of a whole frame gives
    std::optional<quint16> head; // word 0
    std::optional<quint16> tail; // last word
};

class EmulatedFaults : public EmulatedDevice, public ::testing::WithParamInterface<FaultCase> {};

// A short frame leaves the read to its time limit, which returns what has arrived.
TEST_P(EmulatedFaults, FrameShowsTheFault) {
    const FaultCase& c = GetParam();
    start({"--fault", c.fault});
    port_->setTimeout(0.3);
    port_->write("<roll:0>");
    const QByteArray frame = port_->read(frameBytes);
    EXPECT_EQ(frame.size(), c.bytes);
    const auto w = frameWords(frame);
    ASSERT_FALSE(w.empty());
    if (c.head) {
        EXPECT_EQ(w.front(), *c.head);
    }
    if (c.tail) {
        EXPECT_EQ(w.back(), *c.tail);
    }

    // The fault affects one frame; the next is whole.
    port_->setTimeout(5.0);
    port_->write("<read:1>");
    EXPECT_EQ(frameWords(port_->read(frameBytes)).back(), 65535);
}

INSTANTIATE_TEST_SUITE_P(Table, EmulatedFaults,
                         ::testing::Values(FaultCase{"bad-head", frameBytes, 65533, 65535},
                                           FaultCase{"bad-tail", frameBytes, 65534, 65534},
                                           FaultCase{"short-frame", frameBytes - 2, 65534, {}},
                                           FaultCase{"odd-bytes", frameBytes - 1, 65534, {}}));

TEST_F(EmulatedDevice, SameSeedGivesTheSameCounts) {
    start({"--seed", "7"});
    port_->write("<read:1>");
    const QByteArray first = port_->read(frameBytes);
    port_->write("<read:1>");
    const QByteArray second = port_->read(frameBytes);
    EXPECT_NE(first, second); // the frame number varies the noise

    EmulatorProcess again({"--seed", "7"});
    ASSERT_TRUE(again.isRunning());
    PosixSerialPort other(again.ptyPath(), 5.0, 5.0);
    other.write("<read:1>");
    EXPECT_EQ(other.read(frameBytes), first);
}

// ---- The device going away -----------------------------------------------------------------

TEST_F(EmulatedDevice, VanishingDeviceRaisesOsErrorInAPendingWait) {
    start();
    std::optional<std::string> failure;
    std::thread waiter([&] {
        try {
            port_->waitForBytes(1, 600.0);
        } catch (const SerialOsError& error) {
            failure = error.what();
        }
    });
    EXPECT_EQ(emulator_->sendControl("vanish"), QByteArray("ok"));
    waiter.join();
    EXPECT_TRUE(failure.has_value());
    EXPECT_THROW(port_->write("<device?>"), SerialOsError);
}

TEST_F(EmulatedDevice, DeviceVanishesAfterGivenFrames) {
    start({"--vanish-after", "2"});
    for (int i = 0; i < 2; ++i) {
        port_->write("<read:1>");
        ASSERT_EQ(port_->read(frameBytes).size(), frameBytes);
    }
    EXPECT_THROW(
        {
            port_->write("<read:1>");
            port_->read(frameBytes);
        },
        SerialOsError);
}

TEST_F(EmulatedDevice, ReappearingDeviceCanBeOpenedAgain) {
    start();
    EXPECT_EQ(emulator_->sendControl("vanish"), QByteArray("ok"));
    EXPECT_THROW(port_->read(1), SerialOsError);
    ASSERT_TRUE(emulator_->sendControl("reappear").startsWith("ok /"));
    port_ = std::make_unique<PosixSerialPort>(emulator_->ptyPath(), 5.0, 5.0);
    EXPECT_EQ(query("<device?>"), QByteArray("<Quorix Spectrometer>\n"));
}

// ---- Opening, closing, writing ---------------------------------------------------------------

TEST(PosixSerialPortOpen, FailureRaisesSerialErrorWithTheReason) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString plainFile = dir.filePath(QStringLiteral("not-a-terminal"));
    QFile file(plainFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    struct Case {
        QString path;
        const char* reason;
    };
    for (const Case& c : {Case{dir.filePath(QStringLiteral("ttyNone")), "No such file"},
                          Case{plainFile, "could not configure port"}}) {
        SCOPED_TRACE(c.path.toStdString());
        try {
            PosixSerialPort port(c.path, 1.0, 1.0);
            ADD_FAILURE() << "opened";
        } catch (const SerialOsError&) {
            ADD_FAILURE() << "an open failure is not a lost device";
        } catch (const SerialError& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.path.toStdString()), std::string::npos);
        }
    }
}

// Permission denied names the remedy: the serial-port group that owns the device and logging in
// again; a device of any other group names its owners instead of telling the user to join root's
// group. Files owned as a device would be, opened as the user "nobody".
TEST(PosixSerialPortOpen, PermissionDeniedNamesTheRemedy) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the files their owners";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_EQ(::chmod(folder.path().toLocal8Bit().constData(), 0755), 0);
    const struct {
        const char* name;
        const char* group;
        const char* wanted;
        bool usermod;
    } cases[] = {
        {"ttyACM-dialout", "dialout", "must be in the group \"dialout\" that owns the device",
         true},
        {"ttyACM-uucp", "uucp", "must be in the group \"uucp\" that owns the device", true},
        {"ttyACM-root", "root",
         "The device belongs to user \"root\" and group \"root\", not to a serial-port group",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QString::fromLatin1(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        const struct group* group = ::getgrnam(c.group);
        ASSERT_NE(group, nullptr);
        ASSERT_EQ(::chown(path.toLocal8Bit().constData(), 0, group->gr_gid), 0);
        ASSERT_EQ(::chmod(path.toLocal8Bit().constData(), 0660), 0);
        std::string message;
        {
            const UnprivilegedScope unprivileged;
            if (!unprivileged.ok())
                GTEST_SKIP() << "root could not give up its rights here";
            try {
                PosixSerialPort port(path, 1.0, 1.0);
                ADD_FAILURE() << "opened";
            } catch (const SerialError& error) {
                message = error.what();
            }
        }
        EXPECT_NE(message.find("Permission denied"), std::string::npos) << message;
        EXPECT_NE(message.find(c.wanted), std::string::npos) << message;
        EXPECT_EQ(message.find("usermod") != std::string::npos, c.usermod) << message;
    }
}

TEST_F(EmulatedDevice, ClosedPortRefusesOperations) {
    start();
    port_->close();
    port_->close(); // idempotent
    EXPECT_FALSE(port_->isOpen());
    EXPECT_THROW(port_->write("<device?>"), SerialError);
    EXPECT_THROW(port_->read(1), SerialError);
    EXPECT_THROW(port_->inWaiting(), SerialError);
    port_->cancelRead(); // harmless
}

// Closing from another thread ends a pending wait instead of leaving it on a closed descriptor.
// Whether the wait was already pending (Cancelled) or starts after the close (SerialError), it
// must end at once rather than run into its ten-minute limit.
TEST_F(EmulatedDevice, CloseEndsAPendingWait) {
    start();
    std::optional<SerialPort::WaitResult> result;
    bool refused = false;
    std::thread waiter([&] {
        try {
            result = port_->waitForBytes(1, 600.0);
        } catch (const SerialError&) {
            refused = true;
        }
    });
    port_->close();
    waiter.join();
    EXPECT_TRUE(refused || result == SerialPort::WaitResult::Cancelled);
}

TEST_F(EmulatedDevice, ResetInputBufferDropsWhatWasReceived) {
    start();
    port_->write("<device?>");
    ASSERT_EQ(port_->waitForBytes(22, 5.0), SerialPort::WaitResult::Ready);
    port_->resetInputBuffer();
    EXPECT_EQ(port_->inWaiting(), 0);
    EXPECT_EQ(query("<itime?>"), QByteArray("<itime:1000>\n"));
}

// A pseudo-terminal whose other side never reads: its buffer fills and the write times out.
TEST(PosixSerialPortWrite, WriteThatCannotCompleteTimesOut) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    PosixSerialPort port(QString::fromLocal8Bit(::ptsname(master)), 1.0, 0.2);
    EXPECT_THROW(port.write(QByteArray(1 << 20, 'a')), SerialWriteTimeout);
    ::close(master);
}

} // namespace
