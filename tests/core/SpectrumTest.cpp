/*
 * Checks how a Spectrum record captures a spectrometer's state when it is built, how
 * LoadedSpectrum rebuilds a record from a saved file record, and how timestamps are written. The
 * SpectrumTest fixture gives a Spectrometer five wavelengths and a device name. setTables then
 * hands its processor a background, a reference and a measurement mode before each Spectrum is
 * built, so what a record keeps depends on both the mode and the optional type argument, Bg or
 * Ref. Parameterised suites repeat the checks over modes, designated types and smoothing windows.
 * The LoadedSpectrum cases pass complete and broken SpectrumFileRecord values through problem()
 * and the constructor.
 */
#include "data/Spectrum.h"

#include "data/LoadedSpectrum.h"
#include "device/Spectrometer.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <stdexcept>

// Lets gtest print QString values in failure messages as quoted text instead of raw bytes.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// Failure messages show a colour through its own text form.
inline void PrintTo(const Rgb& colour, std::ostream* os) {
    *os << colour.text().toStdString();
}

namespace {

// Measurement mode names as the processor takes them; the parameter tables below pass them to
// setMeasurementMode and compare them with the record's last config entry.
const QString INTENSITY = QStringLiteral("Intensity");
const QString BACKGROUND_CORRECTED = QStringLiteral("Intensity (Background Corrected)");
const QString SENSITIVITY_CORRECTED = QStringLiteral("Intensity (Sensitivity Corrected)");
const QString TRANSMISSION = QStringLiteral("Transmission/Reflection");
const QString ABSORPTION = QStringLiteral("Absorption");

// A spectrometer as the workspace finds it after connection: a wavelength table, a device
// name, and a background and a reference when the test asks for them.
class SpectrumTest : public ::testing::Test {
protected:
    // Five wavelengths to match the five values in measured, background and reference.
    SpectrumTest() {
        spectrometer.wavelengths = {400.0, 401.5, 403.0, 404.5, 406.0};
        spectrometer.device_name = QStringLiteral("Quorix Spectrometer (/dev/ttyUSB0)");
    }

    // Must run before a Spectrum is built: the record reads the processor's tables and mode at
    // construction, so later calls do not reach it.
    void setTables(const QString& mode) {
        spectrometer.processor->setBackgroundData(background);
        spectrometer.processor->setReferenceData(reference);
        spectrometer.processor->setMeasurementMode(mode);
    }

