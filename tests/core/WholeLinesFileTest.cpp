#include "data/WholeLinesFile.h"

#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Mode = WholeLinesFile::Mode;

const QByteArray BEFORE = "Elapsed (s),Timestamp,a\n0.0,2026-12-17T04:22:09.123,4.6077\n";
const QByteArray ROW = "1.0,2026-12-17T04:22:10.123,4.6081\n";

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class WholeLinesFileTest : public ::testing::Test {
protected:
    // The file `name` in a fresh folder, holding `bytes`.
    QString fileHolding(const char* name, const QByteArray& bytes) {
        const QString path = folder.filePath(QLatin1String(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(bytes), bytes.size());
        return path;
    }

    QTemporaryDir folder;
};

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A disk that takes `room` bytes more and then fails with `error`, as a file system does that
// fills up in the middle of a write.
struct FailingDisk {
    std::size_t room;
    int error;
    ssize_t operator()(int fd, const void* data, std::size_t size) {
        if (room == 0) {
            errno = error;
            return -1;
        }
        const ssize_t written = ::write(fd, data, std::min(size, room));
        if (written > 0)
            room -= std::size_t(written);
        return written;
    }
};

struct FailureCase {
    const char* what;
    std::size_t room; // bytes of the row that reach the file before the failure
    int error;
    const char* reason;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.what;
}

class WholeLinesFileFailure : public WholeLinesFileTest,
                              public ::testing::WithParamInterface<FailureCase> {};

// Whatever part of the row reached the file is taken back, the reason is the system's own, and
// the next row that fits is written whole after the earlier ones.
TEST_P(WholeLinesFileFailure, LeavesTheFileAsItWasAndSaysWhy) {
    const FailureCase& c = GetParam();
    const QString path = fileHolding("series.csv", BEFORE);
    FailingDisk disk{c.room, c.error};
    WholeLinesFile file(std::ref(disk));
    ASSERT_TRUE(file.open(path, Mode::Append)) << file.error().toStdString();
    EXPECT_FALSE(file.append(ROW));
    EXPECT_EQ(file.error(), path + QStringLiteral(": ") + QLatin1String(c.reason));
    EXPECT_EQ(bytesOf(path), BEFORE);
    disk.room = 1000;
    EXPECT_TRUE(file.append(ROW)) << file.error().toStdString();
    EXPECT_EQ(bytesOf(path), BEFORE + ROW);
}

INSTANTIATE_TEST_SUITE_P(
    Disks, WholeLinesFileFailure,
    ::testing::Values(FailureCase{"full at once", 0, ENOSPC, "No space left on device"},
                      FailureCase{"full inside a number", 31, ENOSPC, "No space left on device"},
                      FailureCase{"full before the line end", std::size_t(ROW.size() - 1), ENOSPC,
                                  "No space left on device"},
                      FailureCase{"file size limit", 12, EFBIG, "File too large"},
                      FailureCase{"input/output error", 5, EIO, "Input/output error"}));

TEST_F(WholeLinesFileTest, ShortWritesStillGiveTheWholeLine) {
    const QString path = folder.filePath(QStringLiteral("slow.csv"));
    // A disk that takes one byte per call.
    WholeLinesFile file([](int fd, const void* data, std::size_t) { return ::write(fd, data, 1); });
    ASSERT_TRUE(file.open(path, Mode::CreateNew)) << file.error().toStdString();
    ASSERT_TRUE(file.append(BEFORE));
    EXPECT_EQ(bytesOf(path), BEFORE);
}

// The file size limit is a real failure of the operating system with a real partial write: the
// system writes what fits and refuses the rest.
TEST_F(WholeLinesFileTest, ARowBeyondTheFileSizeLimitIsTakenBack) {
    const QString path = fileHolding("series.csv", BEFORE);
    WholeLinesFile file;
    ASSERT_TRUE(file.open(path, Mode::Append));
    {
        const FileSizeLimit limit(rlim_t(BEFORE.size() + 10));
        ASSERT_TRUE(limit.ok());
        EXPECT_FALSE(file.append(ROW));
    }
    EXPECT_EQ(file.error(), path + QStringLiteral(": File too large"));
    EXPECT_EQ(bytesOf(path), BEFORE);
}

TEST_F(WholeLinesFileTest, AppendStartsANewLineAfterALineCutShort) {
    const QString path = fileHolding("history.jsonl", "{\"whole\":1}\n{\"cut\":");
    WholeLinesFile file;
    ASSERT_TRUE(file.open(path, Mode::Append));
    ASSERT_TRUE(file.append("{\"next\":2}\n"));
    ASSERT_TRUE(file.append("{\"last\":3}\n"));
    EXPECT_EQ(bytesOf(path), QByteArray("{\"whole\":1}\n{\"cut\":\n{\"next\":2}\n{\"last\":3}\n"));
}

TEST_F(WholeLinesFileTest, CreateNewLeavesAnExistingFileAlone) {
    const QString path = fileHolding("series.csv", BEFORE);
    WholeLinesFile file;
    EXPECT_FALSE(file.open(path, Mode::CreateNew));
    EXPECT_EQ(file.error(), path + QStringLiteral(": File exists"));
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(bytesOf(path), BEFORE);
}

// Until replace() the old file is untouched; closing without it drops the new bytes and leaves
// nothing behind; replace() gives the new file the name, with the old file's access rights.
TEST_F(WholeLinesFileTest, AReplacementTakesTheNameOnlyWhenAsked) {
    const QString path = fileHolding("series.csv", BEFORE);
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    {
        WholeLinesFile dropped;
        ASSERT_TRUE(dropped.open(path, Mode::Replacement)) << dropped.error().toStdString();
        EXPECT_TRUE(dropped.replacementPending());
        ASSERT_TRUE(dropped.append(ROW));
        EXPECT_EQ(bytesOf(path), BEFORE);
    }
    EXPECT_EQ(entries(folder.path()), QStringList{QStringLiteral("series.csv")});
    EXPECT_EQ(bytesOf(path), BEFORE);

    WholeLinesFile file;
    ASSERT_TRUE(file.open(path, Mode::Replacement));
    ASSERT_TRUE(file.append(ROW));
    ASSERT_TRUE(file.replace()) << file.error().toStdString();
    EXPECT_FALSE(file.replacementPending());
    EXPECT_EQ(bytesOf(path), ROW);
    // Later rows go on into the file of that name.
    ASSERT_TRUE(file.append(ROW));
    EXPECT_EQ(bytesOf(path), ROW + ROW);
    EXPECT_TRUE(file.close());
    EXPECT_EQ(entries(folder.path()), QStringList{QStringLiteral("series.csv")});
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
}

TEST_F(WholeLinesFileTest, AReplacementThroughALinkReplacesTheFileItPointsTo) {
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("data"))));
    const QString target = fileHolding("data/series.csv", BEFORE);
    const QString link = folder.filePath(QStringLiteral("latest.csv"));
    ASSERT_TRUE(QFile::link(target, link));
    WholeLinesFile file;
    ASSERT_TRUE(file.open(link, Mode::Replacement));
    ASSERT_TRUE(file.append(ROW) && file.replace()) << file.error().toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(bytesOf(target), ROW);
}

