#include "data/CalibrationHistory.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const DeviceIdentity UNIT_A(QStringLiteral("Quorix Spectrometer"), QStringLiteral("EMU-0001"));
const DeviceIdentity UNIT_B(QStringLiteral("Quorix Spectrometer"), QStringLiteral("EMU-0002"));
// A unit of the same model that does not tell its serial number.
const DeviceIdentity UNNUMBERED(QStringLiteral("Quorix Spectrometer"), QString());

CalibrationHistory::Entry entry(const QString& device, double a0, const QString& lamp,
                                const DeviceIdentity& identity = UNIT_A) {
    CalibrationHistory::Entry e;
    e.device = device;
    e.identity = identity;
    e.date = QDateTime(QDate(2026, 12, 17), QTime(9, 30, 15, 250));
    e.before = {300.0, 0.2, 0.0, 0.0, 0.0};
    e.after = {a0, 0.19, 2.5e-6, -1.25e-10};
    e.rms = 0.0042;
    e.lamp = lamp;
    e.points = {{201.25, 365.0158}, {3000.5, 912.2967}};
    return e;
}

TEST(CalibrationHistory, EntriesReadBackAsWritten) {
    QTemporaryDir folder;
    const CalibrationHistory history(folder.filePath(QStringLiteral("sub/history.jsonl")));
    ASSERT_TRUE(history.append(entry(QStringLiteral("A (/dev/ttyACM0)"), 320.5, "Neon")));
    ASSERT_TRUE(history.append(entry(QStringLiteral("B (/dev/ttyACM1)"), 321.5, "", UNIT_B)));
    ASSERT_TRUE(history.append(entry(QStringLiteral("A (/dev/ttyACM0)"), 322.5, "Argon")));
    const QVector<CalibrationHistory::Entry> all = history.entries();
    ASSERT_EQ(all.size(), 3);
    const CalibrationHistory::Entry& first = all.first();
    EXPECT_EQ(first.device, QStringLiteral("A (/dev/ttyACM0)"));
    EXPECT_EQ(first.identity, UNIT_A);
    EXPECT_EQ(all[1].identity, UNIT_B);
    EXPECT_EQ(first.date, QDateTime(QDate(2026, 12, 17), QTime(9, 30, 15, 250)));
    EXPECT_EQ(first.before, (std::vector<double>{300.0, 0.2, 0.0, 0.0, 0.0}));
    EXPECT_EQ(first.after, (std::vector<double>{320.5, 0.19, 2.5e-6, -1.25e-10}));
    EXPECT_EQ(first.rms, 0.0042);
    EXPECT_EQ(first.lamp, QStringLiteral("Neon"));
    ASSERT_EQ(first.points.size(), 2);
    EXPECT_EQ(first.points[1].first, 3000.5);
    // The newest of a device.
    const auto last = history.last(UNIT_A);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->after[0], 322.5);
    EXPECT_FALSE(history.last(UNNUMBERED));
}

