/*
 * Tests the spectrum processor: frames of 16-bit counts go in through addData, and only the frame
 * that completes avg sums of acc frames each brings back a spectrum, which current_data then also
 * holds. Accumulation, averaging, clearing and refused settings come first. Then comes the
 * conversion of the mean into each measurement type from background, reference and sensitivity
 * tables, and last the refusals when a table or frame length does not fit. The fixture's processor
 * reads its sensitivities through a callback, so a test changes them by assigning the fixture
 * field before feeding frames.
 */
#include "device/Processor.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

// The mode names are passed to setMeasurementMode and canMeasure, and the mismatch test also
// builds the expected error text from them.
const QString INTENSITY = QStringLiteral("Intensity");
const QString BACKGROUND_CORRECTED = QStringLiteral("Intensity (Background Corrected)");
const QString SENSITIVITY_CORRECTED = QStringLiteral("Intensity (Sensitivity Corrected)");
const QString TRANSMISSION = QStringLiteral("Transmission/Reflection");
const QString ABSORPTION = QStringLiteral("Absorption");

// Expected value for elements that must come out not-a-number; expectSameValues checks these with
// isnan, since not-a-number never equals itself.
const double NaN = std::numeric_limits<double>::quiet_NaN();

class ProcessorTest : public ::testing::Test {
protected:
    // Declared before processor so it is constructed first, ahead of the callback that refers to
    // it.
    QVector<double> sensitivities;
    // The lambda captures the fixture rather than a copy of the vector, so an assignment to
    // sensitivities made after construction is what the processor gets when it calls back.
    Processor processor{[this] { return sensitivities; }};

    // Adds the frames in order; every one but the last must give no spectrum.
    std::optional<QVector<double>> feed(const QVector<QVector<quint16>>& frames) {
        std::optional<QVector<double>> out;
        for (int i = 0; i < frames.size(); ++i) {
            out = processor.addData(frames[i]);
            if (i + 1 < frames.size()) {
                EXPECT_FALSE(out.has_value()) << "frame " << i + 1 << " completed a spectrum";
            }
        }
        // Only the last frame's result is returned; an empty list of frames gives an empty
        // optional.
        return out;
    }
};

// Equal element by element, not-a-number matching not-a-number.
void expectSameValues(const QVector<double>& actual, const QVector<double>& expected) {
    // A size mismatch stops the helper at once, so the loop never indexes past the shorter vector.
    ASSERT_EQ(actual.size(), expected.size());
    for (int i = 0; i < actual.size(); ++i) {
        if (std::isnan(expected[i])) {
            EXPECT_TRUE(std::isnan(actual[i])) << "element " << i << " is " << actual[i];
        } else {
            EXPECT_DOUBLE_EQ(actual[i], expected[i]) << "element " << i;
        }
    }
}

// --- accumulation and averaging -----------------------------------------------------------------

struct CountsCase {
    // Number of consecutive frames added into each sum; passed to setAccLookback.
    int acc;
    // Number of sums averaged into one spectrum; passed to setAvgLookback.
    int avg;
};

class AccumulationTest : public ProcessorTest, public ::testing::WithParamInterface<CountsCase> {};

