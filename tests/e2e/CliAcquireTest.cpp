// "acquire" end to end: the command-line program against the device emulator on a
// pseudo-terminal. The emulator's frames are fixed by its seed, so every spectrum written can be
// checked against the counts it was sent.

#include "CliProcess.h"
#include "data/SpectrumFile.h"
#include "emulator/FrameBuilder.h"
#include "numeric/NumberText.h"
#include "numeric/SeriesBand.h"
#include "support/EmulatorProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int PIXELS = 3694;
constexpr quint64 SEED = 11;
const QRegularExpression TIMESTAMP(QStringLiteral(
    "^\\d{4}-(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));

QString fixture(const QString& name) {
    return QDir(QProcessEnvironment::systemEnvironment().value(QStringLiteral("QUORIX_FIXTURES")))
        .filePath(name);
}

QByteArray firstLine(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readLine() : QByteArray();
}

// The metadata line with its timestamp and colour replaced by "TS" and "C", after checking their
// form; the timestamp goes to `timestamp`.
QString normalisedRecord(const QString& path, QString* timestamp) {
    QString line = QString::fromUtf8(firstLine(path));
    const QRegularExpression stamp(QStringLiteral("Timestamp:: ([^;]*);"));
    const QRegularExpressionMatch match = stamp.match(line);
    if (!match.hasMatch())
        return line;
    *timestamp = match.captured(1);
    EXPECT_TRUE(TIMESTAMP.match(*timestamp).hasMatch()) << timestamp->toStdString();
    line.replace(match.capturedStart(1), match.capturedLength(1), QStringLiteral("TS"));
    const QRegularExpression colour(
        QStringLiteral("Colour:: \\(([0-9]{1,3}): ([0-9]{1,3}): ([0-9]{1,3})\\);"));
    const QRegularExpressionMatch colourMatch = colour.match(line);
    EXPECT_TRUE(colourMatch.hasMatch()) << line.toStdString();
    if (colourMatch.hasMatch()) {
        for (int i = 1; i <= 3; ++i)
            EXPECT_LE(colourMatch.captured(i).toInt(), 255);
        line.replace(colourMatch.capturedStart(0), colourMatch.capturedLength(0),
                     QStringLiteral("Colour:: C;"));
    }
    return line;
}

QStringList csvFiles(const QString& folder) {
    QStringList files;
    for (const QString& name :
         QDir(folder).entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name))
        files << QDir(folder).filePath(name);
    return files;
}

class CliAcquire : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(CliProcess::programPath().isEmpty()) << "QUORIX_CLI names no program";
        ASSERT_FALSE(EmulatorProcess::programPath().isEmpty()) << "QUORIX_EMULATOR is not set";
        ASSERT_TRUE(folder.isValid());
        out = folder.filePath(QStringLiteral("spectra"));
    }

    void startEmulator(const QStringList& extra = {}) {
        QStringList arguments{QStringLiteral("--seed"),      QString::number(SEED),
                              QStringLiteral("--baseline"),  QStringLiteral("1000"),
                              QStringLiteral("--amplitude"), QStringLiteral("30000"),
                              QStringLiteral("--noise"),     QStringLiteral("50")};
        arguments << extra;
        emulator = std::make_unique<EmulatorProcess>(arguments);
        ASSERT_TRUE(emulator->isRunning()) << emulator->errorString().toStdString();
    }

    QStringList acquire(const QStringList& extra) const {
        QStringList arguments{QStringLiteral("acquire"), QStringLiteral("--port"),
                              emulator->ptyPath(), QStringLiteral("--out"), out};
        return arguments << extra;
    }

    // A field of the emulator's "stats" answer ("frames", "stops", "armed", ...).
    int stat(const QString& name) const {
        const qint64 value = emulator->stat(name.toLatin1());
        if (value < 0)
            ADD_FAILURE() << "no " << name.toStdString() << " in the emulator's stats";
        return static_cast<int>(value);
    }

    // The spectrum of `frames` consecutive emulator frames from `first` on: the mean over
    // `averaging` sums of `accumulation` frames each.
    static QVector<double> expectedIntensity(quint64 first, int accumulation, int averaging) {
        const FrameBuilder frames(PIXELS, 1000, 30000, 50, SEED);
        std::vector<quint64> sum(PIXELS, 0);
        for (int f = 0; f < accumulation * averaging; ++f) {
            const std::vector<quint16> counts = frames.counts(first + static_cast<quint64>(f));
            for (int i = 0; i < PIXELS; ++i)
                sum[static_cast<size_t>(i)] += counts[static_cast<size_t>(i)];
        }
        QVector<double> spectrum(PIXELS);
        for (int i = 0; i < PIXELS; ++i)
            spectrum[i] = static_cast<double>(sum[static_cast<size_t>(i)]) / averaging;
        return spectrum;
    }

    // The emulator frame whose counts a single-frame spectrum holds, or -1.
    static int frameNumberOf(const QVector<double>& intensity, int candidates) {
        for (int k = 0; k < candidates; ++k)
            if (intensity == expectedIntensity(static_cast<quint64>(k), 1, 1))
                return k;
        return -1;
    }

    static SpectrumFileRecord readRecord(const QString& path) {
        const SpectrumFile::ReadResult read = SpectrumFile::read(path);
        EXPECT_TRUE(read.ok()) << read.message.toStdString();
        return read.record.value_or(SpectrumFileRecord{});
    }

    QTemporaryDir folder;
    QString out;
    std::unique_ptr<EmulatorProcess> emulator;
};