// A device's entries are those of its name and serial number, whatever port it was reached
// through; newest first.
TEST(CalibrationHistory, EntriesBelongToTheDeviceNotThePort) {
    QTemporaryDir folder;
    const CalibrationHistory history(folder.filePath(QStringLiteral("history.jsonl")));
    const QString byId = QStringLiteral(
        "Quorix Spectrometer (/dev/serial/by-id/usb-Quorix_Spectrometer_EMU-0001-if00)");
    const QString acm0 = QStringLiteral("Quorix Spectrometer (/dev/ttyACM0)");
    const QString acm1 = QStringLiteral("Quorix Spectrometer (/dev/ttyACM1)");
    // Unit A through its by-id link, then re-enumerated; unit B on A's old port; a unit without
    // a serial number on that port too.
    ASSERT_TRUE(history.append(entry(byId, 1.0, "Neon", UNIT_A)));
    ASSERT_TRUE(history.append(entry(acm0, 2.0, "Neon", UNIT_B)));
    ASSERT_TRUE(history.append(entry(acm1, 3.0, "Argon", UNIT_A)));
    ASSERT_TRUE(history.append(entry(acm0, 4.0, "", UNNUMBERED)));
    ASSERT_TRUE(history.append(entry(acm0, 5.0, "Xenon", UNIT_B)));

    const struct {
        const char* label;
        DeviceIdentity identity;
        std::vector<double> a0; // of its entries, newest first
    } cases[] = {
        {"one unit through two ports", UNIT_A, {3.0, 1.0}},
        {"another unit on the first one's port", UNIT_B, {5.0, 2.0}},
        {"a unit without a serial number", UNNUMBERED, {4.0}},
        {"another model", DeviceIdentity(QStringLiteral("Other"), QStringLiteral("EMU-0001")), {}},
        {"no identity", DeviceIdentity(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<double> a0;
        for (const CalibrationHistory::Entry& e : history.entriesOf(c.identity))
            a0.push_back(e.after.at(0));
        EXPECT_EQ(a0, c.a0);
    }
}

// Lines written before the identity was recorded (keyed by "name (port)") still read, and
// belong to no device's identity.
TEST(CalibrationHistory, LinesKeyedByTheDeviceTextStillRead) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("history.jsonl"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"x({"device":"Quorix Spectrometer (/dev/ttyACM0)",)x"
                   R"x("date":"2026-12-17T09:30:15.250","before":[300,0.2,0,0,0],)x"
                   R"x("after":[320.5,0.19],"rms":0.0042,"lamp":"Neon",)x"
                   R"x("points":[[201.25,365.0158],[3000.5,912.2967]]})x"
                   "\n");
    }
    const CalibrationHistory history(path);
    ASSERT_TRUE(history.append(
        entry(QStringLiteral("Quorix Spectrometer (/dev/ttyACM0)"), 321.5, "Argon", UNNUMBERED)));
    const QVector<CalibrationHistory::Entry> all = history.entries();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all.first().device, QStringLiteral("Quorix Spectrometer (/dev/ttyACM0)"));
    EXPECT_TRUE(all.first().identity.isEmpty());
    EXPECT_EQ(all.first().after, (std::vector<double>{320.5, 0.19}));
    EXPECT_EQ(all.first().points.size(), 2);
    // Not even a unit of that name without a serial number on that port takes it for its own.
    const QVector<CalibrationHistory::Entry> own = history.entriesOf(UNNUMBERED);
    ASSERT_EQ(own.size(), 1);
    EXPECT_EQ(own.first().after.at(0), 321.5);
}

// A device that answered a coefficient as "nan" or "inf": the entry reads back with it, in new
// lines and in older ones that hold null in its place.
TEST(CalibrationHistory, NonFiniteCoefficientsReadBack) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("history.jsonl"));
    const CalibrationHistory history(path);
    CalibrationHistory::Entry e = entry(QStringLiteral("A"), 320.5, "Neon");
    e.before = {nan, inf, -inf, 1.5, 0.0};
    e.rms = nan;
    ASSERT_TRUE(history.append(e));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(R"x({"device":"A (/dev/ttyACM0)","date":"2026-12-17T10:00:00","before":[null,)x"
                   R"x(0.2,0,0,0],"after":[320.5,0.19],"rms":0.004,"lamp":"","points":[]})x"
                   "\n");
    }
    const QVector<CalibrationHistory::Entry> all = history.entries();
    ASSERT_EQ(all.size(), 2);
    const std::vector<double>& written = all[0].before;
    ASSERT_EQ(written.size(), 5u);
    EXPECT_TRUE(std::isnan(written[0]));
    EXPECT_EQ(written[1], inf);
    EXPECT_EQ(written[2], -inf);
    EXPECT_EQ(written[3], 1.5);
    EXPECT_TRUE(std::isnan(all[0].rms));
    EXPECT_EQ(all[0].after, (std::vector<double>{320.5, 0.19, 2.5e-6, -1.25e-10}));
    ASSERT_EQ(all[1].before.size(), 5u);
    EXPECT_TRUE(std::isnan(all[1].before[0]));
    EXPECT_EQ(all[1].before[1], 0.2);
    // A serial number without a name names no device: the line reads as one of no identity.
    const auto nameless = CalibrationHistory::fromLine(
        R"x({"device":"A","date":"2026-12-17T10:00:00","before":[],"after":[1],)x"
        R"x("identity":{"serial":"QX-0042"}})x");
    ASSERT_TRUE(nameless.has_value());
    EXPECT_TRUE(nameless->identity.isEmpty());
    EXPECT_TRUE(nameless->identity.serial().isEmpty());
    // A member that is no number at all is still a line that does not read.
    EXPECT_FALSE(CalibrationHistory::fromLine(
        R"x({"device":"A","date":"2026-12-17T10:00:00","before":["many"],"after":[1]})x"));
}