// A device is written to as it is in every mode, never replaced by a file; /dev/full answers
// every write with ENOSPC, as a full disk does.
TEST_F(WholeLinesFileTest, ADeviceIsWrittenToAsItIs) {
    const QString full = QStringLiteral("/dev/full");
    if (!QFileInfo::exists(full))
        GTEST_SKIP() << "no /dev/full here";
    for (const Mode mode : {Mode::Append, Mode::CreateNew, Mode::Replacement}) {
        WholeLinesFile file;
        ASSERT_TRUE(file.open(full, mode)) << file.error().toStdString();
        EXPECT_FALSE(file.replacementPending());
        EXPECT_FALSE(file.append(ROW));
        EXPECT_EQ(file.error(), QStringLiteral("/dev/full: No space left on device"));
        EXPECT_TRUE(file.replace());
    }
    struct stat status;
    ASSERT_EQ(::stat("/dev/full", &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
}

// A FIFO that nothing reads from is refused at once, in every mode, instead of holding the
// caller until a reader comes; one with a reader is written to.
TEST_F(WholeLinesFileTest, AFifoIsRefusedWithoutAReaderAndWrittenToWithOne) {
    const QString fifo = folder.filePath(QStringLiteral("series.csv"));
    const QByteArray name = QFile::encodeName(fifo);
    ASSERT_EQ(::mkfifo(name.constData(), 0600), 0);
    for (const Mode mode : {Mode::Append, Mode::CreateNew, Mode::Replacement}) {
        WholeLinesFile file;
        auto opened = std::async(std::launch::async, [&] { return file.open(fifo, mode); });
        if (opened.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // Let the waiting open go before failing, so the test itself ends.
            const int reader = ::open(name.constData(), O_RDONLY | O_NONBLOCK);
            opened.wait();
            ::close(reader);
            FAIL() << "opening a FIFO without a reader waited for one";
        }
        EXPECT_FALSE(opened.get());
        EXPECT_EQ(file.error(), fifo + QStringLiteral(": is a FIFO that nothing reads from"));
    }

    const int reader = ::open(name.constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    WholeLinesFile file;
    ASSERT_TRUE(file.open(fifo, Mode::Append)) << file.error().toStdString();
    ASSERT_TRUE(file.append(ROW)) << file.error().toStdString();
    QByteArray received(ROW.size(), '\0');
    EXPECT_EQ(::read(reader, received.data(), std::size_t(received.size())), ROW.size());
    EXPECT_EQ(received, ROW);
    ::close(reader);
    EXPECT_EQ(entries(folder.path()), QStringList{QStringLiteral("series.csv")});
}

TEST_F(WholeLinesFileTest, AFileThatCannotBeOpenedSaysWhy) {
    const QString missing = folder.filePath(QStringLiteral("missing/series.csv"));
    for (const Mode mode : {Mode::Append, Mode::CreateNew, Mode::Replacement}) {
        WholeLinesFile file;
        EXPECT_FALSE(file.open(missing, mode));
        EXPECT_EQ(file.error(), missing + QStringLiteral(": No such file or directory"));
        EXPECT_FALSE(file.append(ROW));
    }
    WholeLinesFile folderFile;
    EXPECT_FALSE(folderFile.open(folder.path(), Mode::Append));
    EXPECT_EQ(folderFile.error(), folder.path() + QStringLiteral(": Is a directory"));
}

} // namespace