// --- the configuration record and the counts -----------------------------------------------------

struct RecordCase {
    const char* label;
    const char* options; // split at "|"
    int accumulation;
    int averaging;
    const char* itime;
    const char* accumulationText;
    const char* averagingText;
    const char* delayText;
};

void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.label;
}

class CliAcquireRecord : public CliAcquire, public ::testing::WithParamInterface<RecordCase> {};

// Two spectra: each file's metadata line is the application's, byte for byte but for the
// timestamp and the random colour; a setting given counts as committed, one not given keeps the
// never-edited form; the counts are the emulator's frames, summed and averaged.
TEST_P(CliAcquireRecord, WritesTheApplicationsRecordAndTheFramesCounts) {
    const RecordCase& c = GetParam();
    startEmulator();
    QStringList options = QString::fromUtf8(c.options).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    options << QStringLiteral("--count") << QStringLiteral("2") << QStringLiteral("--comment")
            << QStringLiteral("night run, lamp 2");
    const CliProcess::Result result = CliProcess::run(acquire(options), 120000);
    ASSERT_TRUE(result.finished);
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    ASSERT_EQ(result.lines.size(), 2) << result.output.toStdString();
    EXPECT_EQ(csvFiles(out).size(), 2);

    for (int n = 1; n <= 2; ++n) {
        const QString path = result.lines[n - 1];
        ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        QString timestamp;
        const QString record = normalisedRecord(path, &timestamp);
        const QString expected =
            QStringLiteral("Name:: Spectrum %1;Timestamp:: TS;Device:: Quorix Spectrometer (%2);"
                           "Colour:: C;Integration Time (ms):: %3;Accumulation Number:: %4;"
                           "Averaging Number:: %5;Delay Time:: %6;Trigger Mode:: Internal;"
                           "Measurement Type:: Intensity;Comments:: night run, lamp 2\n")
                .arg(n)
                .arg(emulator->ptyPath(), QString::fromUtf8(c.itime),
                     QString::fromUtf8(c.accumulationText), QString::fromUtf8(c.averagingText),
                     QString::fromUtf8(c.delayText));
        EXPECT_EQ(record, expected);
        QString stamp = timestamp;
        stamp.replace(QLatin1Char(':'), QLatin1Char('-'));
        EXPECT_EQ(QFileInfo(path).fileName(),
                  QStringLiteral("Spectrum %1 -- %2.csv").arg(n).arg(stamp));
        EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(out).absolutePath());

        const SpectrumFileRecord read = readRecord(path);
        const int frames = c.accumulation * c.averaging;
        EXPECT_EQ(read.Intensity, expectedIntensity(static_cast<quint64>((n - 1) * frames),
                                                    c.accumulation, c.averaging));
        ASSERT_EQ(read.Wavelength.size(), PIXELS);
        EXPECT_NEAR(read.Wavelength.first(), 320.0, 1e-3);
        EXPECT_NEAR(read.Wavelength.last(), 1050.0, 1e-3);
        EXPECT_EQ(read.bg_data, QVector<double>(PIXELS, 0.0));
        EXPECT_EQ(read.ref_data, QVector<double>(PIXELS, 0.0));
        EXPECT_EQ(read.smoothed, QVector<double>(PIXELS, 0.0));
    }
    // Not one frame more than the two spectra needed.
    EXPECT_EQ(stat(QStringLiteral("frames")), 2 * c.accumulation * c.averaging);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, CliAcquireRecord,
    ::testing::Values(RecordCase{"defaults", "", 1, 1, "1.0", "1", "1", "0"},
                      RecordCase{"accumulation 3, averaging 2", "--accumulation|3|--averaging|2", 3,
                                 2, "1.0", "3.0", "2.0", "0"},
                      RecordCase{"integration time, delay and counts of one given",
                                 "--itime|2.5|--delay|1|--accumulation|1|--averaging|1", 1, 1,
                                 "2.5", "1.0", "1.0", "1.0"},
                      RecordCase{"a delay of 0 is the one in force", "--delay|0|--accumulation|2",
                                 2, 1, "1.0", "2.0", "1", "0"}));

