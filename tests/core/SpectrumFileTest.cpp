/*
 * Checks the spectrum CSV format from end to end. SpectrumFile::write turns a Spectrum into a file
 * named after its name and timestamp, holding a metadata line, a title line and one row per
 * wavelength. SpectrumFile::read or parse turns bytes back into a SpectrumFileRecord, which
 * LoadedSpectrum wraps. The MadeSpectrum helper sets every protected field directly, and the tests
 * compare the written bytes, the parsed values bit for bit, and the bytes a loaded spectrum writes
 * again. Further groups cover number text, rejected input and its messages, file-name mapping and
 * copy numbers, write failures and permissions, concurrent writes, reading by pandas, and keeping
 * the bytes of metadata written elsewhere.
 */
#include "data/SpectrumFile.h"

#include "data/LoadedSpectrum.h"
#include "data/Spectrum.h"
#include "device/Processor.h"
#include "device/Spectrometer.h"
#include "numeric/NumberText.h"
#include "support/FileSizeLimit.h"
#include "support/ForeignSpectrumFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <thread>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// The array is indexed by the enumerator's underlying value, so the names must stay in ErrorKind's
// declaration order.
inline void PrintTo(SpectrumFile::ErrorKind kind, std::ostream* os) {
    const char* const names[] = {"None", "PermissionDenied", "FolderMissing", "Other",
                                 "InvalidContent"};
    *os << names[static_cast<int>(kind)];
}

// Same scheme for WriteOutcome::Status: each name sits at its enumerator's underlying value.
inline void PrintTo(SpectrumFile::WriteOutcome::Status status, std::ostream* os) {
    const char* const names[] = {"Written", "AlreadyExists", "Failed"};
    *os << names[static_cast<int>(status)];
}

namespace {

using Status = SpectrumFile::WriteOutcome::Status;
using ErrorKind = SpectrumFile::ErrorKind;
using Temporary = SpectrumFile::Temporary;

// Used both as column values and as expected results; sameBits counts any two NaNs as equal, so
// the NaN payload that comes back does not matter.
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// The exact line write gives for MadeSpectrum: eleven "key:: value" fields in a fixed order joined
// by ';', the colour as "(r: g: b)", and a blank after "Comments::" even when the comment is
// empty.
const QString EXAMPLE_LINE = QStringLiteral(
    "Name:: Spectrum 1;Timestamp:: 2024-Mar-05 14:03:22;Device:: Simulated Device;"
    "Colour:: (45: 201: 99);Integration Time (ms):: 100.0;Accumulation Number:: 1;"
    "Averaging Number:: 1;Delay Time:: 0;Trigger Mode:: Internal;Measurement Type:: Intensity;"
    "Comments:: \n");

// The title line of a five-column file; the four-column layout that parse also accepts has no
// Smoothed column.
const QByteArray TITLES = "Wavelength (nm),Intensity,Smoothed,Background,Reference\n";

// The metadata line of a file that reads as a spectrum.
const QByteArray GOOD_METADATA =
    "Name:: S;Timestamp:: 2024-Mar-05 14:03:22;Device:: D;Colour:: (1: 2: 3);"
    "Integration Time (ms):: 100.0;Accumulation Number:: 1;Averaging Number:: 1;Delay Time:: 0;"
    "Trigger Mode:: Internal;Measurement Type:: Intensity;Comments:: \n";

// A spectrum whose every field the test sets, as the workspace would hold it.
struct MadeSpectrum : Spectrum {
    using Spectrum::bg_data_;
    using Spectrum::colour_;
    using Spectrum::comment_;
    using Spectrum::config_;
    using Spectrum::device_name_;
    using Spectrum::measured_;
    using Spectrum::name_;
    using Spectrum::ref_data_;
    using Spectrum::smoothed_data_;
    using Spectrum::spectrum_type_;
    using Spectrum::timestamp_;
    using Spectrum::wavs_;

    // Every value is fixed, so the written bytes can be compared with literal text.
    MadeSpectrum() {
        name_ = QStringLiteral("Spectrum 1");
        timestamp_ = QStringLiteral("2024-Mar-05 14:03:22");
        device_name_ = QStringLiteral("Simulated Device");
        colour_ = Rgb{45, 201, 99};
        // As a spectrometer gives it before accumulation, averaging and delay were committed.
        config_ = {
            {QStringLiteral("Integration Time (ms)"), QVariant(100.0)},
            {QStringLiteral("Accumulation Number"), QVariant(1)},
            {QStringLiteral("Averaging Number"), QVariant(1)},
            {QStringLiteral("Delay Time"), QVariant(0)},
            {QStringLiteral("Trigger Mode"), QVariant(QStringLiteral("Internal"))},
            {QStringLiteral("Measurement Type"), QVariant(QStringLiteral("Intensity"))},
        };
        // Values whose shortest texts differ in length (320.5, 321.25, 322.0; 950.0, 951.5, 0.1),
        // so the rows show that each number is written with only the digits it needs, and a whole
        // real keeps ".0".
        wavs_ = {320.5, 321.25, 322.0};
        measured_ = {950.0, 951.5, 0.1};
    }