    Spectrometer spectrometer{nullptr};
    // The three arrays hold distinct values, so any mix-up between data, background and reference
    // fails an equality check.
    const QVector<double> measured = {10.0, 20.0, 30.0, 40.0, 50.0};
    const QVector<double> background = {1.0, 2.0, 3.0, 4.0, 5.0};
    const QVector<double> reference = {100.0, 200.0, 300.0, 400.0, 500.0};
};

// In Absorption mode an ordinary record keeps both background and reference. It starts unsmoothed,
// uncommented and without a type, and its config equals what the spectrometer reports at that
// moment.
TEST_F(SpectrumTest, OrdinarySpectrumTakesEverythingFromTheDevice) {
    setTables(ABSORPTION);
    const Spectrum spectrum(4, QStringLiteral("Spectrum 5"), measured, spectrometer);
    EXPECT_EQ(spectrum.index(), 4);
    EXPECT_EQ(spectrum.name(), QStringLiteral("Spectrum 5"));
    EXPECT_EQ(spectrum.data(), measured);
    EXPECT_EQ(spectrum.wavs(), spectrometer.wavelengths);
    EXPECT_EQ(spectrum.bg_data(), background);
    EXPECT_EQ(spectrum.ref_data(), reference);
    EXPECT_FALSE(spectrum.smoothed_data().has_value());
    EXPECT_TRUE(spectrum.comment().isEmpty());
    EXPECT_EQ(spectrum.device_name(), spectrometer.device_name);
    EXPECT_EQ(spectrum.config(), spectrometer.getExperimentConfiguration());
    EXPECT_FALSE(spectrum.spectrum_type().has_value());
    // The colour is picked at construction; the test only bounds each channel to the range 6 to
    // 247 and does not pin a value.
    for (int channel : {spectrum.colour().red, spectrum.colour().green, spectrum.colour().blue}) {
        EXPECT_GE(channel, 6);
        EXPECT_LE(channel, 247);
    }
}

// One measurement mode, and which auxiliary arrays an ordinary spectrum should still hold after it
// is built in that mode.
struct DropCase {
    QString mode;
    bool keepsBackground;
    bool keepsReference;
};

void PrintTo(const DropCase& c, std::ostream* os) {
    *os << c.mode.toStdString();
}

class SpectrumDropTest : public SpectrumTest, public ::testing::WithParamInterface<DropCase> {};

// Arrays the mode does not use come back empty rather than as the processor's tables, while the
// measured data stays in every case.
TEST_P(SpectrumDropTest, OrdinarySpectrumKeepsOnlyTheArraysItsTypeUsed) {
    const DropCase& c = GetParam();
    setTables(c.mode);
    const Spectrum spectrum(0, QStringLiteral("Spectrum 1"), measured, spectrometer);
    EXPECT_EQ(spectrum.data(), measured);
    EXPECT_EQ(spectrum.bg_data(), c.keepsBackground ? background : QVector<double>());
    EXPECT_EQ(spectrum.ref_data(), c.keepsReference ? reference : QVector<double>());
    // The measurement type is the record's last config entry, held as the mode text.
    EXPECT_EQ(spectrum.config().last().second.toString(), c.mode);
}

// Intensity keeps neither array, the two corrected intensities keep only the background, and
// transmission and absorption keep both.
INSTANTIATE_TEST_SUITE_P(MeasurementTypes, SpectrumDropTest,
                         ::testing::Values(DropCase{INTENSITY, false, false},
                                           DropCase{BACKGROUND_CORRECTED, true, false},
                                           DropCase{SENSITIVITY_CORRECTED, true, false},
                                           DropCase{TRANSMISSION, true, true},
                                           DropCase{ABSORPTION, true, true}));

// A designated type, the mode in force, and whether the processor still holds a reference when the
// record is built.
struct DesignatedCase {
    QString type;
    QString mode;
    bool referenceHeld;
};

void PrintTo(const DesignatedCase& c, std::ostream* os) {
    *os << c.type.toStdString() << " in " << c.mode.toStdString()
        << (c.referenceHeld ? "" : ", no reference held");
}

class SpectrumDesignatedTest : public SpectrumTest,
                               public ::testing::WithParamInterface<DesignatedCase> {};

// A background or reference spectrum is its own auxiliary array, keeps the other one as the
// processor held it and drops nothing, whatever the measurement type.
TEST_P(SpectrumDesignatedTest, DataIsItsOwnArrayAndNothingIsDropped) {
    const DesignatedCase& c = GetParam();
    setTables(c.mode);
    // Clearing the reference after setTables checks that a Bg record takes the processor's
    // reference as it stands, empty included.
    if (!c.referenceHeld)
        spectrometer.processor->setReferenceData({});
    // The fifth argument marks the record as a background or reference spectrum.
    const Spectrum spectrum(2, QStringLiteral("Spectrum 3"), measured, spectrometer, c.type);
    EXPECT_EQ(spectrum.spectrum_type(), std::optional<QString>(c.type));
    EXPECT_EQ(spectrum.data(), measured);
    // A Bg record takes the measured values as its background. A Ref record takes them as its
    // reference and keeps the processor's background, even in Intensity mode, where an ordinary
    // record drops it.
    if (c.type == QLatin1String("Bg")) {
        EXPECT_EQ(spectrum.bg_data(), measured);
        EXPECT_EQ(spectrum.ref_data(), c.referenceHeld ? reference : QVector<double>());
    } else {
        EXPECT_EQ(spectrum.ref_data(), measured);
        EXPECT_EQ(spectrum.bg_data(), background);
    }
}

// Bg runs in Intensity, which drops both arrays for ordinary records, and in Absorption. Ref runs
// in Intensity and Background Corrected, both of which drop the reference for ordinary records.
INSTANTIATE_TEST_SUITE_P(Types, SpectrumDesignatedTest,
                         ::testing::Values(DesignatedCase{QStringLiteral("Bg"), INTENSITY, true},
                                           DesignatedCase{QStringLiteral("Bg"), INTENSITY, false},
                                           DesignatedCase{QStringLiteral("Bg"), ABSORPTION, true},
                                           DesignatedCase{QStringLiteral("Ref"),
                                                          BACKGROUND_CORRECTED, true},
                                           DesignatedCase{QStringLiteral("Ref"), INTENSITY, true}));

// With no background or reference ever set, the record holds empty arrays, even in a mode that
// keeps both.
TEST_F(SpectrumTest, BeforeAnyBackgroundTheBackgroundIsEmpty) {
    spectrometer.processor->setMeasurementMode(TRANSMISSION);
    const Spectrum spectrum(0, QStringLiteral("Spectrum 1"), measured, spectrometer);
    EXPECT_TRUE(spectrum.bg_data().isEmpty());
    EXPECT_TRUE(spectrum.ref_data().isEmpty());
    EXPECT_EQ(spectrum.data(), measured);
}

// Equal constData pointers show that the record shares the QVector storage of the spectrometer,
// the processor and the caller through Qt's implicit sharing.
TEST_F(SpectrumTest, ArraysAreSharedNotCopied) {
    setTables(ABSORPTION);
    const Spectrum spectrum(0, QStringLiteral("Spectrum 1"), measured, spectrometer);
    EXPECT_EQ(spectrum.wavs().constData(), spectrometer.wavelengths.constData());
    EXPECT_EQ(spectrum.bg_data().constData(),
              spectrometer.processor->background_data().constData());
    EXPECT_EQ(spectrum.ref_data().constData(),
              spectrometer.processor->reference_data().constData());
    EXPECT_EQ(spectrum.data().constData(), measured.constData());
}

// Replacing the spectrometer's tables, or writing into them, never reaches an existing record.
TEST_F(SpectrumTest, LaterDeviceChangesDoNotReachTheRecord) {
    setTables(ABSORPTION);
    // Copied before construction, so the expectation below is the table as it was before the
    // changes.
    const QVector<double> wavelengths = spectrometer.wavelengths;
    const Spectrum spectrum(0, QStringLiteral("Spectrum 1"), measured, spectrometer);
    // Writing an element detaches the spectrometer's array under copy-on-write, so the storage the
    // record shares keeps its old value.
    spectrometer.wavelengths[0] = -1.0;
    spectrometer.processor->setBackgroundData({9.0, 9.0, 9.0, 9.0, 9.0});
    spectrometer.processor->setReferenceData({});
    spectrometer.processor->setMeasurementMode(INTENSITY);
    spectrometer.device_name = QStringLiteral("Other (/dev/ttyUSB1)");
    EXPECT_EQ(spectrum.wavs(), wavelengths);
    EXPECT_EQ(spectrum.bg_data(), background);
    EXPECT_EQ(spectrum.ref_data(), reference);
    EXPECT_EQ(spectrum.device_name(), QStringLiteral("Quorix Spectrometer (/dev/ttyUSB0)"));
    EXPECT_EQ(spectrum.config().last().second.toString(), ABSORPTION);
}

// Name, colour, comment and smoothing belong to each instance: changing them on the original must
// not show in a copy made earlier.
TEST_F(SpectrumTest, CopyIsIndependentOfLaterChangesToTheOriginal) {
    setTables(ABSORPTION);
    Spectrum original(0, QStringLiteral("Spectrum 1"), measured, spectrometer);
    const Spectrum copy = original;
    const Rgb colour = copy.colour();
    original.setName(QStringLiteral("Renamed"));
    // Using red 2 when the copy's red is 1, and 1 otherwise, makes the new colour differ from the
    // copied one.
    original.setColour(Rgb{colour.red == 1 ? 2 : 1, 0, 0});
    original.setComment(QStringLiteral("a comment"));
    // A window of 3 with order 1 fits the five measured values, so the original gains a smoothed
    // array while the copy stays without one.
    original.smoothData(3, 1);
    EXPECT_EQ(copy.name(), QStringLiteral("Spectrum 1"));
    EXPECT_EQ(copy.colour(), colour);
    EXPECT_TRUE(copy.comment().isEmpty());
    EXPECT_FALSE(copy.smoothed_data().has_value());
    EXPECT_EQ(original.name(), QStringLiteral("Renamed"));
    EXPECT_NE(original.colour(), colour);
    ASSERT_TRUE(original.smoothed_data().has_value());
}

// The record type to build (none for an ordinary record), the filter window, the polynomial order,
// and the expected smoothed output.
struct SmoothCase {
    std::optional<QString> type;
    int points;
    int order;
    QVector<double> expected;
};

void PrintTo(const SmoothCase& c, std::ostream* os) {
    *os << (c.type ? c.type->toStdString() : "ordinary") << ", " << c.points << " points, order "
        << c.order;
}

class SpectrumSmoothTest : public SpectrumTest, public ::testing::WithParamInterface<SmoothCase> {};

// The filter runs over data(): the measured values, or the designated array of a background
// or reference spectrum. A window that does not fit leaves an unchanged copy.
TEST_P(SpectrumSmoothTest, SmoothsTheValuesItShows) {
    const SmoothCase& c = GetParam();
    setTables(ABSORPTION);
    // Values independent of measured, so that for a Bg or Ref record these are also the designated
    // array that data() shows.
    const QVector<double> values = {1.0, 4.0, 2.0, 8.0, 3.0};
    Spectrum spectrum(0, QStringLiteral("Spectrum 1"), values, spectrometer, c.type);
    spectrum.smoothData(c.points, c.order);
    ASSERT_TRUE(spectrum.smoothed_data().has_value());
    const QVector<double>& smoothed = *spectrum.smoothed_data();
    ASSERT_EQ(smoothed.size(), c.expected.size());
    for (int i = 0; i < smoothed.size(); ++i)
        EXPECT_NEAR(smoothed[i], c.expected[i], 1e-12) << "at " << i;
    // Smoothing fills smoothed_data() and leaves data() as it was given.
    EXPECT_EQ(spectrum.data(), values);
}

// Window three with a straight line: the mean of three inside, end lines at the edges.
const QVector<double> SMOOTHED = {11.0 / 6.0, 7.0 / 3.0, 14.0 / 3.0, 13.0 / 3.0, 29.0 / 6.0};
// The input itself, expected back when the window cannot be applied.
const QVector<double> UNCHANGED = {1.0, 4.0, 2.0, 8.0, 3.0};

// Worked from 1, 4, 2, 8, 3: each inside point is a mean of three, such as (4 + 2 + 8) / 3 = 14/3.
// The first point lies on the line through 1, 4, 2, whose mean 7/3 minus its slope of 0.5 gives
// 11/6. Six points do not fit five values, and order 3 is not below a window of 3, so those two
// cases expect the input back.
INSTANTIATE_TEST_SUITE_P(Types, SpectrumSmoothTest,
                         ::testing::Values(SmoothCase{std::nullopt, 3, 1, SMOOTHED},
                                           SmoothCase{QStringLiteral("Bg"), 3, 1, SMOOTHED},
                                           SmoothCase{QStringLiteral("Ref"), 3, 1, SMOOTHED},
                                           SmoothCase{std::nullopt, 6, 2, UNCHANGED},
                                           SmoothCase{QStringLiteral("Ref"), 3, 3, UNCHANGED}));

// --- timestamps ---------------------------------------------------------------------------------

class TimestampTest : public ::testing::TestWithParam<std::pair<int, const char*>> {
protected:
    // Switches the default locale to German for each case, so an English month name can only come
    // from timestampText itself. The destructor restores the C locale so later tests are not
    // affected.
    TimestampTest() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    ~TimestampTest() override { QLocale::setDefault(QLocale::c()); }
};

TEST_P(TimestampTest, EnglishMonthWhateverTheLocale) {
    const int month = GetParam().first;
    // Day 5 and 14:03:09 check zero padding and the 24-hour clock in one string.
    const QDateTime time(QDate(2024, month, 5), QTime(14, 3, 9));
    EXPECT_EQ(Spectrum::timestampText(time),
              QStringLiteral("2024-%1-05 14:03:09").arg(QLatin1String(GetParam().second)));
}

INSTANTIATE_TEST_SUITE_P(Months, TimestampTest,
                         ::testing::Values(std::make_pair(1, "Jan"), std::make_pair(2, "Feb"),
                                           std::make_pair(3, "Mar"), std::make_pair(4, "Apr"),
                                           std::make_pair(5, "May"), std::make_pair(6, "Jun"),
                                           std::make_pair(7, "Jul"), std::make_pair(8, "Aug"),
                                           std::make_pair(9, "Sep"), std::make_pair(10, "Oct"),
                                           std::make_pair(11, "Nov"), std::make_pair(12, "Dec")));

// Year 987 must come out as four digits, 0987, and midnight as 00:00:00.
TEST_F(TimestampTest, PadsEveryFieldAndUsesTheTwentyFourHourClock) {
    EXPECT_EQ(Spectrum::timestampText(QDateTime(QDate(987, 12, 31), QTime(23, 59, 58))),
              QStringLiteral("0987-Dec-31 23:59:58"));
    EXPECT_EQ(Spectrum::timestampText(QDateTime(QDate(2025, 10, 1), QTime(0, 0, 0))),
              QStringLiteral("2025-Oct-01 00:00:00"));
}

// The record's timestamp is the local time of its creation, read back from its own text.
TEST_F(SpectrumTest, TimestampIsTheLocalTimeOfCreation) {
    // Same locale switch as TimestampTest, undone before any assertion can end the test early.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QDateTime before = QDateTime::currentDateTime();
    const Spectrum spectrum(0, QStringLiteral("Spectrum 1"), measured, spectrometer);
    const QDateTime after = QDateTime::currentDateTime();
    QLocale::setDefault(QLocale::c());

    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4})-([A-Z][a-z]{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})$)"));
    // Parses the text back, so the check holds the record to the YYYY-Mon-DD HH:MM:SS shape
    // whatever locale produced it.
    const auto match = pattern.match(spectrum.timestamp());
    ASSERT_TRUE(match.hasMatch()) << spectrum.timestamp().toStdString();
    const QStringList months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // indexOf gives -1 for an unknown month, which makes month 0, and the assertion below then
    // stops the test.
    const int month = months.indexOf(match.captured(2)) + 1;
    ASSERT_GE(month, 1) << spectrum.timestamp().toStdString();
    const QDateTime stamped(
        QDate(match.captured(1).toInt(), month, match.captured(3).toInt()),
        QTime(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt()));
    // The text holds whole seconds, so the lower bound drops the milliseconds of before. A record
    // created at 14:03:09.700 reads 14:03:09, which is earlier than before but not earlier than
    // 14:03:09.
    QDateTime firstSecond = before;
    firstSecond.setTime(
        QTime(before.time().hour(), before.time().minute(), before.time().second()));
    EXPECT_GE(stamped, firstSecond);
    // The upper bound stays exact, so the test expects the seconds to be cut rather than rounded
    // up.
    EXPECT_LE(stamped, after);
}