// --- trigger modes -------------------------------------------------------------------------------

class CliAcquireTrigger : public CliAcquire, public ::testing::WithParamInterface<const char*> {};

// The external trigger is fired again and again while the run goes on: only External mode arms
// it, and there each firing gives the next frame. Every mode reads exactly the frames it needs.
TEST_P(CliAcquireTrigger, TakesSpectraInTheMode) {
    const QString mode = QString::fromLatin1(GetParam());
    startEmulator();
    CliProcess cli(acquire(
        {QStringLiteral("--trigger"), mode, QStringLiteral("--count"), QStringLiteral("2")}));
    QStringList paths;
    int fired = 0;
    const QDeadlineTimer deadline(60000);
    while (paths.size() < 2 && cli.isRunning() && !deadline.hasExpired()) {
        const QByteArray answer = emulator->sendControl("trigger");
        if (answer == "ok fired")
            ++fired;
        else
            EXPECT_EQ(answer, QByteArray("error not armed"));
        QString line;
        if (cli.readLine(&line, 50))
            paths << line;
    }
    const CliProcess::Result result = cli.finish();
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    ASSERT_EQ(result.lines.size(), 2);
    EXPECT_EQ(fired, mode == QLatin1String("External") ? 2 : 0);
    EXPECT_EQ(stat(QStringLiteral("frames")), 2);
    EXPECT_EQ(stat(QStringLiteral("armed")), 0);
    for (int n = 1; n <= 2; ++n) {
        QString timestamp;
        EXPECT_TRUE(normalisedRecord(result.lines[n - 1], &timestamp)
                        .contains(QStringLiteral(";Delay Time:: 0;Trigger Mode:: %1;").arg(mode)));
        EXPECT_EQ(readRecord(result.lines[n - 1]).Intensity,
                  expectedIntensity(static_cast<quint64>(n - 1), 1, 1));
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, CliAcquireTrigger,
                         ::testing::Values("Internal", "External", "Rolling"));

// --- faults --------------------------------------------------------------------------------------

TEST_F(CliAcquire, ABadFrameInTheMiddleOfARunIsSkipped) {
    startEmulator();
    // The delay leaves room to arm the fault between the first spectrum and the next frame.
    CliProcess cli(acquire({QStringLiteral("--count"), QStringLiteral("3"),
                            QStringLiteral("--delay"), QStringLiteral("2")}));
    QString line;
    ASSERT_TRUE(cli.readLine(&line, 60000)) << cli.errorsSoFar().toStdString();
    ASSERT_EQ(emulator->sendControl("fault bad-tail"), QByteArray("ok"));
    const CliProcess::Result result = cli.finish(60000);
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    ASSERT_EQ(result.lines.size(), 3);
    EXPECT_TRUE(result.errors.contains(QStringLiteral(" - ERROR - Error #1")))
        << result.errors.toStdString();
    EXPECT_FALSE(result.errors.contains(QStringLiteral("Error #2")));
    // Four frames were sent, one of them bad: each spectrum is one good frame, in order.
    ASSERT_EQ(stat(QStringLiteral("frames")), 4);
    std::vector<int> used;
    for (const QString& path : result.lines)
        used.push_back(frameNumberOf(readRecord(path).Intensity, 4));
    ASSERT_EQ(used.size(), 3u);
    EXPECT_EQ(used[0], 0);
    EXPECT_GT(used[1], used[0]);
    EXPECT_GT(used[2], used[1]);
    EXPECT_LE(used[2], 3);
}

TEST_F(CliAcquire, AHangIsHandledAndTheRunGoesOn) {
    startEmulator({QStringLiteral("--fault"), QStringLiteral("hang")});
    const CliProcess::Result result =
        CliProcess::run(acquire({QStringLiteral("--count"), QStringLiteral("2")}));
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    ASSERT_EQ(result.lines.size(), 2);
    EXPECT_TRUE(result.errors.contains(QStringLiteral(" - WARNING - Hang\n")));
    EXPECT_TRUE(result.errors.contains(QStringLiteral("Stop command written")));
    // The hung exposure sent nothing; the two spectra are the first two frames.
    EXPECT_EQ(readRecord(result.lines[0]).Intensity, expectedIntensity(0, 1, 1));
    EXPECT_EQ(readRecord(result.lines[1]).Intensity, expectedIntensity(1, 1, 1));
}

// A device that sends only bad frames, or none, is named after five tries in a row instead of
// being waited on for ever: status 1 and one line that says what the last try met.
TEST_F(CliAcquire, NoGoodFrameInFiveTriesEndsTheRun) {
    // What the device's frames are logged as, and how the last try is said. On a busy machine a
    // bad frame may also come later than its read limit: it then counts as one that did not come.
    const struct {
        const char* fault;
        const char* logged;
        const char* message;
    } cases[] = {
        {"bad-tail:all", "Bad frame: the last word is not the tail marker 65535",
         "No good frame from the device in 5 tries: the last one "},
        {"short-frame:all",
         "Bad frame: ", "No good frame from the device in 5 tries: the last one "},
        {"hang:all", " - WARNING - Hang",
         "No good frame from the device in 5 tries: the last one did not come within 0.11 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        startEmulator({QStringLiteral("--fault"), QString::fromLatin1(c.fault)});
        const CliProcess::Result result =
            CliProcess::run(acquire({QStringLiteral("--itime"), QStringLiteral("100"),
                                     QStringLiteral("--count"), QStringLiteral("3")}),
                            60000);
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.lines.isEmpty());
        EXPECT_TRUE(result.errors.contains(QString::fromLatin1(c.logged)))
            << result.errors.toStdString();
        const QStringList errors = result.errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_FALSE(errors.isEmpty());
        EXPECT_TRUE(errors.last().startsWith(QString::fromLatin1(c.message)))
            << errors.last().toStdString();
        // The device was left with no exposure under way.
        EXPECT_EQ(stat(QStringLiteral("pending")), 0);
    }
}

TEST_F(CliAcquire, ALostDeviceEndsTheRunKeepingEveryWrittenSpectrum) {
    // After two frames the device vanishes at the next command (the third frame's start).
    startEmulator({QStringLiteral("--vanish-after"), QStringLiteral("2")});
    const CliProcess::Result result =
        CliProcess::run(acquire({QStringLiteral("--count"), QStringLiteral("5")}));
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 1);
    ASSERT_EQ(result.lines.size(), 2) << result.output.toStdString();
    const QStringList errors = result.errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_EQ(errors.last(), QStringLiteral("Device lost: Quorix Spectrometer (%1) stopped "
                                            "answering; 2 of 5 spectra written")
                                 .arg(emulator->ptyPath()));
    EXPECT_EQ(csvFiles(out), QStringList({result.lines[0], result.lines[1]}));
    EXPECT_EQ(readRecord(result.lines[0]).Intensity, expectedIntensity(0, 1, 1));
    EXPECT_EQ(readRecord(result.lines[1]).Intensity, expectedIntensity(1, 1, 1));
}

