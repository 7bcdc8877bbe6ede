// The command-line program's file commands: the peak search on spectrum files (JSON) and
// smoothing a file into another folder.

#include "CliProcess.h"
#include "data/LoadedSpectrum.h"
#include "data/SpectrumFile.h"
#include "numeric/SavitzkyGolay.h"
#include "support/ForeignSpectrumFiles.h"
#include "support/WriterlessFifo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

QString fixture(const QString& name) {
    return QDir(QProcessEnvironment::systemEnvironment().value(QStringLiteral("QUORIX_FIXTURES")))
        .filePath(name);
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The single JSON document a run printed; a null document when the output is not one.
QJsonObject jsonOf(const CliProcess::Result& result) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(result.output.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << result.output.toStdString();
    EXPECT_EQ(result.lines.size(), 1) << "one document on one line";
    return document.object();
}

// `before` with the Smoothed value of every table row (its third value) taken from `after`: what
// a smoothed copy holds when nothing else changed. Line ends, CR included, stay as in `before`.
QByteArray withSmoothedColumnOf(const QByteArray& before, const QByteArray& after) {
    QList<QByteArray> lines = before.split('\n');
    const QList<QByteArray> smoothedLines = after.split('\n');
    for (int i = 2; i < lines.size() && i < smoothedLines.size(); ++i) {
        QList<QByteArray> values = lines[i].split(',');
        const QList<QByteArray> smoothed = smoothedLines[i].split(',');
        if (values.size() == 5 && smoothed.size() == 5) {
            values[2] = smoothed[2];
            lines[i] = values.join(',');
        }
    }
    return lines.join('\n');
}

class CliFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(CliProcess::programPath().isEmpty()) << "QUORIX_CLI names no program";
        ASSERT_TRUE(folder.isValid());
    }
    QTemporaryDir folder;
};

// --- peaks ---------------------------------------------------------------------------------------

// The fixture's Intensity column is 0, 2, 5, 3, 4, 9, 4, 1, 1, 0 (times 10000): local maxima at
// samples 2 (prominence 20000, bases 0 and 3) and 5 (prominence 90000). Sample 5's width is
// measured at 45000: crossings 4.1 and 5.9, width 1.8; sample 2's at 40000: crossings 1 + 2/3
// and 2.5. Its smoothed column peaks at sample 7 only (prominence 30000, crossings 6 and 8).
struct PeaksCase {
    const char* options; // split at "|"
    std::vector<int> indices;
};

void PrintTo(const PeaksCase& c, std::ostream* os) {
    *os << (*c.options ? c.options : "(defaults)");
}

class CliPeaks : public CliFiles, public ::testing::WithParamInterface<PeaksCase> {};

TEST_P(CliPeaks, FindsThePeaksThatMeetEveryCondition) {
    QStringList arguments{QStringLiteral("peaks"),
                          fixture(QStringLiteral("peaks-five-columns.csv"))};
    arguments << QString::fromUtf8(GetParam().options).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    const CliProcess::Result result = CliProcess::run(arguments);
    ASSERT_TRUE(result.finished);
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    const QJsonArray peaks = jsonOf(result).value(QStringLiteral("peaks")).toArray();
    std::vector<int> indices;
    for (const QJsonValue& peak : peaks)
        indices.push_back(peak.toObject().value(QStringLiteral("index")).toInt(-1));
    EXPECT_EQ(indices, GetParam().indices);
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, CliPeaks,
    ::testing::Values(PeaksCase{"", {2, 5}}, PeaksCase{"--prominence|20000", {2, 5}},
                      PeaksCase{"--prominence|20001", {5}}, PeaksCase{"--height|50001", {5}},
                      PeaksCase{"--height|50000", {2, 5}}, PeaksCase{"--threshold|20000", {2, 5}},
                      PeaksCase{"--threshold|20001", {5}}, PeaksCase{"--width|1", {5}},
                      PeaksCase{"--width=0.8", {2, 5}}, PeaksCase{"--prominence|90001", {}},
                      PeaksCase{"--smoothed", {7}},
                      PeaksCase{"--smoothed|--prominence|30001", {}}));