// --- loaded spectra -----------------------------------------------------------------------------

const QStringList CONFIG_KEYS = {"Integration Time (ms)", "Accumulation Number",
                                 "Averaging Number",      "Delay Time",
                                 "Trigger Mode",          "Measurement Type"};

// A complete, valid record: three points per array, every metadata key that problem() asks for,
// and the Colour in the parenthesised, colon-separated form the loader reads.
SpectrumFileRecord fileRecord() {
    SpectrumFileRecord record;
    record.Wavelength = {500.0, 501.0, 502.0};
    record.Intensity = {7.0, 8.0, 9.0};
    record.bg_data = {1.0, 1.5, 2.0};
    record.ref_data = {0.0, 0.0, 0.0};
    record.metadata = {
        {"Name", "Lamp"},
        {"Timestamp", "2024-Mar-05 14:03:09"},
        {"Device", "Quorix Spectrometer (COM3)"},
        {"Comments", "first light"},
        {"Colour", "(12: 200: 45)"},
        {"Integration Time (ms)", "12.5"},
        {"Accumulation Number", "3.0"},
        {"Averaging Number", "1"},
        {"Delay Time", "0"},
        {"Trigger Mode", "Internal"},
        {"Measurement Type", "Absorption"},
    };
    return record;
}

// The index comes from the caller, but the name argument is ignored in favour of the Name key, and
// the type reads Loaded.
TEST(LoadedSpectrumTest, EveryFieldComesFromTheRecord) {
    const SpectrumFileRecord record = fileRecord();
    const LoadedSpectrum spectrum(6, QStringLiteral("ignored"), record);
    EXPECT_EQ(spectrum.index(), 6);
    EXPECT_EQ(spectrum.name(), QStringLiteral("Lamp"));
    EXPECT_EQ(spectrum.timestamp(), QStringLiteral("2024-Mar-05 14:03:09"));
    EXPECT_EQ(spectrum.device_name(), QStringLiteral("Quorix Spectrometer (COM3)"));
    EXPECT_EQ(spectrum.comment(), QStringLiteral("first light"));
    EXPECT_EQ(spectrum.colour(), (Rgb{12, 200, 45}));
    EXPECT_EQ(spectrum.spectrum_type(), std::optional<QString>(QStringLiteral("Loaded")));
    EXPECT_EQ(spectrum.data(), record.Intensity);
    EXPECT_EQ(spectrum.wavs(), record.Wavelength);
    EXPECT_EQ(spectrum.bg_data(), record.bg_data);
    EXPECT_EQ(spectrum.ref_data(), record.ref_data);
    EXPECT_FALSE(spectrum.smoothed_data().has_value());

    // Config holds exactly the six keys in CONFIG_KEYS order, each kept as the text from the file,
    // so 3.0 and 12.5 stay strings rather than numbers.
    ASSERT_EQ(spectrum.config().size(), CONFIG_KEYS.size());
    for (int i = 0; i < CONFIG_KEYS.size(); ++i) {
        const auto& entry = spectrum.config().at(i);
        EXPECT_EQ(entry.first, CONFIG_KEYS.at(i));
        EXPECT_EQ(entry.second.userType(), QMetaType::QString) << CONFIG_KEYS.at(i).toStdString();
        EXPECT_EQ(entry.second.toString(), record.metadata.value(CONFIG_KEYS.at(i)));
    }
}