    // Replaces the value of every entry whose key matches and keeps its position. A key that is
    // not present is not added, so tests can only change the six keys the constructor sets.
    void setConfig(const QString& key, const QVariant& value) {
        for (auto& entry : config_) {
            if (entry.first == key)
                entry.second = value;
        }
    }
};

// Returns an empty array when the file cannot be opened, so a missing file fails the comparison
// instead of crashing the test.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Splits on LF only, so a CR would stay at the end of its line. Only the single empty part after
// the final LF is dropped: "a\n\n" gives two lines, "a" and an empty one.
QList<QByteArray> lines(const QByteArray& bytes) {
    QList<QByteArray> parts = bytes.split('\n');
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    return parts;
}

// Every entry of a folder, hidden ones included.
QStringList entries(const QString& folder) {
    // With NoDotAndDotDot an empty folder gives an empty list, so any leftover temporary file
    // shows up in the comparisons.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// Stricter than ==: 0.0 and -0.0 differ by their sign bit, while any NaN matches any other NaN,
// which == never allows.
bool sameBits(double a, double b) {
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

// The size ASSERT returns from this helper only. The element checks then print both values in the
// writer's own number text, so a difference in the last digit is visible.
void expectSameValues(const QVector<double>& actual, const QVector<double>& expected,
                      const char* column) {
    ASSERT_EQ(actual.size(), expected.size()) << column;
    for (int i = 0; i < actual.size(); ++i)
        EXPECT_TRUE(sameBits(actual[i], expected[i]))
            << column << "[" << i << "]: " << NumberText::formatDouble(actual[i])
            << " != " << NumberText::formatDouble(expected[i]);
}

// Each test gets its own fixture and so its own empty temporary folder.
class SpectrumFileTest : public ::testing::Test {
protected:
    QString folder() const { return dir.path(); }

    // Writes into the fixture folder and reads the file back. After a failed write or read the
    // EXPECTs record the failure and an empty record is returned, so later checks fail instead of
    // dereferencing an empty optional.
    SpectrumFileRecord writeAndRead(const Spectrum& spectrum) {
        const auto outcome = SpectrumFile::write(spectrum, folder());
        EXPECT_EQ(outcome.status, Status::Written) << outcome.message().toStdString();
        const auto result = SpectrumFile::read(outcome.path);
        EXPECT_TRUE(result.ok()) << result.message.toStdString();
        return result.record.value_or(SpectrumFileRecord{});
    }

    // QTemporaryDir creates the folder on construction and removes it with everything in it on
    // destruction.
    QTemporaryDir dir;
};

// --- the format ---------------------------------------------------------------------------------

TEST_F(SpectrumFileTest, WritesTheExampleFileNameMetadataLineTitlesAndRows) {
    // The const object is passed as a Spectrum, so write sees it exactly as it sees a workspace
    // spectrum.
    const MadeSpectrum spectrum;
    const auto outcome = SpectrumFile::write(spectrum, folder());
    ASSERT_EQ(outcome.status, Status::Written) << outcome.message().toStdString();
    EXPECT_TRUE(outcome.done());
    // The colons of the timestamp become dashes, and name and timestamp are joined by " -- ".
    EXPECT_EQ(outcome.path, folder() + "/Spectrum 1 -- 2024-Mar-05 14-03-22.csv");

    const QList<QByteArray> written = lines(fileBytes(outcome.path));
    ASSERT_EQ(written.size(), 5);
    // written[0] lost its LF in the split, so the LF is added back before comparing with the full
    // expected line.
    EXPECT_EQ(QString::fromUtf8(written[0] + '\n'), EXAMPLE_LINE);
    EXPECT_EQ(written[1] + '\n', TITLES);
    // No smoothing, an "Intensity" spectrum: zeros in the last three columns.
    EXPECT_EQ(written[2], "320.5,950.0,0.0,0.0,0.0");
    EXPECT_EQ(written[3], "321.25,951.5,0.0,0.0,0.0");
    EXPECT_EQ(written[4], "322.0,0.1,0.0,0.0,0.0");
    // Rows end with LF alone; there is no CR anywhere in the file.
    EXPECT_FALSE(fileBytes(outcome.path).contains('\r'));
}

// A spectrum made by a spectrometer: its configuration record holds whole numbers for the values
// never committed and a real for the integration time; the processor's background and
// reference are not written for an "Intensity" spectrum.
TEST_F(SpectrumFileTest, MeasuredSpectrumWritesItsConfigurationAndZeroBackground) {
    // Built without a parent; only the fields the file depends on are set.
    Spectrometer spectrometer(nullptr);
    // This value appears as "Integration Time (ms):: 100.0" in the expected line, a factor of 1000
    // from the value set here.
    spectrometer.current_itime.set(100000.0);
    spectrometer.trigger_mode.set(QStringLiteral("Internal"));
    spectrometer.device_name = QStringLiteral("Simulated Device");
    spectrometer.wavelengths = {400.5, 401.0};
    // Non-zero, so the zero columns in the rows below can only come from the writer leaving these
    // out.
    spectrometer.setBackgroundData({7.0, 8.0});
    spectrometer.setReferenceData({70.0, 80.0});
    // The rows show the spectrum taking its wavelengths from the spectrometer and its values from
    // this list; the timestamp is its own, not the example's.
    Spectrum spectrum(0, QStringLiteral("Spectrum 1"), {1.5, 2.0}, spectrometer);
    spectrum.setColour(Rgb{45, 201, 99});

    const auto outcome = SpectrumFile::write(spectrum, folder());
    ASSERT_EQ(outcome.status, Status::Written) << outcome.message().toStdString();
    QString expected = EXAMPLE_LINE;
    // The timestamp is the only field that differs from the example line, so it is swapped in
    // before comparing.
    expected.replace(QStringLiteral("2024-Mar-05 14:03:22"), spectrum.timestamp());
    const QList<QByteArray> written = lines(fileBytes(outcome.path));
    // Metadata, titles and two rows.
    ASSERT_EQ(written.size(), 4);
    EXPECT_EQ(QString::fromUtf8(written[0] + '\n'), expected);
    EXPECT_EQ(written[2], "400.5,1.5,0.0,0.0,0.0");
    EXPECT_EQ(written[3], "401.0,2.0,0.0,0.0,0.0");
}

TEST_F(SpectrumFileTest, BackgroundSpectrumWritesIdenticalIntensityAndBackground) {
    Spectrometer spectrometer(nullptr);
    spectrometer.wavelengths = {400.5, 401.0, 402.0};
    const QVector<double> background = {12.25, 13.0, 1e-05};
    // With the type "Bg", the given values become both the intensity and the background, as the
    // rows and the record below check.
    const Spectrum spectrum(3, QStringLiteral("Spectrum 4 (Bg)"), background, spectrometer,
                            QStringLiteral("Bg"));

    const auto outcome = SpectrumFile::write(spectrum, folder());
    ASSERT_EQ(outcome.status, Status::Written) << outcome.message().toStdString();
    const QList<QByteArray> written = lines(fileBytes(outcome.path));
    ASSERT_EQ(written.size(), 5);
    for (int row = 2; row < 5; ++row) {
        const QList<QByteArray> cells = written[row].split(',');
        ASSERT_EQ(cells.size(), 5);
        // Compared as text, so the two columns must be written with identical digits.
        EXPECT_EQ(cells[1], cells[3]) << written[row].constData();
    }
    const auto record = SpectrumFile::read(outcome.path).record;
    ASSERT_TRUE(record);
    expectSameValues(record->Intensity, background, "Intensity");
    expectSameValues(record->bg_data, background, "Background");
}

// A configuration value and the exact text the metadata line must show for it.
struct ConfigCase {
    QVariant value;
    const char* text;
};

// Needs no folder: these tests only build the metadata line.
class ConfigValueText : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigValueText, IsWrittenInItsPlainForm) {
    MadeSpectrum spectrum;
    // Delay Time is changed because its field has a ';' on both sides, so the match below cannot
    // hit "0" inside another field such as "100.0".
    spectrum.setConfig(QStringLiteral("Delay Time"), GetParam().value);
    const QString line = QString::fromUtf8(SpectrumFile::metadataLine(spectrum));
    EXPECT_TRUE(line.contains(QStringLiteral(";Delay Time:: %1;").arg(GetParam().text)))
        << line.toStdString();
}

// Whole-number types print without decimals (0, 1). Reals always get a decimal part or an exponent
// (3.0, 0.0, 1e-05). An empty QVariant prints as "None", and text is written unchanged, even text
// that looks like a real.
INSTANTIATE_TEST_SUITE_P(
    Values, ConfigValueText,
    ::testing::Values(ConfigCase{QVariant(0), "0"}, ConfigCase{QVariant(1), "1"},
                      ConfigCase{QVariant(3.0), "3.0"}, ConfigCase{QVariant(0.0), "0.0"},
                      ConfigCase{QVariant(2.5), "2.5"}, ConfigCase{QVariant(100.0), "100.0"},
                      ConfigCase{QVariant(0.05), "0.05"}, ConfigCase{QVariant(1e-05), "1e-05"},
                      ConfigCase{QVariant(), "None"},
                      ConfigCase{QVariant(QStringLiteral("Rolling")), "Rolling"},
                      // A configuration read from a file holds texts, written unchanged.
                      ConfigCase{QVariant(QStringLiteral("3.0")), "3.0"}));

TEST_F(SpectrumFileTest, EmptyCommentWritesATrailingBlankAndReadsBackEmpty) {
    MadeSpectrum spectrum;
    const QByteArray line = SpectrumFile::metadataLine(spectrum);
    EXPECT_TRUE(line.endsWith(";Comments:: \n")) << line.constData();
    const SpectrumFileRecord record = writeAndRead(spectrum);
    // Reading trims the trailing blank but keeps the key, leaving an empty value.
    ASSERT_TRUE(record.metadata.contains(QStringLiteral("Comments")));
    EXPECT_EQ(record.metadata.value(QStringLiteral("Comments")), QString());
}

TEST_F(SpectrumFileTest, ColourIsWrittenWithColonsAndReadsBack) {
    MadeSpectrum spectrum;
    spectrum.colour_ = Rgb{12, 0, 255};
    // Checks the "(r: g: b)" form in the line itself, with a zero channel and the top value 255,
    // before the read-back check.
    EXPECT_TRUE(SpectrumFile::metadataLine(spectrum).contains(";Colour:: (12: 0: 255);"));
    // LoadedSpectrum builds its colour from the record's Colour text; the index and name passed
    // here play no part in the check.
    const LoadedSpectrum loaded(0, QString(), writeAndRead(spectrum));
    EXPECT_EQ(loaded.colour(), (Rgb{12, 0, 255}));
}

TEST_F(SpectrumFileTest, ReadingBackKeepsEveryField) {
    MadeSpectrum spectrum;
    // ',' and a single ':' are characters the metadata rule leaves alone, so this comment must
    // come back unchanged.
    spectrum.comment_ = QStringLiteral("lamp, 2nd try: ok");
    spectrum.device_name_ = QStringLiteral("Quorix Spectrometer (/dev/ttyUSB0)");
    spectrum.bg_data_ = {1.0, 2.0, 3.0};
    spectrum.ref_data_ = {10.0, 20.0, 30.5};
    spectrum.smoothed_data_ = QVector<double>{949.5, 950.25, 0.5};
    // A real where a spectrometer gives a whole number: reading keeps the text "3.0" instead of a
    // converted value.
    spectrum.setConfig(QStringLiteral("Accumulation Number"), QVariant(3.0));
    spectrum.setConfig(QStringLiteral("Measurement Type"),
                       QVariant(QStringLiteral("Transmission/Reflection")));

    // The name passed here differs from the file's, and the check below expects the loaded name to
    // come from the record.
    const LoadedSpectrum loaded(5, QStringLiteral("ignored"), writeAndRead(spectrum));
    EXPECT_EQ(loaded.name(), spectrum.name());
    EXPECT_EQ(loaded.timestamp(), spectrum.timestamp());
    EXPECT_EQ(loaded.device_name(), spectrum.device_name());
    EXPECT_EQ(loaded.comment(), spectrum.comment());
    EXPECT_EQ(loaded.colour(), spectrum.colour());
    ASSERT_EQ(loaded.config().size(), 6);
    // The loaded configuration holds the file's texts in the constructor's order: integration
    // time, accumulation, averaging, delay, trigger mode, measurement type.
    const QStringList texts = {"100.0", "3.0", "1", "0", "Internal", "Transmission/Reflection"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(loaded.config()[i].first, spectrum.config()[i].first);
        EXPECT_EQ(loaded.config()[i].second.toString(), texts[i]);
    }
    expectSameValues(loaded.wavs(), spectrum.wavs_, "Wavelength");
    expectSameValues(loaded.data(), spectrum.measured_, "Intensity");
    ASSERT_TRUE(loaded.smoothed_data());
    expectSameValues(*loaded.smoothed_data(), *spectrum.smoothed_data_, "Smoothed");
    expectSameValues(loaded.bg_data(), spectrum.bg_data_, "Background");
    expectSameValues(loaded.ref_data(), spectrum.ref_data_, "Reference");

    // A loaded spectrum written again gives the same bytes.
    QString problem;
    // The loaded spectrum must write the same bytes as the original; the text left in problem is
    // printed only to explain a failure.
    EXPECT_EQ(SpectrumFile::fileContents(loaded, &problem), SpectrumFile::fileContents(spectrum))
        << problem.toStdString();
}

TEST_F(SpectrumFileTest, ZeroFilledColumnsReadBackAsZeros) {
    // MadeSpectrum has no smoothed data, background or reference, yet the file has five columns,
    // so all three read back as present columns of zeros.
    const SpectrumFileRecord record = writeAndRead(MadeSpectrum());
    ASSERT_TRUE(record.smoothed);
    expectSameValues(*record.smoothed, {0.0, 0.0, 0.0}, "Smoothed");
    expectSameValues(record.bg_data, {0.0, 0.0, 0.0}, "Background");
    expectSameValues(record.ref_data, {0.0, 0.0, 0.0}, "Reference");
}

// Saving the same spectrum again finds its file and writes nothing; another spectrum that maps
// to the same file name (same name, same second) lands beside it under the next free name, and
// no file is ever replaced.
TEST_F(SpectrumFileTest, SavingAgainKeepsTheFirstFileAndNeverLosesAnotherSpectrum) {
    MadeSpectrum spectrum;
    const auto first = SpectrumFile::write(spectrum, folder());
    ASSERT_EQ(first.status, Status::Written);
    const QByteArray before = fileBytes(first.path);

    // The same contents again: the existing file is found, nothing is written, and done() still
    // counts this as success.
    const auto again = SpectrumFile::write(spectrum, folder());
    EXPECT_EQ(again.status, Status::AlreadyExists);
    EXPECT_TRUE(again.done());
    EXPECT_EQ(again.error, ErrorKind::None);
    EXPECT_EQ(again.path, first.path);
    EXPECT_TRUE(again.message().contains(QStringLiteral("already exists")));
    EXPECT_EQ(entries(folder()), QStringList{QFileInfo(first.path).fileName()});

    MadeSpectrum other;
    other.comment_ = QStringLiteral("changed since");
    other.measured_ = {1.0, 2.0, 3.0};
    // The path without ".csv", used to build the expected copy names.
    const QString stem = first.path.left(first.path.size() - 4);
    for (int copy = 2; copy <= 3; ++copy) {
        // Each pass changes the first value, so copy 3 differs from copy 2 as well as from the
        // first file and cannot match either.
        other.measured_[0] = copy;
        const auto outcome = SpectrumFile::write(other, folder());
        EXPECT_EQ(outcome.status, Status::Written);
        // The first free number is 2; the first file itself carries no number.
        EXPECT_EQ(outcome.path, QStringLiteral("%1 (%2).csv").arg(stem).arg(copy));
        // The same spectrum again matches its own copy, not the first file, and is not written
        // another time.
        const auto repeated = SpectrumFile::write(other, folder());
        EXPECT_EQ(repeated.status, Status::AlreadyExists);
        EXPECT_EQ(repeated.path, outcome.path);
    }
    EXPECT_EQ(fileBytes(first.path), before);
    // The first file plus copies 2 and 3.
    EXPECT_EQ(entries(folder()).size(), 3) << entries(folder()).join(", ").toStdString();
    const SpectrumFile::ReadResult third = SpectrumFile::read(stem + " (3).csv");
    ASSERT_TRUE(third.ok()) << third.message.toStdString();
    // The third file holds the values of the last copy written.
    EXPECT_EQ(third.record->Intensity.value(0), 3.0);
}

TEST_F(SpectrumFileTest, ColumnsOfDifferentLengthsFailBeforeAnythingIsWritten) {
    struct Case {
        const char* column;
        std::function<void(MadeSpectrum&)> spoil;
    };
    // Each case makes one column's length differ from the three intensity values, or empties the
    // intensity. The reason must name that column, or say "no values".
    const Case cases[] = {
        {"Wavelength (nm)",
         [](MadeSpectrum& s) {
             s.wavs_ = {1.0, 2.0};
         }},
        {"Smoothed", [](MadeSpectrum& s) { s.smoothed_data_ = QVector<double>{1.0}; }},
        {"Background",
         [](MadeSpectrum& s) {
             s.bg_data_ = {1.0, 2.0, 3.0, 4.0};
         }},
        {"Reference", [](MadeSpectrum& s) { s.ref_data_ = {1.0}; }},
        {"no values", [](MadeSpectrum& s) { s.measured_ = {}; }},
    };
    for (const Case& c : cases) {
        MadeSpectrum spectrum;
        c.spoil(spectrum);
        const auto outcome = SpectrumFile::write(spectrum, folder());
        EXPECT_EQ(outcome.status, Status::Failed) << c.column;
        EXPECT_FALSE(outcome.done()) << c.column;
        EXPECT_EQ(outcome.error, ErrorKind::InvalidContent) << c.column;
        EXPECT_TRUE(outcome.reason.contains(QLatin1String(c.column)))
            << c.column << ": " << outcome.reason.toStdString();
        // The check fails before anything reaches the folder; not even a temporary is left.
        EXPECT_TRUE(entries(folder()).isEmpty()) << c.column;
    }
}

// --- numbers ------------------------------------------------------------------------------------

class AwkwardNumber : public SpectrumFileTest, public ::testing::WithParamInterface<double> {};

// Puts the value into every column and its negation into the second intensity, so both signs go
// through formatting and parsing.
TEST_P(AwkwardNumber, RoundTripsExactlyInEveryColumn) {
    const double value = GetParam();
    MadeSpectrum spectrum;
    spectrum.wavs_ = {320.5, value};
    spectrum.measured_ = {value, -value};
    spectrum.smoothed_data_ = QVector<double>{value, 1.0};
    spectrum.bg_data_ = {2.0, value};
    spectrum.ref_data_ = {value, value};

    const auto outcome = SpectrumFile::write(spectrum, folder());
    ASSERT_EQ(outcome.status, Status::Written) << outcome.message().toStdString();
    const QList<QByteArray> written = lines(fileBytes(outcome.path));
    ASSERT_EQ(written.size(), 4);
    const QByteArray text = QByteArray::fromStdString(NumberText::formatDouble(value));
    // Row 1 is wavelength 320.5, intensity, smoothed, background 2.0 and reference; each must be
    // exactly NumberText::formatDouble's text.
    EXPECT_TRUE(written[2].startsWith("320.5," + text + "," + text + ",2.0," + text))
        << written[2].constData();

    const auto result = SpectrumFile::read(outcome.path);
    ASSERT_TRUE(result.ok()) << result.message.toStdString();
    expectSameValues(result.record->Wavelength, spectrum.wavs_, "Wavelength");
    expectSameValues(result.record->Intensity, spectrum.measured_, "Intensity");
    expectSameValues(*result.record->smoothed, *spectrum.smoothed_data_, "Smoothed");
    expectSameValues(result.record->bg_data, spectrum.bg_data_, "Background");
    expectSameValues(result.record->ref_data, spectrum.ref_data_, "Reference");
}

// Values needing 17 significant digits, the smallest subnormal, the largest finite double, the
// smallest normal, -0.0, NaN and infinity.
INSTANTIATE_TEST_SUITE_P(Values, AwkwardNumber,
                         ::testing::Values(0.1, 1e-05, 1e16, -0.0, 5e-324, 1.7976931348623157e308,
                                           NaN, Inf, 0.30000000000000004, 9999999999999998.0,
                                           2.2250738585072014e-308, 123456.789e-9));

// formatNumber writes into a caller's buffer of MAX_NUMBER_CHARS bytes and returns the end of what
// it wrote; its text must equal NumberText::formatDouble's for every value.
TEST(SpectrumFileNumbers, FastFormatWritesExactlyWhatNumberTextWrites) {
    const auto check = [](double value) {
        char buffer[SpectrumFile::MAX_NUMBER_CHARS];
        const char* end = SpectrumFile::formatNumber(buffer, value);
        // Built from the pointer range, so the buffer needs no terminating zero.
        const std::string fast(static_cast<const char*>(buffer), end);
        // On failure the value is printed in hex float form, which shows its exact bits.
        EXPECT_EQ(fast, NumberText::formatDouble(value)) << std::hexfloat << value;
    };
    const double fixed[] = {0.0,
                            -0.0,
                            1.0,
                            -1.0,
                            0.1,
                            1e-4,
                            9.99e-05,
                            1e-05,
                            1e15,
                            1e16,
                            1.5e16,
                            123.456,
                            1e100,
                            -1e-100,
                            5e-324,
                            NaN,
                            Inf,
                            -Inf,
                            65535.0,
                            0.000123,
                            1e22,
                            1e21,
                            1e-7,
                            1.25e-5,
                            3694.0,
                            1049.99997,
                            2.5e-310,
                            1.7976931348623157e308,
                            9999999999999998.0,
                            12345678901234567.0};
    for (const double value : fixed)
        check(value);
    // Arbitrary bit patterns cover every exponent; values of a spectrum's size cover the
    // plain form with every count of digits.
    std::mt19937_64 random(20240305);
    std::uniform_real_distribution<double> counts(-70000.0, 70000.0);
    // Across 2^32, where values stop having six-decimal neighbours of their own.
    std::uniform_real_distribution<double> large(-6e9, 6e9);
    std::uniform_real_distribution<double> small(-2e-3, 2e-3);
    // For example, with 3 decimals 1234.56789 rounds to 1234.568, whose shortest text ends at the
    // third decimal; 0 to 8 decimals covers every length.
    std::uniform_int_distribution<int> decimals(0, 8);
    for (int i = 0; i < 200000; ++i) {
        // Raw 64-bit patterns read as doubles reach subnormals, NaNs with any payload, and every
        // exponent.
        const std::uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        check(value);
        check(counts(random));
        const double scale = std::pow(10.0, decimals(random));
        check(std::round(counts(random) * scale) / scale);
        check(std::round(large(random) * scale) / scale);
        // Seven decimals within ±0.002, reaching down to 1e-07, so plainly written values and
        // exponent forms such as 1e-05 both come up.
        check(std::round(small(random) * 1e7) / 1e7);
    }
}

// Wavelengths to write and the exact text expected for each one in the first column.
struct WavelengthCase {
    QVector<double> wavelengths;
    QList<QByteArray> texts;
};

class WavelengthColumn : public SpectrumFileTest,
                         public ::testing::WithParamInterface<WavelengthCase> {};

// The read-back column is compared with ==, so every value written in either form must parse to
// exactly the value given.
TEST_P(WavelengthColumn, IsAnIntegerColumnOnlyWhenEveryValueIsWhole) {
    const WavelengthCase& c = GetParam();
    MadeSpectrum spectrum;
    spectrum.wavs_ = c.wavelengths;
    // An intensity of the same length, each 2.0, so only the wavelength text varies.
    spectrum.measured_ = QVector<double>(c.wavelengths.size(), 2.0);
    const auto outcome = SpectrumFile::write(spectrum, folder());
    ASSERT_EQ(outcome.status, Status::Written) << outcome.message().toStdString();
    const QList<QByteArray> written = lines(fileBytes(outcome.path));
    ASSERT_EQ(written.size(), c.texts.size() + 2);
    for (int i = 0; i < c.texts.size(); ++i)
        EXPECT_EQ(written[i + 2], c.texts[i] + ",2.0,0.0,0.0,0.0");
    const auto result = SpectrumFile::read(outcome.path);
    ASSERT_TRUE(result.ok()) << result.message.toStdString();
    EXPECT_EQ(result.record->Wavelength, c.wavelengths);
}

// The third case puts 2^53 itself, 9007199254740992, in integer form, so the limit includes it;
// 1e17 lies beyond it.
INSTANTIATE_TEST_SUITE_P(
    Tables, WavelengthColumn,
    ::testing::Values(
        // Pixel numbers, as a device without calibration gives them.
        WavelengthCase{{1.0, 2.0, 3.0}, {"1", "2", "3"}},
        WavelengthCase{{0.0, 3693.0}, {"0", "3693"}},
        WavelengthCase{{-5.0, 9007199254740992.0}, {"-5", "9007199254740992"}},
        // One value not whole, or beyond 2^53: every value keeps its decimal form.
        WavelengthCase{{1.0, 2.5, 3.0}, {"1.0", "2.5", "3.0"}},
        WavelengthCase{{1.0, 1e17}, {"1.0", "1e+17"}}, WavelengthCase{{1.0, Inf}, {"1.0", "inf"}}));

// --- reading ------------------------------------------------------------------------------------

TEST(SpectrumFileParse, FourColumnTableHasNoSmoothedData) {
    // Titles unlike the writer's and only four columns: these are taken as wavelength, intensity,
    // background and reference, with no smoothed column at all rather than a column of zeros.
    const auto result = SpectrumFile::parse(GOOD_METADATA + "Wavelength,Intensity,Bg,Ref\n"
                                                            "320.5,10.0,1.0,100.0\n"
                                                            "321.0,11.0,2.0,200.0\n",
                                            QStringLiteral("old.csv"));
    ASSERT_TRUE(result.ok()) << result.message.toStdString();
    EXPECT_FALSE(result.record->smoothed.has_value());
    EXPECT_EQ(result.record->Wavelength, (QVector<double>{320.5, 321.0}));
    EXPECT_EQ(result.record->Intensity, (QVector<double>{10.0, 11.0}));
    EXPECT_EQ(result.record->bg_data, (QVector<double>{1.0, 2.0}));
    EXPECT_EQ(result.record->ref_data, (QVector<double>{100.0, 200.0}));
}

// The same file in every accepted shape gives the same record.
TEST(SpectrumFileParse, AcceptsLineEndsByteOrderMarkBlankLinesAndSpelling) {
    // Two rows with NaN and both infinities; every variant must parse to this record.
    const QByteArray plain = GOOD_METADATA + TITLES +
                             "1.5,2.0,0.0,nan,inf\n"
                             "2.5,-inf,1e-05,0.0,-0.0\n";
    const auto reference = SpectrumFile::parse(plain, QStringLiteral("plain.csv"));
    ASSERT_TRUE(reference.ok()) << reference.message.toStdString();

    // CR LF on every line, metadata and titles included.
    QByteArray crlf = plain;
    crlf.replace("\n", "\r\n");
    // In order: CR LF; a byte-order mark first; trailing blank and whitespace-only lines; CR LF
    // with blank CR LF lines; a blank line between rows and no final line end; blanks around
    // cells, a '+' sign, other spellings of nan and infinity, "0e5" and "2.5e0".
    const QByteArray variants[] = {
        crlf,
        "\xEF\xBB\xBF" + plain,
        plain + "\n\n   \n",
        crlf + "\r\n\r\n",
        GOOD_METADATA + TITLES + "1.5,2.0,0.0,nan,inf\n\n2.5,-inf,1e-05,0.0,-0.0",
        GOOD_METADATA + TITLES + " 1.5 , +2 ,0 ,NaN, INF\n2.5e0,-Infinity,0.00001,0e5,-0.0\n",
    };
    for (const QByteArray& bytes : variants) {
        const auto result = SpectrumFile::parse(bytes, QStringLiteral("variant.csv"));
        ASSERT_TRUE(result.ok()) << result.message.toStdString() << "\n" << bytes.constData();
        // Equal maps mean the byte-order mark and any CR end up in no key or value.
        EXPECT_EQ(result.record->metadata, reference.record->metadata) << bytes.constData();
        expectSameValues(result.record->Wavelength, reference.record->Wavelength, "Wavelength");
        expectSameValues(result.record->Intensity, reference.record->Intensity, "Intensity");
        expectSameValues(*result.record->smoothed, *reference.record->smoothed, "Smoothed");
        expectSameValues(result.record->bg_data, reference.record->bg_data, "Background");
        expectSameValues(result.record->ref_data, reference.record->ref_data, "Reference");
    }
    EXPECT_TRUE(reference.record->metadata.contains(QStringLiteral("Name")));
    EXPECT_TRUE(std::isnan(reference.record->bg_data[0]));
    EXPECT_EQ(reference.record->ref_data[0], Inf);
    EXPECT_EQ(reference.record->Intensity[1], -Inf);
}

TEST(SpectrumFileParse, LaterDuplicateKeyReplacesTheEarlierAndBlanksAreTrimmed) {
    // "Name" appears twice, "Device" and "Comments" carry blanks around their values, "Extra" is a
    // key the writer never uses, and the line ends in CR LF.
    const QByteArray metadata =
        "Name:: first;Timestamp:: 2024-Mar-05 14:03:22;Device::   padded device  ;"
        "Colour:: (1: 2: 3);Integration Time (ms):: 100.0;Accumulation Number:: 1;"
        "Averaging Number:: 1;Delay Time:: 0;Trigger Mode:: Internal;"
        "Measurement Type:: Intensity;Comments:: c ;Name:: second;Extra:: kept\r\n";
    const auto result = SpectrumFile::parse(metadata + TITLES + "1,2,3,4,5\n", "dup.csv");
    ASSERT_TRUE(result.ok()) << result.message.toStdString();
    // The later "Name" wins.
    EXPECT_EQ(result.record->metadata.value(QStringLiteral("Name")), QStringLiteral("second"));
    EXPECT_EQ(result.record->metadata.value(QStringLiteral("Device")),
              QStringLiteral("padded device"));
    EXPECT_EQ(result.record->metadata.value(QStringLiteral("Comments")), QStringLiteral("c"));
    // Unknown keys stay in the metadata map.
    EXPECT_EQ(result.record->metadata.value(QStringLiteral("Extra")), QStringLiteral("kept"));
}

// A million rows is accepted, while a million and one is rejected in the BadSpectrumFile cases, so
// this is the largest table allowed.
TEST(SpectrumFileParse, ReadsAMillionRows) {
    QByteArray bytes = GOOD_METADATA + TITLES;
    const int rows = 1000000;
    // The longest row here is 26 bytes, so 40 per row is enough and appending never reallocates.
    bytes.reserve(bytes.size() + rows * 40);
    for (int i = 0; i < rows; ++i) {
        bytes += QByteArray::number(i);
        bytes += ".5,1.25,0.0,3.0,";
        bytes += QByteArray::number(i % 977);
        bytes += '\n';
    }
    const auto result = SpectrumFile::parse(bytes, QStringLiteral("big.csv"));
    ASSERT_TRUE(result.ok()) << result.message.toStdString();
    ASSERT_EQ(result.record->Wavelength.size(), rows);
    ASSERT_EQ(result.record->ref_data.size(), rows);
    // Row i has wavelength i + 0.5, so the last one is 999999.5.
    EXPECT_EQ(result.record->Wavelength[rows - 1], rows - 1 + 0.5);
    // Row i has reference i % 977; for the last row, 999999 % 977 = 528.
    EXPECT_EQ(result.record->ref_data[rows - 1], double((rows - 1) % 977));
    EXPECT_EQ(result.record->bg_data[12345], 3.0);
}

// A file's bytes, a label for test output, and the text the rejection reason must contain.
struct BadFile {
    const char* label;
    QByteArray bytes;
    const char* reason;
};

// Prints only the label, since some of these byte arrays are megabytes long.
void PrintTo(const BadFile& c, std::ostream* os) {
    *os << c.label;
}

class BadSpectrumFile : public ::testing::TestWithParam<BadFile> {};

// Every rejection is InvalidContent, and the message is the name given to parse, then ": ", then
// the reason.
TEST_P(BadSpectrumFile, IsRejectedWithAMessageNamingFileAndReason) {
    const auto result = SpectrumFile::parse(GetParam().bytes, QStringLiteral("bad.csv"));
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.error, ErrorKind::InvalidContent);
    EXPECT_EQ(result.message, QStringLiteral("bad.csv: ") + result.reason);
    EXPECT_TRUE(result.reason.contains(QString::fromUtf8(GetParam().reason)))
        << result.reason.toStdString();
}

QByteArray junk() {
    QByteArray bytes;
    for (int i = 0; i < 4096; ++i)
        bytes += static_cast<char>((i * 7919) % 256);
    return bytes;
}

// Removes "key:: value;" from GOOD_METADATA. Comments, the last field, has no ';' after it, so the
// ';' before it goes instead and the LF stays: "...Intensity;Comments:: \n" becomes
// "...Intensity\n". Titles and a valid row follow, so only the missing key is at fault.
QByteArray withoutKey(const QByteArray& key) {
    QByteArray metadata = GOOD_METADATA;
    const int at = metadata.indexOf(key + "::");
    const int end = metadata.indexOf(';', at);
    if (end < 0) // the last field: drop it with the ';' in front of it
        metadata.remove(at - 1, metadata.indexOf('\n') - at + 1);
    else
        metadata.remove(at, end - at + 1);
    return metadata + TITLES + "1,2,3,4,5\n";
}

const QByteArray ROW = "1,2,3,4,5\n";

INSTANTIATE_TEST_SUITE_P(
    Files, BadSpectrumFile,
    ::testing::Values(
        BadFile{"empty", "", "the file is empty"},
        BadFile{"byte-order mark only", "\xEF\xBB\xBF", "the file is empty"},
        BadFile{"binary junk", junk(), "not a spectrum file: line 1 field 1 has no \"::\""},
        BadFile{"one line only", GOOD_METADATA.chopped(1), "no column titles"},
        BadFile{"titles but no table", GOOD_METADATA + TITLES, "no table"},
        BadFile{"titles without line end", GOOD_METADATA + TITLES.chopped(1), "no table"},
        BadFile{"blank table", GOOD_METADATA + TITLES + "\n \n", "no table"},
        BadFile{"field without separator", "Name:: a;Timestamp 1\n" + TITLES + ROW,
                "not a spectrum file: line 1 field 2 has no \"::\""},
        BadFile{"field with two separators", "Name:: a::b\n" + TITLES + ROW,
                "line 1 field 1 has more than one \"::\""},
        BadFile{"trailing semicolon", GOOD_METADATA.chopped(1) + ";\n" + TITLES + ROW,
                "line 1 field 12 has no \"::\""},
        BadFile{"ragged rows", GOOD_METADATA + TITLES + ROW + ROW + "1,2,3,4\n" + ROW,
                "line 5 has 4 columns; the table has 5"},
        BadFile{"row too long", GOOD_METADATA + TITLES + ROW + "1,2,3,4,5,6\n",
                "line 4 has 6 columns; the table has 5"},
        BadFile{"not a number", GOOD_METADATA + TITLES + ROW + "1,2,abc,4,5\n",
                "line 4 column 3 is not a number: \"abc\""},
        BadFile{"empty value", GOOD_METADATA + TITLES + "1,,3,4,5\n",
                "line 3 column 2 is not a number: \"\""},
        BadFile{"number with trailing text", GOOD_METADATA + TITLES + "1,2,3,4,5x\n",
                "line 3 column 5 is not a number: \"5x\""},
        BadFile{"three columns", GOOD_METADATA + TITLES + "1,2,3\n",
                "the table has 3 columns; a spectrum file has 4 or 5"},
        BadFile{"six columns", GOOD_METADATA + TITLES + "1,2,3,4,5,6\n",
                "the table has 6 columns; a spectrum file has 4 or 5"},
        BadFile{"decimal commas", GOOD_METADATA + TITLES + "320,5,1,25,0,0,0,0,0,0\n",
                "the table has 10 columns"},
        BadFile{"semicolon table", GOOD_METADATA + TITLES + "320.5;1.25;0;0;0\n",
                "the table has 1 columns"},
        BadFile{"missing colour", withoutKey("Colour"), "missing metadata key \"Colour\""},
        BadFile{"missing comments", withoutKey("Comments"), "missing metadata key \"Comments\""},
        BadFile{"missing delay", withoutKey("Delay Time"), "missing metadata key \"Delay Time\""},
        BadFile{"bad colour",
                QByteArray(GOOD_METADATA).replace("(1: 2: 3)", "(1: 2)") + TITLES + ROW,
                "colour \"(1: 2)\""},
        BadFile{"metadata line over the limit",
                "Comments:: " + QByteArray(SpectrumFile::MAX_METADATA_BYTES, 'x') + "\n" + TITLES +
                    ROW,
                "line 1 is longer than 16 MiB"},
        BadFile{"too many metadata fields",
                QByteArray(GOOD_METADATA).repeated(200).replace('\n', ';') + "\n" + TITLES + ROW,
                "line 1 has more than 1024 fields"},
        BadFile{"a million columns",
                GOOD_METADATA + TITLES + QByteArray("1,").repeated(999999) + "1\n",
                "the table has 1000000 columns"},
        BadFile{"more rows than any spectrometer has",
                GOOD_METADATA + TITLES + QByteArray("1,2,3,4\n").repeated(1000001),
                "the table has more than 1000000 rows"},
        BadFile{"long junk value",
                GOOD_METADATA + TITLES + "1," + QByteArray(1 << 20, 'z') + ",3,4\n",
                "line 3 column 2 is not a number: \"zzzz"}));

// The same fixture under its own name, grouping the tests of failures to read.
class SpectrumFileReadTest : public SpectrumFileTest {};

TEST_F(SpectrumFileReadTest, FailuresToReadNameTheFileAndTheirKind) {
    const QString directory = folder() + "/a folder";
    ASSERT_TRUE(QDir().mkdir(directory));
    // One byte over MAX_FILE_BYTES.
    const QString sparse = folder() + "/huge.csv";
    {
        QFile file(sparse);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(SpectrumFile::MAX_FILE_BYTES + 1)); // sparse: no disk used
    }
    struct Case {
        QString path;
        ErrorKind kind;
        QString reason;
    };
    // A missing file is Other, not FolderMissing, and carries the system's text. A folder and a
    // device are refused as not files. The oversized file is refused as InvalidContent because of
    // its size.
    const Case cases[] = {
        {folder() + "/missing.csv", ErrorKind::Other,
         QStringLiteral("cannot open: No such file or directory")},
        {directory, ErrorKind::Other, QStringLiteral("is a folder, not a file")},
        {QStringLiteral("/dev/zero"), ErrorKind::Other, QStringLiteral("is a device, not a file")},
        {sparse, ErrorKind::InvalidContent,
         QStringLiteral("file too large: a spectrum file has at most 256 MiB")},
    };
    for (const Case& c : cases) {
        const auto result = SpectrumFile::read(c.path);
        EXPECT_FALSE(result.ok()) << c.path.toStdString();
        EXPECT_EQ(result.error, c.kind) << c.path.toStdString();
        EXPECT_EQ(result.reason, c.reason) << c.path.toStdString();
        EXPECT_EQ(result.message, c.path + ": " + c.reason);
    }
}