TEST_F(CliFiles, PeaksGiveEveryPropertyOfAPeakAtFullPrecision) {
    const QString file = fixture(QStringLiteral("peaks-five-columns.csv"));
    const CliProcess::Result result = CliProcess::run({QStringLiteral("peaks"), file});
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    const QJsonArray peaks = jsonOf(result).value(QStringLiteral("peaks")).toArray();
    ASSERT_EQ(peaks.size(), 2);
    // The members of each peak come in the documented order.
    EXPECT_TRUE(result.output.startsWith(QStringLiteral(
        R"({"peaks":[{"index":2,"wavelength":402.5,"value":50000,"prominence":20000,)"
        R"("width":)")))
        << result.output.toStdString();
    EXPECT_TRUE(result.output.contains(QStringLiteral(R"(,"width_height":40000,"left_ips":)")))
        << result.output.toStdString();

    const QJsonObject first = peaks[0].toObject();
    EXPECT_EQ(first.value(QStringLiteral("wavelength")).toDouble(), 402.5);
    EXPECT_EQ(first.value(QStringLiteral("value")).toDouble(), 50000.0);
    EXPECT_EQ(first.value(QStringLiteral("prominence")).toDouble(), 20000.0);
    EXPECT_EQ(first.value(QStringLiteral("width_height")).toDouble(), 40000.0);
    EXPECT_NEAR(first.value(QStringLiteral("left_ips")).toDouble(), 1.0 + 2.0 / 3.0, 1e-12);
    EXPECT_NEAR(first.value(QStringLiteral("right_ips")).toDouble(), 2.5, 1e-12);
    EXPECT_NEAR(first.value(QStringLiteral("width")).toDouble(), 2.5 - (1.0 + 2.0 / 3.0), 1e-12);

    const QJsonObject second = peaks[1].toObject();
    EXPECT_EQ(second.value(QStringLiteral("index")).toInt(), 5);
    EXPECT_EQ(second.value(QStringLiteral("value")).toDouble(), 90000.0);
    EXPECT_EQ(second.value(QStringLiteral("prominence")).toDouble(), 90000.0);
    EXPECT_EQ(second.value(QStringLiteral("width_height")).toDouble(), 45000.0);
    EXPECT_NEAR(second.value(QStringLiteral("left_ips")).toDouble(), 4.1, 1e-12);
    EXPECT_NEAR(second.value(QStringLiteral("right_ips")).toDouble(), 5.9, 1e-12);
    EXPECT_NEAR(second.value(QStringLiteral("width")).toDouble(), 1.8, 1e-12);
    // The fixture's wavelength there has 17 significant digits: it must come back as the very
    // double the file holds, not a rounded one.
    const SpectrumFile::ReadResult read = SpectrumFile::read(file);
    ASSERT_TRUE(read.ok()) << read.message.toStdString();
    EXPECT_EQ(second.value(QStringLiteral("wavelength")).toDouble(), read.record->Wavelength[5]);
    EXPECT_NE(read.record->Wavelength[5], 405.12345678901);
}