// --- time series ---------------------------------------------------------------------------------

namespace {

// A series CSV's value cells (after Elapsed and Timestamp), one list per row; an empty cell has
// no value.
struct SeriesFile {
    QStringList titles;
    QVector<double> elapsed;
    QVector<QVector<std::optional<double>>> rows;
};

SeriesFile readSeries(const QByteArray& text) {
    SeriesFile file;
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return file;
    file.titles = QString::fromUtf8(lines.takeFirst()).split(QLatin1Char(','));
    for (const QByteArray& line : lines) {
        const QList<QByteArray> cells = line.split(',');
        file.elapsed << NumberText::parseDouble(QString::fromLatin1(cells.value(0))).value_or(-1);
        QVector<std::optional<double>> values;
        for (int c = 2; c < cells.size(); ++c)
            values << (cells[c].isEmpty() ? std::nullopt
                                          : NumberText::parseDouble(QString::fromLatin1(cells[c])));
        file.rows << values;
    }
    return file;
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Every spectrum adds its row as it is written; the values are the bands of the emulator's own
// frames over the device's wavelengths, to the last bit, and the series command gives the same
// values from the files afterwards.
TEST_F(CliAcquire, ASeriesFollowsTheBandsOfEverySpectrum) {
    startEmulator();
    const QString series = folder.filePath(QStringLiteral("series.csv"));
    const CliProcess::Result result = CliProcess::run(
        acquire({QStringLiteral("--count"), QStringLiteral("3"), QStringLiteral("--series-band"),
                 QStringLiteral("546.1:2"), QStringLiteral("--series-band"),
                 QStringLiteral("peak:546.1:5"), QStringLiteral("--series-out"), series}));
    ASSERT_TRUE(result.finished);
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    ASSERT_EQ(result.lines.size(), 3);

    const QVector<SeriesBand> bands = {SeriesBand::window(546.1, 2.0),
                                       SeriesBand::peak(546.1, 5.0)};
    const SeriesFile live = readSeries(contents(series));
    EXPECT_EQ(live.titles, QStringList({QStringLiteral("Elapsed (s)"), QStringLiteral("Timestamp")})
                               << SeriesBand::columns(bands));
    ASSERT_EQ(live.rows.size(), 3);
    EXPECT_EQ(live.elapsed[0], 0.0);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        if (k > 0) {
            EXPECT_GE(live.elapsed[k], live.elapsed[k - 1]);
        }
        const QVector<double> wavelengths = readRecord(result.lines[k]).Wavelength;
        const auto expected =
            SeriesBand::evaluate(bands, wavelengths, expectedIntensity(quint64(k), 1, 1));
        ASSERT_TRUE(expected[0].has_value());
        EXPECT_EQ(live.rows[k], expected);
    }

    const CliProcess::Result offline = CliProcess::run(
        QStringList({QStringLiteral("series"), QStringLiteral("--band"), QStringLiteral("546.1:2"),
                     QStringLiteral("--band"), QStringLiteral("peak:546.1:5")})
        << result.lines);
    ASSERT_TRUE(offline.finished);
    EXPECT_EQ(offline.exitCode, 0) << offline.errors.toStdString();
    // Files of the same second follow the number in their names, the order they were taken in.
    EXPECT_EQ(readSeries(offline.output.toUtf8()).rows, live.rows);
}

// A device lost in the middle leaves every row of the spectra written, each one whole.
TEST_F(CliAcquire, ALostDeviceLeavesTheSeriesRowsOfTheSpectraWritten) {
    startEmulator({QStringLiteral("--vanish-after"), QStringLiteral("2")});
    const QString series = folder.filePath(QStringLiteral("series.csv"));
    const CliProcess::Result result = CliProcess::run(
        acquire({QStringLiteral("--count"), QStringLiteral("5"), QStringLiteral("--series-band"),
                 QStringLiteral("546.1:2"), QStringLiteral("--series-out"), series}));
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 1);
    ASSERT_EQ(result.lines.size(), 2);
    const QByteArray text = contents(series);
    EXPECT_TRUE(text.endsWith('\n'));
    EXPECT_EQ(readSeries(text).rows.size(), 2);
}