// --- text the format cannot hold ----------------------------------------------------------------

struct TextCase {
    // A text as set on the spectrum, and what every field must hold after writing and reading.
    QString written;
    QString readBack;
};

class MetadataTextRule : public SpectrumFileTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(MetadataTextRule, EveryTextReadsBackAsTheRulePromises) {
    const TextCase& c = GetParam();
    MadeSpectrum spectrum;
    // The same text goes into the name, device, comment, timestamp and trigger mode; the name and
    // timestamp also reach the file name.
    spectrum.name_ = c.written;
    spectrum.device_name_ = c.written;
    spectrum.comment_ = c.written;
    spectrum.timestamp_ = c.written;
    spectrum.setConfig(QStringLiteral("Trigger Mode"), c.written);

    const QByteArray line = SpectrumFile::metadataLine(spectrum);
    // However many line breaks the text holds, the line has exactly one LF, at its end.
    EXPECT_EQ(line.count('\n'), 1);
    EXPECT_TRUE(line.endsWith('\n'));
    const auto outcome = SpectrumFile::write(spectrum, folder());
    ASSERT_EQ(outcome.status, Status::Written) << outcome.message().toStdString();
    // The timestamp is part of the file name, so the file must still land directly in the chosen
    // folder.
    EXPECT_EQ(QFileInfo(outcome.path).absolutePath(), QFileInfo(folder()).absoluteFilePath());
    const auto result = SpectrumFile::read(outcome.path);
    ASSERT_TRUE(result.ok()) << result.message.toStdString();
    for (const char* key : {"Name", "Device", "Comments", "Timestamp", "Trigger Mode"})
        EXPECT_EQ(result.record->metadata.value(QLatin1String(key)), c.readBack) << key;
    // Always eleven fields: nothing inside a value can add a field.
    EXPECT_EQ(result.record->metadata.size(), 11);
    // metadataText applies the rule without trimming; the trimming is what reading adds.
    EXPECT_EQ(SpectrumFile::metadataText(c.written).trimmed(), c.readBack);
}