// Every acc x avg-th frame completes the mean over avg sums of acc consecutive frames, equal bit
// for bit to the arithmetic mean of the exact sums; the next spectrum starts afresh.
TEST_P(AccumulationTest, EveryGroupGivesTheMeanOfItsExactSums) {
    const auto [acc, avg] = GetParam();
    processor.setAccLookback(acc);
    processor.setAvgLookback(avg);
    // The seed differs per case but is fixed, so a failure reproduces; acc 2, avg 3 gives seed
    // 203.
    std::mt19937 random(acc * 100 + avg);
    // Counts near the top of the range make any rounding or overflow show.
    std::uniform_int_distribution<int> counts(60000, 65535);
    const int pixels = 7;

    // A second spectrum checks that it starts from nothing, carrying no frames or sums of the
    // first.
    for (int spectrum = 0; spectrum < 2; ++spectrum) {
        QVector<QVector<quint16>> frames;
        for (int f = 0; f < acc * avg; ++f) {
            QVector<quint16> frame(pixels);
            for (auto& c : frame)
                c = static_cast<quint16>(counts(random));
            frames.append(frame);
        }
        QVector<double> expected(pixels);
        for (int i = 0; i < pixels; ++i) {
            double meanOfSums = 0.0;
            for (int s = 0; s < avg; ++s) {
                // A 64-bit integer sum is exact: 20 frames of at most 65535 come to 1,310,700.
                // Converting that to double loses nothing, so the only rounding in the expected
                // mean is the final division.
                quint64 sum = 0;
                for (int f = 0; f < acc; ++f)
                    sum += frames[s * acc + f][i];
                meanOfSums += static_cast<double>(sum);
            }
            // The test demands exact equality with this single division, not closeness within a
            // tolerance.
            expected[i] = meanOfSums / avg;
        }
        const auto result = feed(frames);
        ASSERT_TRUE(result.has_value()) << "spectrum " << spectrum;
        ASSERT_EQ(result->size(), pixels);
        for (int i = 0; i < pixels; ++i)
            EXPECT_EQ((*result)[i], expected[i]) << "spectrum " << spectrum << " pixel " << i;
        // The finished spectrum is also kept as the current data; comparing the optionals checks
        // both presence and values.
        EXPECT_EQ(processor.current_data(), result);
    }
}

// The cases cover the trivial 1 x 1, accumulation only, averaging only, mixed counts and the
// 140-frame 20 x 7.
INSTANTIATE_TEST_SUITE_P(Counts, AccumulationTest,
                         ::testing::Values(CountsCase{1, 1}, CountsCase{2, 3}, CountsCase{3, 2},
                                           CountsCase{20, 1}, CountsCase{1, 5}, CountsCase{20, 7}));

TEST_F(ProcessorTest, TwoByThreeGivesTheSumOfPairsAveragedOverThree) {
    processor.setAccLookback(2);
    processor.setAvgLookback(3);
    const QVector<QVector<quint16>> frames{{1, 65535}, {2, 65535}, {3, 65534},
                                           {4, 1},     {5, 0},     {6, 65535}};
    const auto result = feed(frames);
    ASSERT_TRUE(result.has_value());
    // Pixel 0: sums 3, 7 and 11 average to 7. Pixel 1: sums 131070, 65535 and 65535 average to
    // 87380, above what one 16-bit count can hold.
    const double first = ((1 + 2) + (3 + 4) + (5 + 6)) / 3.0;
    const double second = ((65535.0 + 65535.0) + (65534.0 + 1.0) + (0.0 + 65535.0)) / 3.0;
    EXPECT_EQ(*result, (QVector<double>{first, second}));
}

TEST_F(ProcessorTest, ClearDropsTheFramesOfAnUnfinishedSpectrum) {
    processor.setAccLookback(2);
    // With acc 2, one frame leaves only a partial sum.
    EXPECT_FALSE(processor.addData({100}).has_value());
    EXPECT_EQ(processor.accumulated_frames(), 1);
    processor.clear();
    EXPECT_EQ(processor.accumulated_frames(), 0);
    EXPECT_TRUE(processor.averaging_data().isEmpty());
    EXPECT_FALSE(processor.current_data().has_value());

    // The 100 given before clear is gone: 7 + 8 gives 15.
    EXPECT_FALSE(processor.addData({7}).has_value());
    const auto result = processor.addData({8});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, QVector<double>{15.0});
}

TEST_F(ProcessorTest, ClearDropsFinishedSumsOfAnUnfinishedAverage) {
    processor.setAvgLookback(2);
    // acc stays 1, so this frame finishes one sum but not the average of two.
    EXPECT_FALSE(processor.addData({100}).has_value());
    EXPECT_EQ(processor.averaged_sums(), 1);
    processor.clear();
    EXPECT_FALSE(processor.addData({4}).has_value());
    // (4 + 6) / 2 = 5; the sum of 100 from before clear takes no part in the average.
    EXPECT_EQ(*processor.addData({6}), QVector<double>{5.0});
}