TEST_F(CliFiles, PeaksHaveNoLimitOnTheirNumber) {
    // A comb of 30 peaks, each 20000 over its neighbours: the plot would refuse it, this lists all.
    const QString source = fixture(QStringLiteral("peaks-five-columns.csv"));
    const SpectrumFile::ReadResult read = SpectrumFile::read(source);
    ASSERT_TRUE(read.ok());
    SpectrumFileRecord record = *read.record;
    record.Wavelength.clear();
    record.Intensity.clear();
    for (int i = 0; i < 61; ++i) {
        record.Wavelength << 400.0 + i;
        record.Intensity << (i % 2 == 1 ? 30000.0 : 10000.0);
    }
    record.smoothed = QVector<double>(61, 0.0);
    record.bg_data = QVector<double>(61, 0.0);
    record.ref_data = QVector<double>(61, 0.0);
    const LoadedSpectrum comb(0, QString(), record);
    const SpectrumFile::WriteOutcome written = SpectrumFile::write(comb, folder.path());
    ASSERT_EQ(written.status, SpectrumFile::WriteOutcome::Status::Written)
        << written.reason.toStdString();

    const CliProcess::Result result = CliProcess::run({QStringLiteral("peaks"), written.path});
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    const QJsonArray peaks = jsonOf(result).value(QStringLiteral("peaks")).toArray();
    ASSERT_EQ(peaks.size(), 30);
    for (int i = 0; i < peaks.size(); ++i)
        EXPECT_EQ(peaks[i].toObject().value(QStringLiteral("index")).toInt(), 2 * i + 1);
}

// A command given a FIFO must end well within this (it must not wait for a writer).
constexpr int FIFO_DEADLINE_MS = 15000;

struct FileFailureCase {
    const char* arguments; // split at "|"; FOUR / MISSING / BROKEN / FIFO stand for files
    const char* message;   // part of the one-line message
};

void PrintTo(const FileFailureCase& c, std::ostream* os) {
    *os << c.arguments;
}

class CliFileFailure : public CliFiles, public ::testing::WithParamInterface<FileFailureCase> {};