// A series file that cannot be created stops the run before the device is touched.
TEST_F(CliAcquire, ASeriesFileThatCannotBeWrittenEndsTheRunBeforeItStarts) {
    startEmulator();
    const CliProcess::Result result = CliProcess::run(acquire(
        {QStringLiteral("--series-band"), QStringLiteral("546.1:2"), QStringLiteral("--series-out"),
         folder.filePath(QStringLiteral("missing/series.csv"))}));
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.lines.isEmpty());
    EXPECT_TRUE(result.errors.contains(QStringLiteral("Cannot write the series")))
        << result.errors.toStdString();
    EXPECT_EQ(stat(QStringLiteral("frames")), 0);
}

// A series measured before is never lost to a run that reuses its file name: without --overwrite
// the file is refused before anything is measured; with it, a run that fails before its first
// row (a wrong port) leaves the file as it was, and a run that measures replaces it.
TEST_F(CliAcquire, AnEarlierSeriesFileIsKeptUntilARowReplacesIt) {
    startEmulator();
    const QString series = folder.filePath(QStringLiteral("series.csv"));
    const QByteArray earlier = "Elapsed (s),Timestamp,546.1±2 nm\n0.0,2026-12-16T10:00:00.000,"
                               "31000.5\n";
    {
        QFile file(series);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(earlier);
    }
    const QStringList bands{QStringLiteral("--series-band"), QStringLiteral("546.1:2"),
                            QStringLiteral("--series-out"), series};

    const CliProcess::Result refused = CliProcess::run(acquire(bands));
    ASSERT_TRUE(refused.finished);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.errors.startsWith(
        QStringLiteral("--series-out: %1 already exists; give --overwrite to replace it")
            .arg(series)))
        << refused.errors.toStdString();
    EXPECT_TRUE(refused.lines.isEmpty());
    EXPECT_EQ(contents(series), earlier);
    EXPECT_EQ(stat(QStringLiteral("frames")), 0);

    const CliProcess::Result wrongPort =
        CliProcess::run(QStringList{QStringLiteral("acquire"), QStringLiteral("--port"),
                                    folder.filePath(QStringLiteral("no-such-port")),
                                    QStringLiteral("--out"), out, QStringLiteral("--overwrite")}
                        << bands);
    ASSERT_TRUE(wrongPort.finished);
    EXPECT_EQ(wrongPort.exitCode, 1) << wrongPort.errors.toStdString();
    EXPECT_EQ(contents(series), earlier);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("series.csv")});

    const CliProcess::Result replaced = CliProcess::run(acquire(
        QStringList{QStringLiteral("--count"), QStringLiteral("2"), QStringLiteral("--overwrite")}
        << bands));
    ASSERT_TRUE(replaced.finished);
    ASSERT_EQ(replaced.exitCode, 0) << replaced.errors.toStdString();
    const SeriesFile written = readSeries(contents(series));
    EXPECT_EQ(written.rows.size(), 2);
    EXPECT_EQ(written.elapsed.value(0), 0.0);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("series.csv")});
}