TEST_F(ProcessorTest, CountsOutsideTheExactRangeAreRefused) {
    LogCapture log;
    // 3 is accepted; then 0 and one above the maximum are refused, leaving 3.
    processor.setAccLookback(3);
    processor.setAccLookback(0);
    processor.setAccLookback(Processor::MAX_ACC_LOOKBACK + 1);
    // A negative average count is refused too, so the default of 1 remains.
    processor.setAvgLookback(-2);
    EXPECT_EQ(processor.acc_lookback(), 3);
    EXPECT_EQ(processor.avg_lookback(), 1);
    EXPECT_TRUE(log.containsText(QtWarningMsg, QStringLiteral("Accumulation number 0 refused")));
}

TEST_F(ProcessorTest, FullScaleSumsOfTheLargestAccumulationStayExact) {
    processor.setAccLookback(Processor::MAX_ACC_LOOKBACK);
    processor.setAvgLookback(3);
    std::optional<QVector<double>> result;
    // Pixel 1 alternates 0 and 1, and each sum starts at an even frame index and spans an even
    // count of frames, so each sum is half its frame count: 65536 / 2 = 32768.
    for (int i = 0; i < 3 * Processor::MAX_ACC_LOOKBACK; ++i)
        result = processor.addData({65535, static_cast<quint16>(i % 2)});
    ASSERT_TRUE(result.has_value());
    // Each sum is 2^16 x 65535 (beyond 32 bits); the mean of three equal sums is that sum.
    EXPECT_EQ((*result)[0], 65536.0 * 65535.0);
    EXPECT_EQ((*result)[1], 65536.0 / 2);
}

// --- measurement types -------------------------------------------------------------------------

struct MeasurementCase {
    // Becomes the suffix of the test name through the lambda at the instantiation.
    const char* name;
    QString mode;
    QVector<quint16> frame;
    // Per-pixel values subtracted from the mean; empty where the mode does not use it.
    QVector<double> background;
    // Per-pixel divisor of the background-corrected mean for transmission and absorption, e.g. (30
    // - 10) / 40 = 0.5.
    QVector<double> reference;
    // Assigned to the fixture field that the processor reads through its callback; multiplies the
    // background-corrected mean, e.g. (10 - 2) x 0.5 = 4.
    QVector<double> sensitivities;
    QVector<double> expected;
};

class MeasurementTest : public ProcessorTest,
                        public ::testing::WithParamInterface<MeasurementCase> {};

TEST_P(MeasurementTest, ConvertsTheMeanIntoTheType) {
    const MeasurementCase& c = GetParam();
    sensitivities = c.sensitivities;
    processor.setMeasurementMode(c.mode);
    processor.setBackgroundData(c.background);
    processor.setReferenceData(c.reference);
    // Checks that the tables fit before measuring, so a failure here points at the setup rather
    // than at the conversion.
    ASSERT_TRUE(processor.canMeasure(c.mode, c.frame.size()));
    // With the default counts of 1, this single frame is a whole spectrum whose mean is the frame
    // itself.
    const auto result = processor.addData(c.frame);
    ASSERT_TRUE(result.has_value());
    expectSameValues(*result, c.expected);
}