// A smoothed column of zeros still counts as a smoothed array: the loaded record reports it as
// present, not as absent.
TEST(LoadedSpectrumTest, AllZeroSmoothedColumnGivesAllZeroCopy) {
    SpectrumFileRecord record = fileRecord();
    record.smoothed = QVector<double>(3, 0.0);
    const LoadedSpectrum spectrum(0, QString(), record);
    ASSERT_TRUE(spectrum.smoothed_data().has_value());
    EXPECT_EQ(*spectrum.smoothed_data(), QVector<double>(3, 0.0));
}

TEST(LoadedSpectrumTest, ColourWithBlanksReads) {
    SpectrumFileRecord record = fileRecord();
    // Spaces around the numbers and the colons are accepted by both problem() and the constructor.
    record.metadata["Colour"] = QStringLiteral("( 0 :255: 7 )");
    EXPECT_TRUE(LoadedSpectrum::problem(record).isEmpty());
    EXPECT_EQ(LoadedSpectrum(0, QString(), record).colour(), (Rgb{0, 255, 7}));
}

// One way to break the complete record, and the exact message that problem() and the constructor's
// exception must both carry.
struct ProblemCase {
    QString key;                  // the metadata key changed
    std::optional<QString> value; // no value: the key is removed
    QString message;
};

