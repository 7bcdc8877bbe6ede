#include "data/TimeSeries.h"
#include "data/SeriesCsv.h"
#include "data/SeriesCsvWriter.h"
#include "data/SeriesFromFiles.h"
#include "data/Spectrum.h"
#include "support/FileSizeLimit.h"
#include "support/SpectrumFileText.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

const QDateTime START(QDate(2026, 12, 17), QTime(4, 22, 9, 123));

// Rows at 0, 1, 2, ... s with the given values of one column (no value: empty).
TimeSeries oneColumn(const QVector<std::optional<double>>& values,
                     const QVector<int>& breaks_before = {}) {
    TimeSeries series({QStringLiteral("a")});
    for (int i = 0; i < values.size(); ++i) {
        if (breaks_before.contains(i))
            series.breakLine();
        series.append(i, START.addSecs(i), {values[i]});
    }
    return series;
}

// The points as text, "x:y" with "|" for a break.
QString pointsText(const QVector<QPointF>& points) {
    QStringList parts;
    for (const QPointF& p : points)
        parts << (std::isnan(p.y()) ? QStringLiteral("|")
                                    : QStringLiteral("%1:%2").arg(p.x()).arg(p.y()));
    return parts.join(QLatin1Char(' '));
}

QByteArray spectrumFile(const char* timestamp, double level) {
    return spectrumFileText(timestamp, level, 400, 410);
}

} // namespace

TEST(TimeSeries, WhatIsDrawnBreaksAtGapsAndEmptyCellsAndKeepsEveryRowWhenFew) {
    struct Case {
        const char* what;
        TimeSeries series;
        const char* drawn;
    };
    const Case cases[] = {
        {"plain", oneColumn({1.0, 2.0, 3.0}), "0:1 1:2 2:3"},
        {"an empty cell", oneColumn({1.0, std::nullopt, 3.0}), "0:1 | 2:3"},
        {"a new stretch", oneColumn({1.0, 2.0, 3.0}, {2}), "0:1 1:2 | 2:3"},
        {"a break before the first row", oneColumn({1.0, 2.0}, {0}), "0:1 1:2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pointsText(c.series.drawn(0, 0.0, 10.0, 100)), QString::fromLatin1(c.drawn));
    }
    const TimeSeries series = oneColumn({1.0, 2.0, 3.0}, {2});
    EXPECT_TRUE(series.startsStretch(2));
    EXPECT_FALSE(series.startsStretch(1));
    EXPECT_FALSE(series.value(0, 1) == std::nullopt);
    EXPECT_EQ(series.time(1), START.addSecs(1));
}

TEST(TimeSeries, ManyRowsAreDrawnAsTheLowestAndHighestOfEachBucket) {
    // 1000 rows of a saw tooth 0..9, drawn in 10 buckets of 100 s.
    QVector<std::optional<double>> values;
    for (int i = 0; i < 1000; ++i)
        values << double(i % 10);
    const TimeSeries series = oneColumn(values, {500});
    const QVector<QPointF> drawn = series.drawn(0, 0.0, 1000.0, 10);
    // Per bucket its lowest (first 0) and highest (first 9), in time order; a break before the
    // second stretch; nothing more than two points a bucket, and every extreme kept.
    ASSERT_LE(drawn.size(), 2 * 10 + 1);
    EXPECT_EQ(pointsText(drawn.mid(0, 2)), QStringLiteral("0:0 9:9"));
    EXPECT_EQ(pointsText(drawn.mid(8, 5)), QStringLiteral("400:0 409:9 | 500:0 509:9"));
    // A range of 100 s around 200 s draws the 100 rows in it and one on either side.
    EXPECT_EQ(series.drawn(0, 200.0, 299.0, 1000).size(), 102);
    // An empty cell inside a bucket splits it: the extremes before it, a break, those after.
    values[250] = std::nullopt;
    const QVector<QPointF> split = oneColumn(values).drawn(0, 0.0, 1000.0, 10);
    EXPECT_EQ(pointsText(split.mid(4, 5)), QStringLiteral("200:0 209:9 | 259:9 260:0"));
    // A column that does not exist draws nothing.
    EXPECT_TRUE(series.drawn(3, 0.0, 1000.0, 10).isEmpty());
}

TEST(TimeSeries, TheCsvFileHasTheTitlesTheNumbersOfSpectrumFilesAndEmptyCells) {
    TimeSeries series({QStringLiteral("546.1±2 nm"), QStringLiteral("a, \"b\"")});
    series.append(0.0, START, {1.5, std::nullopt});
    series.append(0.0066, START.addMSecs(7), {std::nullopt, 1e-5});
    EXPECT_EQ(SeriesCsv::text(series),
              QByteArray("Elapsed (s),Timestamp,546.1±2 nm,\"a, \"\"b\"\"\"\n"
                         "0.0,2026-12-17T04:22:09.123,1.5,\n"
                         "0.0066,2026-12-17T04:22:09.130,,1e-05\n"));

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("series.csv"));
    EXPECT_EQ(SeriesCsv::write(path, series), QString());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), SeriesCsv::text(series));
    // A folder that does not exist: the reason, and no file.
    const QString nowhere = folder.filePath(QStringLiteral("missing/series.csv"));
    EXPECT_NE(SeriesCsv::write(nowhere, series), QString());
    EXPECT_FALSE(QFile::exists(nowhere));
}