// A device that does not answer the query of its integration time: without --itime the command
// says so and leaves the device's time alone (no spectrum labelled with a time nobody set); with
// --itime the time given is set, confirmed by the device's answer to the set, and recorded.
TEST_F(CliAcquire, AnUnansweredIntegrationTimeIsSaidNotGuessed) {
    startEmulator({QStringLiteral("--silent-query"), QStringLiteral("itime?"),
                   QStringLiteral("--itime"), QStringLiteral("200000")});
    const CliProcess::Result guessed = CliProcess::run(acquire({}));
    ASSERT_TRUE(guessed.finished);
    EXPECT_EQ(guessed.exitCode, 1);
    EXPECT_TRUE(guessed.lines.isEmpty());
    EXPECT_TRUE(guessed.errors.contains(
        QStringLiteral("The device did not say its integration time: give one with --itime MS")))
        << guessed.errors.toStdString();
    EXPECT_EQ(stat(QStringLiteral("itime")), 200000);
    EXPECT_EQ(stat(QStringLiteral("frames")), 0);

    const CliProcess::Result given =
        CliProcess::run(acquire({QStringLiteral("--itime"), QStringLiteral("100")}));
    EXPECT_EQ(given.exitCode, 0) << given.errors.toStdString();
    ASSERT_EQ(given.lines.size(), 1);
    EXPECT_EQ(readRecord(given.lines[0]).metadata.value(QStringLiteral("Integration Time (ms)")),
              QStringLiteral("100.0"));
    EXPECT_EQ(stat(QStringLiteral("itime")), 100000);
}

// A device that keeps another time than --itime asks for: no spectrum is labelled with the time
// asked for; the command says what the device kept and ends with status 1.
TEST_F(CliAcquire, ATimeTheDeviceDoesNotTakeEndsTheCommand) {
    startEmulator({QStringLiteral("--itime-limits"), QStringLiteral("1000:50000")});
    const CliProcess::Result kept =
        CliProcess::run(acquire({QStringLiteral("--itime"), QStringLiteral("200")}));
    ASSERT_TRUE(kept.finished);
    EXPECT_EQ(kept.exitCode, 1);
    EXPECT_TRUE(kept.lines.isEmpty());
    EXPECT_TRUE(
        kept.errors.contains(QStringLiteral("The device kept 50.00 ms (200.00 ms was asked for)")))
        << kept.errors.toStdString();
    EXPECT_EQ(stat(QStringLiteral("frames")), 0);

    // A device that answers nothing about its time cannot confirm one.
    ASSERT_TRUE(emulator->sendControl("silent itime").startsWith("ok"));
    const CliProcess::Result unconfirmed =
        CliProcess::run(acquire({QStringLiteral("--itime"), QStringLiteral("20")}));
    ASSERT_TRUE(unconfirmed.finished);
    EXPECT_EQ(unconfirmed.exitCode, 1);
    EXPECT_TRUE(unconfirmed.lines.isEmpty());
    EXPECT_TRUE(unconfirmed.errors.contains(
        QStringLiteral("The device did not confirm the integration time of 20.00 ms")))
        << unconfirmed.errors.toStdString();
    EXPECT_EQ(stat(QStringLiteral("frames")), 0);
}

// --- Ctrl+C --------------------------------------------------------------------------------------