TEST(CalibrationHistory, ALineThatDoesNotReadIsSkippedNotTheFile) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("history.jsonl"));
    const CalibrationHistory history(path);
    ASSERT_TRUE(history.append(entry(QStringLiteral("A"), 320.5, "Neon")));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("{\"device\":\"A\",\"date\":\"2026-12-17T10:00:00\",\"before\":[1,2"); // cut off
        file.write("\n{\"device\":\"A\",\"before\":[],\"after\":[]}\n");                  // no date
        file.write("not json\n");
    }
    ASSERT_TRUE(history.append(entry(QStringLiteral("A"), 323.5, "Xenon")));
    const QVector<CalibrationHistory::Entry> all = history.entries();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all.last().lamp, QStringLiteral("Xenon"));
    // A missing file is an empty history.
    EXPECT_TRUE(
        CalibrationHistory(folder.filePath(QStringLiteral("none.jsonl"))).entries().isEmpty());
}

TEST(CalibrationHistory, AFileThatCannotBeWrittenSaysWhy) {
    QTemporaryDir folder;
    // A folder where the file should be.
    const QString path = folder.filePath(QStringLiteral("taken"));
    ASSERT_TRUE(QDir().mkpath(path));
    QString why;
    EXPECT_FALSE(CalibrationHistory(path).append(entry(QStringLiteral("A"), 1.0, ""), &why));
    EXPECT_TRUE(why.startsWith(path)) << why.toStdString();
}

TEST(CalibrationHistory, AnEntryAfterALineCutShortReads) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("history.jsonl"));
    const CalibrationHistory history(path);
    ASSERT_TRUE(history.append(entry(QStringLiteral("A"), 320.5, "Neon")));
    {
        // The disk filled while the next entry was written: the file ends inside a line.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("{\"device\":\"A\",\"date\":\"2026-12-17T10:00:00\",\"bef");
    }
    ASSERT_TRUE(history.append(entry(QStringLiteral("A"), 323.5, "Xenon")));
    const QVector<CalibrationHistory::Entry> all = history.entries();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all.last().lamp, QStringLiteral("Xenon"));
    EXPECT_EQ(history.last(UNIT_A)->after[0], 323.5);
}

// /dev/full answers every write with ENOSPC, as a full disk does.
TEST(CalibrationHistory, AFullDiskSaysWhy) {
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full here";
    QString why;
    EXPECT_FALSE(CalibrationHistory(QStringLiteral("/dev/full"))
                     .append(entry(QStringLiteral("A"), 1.0, ""), &why));
    EXPECT_EQ(why, QStringLiteral("/dev/full: No space left on device"));
}

// An entry that does not fit is taken back: the file holds exactly the entries before it, and
// the next entry that fits follows them whole.
TEST(CalibrationHistory, AnEntryThatDoesNotFitIsTakenBack) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("history.jsonl"));
    const CalibrationHistory history(path);
    ASSERT_TRUE(history.append(entry(QStringLiteral("A"), 320.5, "Neon")));
    const auto contents = [&path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = contents();
    QString why;
    {
        // The system writes what fits of the line and refuses the rest.
        const FileSizeLimit limit(rlim_t(before.size() + 40));
        ASSERT_TRUE(limit.ok());
        EXPECT_FALSE(history.append(entry(QStringLiteral("A"), 323.5, "Xenon"), &why));
    }
    EXPECT_EQ(why, path + QStringLiteral(": File too large"));
    EXPECT_EQ(contents(), before);
    ASSERT_TRUE(history.append(entry(QStringLiteral("A"), 324.5, "Argon")));
    EXPECT_EQ(contents(),
              before + CalibrationHistory::toLine(entry(QStringLiteral("A"), 324.5, "Argon")));
}

} // namespace