// A file that cannot be used is a failure (status 1) with a clear message, not a usage error.
TEST_P(CliFileFailure, EndsWithStatusOne) {
    QFile broken(folder.filePath(QStringLiteral("broken.csv")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("Name:: no colour\nWavelength (nm),Intensity\n1,2\n");
    broken.close();
    const WriterlessFifo fifo(folder.filePath(QStringLiteral("pipe.csv")), FIFO_DEADLINE_MS);
    ASSERT_TRUE(fifo.made());
    QStringList arguments;
    for (const QString& part : QString::fromUtf8(GetParam().arguments).split(QLatin1Char('|'))) {
        if (part == QLatin1String("FOUR"))
            arguments << fixture(QStringLiteral("peaks-four-columns.csv"));
        else if (part == QLatin1String("MISSING"))
            arguments << folder.filePath(QStringLiteral("missing.csv"));
        else if (part == QLatin1String("BROKEN"))
            arguments << broken.fileName();
        else if (part == QLatin1String("FIFO"))
            arguments << fifo.path();
        else if (part == QLatin1String("OUT"))
            arguments << folder.filePath(QStringLiteral("out"));
        else
            arguments << part;
    }
    const CliProcess::Result result = CliProcess::run(arguments, 2 * FIFO_DEADLINE_MS);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.output.isEmpty()) << result.output.toStdString();
    EXPECT_TRUE(result.errors.contains(QString::fromUtf8(GetParam().message)))
        << result.errors.toStdString();
    EXPECT_EQ(result.errors.count(QLatin1Char('\n')), 1) << result.errors.toStdString();
    // The file is named once, not once by the program and again by the reader.
    for (const char* name : {"missing.csv", "broken.csv", "pipe.csv"})
        EXPECT_LE(result.errors.count(QLatin1String(name)), 1) << result.errors.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliFileFailure,
    ::testing::Values(
        FileFailureCase{"peaks|FOUR|--smoothed", "no Smoothed column"},
        FileFailureCase{"peaks|MISSING", "missing.csv"},
        FileFailureCase{"peaks|BROKEN", "broken.csv"},
        FileFailureCase{"smooth|MISSING|--points|5|--order|2|--out|OUT", "missing.csv"},
        FileFailureCase{"smooth|BROKEN|--points|5|--order|2|--out|OUT", "broken.csv"},
        FileFailureCase{"peaks|FIFO", "pipe.csv: is a FIFO, not a file"},
        FileFailureCase{"smooth|FIFO|--points|5|--order|2|--out|OUT",
                        "pipe.csv: is a FIFO, not a file"},
        FileFailureCase{"peaks|/dev/zero", "/dev/zero: is a device, not a file"},
        FileFailureCase{"calibrate|--lamp|Neon|FIFO|--start-pixel|0|--dry-run",
                        "pipe.csv: is a FIFO, not a file"},
        FileFailureCase{"calibrate|--lamp|Neon|MISSING|--start-pixel|0|--dry-run", "missing.csv"}));

TEST_F(CliFiles, PeaksOfAFourColumnFileAreSearchedOnItsIntensity) {
    const CliProcess::Result result = CliProcess::run(
        {QStringLiteral("peaks"), fixture(QStringLiteral("peaks-four-columns.csv"))});
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    const QJsonArray peaks = jsonOf(result).value(QStringLiteral("peaks")).toArray();
    ASSERT_EQ(peaks.size(), 2);
    EXPECT_EQ(peaks[1].toObject().value(QStringLiteral("index")).toInt(), 5);
}

// --- smooth --------------------------------------------------------------------------------------

// A spectrum from the simulated device, smoothed into another folder: every byte is as before
// except the Smoothed column, which holds the filter of the Intensity column.
TEST_F(CliFiles, SmoothingWritesTheSameSpectrumWithItsSmoothedColumn) {
    const QString measured = folder.filePath(QStringLiteral("measured"));
    const CliProcess::Result acquired = CliProcess::run(
        {QStringLiteral("acquire"), QStringLiteral("--simulated"), QStringLiteral("--source"),
         QStringLiteral("gaussian"), QStringLiteral("--comment"),
         QStringLiteral("before smoothing"), QStringLiteral("--out"), measured});
    ASSERT_EQ(acquired.exitCode, 0) << acquired.errors.toStdString();
    ASSERT_EQ(acquired.lines.size(), 1);
    const QString original = acquired.lines.first();

    const QString smoothedFolder = folder.filePath(QStringLiteral("smoothed/deeper"));
    const QStringList smoothArguments{QStringLiteral("smooth"),   original,
                                      QStringLiteral("--points"), QStringLiteral("21"),
                                      QStringLiteral("--order"),  QStringLiteral("3"),
                                      QStringLiteral("--out"),    smoothedFolder};
    const CliProcess::Result smoothed = CliProcess::run(smoothArguments);
    ASSERT_EQ(smoothed.exitCode, 0) << smoothed.errors.toStdString();
    ASSERT_EQ(smoothed.lines.size(), 1);
    const QString copy = smoothed.lines.first();
    EXPECT_EQ(QFileInfo(copy).fileName(), QFileInfo(original).fileName());
    EXPECT_EQ(QFileInfo(copy).absolutePath(), QDir(smoothedFolder).absolutePath());

    const QList<QByteArray> before = contents(original).split('\n');
    const QList<QByteArray> after = contents(copy).split('\n');
    ASSERT_EQ(after.size(), before.size());
    ASSERT_GT(before.size(), 3);
    EXPECT_EQ(after[0], before[0]); // the metadata line, comment and colour included
    EXPECT_EQ(after[1], before[1]);
    for (int i = 2; i < before.size(); ++i) {
        QList<QByteArray> was = before[i].split(',');
        QList<QByteArray> now = after[i].split(',');
        ASSERT_EQ(now.size(), was.size()) << "line " << i;
        if (was.size() < 5)
            continue; // the empty piece after the last line end
        EXPECT_EQ(was[2], QByteArray("0.0")) << "line " << i;
        was.removeAt(2);
        now.removeAt(2);
        EXPECT_EQ(now, was) << "line " << i;
    }

    const SpectrumFile::ReadResult read = SpectrumFile::read(copy);
    ASSERT_TRUE(read.ok()) << read.message.toStdString();
    ASSERT_TRUE(read.record->smoothed.has_value());
    const QVector<double> expected = SavitzkyGolay::smooth(read.record->Intensity, 21, 3);
    EXPECT_EQ(*read.record->smoothed, expected);
    EXPECT_NE(expected, read.record->Intensity);

    // The same smoothing again into the same folder writes nothing and says so; another one
    // lands beside the first file under the next free name, which stays as it is.
    const QByteArray first = contents(copy);
    const CliProcess::Result refused = CliProcess::run(smoothArguments);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.output.isEmpty());
    EXPECT_TRUE(refused.errors.contains(QStringLiteral("already exists")))
        << refused.errors.toStdString();
    QStringList other = smoothArguments;
    other[3] = QStringLiteral("5");
    other[5] = QStringLiteral("2");
    const CliProcess::Result beside = CliProcess::run(other);
    ASSERT_EQ(beside.exitCode, 0) << beside.errors.toStdString();
    ASSERT_EQ(beside.lines.size(), 1);
    EXPECT_EQ(beside.lines.first(), copy.left(copy.size() - 4) + QStringLiteral(" (2).csv"));
    EXPECT_EQ(contents(copy), first);
}