void PrintTo(const ProblemCase& c, std::ostream* os) {
    *os << c.key.toStdString() << " " << (c.value ? c.value->toStdString() : "missing");
}

class LoadedSpectrumProblemTest : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(LoadedSpectrumProblemTest, RecordThatCannotBecomeASpectrumIsRefused) {
    const ProblemCase& c = GetParam();
    SpectrumFileRecord record = fileRecord();
    if (c.value)
        record.metadata[c.key] = *c.value;
    else
        record.metadata.remove(c.key);
    // problem() reports without throwing. The constructor must then throw std::invalid_argument
    // with the same text, and getting past it counts as a failure.
    EXPECT_EQ(LoadedSpectrum::problem(record), c.message);
    try {
        const LoadedSpectrum spectrum(0, QString(), record);
        ADD_FAILURE() << "built a spectrum from a bad record";
    } catch (const std::invalid_argument& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), c.message);
    }
}

// Case for a record lacking key, with a message that names the key in quotes.
ProblemCase missing(const char* key) {
    return {QLatin1String(key), std::nullopt,
            QStringLiteral("missing metadata key \"%1\"").arg(QLatin1String(key))};
}

// Case for a Colour text that must be refused, with a message that quotes it.
ProblemCase badColour(const char* text) {
    return {QStringLiteral("Colour"), QLatin1String(text),
            QStringLiteral("colour \"%1\" is not three integers from 0 to 255")
                .arg(QLatin1String(text))};
}