// ';' becomes ','. Each "::" becomes ": ", scanned left to right, so ":::" gives ": :" and "::::"
// gives ": : ". Line breaks, vertical tab, form feed and similar characters become blanks, and
// ends are trimmed on reading. Everything else is kept, including a single ':' and non-ASCII
// letters.
INSTANTIATE_TEST_SUITE_P(
    Texts, MetadataTextRule,
    ::testing::Values(TextCase{"plain text", "plain text"}, TextCase{"", ""},
                      TextCase{"a;b;c", "a,b,c"}, TextCase{"a::b", "a: b"},
                      TextCase{"a:::b", "a: :b"}, TextCase{"a::::b", "a: : b"},
                      TextCase{"time 12:30", "time 12:30"}, TextCase{"ends:", "ends:"},
                      TextCase{":starts", ":starts"}, TextCase{"::", ":"},
                      TextCase{"line 1\nline 2", "line 1 line 2"},
                      TextCase{"line 1\r\nline 2\rline 3", "line 1 line 2 line 3"},
                      TextCase{QString::fromUtf8("a\xE2\x80\xA8z\x0B!\x0C."), "a z ! ."},
                      TextCase{"  padded  ", "padded"}, TextCase{"\ntrailing\n", "trailing"},
                      TextCase{QString::fromUtf8("Gr\xC3\xB6\xC3\x9F"
                                                 "e \xC2\xB5m \xE2\x9C\x93"),
                               QString::fromUtf8("Gr\xC3\xB6\xC3\x9F"
                                                 "e \xC2\xB5m \xE2\x9C\x93")},
                      TextCase{"Name:: evil;Colour:: (0: 0: 0)",
                               "Name:  evil,Colour:  (0: 0: 0)"}));