// Background correction keeps negative results (0 - 1 = -1). Absorption is minus the base-10
// logarithm of transmission, with 0 wherever transmission is not positive or is not-a-number, e.g.
// T = 10 gives -1.
INSTANTIATE_TEST_SUITE_P(
    Types, MeasurementTest,
    ::testing::Values(
        MeasurementCase{"Intensity", INTENSITY, {0, 7, 65535}, {}, {}, {}, {0, 7, 65535}},
        MeasurementCase{"BackgroundCorrected",
                        BACKGROUND_CORRECTED,
                        {10, 7, 0},
                        {2.5, 7, 1},
                        {},
                        {},
                        {7.5, 0, -1}},
        // With sensitivities all 1 the sensitivity-corrected type equals the background-corrected.
        MeasurementCase{"SensitivityCorrectedByOnes",
                        SENSITIVITY_CORRECTED,
                        {10, 7, 0},
                        {2.5, 7, 1},
                        {},
                        {1, 1, 1},
                        {7.5, 0, -1}},
        MeasurementCase{"SensitivityCorrected",
                        SENSITIVITY_CORRECTED,
                        {10, 7, 4},
                        {2, 1, 0},
                        {},
                        {0.5, 2, 3},
                        {4, 12, 12}},
        // N = (10, 0, 5) over R = (5, 0, 0): one non-zero N over a zero R replaces every
        // non-finite element by 0.
        MeasurementCase{"TransmissionReplacementPath",
                        TRANSMISSION,
                        {10, 0, 5},
                        {0, 0, 0},
                        {5, 0, 0},
                        {},
                        {2, 0, 0}},
        // N = (10, 0) over R = (5, 0): 0 / 0 stays not-a-number.
        MeasurementCase{
            "TransmissionZeroOverZero", TRANSMISSION, {10, 0}, {0, 0}, {5, 0}, {}, {2, NaN}},
        MeasurementCase{"TransmissionSubtractsTheBackground",
                        TRANSMISSION,
                        {30, 12},
                        {10, 2},
                        {40, 5},
                        {},
                        {0.5, 2}},
        // T = (1, 0.1, 0, -0.5) gives A = (0, 1, 0, 0).
        MeasurementCase{"Absorption",
                        ABSORPTION,
                        {10, 1, 0, 1},
                        {0, 0, 0, 0},
                        {10, 10, 10, -2},
                        {},
                        {0, 1, 0, 0}},
        // 0 / 0 is not-a-number in T and becomes 0 in A.
        MeasurementCase{
            "AbsorptionOfNotANumber", ABSORPTION, {100, 0}, {0, 0}, {10, 0}, {}, {-1, 0}}),
    [](const ::testing::TestParamInfo<MeasurementCase>& tp) { return tp.param.name; });

// The static conversions take arrays that are already the corrected mean and the reference, with
// no processor; absorption is handed a not-a-number directly here and still gives 0.
TEST(ProcessorConversions, TransmissionAndAbsorptionOnPlainArrays) {
    expectSameValues(Processor::transmission({10, 0, 5}, {5, 0, 0}), {2, 0, 0});
    expectSameValues(Processor::transmission({10, 0}, {5, 0}), {2, NaN});
    const QVector<double> a = Processor::absorption({1, 0.1, 0, -0.5, NaN});
    expectSameValues(a, {0, 1, 0, 0, 0});
    // Exact comparison, stricter than the four-ulp closeness that expectSameValues allows.
    EXPECT_EQ(a[0], 0.0);
}

// With avg 2 the second frame completes the average; the unknown type yields no spectrum, yet the
// count of sums still returns to 0 instead of waiting for more frames.
TEST_F(ProcessorTest, AnUnknownTypeGivesNoSpectrumButEndsTheAverage) {
    processor.setMeasurementMode(QStringLiteral("Fluorescence"));
    processor.setAvgLookback(2);
    EXPECT_FALSE(processor.addData({1}).has_value());
    EXPECT_FALSE(processor.addData({2}).has_value());
    EXPECT_EQ(processor.averaged_sums(), 0);
    EXPECT_FALSE(processor.current_data().has_value());
    EXPECT_FALSE(processor.canMeasure(QStringLiteral("Fluorescence"), 1));
}

// --- tables that do not fit the frame ----------------------------------------------------------

struct MismatchCase {
    const char* name;
    QString mode;
    // Lengths of the background, reference and sensitivity tables, set against a frame of 4
    // pixels; 0 means no table.
    int background;
    int reference;
    int sensitivities;
    const char* table; // the table named in the error
};