TEST(TimeSeries, TheRowWriterLeavesEveryCompletedRowOnDiskAndReportsFailures) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("live.csv"));
    SeriesCsvWriter writer;
    ASSERT_TRUE(writer.open(path, {QStringLiteral("a")})) << writer.error().toStdString();
    ASSERT_TRUE(writer.append(0.0, START, {2.0}));
    ASSERT_TRUE(writer.append(1.0, START.addSecs(1), {std::nullopt}));
    // Read while the writer still holds the file open, as after a crash.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("Elapsed (s),Timestamp,a\n"
                                         "0.0,2026-12-17T04:22:09.123,2.0\n"
                                         "1.0,2026-12-17T04:22:10.123,\n"));

    SeriesCsvWriter nowhere;
    EXPECT_FALSE(nowhere.open(folder.filePath(QStringLiteral("missing/live.csv")), {}));
    EXPECT_FALSE(nowhere.error().isEmpty());
    EXPECT_FALSE(nowhere.append(0.0, START, {}));

    // A full disk (/dev/full answers every write with ENOSPC): the title line is refused and
    // the system's words say why.
    if (QFile::exists(QStringLiteral("/dev/full"))) {
        SeriesCsvWriter full;
        EXPECT_FALSE(full.open(QStringLiteral("/dev/full"), {QStringLiteral("a")}));
        EXPECT_EQ(full.error(), QStringLiteral("/dev/full: No space left on device"));
    }
}

// A series measured before is never emptied by a run that has not measured anything yet, and a
// row that does not fit is taken back whole: a reader never sees half a number ("4.60" of
// "4.6081") as a value.
TEST(TimeSeries, TheRowWriterNeverLosesAnEarlierSeriesNorLeavesHalfARow) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("series.csv"));
    const QByteArray earlier = "Elapsed (s),Timestamp,a\n0.0,2026-12-16T10:00:00.000,7.5\n";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(earlier);
    }
    const auto contents = [&path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const auto names = [&folder] {
        return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
    };

    SeriesCsvWriter kept;
    EXPECT_FALSE(kept.open(path, {QStringLiteral("a")}));
    EXPECT_EQ(kept.error(), path + QStringLiteral(": File exists"));
    EXPECT_EQ(contents(), earlier);

    // Replaced only with the first row; a run that ends before leaves the file as it was.
    SeriesCsvWriter replaced;
    ASSERT_TRUE(replaced.open(path, {QStringLiteral("a")}, SeriesCsvWriter::Existing::Replace))
        << replaced.error().toStdString();
    EXPECT_EQ(contents(), earlier);
    replaced.close();
    EXPECT_EQ(contents(), earlier);
    EXPECT_EQ(names(), QStringList{QStringLiteral("series.csv")});

    ASSERT_TRUE(replaced.open(path, {QStringLiteral("a")}, SeriesCsvWriter::Existing::Replace));
    ASSERT_TRUE(replaced.append(0.0, START, {4.6077})) << replaced.error().toStdString();
    const QByteArray first = "Elapsed (s),Timestamp,a\n0.0,2026-12-17T04:22:09.123,4.6077\n";
    EXPECT_EQ(contents(), first);
    EXPECT_EQ(names(), QStringList{QStringLiteral("series.csv")});

    // The file may grow by a few bytes only: the system writes what fits of the next row and
    // refuses the rest, as a full disk does.
    {
        const FileSizeLimit limit(rlim_t(first.size() + 14));
        ASSERT_TRUE(limit.ok());
        EXPECT_FALSE(replaced.append(1.0, START.addSecs(1), {4.6081}));
    }
    EXPECT_EQ(replaced.error(), path + QStringLiteral(": File too large"));
    EXPECT_EQ(contents(), first);
    EXPECT_FALSE(replaced.isOpen());
}

// The whole-series export (the window's Export CSV, `series --out`): a file that cannot be
// written whole is not written at all, the earlier file stays, and the reason is the system's.
TEST(TimeSeries, AnExportThatDoesNotFitLeavesTheEarlierFile) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("series.csv"));
    const TimeSeries small = oneColumn({1.0});
    ASSERT_EQ(SeriesCsv::write(path, small), QString());
    QVector<std::optional<double>> values(2000, 4.6081);
    const TimeSeries large = oneColumn(values);
    {
        const FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.ok());
        EXPECT_EQ(SeriesCsv::write(path, large), path + QStringLiteral(": File too large"));
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), SeriesCsv::text(small));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("series.csv")});
    if (QFile::exists(QStringLiteral("/dev/full"))) {
        EXPECT_EQ(SeriesCsv::write(QStringLiteral("/dev/full"), small),
                  QStringLiteral("/dev/full: No space left on device"));
    }
}

