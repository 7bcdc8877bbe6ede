#include "data/CalibrationHistory.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

CalibrationHistory::Entry entry(const QString& device, double a0, const QString& lamp) {
    CalibrationHistory::Entry e;
    e.device = device;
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
    ASSERT_TRUE(history.append(entry(QStringLiteral("B (/dev/ttyACM1)"), 321.5, "")));
    ASSERT_TRUE(history.append(entry(QStringLiteral("A (/dev/ttyACM0)"), 322.5, "Argon")));
    const QVector<CalibrationHistory::Entry> all = history.entries();
    ASSERT_EQ(all.size(), 3);
    const CalibrationHistory::Entry& first = all.first();
    EXPECT_EQ(first.device, QStringLiteral("A (/dev/ttyACM0)"));
    EXPECT_EQ(first.date, QDateTime(QDate(2026, 12, 17), QTime(9, 30, 15, 250)));
    EXPECT_EQ(first.before, (std::vector<double>{300.0, 0.2, 0.0, 0.0, 0.0}));
    EXPECT_EQ(first.after, (std::vector<double>{320.5, 0.19, 2.5e-6, -1.25e-10}));
    EXPECT_EQ(first.rms, 0.0042);
    EXPECT_EQ(first.lamp, QStringLiteral("Neon"));
    ASSERT_EQ(first.points.size(), 2);
    EXPECT_EQ(first.points[1].first, 3000.5);
    // The newest of a device.
    const auto last = history.last(QStringLiteral("A (/dev/ttyACM0)"));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->after[0], 322.5);
    EXPECT_FALSE(history.last(QStringLiteral("C")));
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
    EXPECT_EQ(history.last(QStringLiteral("A"))->after[0], 323.5);
}

TEST(CalibrationHistory, AFullDiskSaysWhy) {
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full here";
    QString why;
    EXPECT_FALSE(CalibrationHistory(QStringLiteral("/dev/full"))
                     .append(entry(QStringLiteral("A"), 1.0, ""), &why));
    EXPECT_FALSE(why.isEmpty());
}

} // namespace