// Every metadata key is required. The colour is refused for the wrong count of numbers,
// non-numbers, a value above 255, missing parentheses or semicolons in place of colons.
INSTANTIATE_TEST_SUITE_P(
    Records, LoadedSpectrumProblemTest,
    ::testing::Values(missing("Name"), missing("Timestamp"), missing("Device"), missing("Comments"),
                      missing("Colour"), missing("Integration Time (ms)"),
                      missing("Accumulation Number"), missing("Averaging Number"),
                      missing("Delay Time"), missing("Trigger Mode"), missing("Measurement Type"),
                      badColour("(1: 2)"), badColour("(a: b: c)"), badColour("(1: 2: 300)"),
                      badColour(""), badColour("12: 200: 45"), badColour("(1: 2: 3: 4)"),
                      badColour("(1; 2; 3)")));

TEST(LoadedSpectrumTest, CompleteRecordHasNoProblem) {
    // A record straight from fileRecord() yields no message.
    EXPECT_EQ(LoadedSpectrum::problem(fileRecord()), QString());
    // Empty texts are texts: a file may carry an empty comment or device name.
    SpectrumFileRecord record = fileRecord();
    record.metadata["Comments"] = QString();
    record.metadata["Device"] = QString();
    EXPECT_EQ(LoadedSpectrum::problem(record), QString());
    EXPECT_TRUE(LoadedSpectrum(0, QString(), record).comment().isEmpty());
}

} // namespace