TEST(TimeSeries, FilesGiveASeriesInTimestampOrderAndFailuresNamed) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto write = [&folder](const char* name, const QByteArray& contents) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        return file.fileName();
    };
    const QStringList paths = {
        write("late.csv", spectrumFile("2024-Mar-05 14:03:30", 30.0)),
        write("early.csv", spectrumFile("2024-Mar-05 14:03:22", 10.0)),
        write("undated.csv", spectrumFile("yesterday", 99.0)),
        write("broken.csv", "not a spectrum\n"),
        write("middle.csv", spectrumFile("2024-Mar-05 14:03:25", 20.0)),
    };
    const SeriesFromFiles::Result result =
        SeriesFromFiles::build(paths, {SeriesBand::window(405.0, 2.0)});
    ASSERT_EQ(result.series.size(), 3) << result.failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(result.series.columns(), QStringList({QStringLiteral("405±2 nm")}));
    const double elapsed[] = {0.0, 3.0, 8.0};
    const double level[] = {10.0, 20.0, 30.0};
    for (int row = 0; row < 3; ++row) {
        EXPECT_DOUBLE_EQ(result.series.elapsed(row), elapsed[row]);
        EXPECT_EQ(result.series.value(0, row), level[row]);
    }
    ASSERT_EQ(result.failures.size(), 2);
    EXPECT_TRUE(result.failures[0].contains(QStringLiteral("undated.csv")));
    EXPECT_TRUE(result.failures[1].contains(QStringLiteral("broken.csv")));
}

// Files keep the time to the second: spectra of one second come in the order of the number in
// their names (8 before 10), a name without a number after them, and a copy "(2)" after the
// file it copies; an earlier second comes first whatever its number.
TEST(TimeSeries, FilesOfOneSecondFollowTheNumberInTheirNames) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto write = [&folder](const char* file, const char* name, const char* timestamp,
                                 double level) {
        QFile out(folder.filePath(QString::fromUtf8(file)));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(spectrumFileText(timestamp, level, 400, 410, name));
        return out.fileName();
    };
    const char* const second = "2024-Mar-05 14:03:22";
    const QStringList paths = {
        write("Spectrum 10 -- 2024-Mar-05 14-03-22.csv", "Spectrum 10", second, 4.0),
        write("Spectrum 11 -- 2024-Mar-05 14-03-22.csv", "Spectrum 11", second, 5.0),
        write("Spectrum 12 -- 2024-Mar-05 14-03-22.csv", "Spectrum 12", second, 6.0),
        write("Dark -- 2024-Mar-05 14-03-22.csv", "Dark", second, 7.0),
        write("Spectrum 9 -- 2024-Mar-05 14-03-22 (2).csv", "Spectrum 9", second, 3.0),
        write("Spectrum 8 -- 2024-Mar-05 14-03-22.csv", "Spectrum 8", second, 1.0),
        write("Spectrum 9 -- 2024-Mar-05 14-03-22.csv", "Spectrum 9", second, 2.0),
        write("Spectrum 13 -- 2024-Mar-05 14-03-21.csv", "Spectrum 13", "2024-Mar-05 14:03:21",
              0.0),
    };
    const SeriesFromFiles::Result result =
        SeriesFromFiles::build(paths, {SeriesBand::window(405.0, 2.0)});
    ASSERT_TRUE(result.failures.isEmpty()) << result.failures.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(result.series.size(), paths.size());
    QStringList order;
    for (int row = 0; row < result.series.size(); ++row)
        order << QString::number(*result.series.value(0, row));
    EXPECT_EQ(order.join(QLatin1Char(' ')), QStringLiteral("0 1 2 3 4 5 6 7"));
    EXPECT_DOUBLE_EQ(result.series.elapsed(0), 0.0);
    EXPECT_DOUBLE_EQ(result.series.elapsed(7), 1.0);
}

TEST(TimeSeries, ASpectrumTimestampReadsBackAndNothingElseDoes) {
    const QDateTime time(QDate(2024, 3, 5), QTime(14, 3, 9));
    EXPECT_EQ(Spectrum::timestampFromText(Spectrum::timestampText(time)), time);
    for (const char* text : {"", "2024-03-05 14:03:09", "2024-Mar-32 14:03:09",
                             "2024-Foo-05 14:03:09", "2024-Mar-05 25:03:09", "yesterday"})
        EXPECT_FALSE(Spectrum::timestampFromText(QString::fromLatin1(text))) << text;
}