class MismatchTest : public ProcessorTest, public ::testing::WithParamInterface<MismatchCase> {};

// A table whose length differs from the frame is never indexed: no spectrum, a logged error, and
// the type counts as not measurable for that frame length.
TEST_P(MismatchTest, IsRefusedWithALoggedError) {
    const MismatchCase& c = GetParam();
    const int pixels = 4;
    processor.setMeasurementMode(c.mode);
    processor.setBackgroundData(QVector<double>(c.background, 1.0));
    processor.setReferenceData(QVector<double>(c.reference, 2.0));
    sensitivities = QVector<double>(c.sensitivities, 3.0);
    EXPECT_FALSE(processor.canMeasure(c.mode, pixels));

    LogCapture log;
    EXPECT_FALSE(processor.addData(QVector<quint16>(pixels, 9)).has_value());
    EXPECT_FALSE(processor.current_data().has_value());
    // The logged critical message must name both the mode and the table that does not fit.
    EXPECT_TRUE(log.containsText(
        QtCriticalMsg,
        QStringLiteral("Cannot measure %1: the %2 has").arg(c.mode, QString::fromLatin1(c.table))));
}

// Intensity needs no tables and so has no case; every other mode has a table that is too long, too
// short or missing.
INSTANTIATE_TEST_SUITE_P(
    Tables, MismatchTest,
    ::testing::Values(
        MismatchCase{"NoBackground", BACKGROUND_CORRECTED, 0, 4, 4, "background"},
        MismatchCase{"LongerBackground", BACKGROUND_CORRECTED, 5, 4, 4, "background"},
        MismatchCase{"ShortSensitivities", SENSITIVITY_CORRECTED, 4, 4, 3, "sensitivity table"},
        MismatchCase{"NoSensitivities", SENSITIVITY_CORRECTED, 4, 4, 0, "sensitivity table"},
        MismatchCase{"ShortReference", TRANSMISSION, 4, 2, 4, "reference"},
        MismatchCase{"BackgroundMissingForTransmission", TRANSMISSION, 0, 4, 4, "background"},
        MismatchCase{"LongReference", ABSORPTION, 4, 9, 4, "reference"}),
    [](const ::testing::TestParamInfo<MismatchCase>& tp) { return tp.param.name; });

TEST_F(ProcessorTest, MatchingTablesAreMeasurable) {
    processor.setBackgroundData({1, 2});
    processor.setReferenceData({3, 4});
    sensitivities = {1, 1};
    for (const QString& mode :
         {INTENSITY, BACKGROUND_CORRECTED, SENSITIVITY_CORRECTED, TRANSMISSION, ABSORPTION})
        EXPECT_TRUE(processor.canMeasure(mode, 2)) << mode.toStdString();
    // A zero-length frame is not measurable, even for plain intensity.
    EXPECT_FALSE(processor.canMeasure(INTENSITY, 0));
}

TEST_F(ProcessorTest, AFrameOfAnotherLengthRestartsThePartialSpectrum) {
    processor.setAccLookback(2);
    EXPECT_FALSE(processor.addData({5, 5, 5}).has_value());
    LogCapture log;
    // The two-pixel frame drops the partial three-pixel sum and starts a new one, so there is
    // still no spectrum.
    EXPECT_FALSE(processor.addData({1, 2}).has_value());
    EXPECT_TRUE(log.containsText(QtCriticalMsg, QStringLiteral("the partial spectrum is dropped")));
    const auto result = processor.addData({3, 4});
    ASSERT_TRUE(result.has_value());
    // {1, 2} + {3, 4} = {4, 6}; the earlier {5, 5, 5} is not included.
    EXPECT_EQ(*result, (QVector<double>{4, 6}));
}

TEST_F(ProcessorTest, AnEmptyFrameIsRefused) {
    LogCapture log;
    EXPECT_FALSE(processor.addData({}).has_value());
    // The refused frame does not count towards a sum.
    EXPECT_EQ(processor.accumulated_frames(), 0);
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("An empty frame was refused")));
}

} // namespace