// Files with fields the program does not know, Latin-1 texts, a byte-order mark, CR LF line ends
// or another writer's spacing: the smoothed copy differs from its file in the Smoothed column
// alone.
TEST_F(CliFiles, SmoothingKeepsEveryOtherByteOfTheFile) {
    const QVector<ForeignSpectrumFile> files = foreignSpectrumFiles();
    for (int i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].title);
        const QString source = folder.filePath(QStringLiteral("source-%1.csv").arg(i));
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(files[i].bytes), files[i].bytes.size());
        file.close();
        const QString out = folder.filePath(QStringLiteral("smoothed-%1").arg(i));
        const CliProcess::Result result = CliProcess::run(
            {QStringLiteral("smooth"), source, QStringLiteral("--points"), QStringLiteral("5"),
             QStringLiteral("--order"), QStringLiteral("2"), QStringLiteral("--out"), out});
        ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
        const QStringList written = QDir(out).entryList(QDir::Files);
        ASSERT_EQ(written.size(), 1);
        const QString copy = QDir(out).filePath(written.first());
        EXPECT_TRUE(written.first().startsWith(files[i].name)) << written.first().toStdString();

        const QByteArray after = contents(copy);
        EXPECT_EQ(after, withSmoothedColumnOf(files[i].bytes, after));
        const SpectrumFile::ReadResult read = SpectrumFile::read(copy);
        ASSERT_TRUE(read.ok()) << read.message.toStdString();
        ASSERT_TRUE(read.record->smoothed.has_value());
        EXPECT_EQ(*read.record->smoothed, SavitzkyGolay::smooth(read.record->Intensity, 5, 2));
        EXPECT_NE(*read.record->smoothed, QVector<double>(read.record->Intensity.size(), 0.0));
    }
}