TEST_F(CliAcquire, CtrlCStopsALongRunKeepingTheSpectraWritten) {
    startEmulator();
    CliProcess cli(acquire({QStringLiteral("--count"), QStringLiteral("1000"),
                            QStringLiteral("--delay"), QStringLiteral("1")}));
    QString line;
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(cli.readLine(&line, 60000)) << cli.errorsSoFar().toStdString();
    cli.sendSignal(SIGINT);
    const CliProcess::Result result = cli.finish(30000);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 1);
    const QStringList errors = result.errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_EQ(errors.last(), QStringLiteral("Interrupted"));
    ASSERT_GE(result.lines.size(), 2);
    QStringList printed = result.lines;
    printed.sort();
    EXPECT_EQ(csvFiles(out), printed);
    for (int n = 0; n < result.lines.size(); ++n)
        EXPECT_EQ(readRecord(result.lines[n]).Intensity,
                  expectedIntensity(static_cast<quint64>(n), 1, 1));
}

// Ctrl+C in the middle of a 3 s exposure ends it at the device: nothing of it arrives later, and
// the next acquire at once finds the device and takes its own spectrum.
TEST_F(CliAcquire, CtrlCEndsTheExposureUnderWay) {
    startEmulator();
    CliProcess cli(acquire({QStringLiteral("--itime"), QStringLiteral("3000")}));
    const QDeadlineTimer deadline(60000);
    while (stat(QStringLiteral("pending")) == 0 && cli.isRunning() && !deadline.hasExpired())
        cli.pump(50);
    ASSERT_EQ(stat(QStringLiteral("pending")), 1) << cli.errorsSoFar().toStdString();
    cli.sendSignal(SIGINT);
    const CliProcess::Result result = cli.finish(30000);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(stat(QStringLiteral("pending")), 0);
    const CliProcess::Result next =
        CliProcess::run(acquire({QStringLiteral("--itime"), QStringLiteral("100")}));
    EXPECT_EQ(next.exitCode, 0) << next.errors.toStdString();
    ASSERT_EQ(next.lines.size(), 1) << next.errors.toStdString();
    EXPECT_EQ(readRecord(next.lines[0]).metadata.value(QStringLiteral("Integration Time (ms)")),
              QStringLiteral("100.0"));
}

TEST_F(CliAcquire, CtrlCEndsTheWaitForAnExternalTrigger) {
    startEmulator();
    CliProcess cli(acquire({QStringLiteral("--trigger"), QStringLiteral("External"),
                            QStringLiteral("--count"), QStringLiteral("3")}));
    const QDeadlineTimer deadline(60000);
    while (stat(QStringLiteral("armed")) != 1 && cli.isRunning() && !deadline.hasExpired())
        cli.pump(50);
    ASSERT_EQ(stat(QStringLiteral("armed")), 1) << cli.errorsSoFar().toStdString();
    const int stops = stat(QStringLiteral("stops"));
    cli.sendSignal(SIGINT);
    const CliProcess::Result result = cli.finish(30000);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.errors.endsWith(QStringLiteral("\nInterrupted\n")));
    EXPECT_TRUE(result.lines.isEmpty());
    EXPECT_TRUE(csvFiles(out).isEmpty());
    // The stop command was written and disarmed the trigger.
    EXPECT_GT(stat(QStringLiteral("stops")), stops);
    EXPECT_EQ(stat(QStringLiteral("armed")), 0);
}

// --- background, reference and measurement types -------------------------------------------------

TEST_F(CliAcquire, ABackgroundFileCorrectsTheSpectrum) {
    startEmulator();
    const CliProcess::Result background = CliProcess::run(acquire({}));
    ASSERT_EQ(background.exitCode, 0) << background.errors.toStdString();
    ASSERT_EQ(background.lines.size(), 1);

    const QString corrected = folder.filePath(QStringLiteral("corrected"));
    QStringList arguments =
        acquire({QStringLiteral("--type"), QStringLiteral("intensity (background corrected)"),
                 QStringLiteral("--background"), background.lines.first()});
    arguments[4] = corrected;
    const CliProcess::Result result = CliProcess::run(arguments);
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    ASSERT_EQ(result.lines.size(), 1);
    QString timestamp;
    EXPECT_TRUE(normalisedRecord(result.lines.first(), &timestamp)
                    .contains(QStringLiteral(
                        ";Measurement Type:: Intensity (Background Corrected);Comments:: \n")));
    const SpectrumFileRecord read = readRecord(result.lines.first());
    const QVector<double> frame0 = expectedIntensity(0, 1, 1);
    const QVector<double> frame1 = expectedIntensity(1, 1, 1);
    QVector<double> difference(PIXELS);
    for (int i = 0; i < PIXELS; ++i)
        difference[i] = frame1[i] - frame0[i];
    EXPECT_EQ(read.Intensity, difference);
    EXPECT_EQ(read.bg_data, frame0);
    EXPECT_EQ(read.ref_data, QVector<double>(PIXELS, 0.0));
    // Measured with the settings in force: no warning.
    EXPECT_FALSE(result.errors.contains(QStringLiteral("Warning:"))) << result.errors.toStdString();

    // With another integration time the spectrum is still corrected, with a warning.
    arguments << QStringLiteral("--itime") << QStringLiteral("2.5") << QStringLiteral("--comment")
              << QStringLiteral("other time");
    const CliProcess::Result other = CliProcess::run(arguments);
    ASSERT_EQ(other.exitCode, 0) << other.errors.toStdString();
    EXPECT_EQ(other.lines.size(), 1);
    EXPECT_TRUE(other.errors.contains(QStringLiteral(
        "Warning: the background (1 ms ≠ 2.5 ms) was measured with other settings than those in "
        "force; Intensity (Background Corrected) values may be off.")))
        << other.errors.toStdString();
}