// --- file names ---------------------------------------------------------------------------------

struct NameCase {
    // A spectrum name, a timestamp, and the file name expected for them.
    QString name;
    QString timestamp;
    QString fileName;
};

class FileNameMapping : public SpectrumFileTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(FileNameMapping, WritesInsideTheChosenFolderAndKeepsTheNameInTheFile) {
    const NameCase& c = GetParam();
    // The temporary folder is two levels down, so "../.." would still land somewhere writable.
    const QString chosen = folder() + "/one/two";
    ASSERT_TRUE(QDir().mkpath(chosen));
    MadeSpectrum spectrum;
    spectrum.name_ = c.name;
    spectrum.timestamp_ = c.timestamp;

    const auto outcome = SpectrumFile::write(spectrum, chosen);
    ASSERT_EQ(outcome.status, Status::Written) << outcome.message().toStdString();
    // The path is the chosen folder plus the mapped name; nothing climbs out of it.
    EXPECT_EQ(outcome.path, chosen + "/" + c.fileName);
    EXPECT_EQ(entries(chosen), QStringList{c.fileName});
    // Nothing appeared in the levels above.
    EXPECT_EQ(entries(folder()), QStringList{"one"});
    EXPECT_EQ(entries(folder() + "/one"), QStringList{"two"});
    const auto result = SpectrumFile::read(outcome.path);
    ASSERT_TRUE(result.ok()) << result.message.toStdString();
    // The file keeps the full name, passed only through the metadata rule, even where the file
    // name was changed or cut.
    EXPECT_EQ(result.record->metadata.value(QStringLiteral("Name")),
              SpectrumFile::metadataText(c.name).trimmed());
}