TEST_F(CliFiles, SmoothingAcceptsAWindowOfEveryRow) {
    // 1 <= K < N <= rows: a window as long as the file (10 rows) with degree 9 fits exactly.
    const CliProcess::Result result = CliProcess::run(
        {QStringLiteral("smooth"), fixture(QStringLiteral("peaks-four-columns.csv")),
         QStringLiteral("--points"), QStringLiteral("10"), QStringLiteral("--order"),
         QStringLiteral("9"), QStringLiteral("--out"), folder.path()});
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    ASSERT_EQ(result.lines.size(), 1);
    const SpectrumFile::ReadResult read = SpectrumFile::read(result.lines.first());
    ASSERT_TRUE(read.ok()) << read.message.toStdString();
    ASSERT_TRUE(read.record->smoothed.has_value());
    ASSERT_EQ(read.record->smoothed->size(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR((*read.record->smoothed)[i], read.record->Intensity[i], 1e-3) << i;
    // The four-column source gains its Smoothed column; the other columns stay.
    EXPECT_EQ(read.record->metadata.value(QStringLiteral("Name")), QStringLiteral("Peak fixture"));
    EXPECT_EQ(read.record->metadata.value(QStringLiteral("Comments")),
              QStringLiteral("the older table without a Smoothed column"));
}

} // namespace

// --- series --------------------------------------------------------------------------------------

// The fixture as a one-row series: the window over 402.5 nm alone holds 50000; the peak at
// sample 5 sits between two equal neighbours (centre 405.1234567890123 nm, the file's wavelength
// as a double, height 90000) and crosses 45000 a tenth of the way out to each (1.8 nm wide). A
// file that cannot be read is named and left out, with status 1.
TEST_F(CliFiles, ASeriesOverFilesGivesTheBandsAndNamesTheFilesLeftOut) {
    const QString missing = folder.filePath(QStringLiteral("missing.csv"));
    const CliProcess::Result result = CliProcess::run(
        {QStringLiteral("series"), fixture(QStringLiteral("peaks-five-columns.csv")), missing,
         QStringLiteral("--band"), QStringLiteral("402.5:0.5"), QStringLiteral("--band"),
         QStringLiteral("peak:405:1")});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 1);
    ASSERT_EQ(result.lines.size(), 2) << result.output.toStdString();
    EXPECT_EQ(result.lines[0],
              QStringLiteral("Elapsed (s),Timestamp,402.5±0.5 nm,peak 405±1 nm centre (nm),"
                             "peak 405±1 nm height above baseline,"
                             "peak 405±1 nm FWHM above baseline (nm)"));
    const QStringList cells = result.lines[1].split(QLatin1Char(','));
    ASSERT_EQ(cells.size(), 6);
    EXPECT_EQ(cells.mid(0, 5),
              QStringList({QStringLiteral("0.0"), QStringLiteral("2024-03-05T14:03:22.000"),
                           QStringLiteral("50000.0"), QStringLiteral("405.1234567890123"),
                           QStringLiteral("90000.0")}));
    EXPECT_NEAR(cells[5].toDouble(), 1.8, 1e-12);
    EXPECT_TRUE(result.errors.contains(QStringLiteral("Left out %1").arg(missing)))
        << result.errors.toStdString();

    // Written to a file instead, whose path is printed.
    const QString out = folder.filePath(QStringLiteral("series.csv"));
    const CliProcess::Result written = CliProcess::run(
        {QStringLiteral("series"), fixture(QStringLiteral("peaks-five-columns.csv")),
         QStringLiteral("--band"), QStringLiteral("402.5:1"), QStringLiteral("--integral"),
         QStringLiteral("--out"), out});
    EXPECT_EQ(written.exitCode, 0) << written.errors.toStdString();
    EXPECT_EQ(written.lines, QStringList({out}));
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("Elapsed (s),Timestamp,402.5±1 nm integral\n"
                                         "0.0,2024-03-05T14:03:22.000,75000.0\n"));

    // A FIFO is named and left out at once: nothing waits for a writer.
    const WriterlessFifo fifo(folder.filePath(QStringLiteral("pipe.csv")), FIFO_DEADLINE_MS);
    ASSERT_TRUE(fifo.made());
    const CliProcess::Result piped = CliProcess::run(
        {QStringLiteral("series"), fifo.path(), fixture(QStringLiteral("peaks-five-columns.csv")),
         QStringLiteral("--band"), QStringLiteral("402.5:1")},
        2 * FIFO_DEADLINE_MS);
    ASSERT_TRUE(piped.finished);
    EXPECT_EQ(piped.exitCode, 1);
    EXPECT_EQ(piped.lines.size(), 2) << piped.output.toStdString();
    EXPECT_TRUE(piped.errors.contains(
        QStringLiteral("Left out %1: is a FIFO, not a file").arg(fifo.path())))
        << piped.errors.toStdString();

    // No file to use at all: status 1 and nothing on standard output.
    const CliProcess::Result none = CliProcess::run(
        {QStringLiteral("series"), missing, QStringLiteral("--band"), QStringLiteral("402.5:1")});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.output.isEmpty());
}