struct RefusalCase {
    const char* type;
    bool background;
    bool reference;
    const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.type << (c.background ? " with background" : "")
        << (c.reference ? " with reference" : "");
}

const char* const NO_BACKGROUND =
    "Error: No Background Spectrum. A background spectrum must be measured before corrected "
    "intensity measurements can be performed.";
const char* const NO_REFERENCE =
    "Error: No Reference Spectrum. Background and reference spectra must be measured before "
    "absorption or transmission measurements can be performed.";

class CliAcquireRefusal : public CliAcquire, public ::testing::WithParamInterface<RefusalCase> {};

// A type that lacks its background or reference refuses to start with the application's
// message; nothing is written, not even the output folder.
TEST_P(CliAcquireRefusal, RefusesToStart) {
    const RefusalCase& c = GetParam();
    QStringList arguments{QStringLiteral("acquire"), QStringLiteral("--simulated"),
                          QStringLiteral("--out"),   out,
                          QStringLiteral("--type"),  QString::fromUtf8(c.type)};
    const QString table = fixture(QStringLiteral("peaks-five-columns.csv"));
    if (c.background)
        arguments << QStringLiteral("--background") << table;
    if (c.reference)
        arguments << QStringLiteral("--reference") << table;
    const CliProcess::Result result = CliProcess::run(arguments);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.errors, QString::fromUtf8(c.message) + QLatin1Char('\n'));
    EXPECT_TRUE(result.output.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(out));
}

INSTANTIATE_TEST_SUITE_P(
    Types, CliAcquireRefusal,
    ::testing::Values(RefusalCase{"Intensity (Background Corrected)", false, false, NO_BACKGROUND},
                      RefusalCase{"Intensity (Sensitivity Corrected)", false, true, NO_BACKGROUND},
                      RefusalCase{"Transmission/Reflection", true, false, NO_REFERENCE},
                      RefusalCase{"Transmission/Reflection", false, true, NO_REFERENCE},
                      RefusalCase{"Absorption", false, false, NO_REFERENCE},
                      RefusalCase{"Absorption", true, false, NO_REFERENCE}));

TEST_F(CliAcquire, ABackgroundOfAnotherLengthIsRefused) {
    // The fixture holds 10 values; the simulated device has 3694 pixels. Such a background could
    // never correct a spectrum: the run would read frames for ever.
    const CliProcess::Result result = CliProcess::run(
        {QStringLiteral("acquire"), QStringLiteral("--simulated"), QStringLiteral("--out"), out,
         QStringLiteral("--type"), QStringLiteral("Intensity (Background Corrected)"),
         QStringLiteral("--background"), fixture(QStringLiteral("peaks-five-columns.csv"))});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 1);
    const QStringList errors = result.errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_TRUE(errors.last().startsWith(QStringLiteral("--background ")));
    EXPECT_TRUE(errors.last().contains(QStringLiteral("holds 10 values")));
    EXPECT_TRUE(errors.last().contains(QStringLiteral("3694 pixels")));
    EXPECT_TRUE(csvFiles(out).isEmpty());
}

TEST_F(CliAcquire, APortWithoutASpectrometerIsRefused) {
    startEmulator({QStringLiteral("--name"), QStringLiteral("Other Instrument")});
    const CliProcess::Result result = CliProcess::run(acquire({}));
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.errors.contains(QStringLiteral("Other Instrument")))
        << result.errors.toStdString();
    EXPECT_TRUE(result.output.isEmpty());
    EXPECT_EQ(stat(QStringLiteral("frames")), 0);
}

} // namespace