const QString STAMP = QStringLiteral("2024-Mar-05 14:03:22");
// 28 bytes: " -- ", the timestamp with '-' for ':', and ".csv". That leaves 227 of 255 bytes for
// the name.
const QString STAMP_NAME = QStringLiteral(" -- 2024-Mar-05 14-03-22.csv");

// As the cases show: '/', '\', control characters and any of <>:"|?* become '_'; a leading dot and
// trailing dots and blanks become '_'; an empty name becomes "Unnamed"; non-ASCII text is kept.
// When cut, two-byte characters fit 113 times (226 bytes) and four-byte ones 56 times (224 bytes).
// A timestamp is mapped the same way, with ':' becoming '-'.
INSTANTIATE_TEST_SUITE_P(
    Names, FileNameMapping,
    ::testing::Values(
        NameCase{"Spectrum 1", STAMP, "Spectrum 1" + STAMP_NAME},
        NameCase{"Spectrum 2 (Bg)", STAMP, "Spectrum 2 (Bg)" + STAMP_NAME},
        NameCase{"../../x", STAMP, "_._.._x" + STAMP_NAME},
        NameCase{"a/b", STAMP, "a_b" + STAMP_NAME}, NameCase{"a\\b", STAMP, "a_b" + STAMP_NAME},
        NameCase{".", STAMP, "_" + STAMP_NAME}, NameCase{"..", STAMP, "__" + STAMP_NAME},
        NameCase{".hidden", STAMP, "_hidden" + STAMP_NAME},
        NameCase{"<a>:\"b\"|c?*", STAMP, "_a___b__c__" + STAMP_NAME},
        NameCase{"tab\there\nnew\x7F", STAMP, "tab_here_new_" + STAMP_NAME},
        NameCase{"dots. .", STAMP, "dots___" + STAMP_NAME},
        NameCase{QString::fromUtf8("\xC2\xB5m \xE2\x9C\x93"), STAMP,
                 QString::fromUtf8("\xC2\xB5m \xE2\x9C\x93") + STAMP_NAME},
        NameCase{"", STAMP, "Unnamed" + STAMP_NAME},
        // Cut to 255 bytes in all: 227 for the name, never inside a character.
        NameCase{QString(300, 'n'), STAMP, QString(227, 'n') + STAMP_NAME},
        NameCase{QString(200, QChar(0x00B5)), STAMP, QString(113, QChar(0x00B5)) + STAMP_NAME},
        NameCase{QString::fromUtf8("\xF0\x9F\x94\xAC").repeated(80), STAMP,
                 QString::fromUtf8("\xF0\x9F\x94\xAC").repeated(56) + STAMP_NAME},
        // A loaded spectrum's timestamp is text from a file as well.
        NameCase{"x", "../../2024:1/2", "x -- _._.._2024-1_2.csv"}));

// A name that fills the whole file name still gets its copies: the name part is cut further to
// make room for " (2)", never inside a character, the timestamp stays, and the file keeps the
// whole name.
class LongNameCopies : public SpectrumFileTest, public ::testing::WithParamInterface<QString> {};

// 227 'n' fill the first file exactly, and 255 'n' are cut to 227. 128 two-byte characters (256
// bytes) become 113. 85 three-byte characters (255 bytes) become 75, using 225 bytes. 57 four-byte
// characters plus "nn" (230 bytes) become 56 characters, using 224 bytes.
TEST_P(LongNameCopies, MakeRoomForTheCopyNumber) {
    // Within a character's length of the limit, never beyond.
    const auto fills = [](const QString& path) {
        const int bytes = QFileInfo(path).fileName().toUtf8().size();
        // Between 252 and 255 bytes: a cut that stops before a character of up to four bytes
        // leaves at most three bytes unused.
        return bytes <= SpectrumFile::MAX_FILE_NAME_BYTES &&
               bytes > SpectrumFile::MAX_FILE_NAME_BYTES - 4;
    };
    MadeSpectrum spectrum;
    spectrum.name_ = GetParam();
    spectrum.timestamp_ = STAMP;
    const auto first = SpectrumFile::write(spectrum, folder());
    ASSERT_EQ(first.status, Status::Written) << first.message().toStdString();
    EXPECT_TRUE(fills(first.path)) << first.path.toStdString();

    // Copies 2 to 10: the number takes one more byte at 10.
    for (int copy = 2; copy <= 10; ++copy) {
        SCOPED_TRACE(copy);
        // A new first value for each copy, so every write has new contents and gets the next
        // number.
        spectrum.measured_[0] = copy;
        const auto outcome = SpectrumFile::write(spectrum, folder());
        ASSERT_EQ(outcome.status, Status::Written) << outcome.message().toStdString();
        // filePath with a copy number gives the path write chose. For 227 'n', copy 2 keeps 223 of
        // them: 255 - 28 - 4 for " (2)".
        EXPECT_EQ(outcome.path, SpectrumFile::filePath(spectrum, folder(), copy));
        EXPECT_TRUE(fills(outcome.path)) << outcome.path.toStdString();
        const QString name = QFileInfo(outcome.path).fileName();
        const QString suffix = QStringLiteral(" -- 2024-Mar-05 14-03-22 (%1).csv").arg(copy);
        ASSERT_TRUE(name.endsWith(suffix)) << name.toStdString();
        // The name part is a prefix of the full name: cut, never altered.
        EXPECT_TRUE(GetParam().startsWith(name.left(name.size() - suffix.size())))
            << name.toStdString();
        const auto result = SpectrumFile::read(outcome.path);
        ASSERT_TRUE(result.ok()) << result.message.toStdString();
        // The Name field in the file holds the whole name, uncut.
        EXPECT_EQ(result.record->metadata.value(QStringLiteral("Name")), GetParam());
        EXPECT_EQ(result.record->Intensity.value(0), copy);
    }
    // Written again: recognised as the copy saved, not written an eleventh time.
    const auto again = SpectrumFile::write(spectrum, folder());
    EXPECT_EQ(again.status, Status::AlreadyExists);
    // measured_[0] is still 10, so the contents equal those of copy 10.
    EXPECT_EQ(again.path, SpectrumFile::filePath(spectrum, folder(), 10));
    // The first file and copies 2 to 10.
    EXPECT_EQ(entries(folder()).size(), 10);
}

// 227 bytes of name fill the file name; a longer name is cut for the first file already.
INSTANTIATE_TEST_SUITE_P(
    Names, LongNameCopies,
    ::testing::Values(QString(227, 'n'), QString(255, 'n'),
                      // Two-byte characters: 227 bytes do not divide, 113 of them fill it.
                      QString(113, QChar(0x00B5)) + QStringLiteral("n"),
                      QString(128, QChar(0x00B5)),
                      // Three- and four-byte characters: a cut must not split one.
                      QString::fromUtf8("\xE2\x9C\x93").repeated(85),
                      QString::fromUtf8("\xF0\x9F\x94\xAC").repeated(57) + QStringLiteral("nn")));

// --- failures -----------------------------------------------------------------------------------

class SpectrumFileFailureTest : public SpectrumFileTest,
                                public ::testing::WithParamInterface<Temporary> {};

TEST_P(SpectrumFileFailureTest, FailedWriteLeavesNoFileAndNoTemporary) {
    MadeSpectrum spectrum;
    // 2000 rows make the contents well over the 4096-byte limit below, as the size assertion
    // confirms.
    spectrum.wavs_ = QVector<double>(2000, 500.25);
    spectrum.measured_ = QVector<double>(2000, 1234.5);
    const QString path = SpectrumFile::filePath(spectrum, folder());
    const auto contents = SpectrumFile::fileContents(spectrum);
    ASSERT_TRUE(contents);
    ASSERT_GT(contents->size(), 4096);

    // While limit exists, writing past 4096 bytes fails with the "File too large" text the outcome
    // must carry; ok() is checked before relying on it.
    const FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.ok());
    // createFile is called directly with ready contents, so the failure can only come from
    // writing.
    const auto outcome = SpectrumFile::createFile(path, *contents, GetParam());
    EXPECT_EQ(outcome.status, Status::Failed);
    EXPECT_EQ(outcome.error, ErrorKind::Other);
    EXPECT_EQ(outcome.reason, QStringLiteral("File too large"));
    EXPECT_EQ(outcome.message(), path + ": File too large");
    // No partial file at path and no temporary beside it, with either Temporary value.
    EXPECT_TRUE(entries(folder()).isEmpty()) << entries(folder()).join(", ").toStdString();
}

TEST_P(SpectrumFileFailureTest, AFileThatAppearedMeanwhileIsNotReplaced) {
    const QString path = folder() + "/taken.csv";
    {
        QFile other(path);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("someone else's");
    }
    // A file already at the path is not replaced, even though its bytes differ; the result still
    // counts as done.
    const auto outcome = SpectrumFile::createFile(path, "ours", GetParam());
    EXPECT_EQ(outcome.status, Status::AlreadyExists);
    EXPECT_TRUE(outcome.done());
    EXPECT_EQ(fileBytes(path), "someone else's");
    EXPECT_EQ(entries(folder()), QStringList{"taken.csv"});
}

TEST_P(SpectrumFileFailureTest, CreatesTheWholeFileAndNothingElse) {
    // 160000 bytes compared in full, so a short or partial write would show.
    const QByteArray contents = QByteArray("0123456789abcdef").repeated(10000);
    const QString path = folder() + "/new.csv";
    const auto outcome = SpectrumFile::createFile(path, contents, GetParam());
    EXPECT_EQ(outcome.status, Status::Written) << outcome.message().toStdString();
    EXPECT_EQ(fileBytes(path), contents);
    EXPECT_EQ(entries(folder()), QStringList{"new.csv"});
    // Readable by others as any file the user makes (the process's umask applies).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat status;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    // The permission bits match what a plain create with 0666 gives under the current umask.
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
}

INSTANTIATE_TEST_SUITE_P(Temporaries, SpectrumFileFailureTest,
                         ::testing::Values(Temporary::Unnamed, Temporary::Named),
                         [](const ::testing::TestParamInfo<Temporary>& param) {
                             // Names the two instantiations after the Temporary value instead of
                             // an index.
                             return param.param == Temporary::Unnamed ? "Unnamed" : "Named";
                         });

TEST_F(SpectrumFileTest, MissingFolderIsReportedAsSuch) {
    QFile plainFile(folder() + "/plain");
    ASSERT_TRUE(plainFile.open(QIODevice::WriteOnly));
    plainFile.close();
    // A folder that does not exist, one below it, and a path that is a regular file: all three
    // count as a missing folder.
    const QString folders[] = {folder() + "/gone", folder() + "/gone/deeper", folder() + "/plain"};
    for (const QString& missing : folders) {
        const auto outcome = SpectrumFile::write(MadeSpectrum(), missing);
        EXPECT_EQ(outcome.status, Status::Failed) << missing.toStdString();
        EXPECT_EQ(outcome.error, ErrorKind::FolderMissing) << missing.toStdString();
        EXPECT_FALSE(outcome.reason.isEmpty());
        // The message names the file path that would have been written.
        EXPECT_TRUE(outcome.message().startsWith(missing + "/Spectrum 1 -- "));
    }
    // Nothing was created, not even the missing folders.
    EXPECT_EQ(entries(folder()), QStringList{"plain"});
}

// Runs `body` in a child process that has given up root's privileges (root ignores file
// permissions); returns its exit code, or no value when privileges cannot be dropped here.
std::optional<int> runUnprivileged(const std::function<int()>& body) {
    // In the child, _exit leaves without running the exit handlers or destructors inherited from
    // the test process.
    const pid_t child = ::fork();
    if (child == 0) {
        const gid_t nogroup = 65534;
        const uid_t nobody = 65534;
        // Supplementary groups go first, then the group, then the user; once the user is no longer
        // root, the groups could not be changed. Exit 77 tells the parent that dropping failed.
        if (::setgroups(0, nullptr) != 0 || ::setgid(nogroup) != 0 || ::setuid(nobody) != 0)
            ::_exit(77);
        ::_exit(body());
    }
    int status = 0;
    // A failed fork, a failed wait or a child ended by a signal gives -1, which callers see as a
    // failed check, not a skip.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    // 77 is reserved for "could not drop"; checkPermissionDenied returns only 0 to 6, so its codes
    // never collide with it.
    if (WEXITSTATUS(status) == 77)
        return std::nullopt;
    return WEXITSTATUS(status);
}

// Each check is one exit code, so that a failure in the child names what went wrong.
int checkPermissionDenied(const QString& readOnlyFolder, const QString& unreadableFile) {
    // The folder can be read and searched but not written, so creating the file is refused.
    const auto written = SpectrumFile::write(MadeSpectrum(), readOnlyFolder);
    if (written.status != Status::Failed)
        return 1;
    if (written.error != ErrorKind::PermissionDenied)
        return 2;
    if (written.reason != QLatin1String("Permission denied"))
        return 3;
    // A refused write leaves no file and no temporary behind.
    if (!entries(readOnlyFolder).isEmpty())
        return 4;
    const auto read = SpectrumFile::read(unreadableFile);
    if (read.ok() || read.error != ErrorKind::PermissionDenied)
        return 5;
    // osError holds the system's text alone, and reason puts "cannot open: " in front of it.
    if (read.reason != QLatin1String("cannot open: Permission denied") ||
        read.osError != QLatin1String("Permission denied"))
        return 6;
    return 0;
}

TEST_F(SpectrumFileTest, PermissionDeniedIsReportedAsSuch) {
    const QString readOnly = folder() + "/read-only";
    ASSERT_TRUE(QDir().mkdir(readOnly));
    const QString unreadable = folder() + "/unreadable.csv";
    // A valid file made by write and renamed, so a read that did get through would parse
    // successfully.
    const auto outcome = SpectrumFile::write(MadeSpectrum(), folder());
    ASSERT_TRUE(QFile::rename(outcome.path, unreadable));
    // The unprivileged child runs as another user, so the bits for others apply to it: it may read
    // and search this folder but not write to it.
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner |
                                                    QFile::ReadOther | QFile::ExeOther));
    // Only the owner may write, and no one may read.
    ASSERT_TRUE(QFile::setPermissions(unreadable, QFile::WriteOwner));
    // Others get read and search on the test folder itself, so the child can reach both paths and
    // meet their own permissions.
    ASSERT_TRUE(QFile::setPermissions(folder(), QFile::ReadOwner | QFile::WriteOwner |
                                                    QFile::ExeOwner | QFile::ReadOther |
                                                    QFile::ExeOther));

    // A user who is not root already meets file permissions, so the checks run in this process.
    if (::geteuid() != 0) {
        EXPECT_EQ(checkPermissionDenied(readOnly, unreadable), 0);
        return;
    }
    const auto code = runUnprivileged([&] { return checkPermissionDenied(readOnly, unreadable); });
    if (!code)
        GTEST_SKIP() << "running as root, which ignores file permissions, and unable to drop "
                        "root's privileges here";
    // The code is the number of the first check that failed.
    EXPECT_EQ(*code, 0) << "check " << *code << " of checkPermissionDenied failed";
}

// --- threads ------------------------------------------------------------------------------------

TEST_F(SpectrumFileTest, SnapshotsAreWrittenFromSeveralThreadsAtOnce) {
    MadeSpectrum original;
    original.wavs_.clear();
    original.measured_.clear();
    // 3694 rows with wavelengths and counts of varied digits, so each file is large and its text
    // varied.
    for (int i = 0; i < 3694; ++i) {
        original.wavs_.append(320.0 + i * 0.1976);
        original.measured_.append(1000.0 + (i * 7919) % 30000 / 7.0);
    }
    // A copy sliced to Spectrum; the threads only ever see this copy.
    const Spectrum snapshot = original;
    // The expected bytes come from the snapshot before any thread starts or the original changes.
    const QByteArray expected = SpectrumFile::fileContents(snapshot).value_or(QByteArray());
    ASSERT_FALSE(expected.isEmpty());

    constexpr int THREADS = 4;
    QString paths[THREADS];
    std::thread threads[THREADS];
    for (int t = 0; t < THREADS; ++t) {
        // One folder per thread, so each thread writes a file of its own instead of finding
        // another thread's file as AlreadyExists.
        const QString target = folder() + "/" + QString::number(t);
        ASSERT_TRUE(QDir().mkdir(target));
        // Each thread writes only its own element of paths, which is read only after every join.
        threads[t] = std::thread([&snapshot, target, &paths, t] {
            paths[t] = SpectrumFile::write(snapshot, target).path;
        });
    }
    // The user renames the original meanwhile: the snapshot is not affected.
    original.setName(QStringLiteral("renamed"));
    original.measured_[0] = -1.0;
    for (std::thread& thread : threads)
        thread.join();
    // All four files must hold the snapshot's bytes, unaffected by the change to the original and
    // by one another.
    for (const QString& path : paths)
        EXPECT_EQ(fileBytes(path), expected) << path.toStdString();
}

// --- another reader -----------------------------------------------------------------------------

// A Python interpreter with pandas, if the machine has one.
std::optional<QString> pythonWithPandas() {
    // Tries the name found on PATH, then a fixed path, waiting up to a minute for each to import
    // pandas; the first that exits normally with code 0 is used.
    for (const QString& candidate :
         {QStringLiteral("python3"), QStringLiteral("/usr/bin/python3")}) {
        QProcess process;
        process.start(candidate, {QStringLiteral("-c"), QStringLiteral("import pandas")});
        if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
            process.exitCode() == 0)
            return candidate;
    }
    return std::nullopt;
}

TEST_F(SpectrumFileTest, PandasReadsTheTableExactly) {
    const auto python = pythonWithPandas();
    if (!python)
        GTEST_SKIP() << "python3 with pandas is not installed (python3-pandas)";

    MadeSpectrum spectrum;
    // Values needing 17 digits, extremes, a subnormal, -0.0, NaN and both infinities, spread over
    // all five columns.
    spectrum.wavs_ = {320.123456789, 500.5, 1049.9999999999998, 1e-05};
    spectrum.measured_ = {0.1, 1e16, -0.0, 5e-324};
    spectrum.smoothed_data_ = QVector<double>{1.7976931348623157e308, 2.0 / 3.0, 1e-300, 65535.0};
    spectrum.bg_data_ = {0.30000000000000004, 123456.789, -42.0, 9999999999999998.0};
    spectrum.ref_data_ = {NaN, Inf, -Inf, 1.0};
    const auto outcome = SpectrumFile::write(spectrum, folder());
    ASSERT_EQ(outcome.status, Status::Written) << outcome.message().toStdString();

    // skiprows=1 skips the metadata line so the titles become the header. round_trip parsing reads
    // each cell to the nearest double, and each column is printed as the repr of its floats.
    const QString script = QStringLiteral(
        "import sys, pandas\n"
        "frame = pandas.read_csv(sys.argv[1], skiprows=1, float_precision='round_trip')\n"
        "print('|'.join(frame.columns))\n"
        "for column in frame.columns:\n"
        "    print(' '.join(repr(float(v)) for v in frame[column]))\n");
    QProcess process;
    process.start(*python, {QStringLiteral("-c"), script, outcome.path});
    ASSERT_TRUE(process.waitForFinished(120000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    const QStringList output =
        QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // The header line and one line per column.
    ASSERT_EQ(output.size(), 6) << output.join('\n').toStdString();
    EXPECT_EQ(output[0], QStringLiteral("Wavelength (nm)|Intensity|Smoothed|Background|Reference"));
    const QVector<double> columns[] = {spectrum.wavs_, spectrum.measured_, *spectrum.smoothed_data_,
                                       spectrum.bg_data_, spectrum.ref_data_};
    // The expected text for each value is NumberText::format, so a column passes only if pandas
    // parsed every cell back to the exact value written.
    for (int c = 0; c < 5; ++c) {
        QStringList expected;
        for (const double value : columns[c])
            expected << NumberText::format(value);
        EXPECT_EQ(output[c + 1], expected.join(' ')) << "column " << c;
    }
}

// --- metadata the program does not write itself -------------------------------------------------

// Read and written again with nothing changed, every file comes back byte for byte: unknown fields
// in their places, Latin-1 bytes as they were, the byte-order mark and the line ends kept. The
// texts read from a Latin-1 file are the characters its bytes stand for.
TEST(SpectrumFileMetadata, AFileWrittenAgainUnchangedKeepsEveryByte) {
    // Each entry gives a file's bytes, a title, and the name and comment it must read as.
    for (const ForeignSpectrumFile& file : foreignSpectrumFiles()) {
        SCOPED_TRACE(file.title);
        const auto read = SpectrumFile::parse(file.bytes, QStringLiteral("foreign.csv"));
        ASSERT_TRUE(read.ok()) << read.message.toStdString();
        // Nothing is changed, so fileContents must reproduce file.bytes exactly, byte-order mark,
        // line ends and unknown fields included.
        const LoadedSpectrum spectrum(0, QString(), *read.record);
        EXPECT_EQ(spectrum.name(), file.name);
        EXPECT_EQ(spectrum.comment(), file.comment);
        EXPECT_EQ(SpectrumFile::fileContents(spectrum), std::optional<QByteArray>(file.bytes));
    }
}

// A field the program changed is written anew in its own place, in the file's encoding when its
// text fits; every other field keeps its bytes.
TEST(SpectrumFileMetadata, AChangedFieldIsWrittenInItsPlaceAndTheRestKeepsItsBytes) {
    const QVector<ForeignSpectrumFile> files = foreignSpectrumFiles();
    // The Latin-1 sample; the cases below show a name and a comment holding bytes above 127.
    const QByteArray& latin1 = files[2].bytes;
    // Fails the case if before is absent, so an expectation built on a field that is not there
    // cannot pass unchanged by accident.
    const auto replaced = [](QByteArray bytes, const QByteArray& before, const QByteArray& after) {
        EXPECT_TRUE(bytes.contains(before)) << before.constData();
        return bytes.replace(before, after);
    };
    // A Latin-1 file whose only non-ASCII byte is in its name.
    const QByteArray lone =
        replaced(GOOD_METADATA, "Name:: S;", "Name:: \xE9;") + TITLES + "1.5,2.0,0.0,0.0,0.0\n";
    struct Case {
        const char* what;
        QByteArray file;
        std::function<void(Spectrum&)> change;
        QByteArray expected;
    };
    // Each case parses a file, makes one change to the loaded spectrum, and expects the original
    // bytes with only that field rewritten. In the third case, the Latin-1 bytes of the new name
    // would read back as UTF-8, so the line is written as UTF-8; its other bytes are ASCII and
    // stay the same.
    const Case cases[] = {
        {"a Latin-1 comment stays Latin-1", latin1,
         [](Spectrum& s) { s.setComment(QStringLiteral("neu \u00DF")); },
         replaced(latin1,
                  "Comments:: mesur\xE9 \xE0 20 \xB0"
                  "C;",
                  "Comments:: neu \xDF;")},
        {"a name Latin-1 cannot hold makes the whole line UTF-8", latin1,
         [](Spectrum& s) { s.setName(QStringLiteral("\u03A9 5")); },
         QString::fromLatin1(latin1)
             .replace(QStringLiteral("Name:: \u00C9chantillon 5;"),
                      QStringLiteral("Name:: \u03A9 5;"))
             .toUtf8()},
        {"Latin-1 bytes that would read as UTF-8 are written as UTF-8", lone,
         [](Spectrum& s) { s.setName(QStringLiteral("\u00C3\u00A9")); },
         replaced(lone, "Name:: \xE9;", "Name:: \xC3\x83\xC2\xA9;")},
        {"a name between unknown fields stays between them", files[1].bytes,
         [](Spectrum& s) { s.setName(QStringLiteral("Spectrum 40")); },
         replaced(files[1].bytes, "Sample:: A-17;Name:: Spectrum 4;Lamp::",
                  "Sample:: A-17;Name:: Spectrum 40;Lamp::")},
        {"a new colour takes the writer's form", files[5].bytes,
         [](Spectrum& s) {
             // The old field was in a compact form without blanks; the new colour is written in
             // the "(r: g: b)" form with a blank after "::".
             s.setColour(Rgb{4, 5, 6});
         },
         replaced(files[5].bytes, "Colour::(1:2:3);", "Colour:: (4: 5: 6);")},
        {"of a repeated key the last one, in force, changes", files[5].bytes,
         [](Spectrum& s) { s.setName(QStringLiteral("renamed")); },
         replaced(files[5].bytes, "Name::  Spectrum 9  ;", "Name:: renamed;")},
        {"with a byte-order mark and CR LF, the metadata rule applies", files[3].bytes,
         [](Spectrum& s) { s.setComment(QStringLiteral("a;b\nc")); },
         replaced(files[3].bytes, "Comments:: na\xC3\xAFve;", "Comments:: a,b c;")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto read = SpectrumFile::parse(c.file, QStringLiteral("foreign.csv"));
        ASSERT_TRUE(read.ok()) << read.message.toStdString();
        LoadedSpectrum spectrum(0, QString(), *read.record);
        // change takes a Spectrum&, and the LoadedSpectrum is passed as one.
        c.change(spectrum);
        const std::optional<QByteArray> written = SpectrumFile::fileContents(spectrum);
        ASSERT_TRUE(written.has_value());
        EXPECT_EQ(*written, c.expected);
        // What was written reads back as the spectrum it was.
        const auto again = SpectrumFile::parse(*written, QStringLiteral("again.csv"));
        ASSERT_TRUE(again.ok()) << again.message.toStdString();
        const LoadedSpectrum back(0, QString(), *again.record);
        EXPECT_EQ(back.name(), spectrum.name());
        // One case sets a comment containing ';' and a line break, so what reads back is the
        // rule's form, not the text that was set.
        EXPECT_EQ(back.comment(), SpectrumFile::metadataText(spectrum.comment()));
        EXPECT_EQ(back.colour(), spectrum.colour());
    }
}

// One byte that is not UTF-8 makes the whole metadata line Latin-1, so a UTF-8 character in it
// reads as its two bytes (and is written back as the same two bytes) instead of U+FFFD.
TEST(SpectrumFileMetadata, ALineThatIsNotUtf8IsLatin1Throughout) {
    // The name is valid UTF-8, while the device holds a byte that is not.
    QByteArray bytes = GOOD_METADATA + TITLES + "1.5,2.0,0.0,0.0,0.0\n";
    bytes.replace("Name:: S;", "Name:: Zo\xC3\xAB;");
    bytes.replace("Device:: D;", "Device:: D\xE9;");
    const auto read = SpectrumFile::parse(bytes, QStringLiteral("mixed.csv"));
    ASSERT_TRUE(read.ok()) << read.message.toStdString();
    // One invalid byte decides the encoding of the whole line.
    EXPECT_EQ(read.record->layout.encoding, MetadataLayout::Encoding::Latin1);
    // The two UTF-8 bytes of the name read as two Latin-1 characters.
    EXPECT_EQ(read.record->metadata.value(QStringLiteral("Name")),
              QStringLiteral("Zo\u00C3\u00AB"));
    EXPECT_EQ(read.record->metadata.value(QStringLiteral("Device")), QStringLiteral("D\u00E9"));
    const LoadedSpectrum spectrum(0, QString(), *read.record);
    // Unchanged, the spectrum writes back the original bytes, the UTF-8 pair included.
    EXPECT_EQ(SpectrumFile::fileContents(spectrum), std::optional<QByteArray>(bytes));
}

} // namespace
