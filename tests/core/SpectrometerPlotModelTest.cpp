#include "numeric/SpectrometerPlotModel.h"

#include "app/Defaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <stdexcept>

namespace {

using Model = SpectrometerPlotModel;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double MAX = std::numeric_limits<double>::max();
constexpr double LOWEST = std::numeric_limits<double>::lowest();

QVector<int> allPeaks(const QVector<double>& data) {
    return Model::findPeaks(data, LOWEST, LOWEST, 0.0, 0.0).peaks;
}

// --- the worked example --------------------------------------------------------------------------

const QVector<double> EXAMPLE{0, 2, 5, 3, 4, 9, 4, 1, 1, 0};

TEST(PeakSearch, WorkedExampleHasTwoMaximaWithTheirProminencesAndBases) {
    const Model::PeakSearch found = Model::findPeaks(EXAMPLE, 0.0, 0.0, 0.0, 0.0);
    EXPECT_EQ(found.peaks, (QVector<int>{2, 5}));
    EXPECT_EQ(found.prominences, (QVector<double>{2, 9}));
    EXPECT_EQ(found.left_bases, (QVector<int>{0, 0}));
    EXPECT_EQ(found.right_bases, (QVector<int>{3, 9}));
    EXPECT_EQ(found.peak_heights, (QVector<double>{5, 9}));
    EXPECT_EQ(found.left_thresholds, (QVector<double>{3, 5}));
    EXPECT_EQ(found.right_thresholds, (QVector<double>{2, 5}));
    // Index 2: level 5 - 2/2 = 4, crossings 1 + 2/3 and 3 - 1/2.
    ASSERT_EQ(found.widths.size(), 2);
    EXPECT_DOUBLE_EQ(found.width_heights[0], 4.0);
    EXPECT_DOUBLE_EQ(found.left_ips[0], 1.0 + 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(found.right_ips[0], 2.5);
    EXPECT_DOUBLE_EQ(found.widths[0], 2.5 - (1.0 + 2.0 / 3.0));
}

TEST(PeakSearch, WorkedExampleWithProminenceThreeKeepsTheHighPeakAndItsWidth) {
    const Model::PeakSearch found = Model::findPeaks(EXAMPLE, 0.0, 0.0, 3.0, 0.0);
    ASSERT_EQ(found.peaks, QVector<int>{5});
    EXPECT_DOUBLE_EQ(found.width_heights[0], 4.5);
    EXPECT_DOUBLE_EQ(found.left_ips[0], 4.1);
    EXPECT_DOUBLE_EQ(found.right_ips[0], 5.9);
    EXPECT_NEAR(found.widths[0], 1.8, 1e-12);
    // The width line runs between the whole samples of the crossings: 4 and 5.
    EXPECT_EQ(static_cast<int>(std::floor(found.left_ips[0])), 4);
    EXPECT_EQ(static_cast<int>(std::floor(found.right_ips[0])), 5);
}

TEST(PeakWidths, WorkedExampleGivesFourEqualLengthSequences) {
    const Model::PeakWidths w = Model::findWidths(EXAMPLE, {5, 2});
    ASSERT_EQ(w.widths.size(), 2);
    ASSERT_EQ(w.width_heights.size(), 2);
    ASSERT_EQ(w.left_ips.size(), 2);
    ASSERT_EQ(w.right_ips.size(), 2);
    // In the order given.
    EXPECT_NEAR(w.widths[0], 1.8, 1e-12);
    EXPECT_DOUBLE_EQ(w.width_heights[0], 4.5);
    EXPECT_DOUBLE_EQ(w.left_ips[0], 4.1);
    EXPECT_DOUBLE_EQ(w.right_ips[0], 5.9);
    EXPECT_DOUBLE_EQ(w.width_heights[1], 4.0);
    EXPECT_DOUBLE_EQ(w.right_ips[1], 2.5);
}

// --- local maxima
// ---------------------------------------------------------------------------------

struct MaximaCase {
    const char* name;
    QVector<double> data;
    QVector<int> peaks;
};

void PrintTo(const MaximaCase& c, std::ostream* os) {
    *os << c.name;
}

class LocalMaxima : public ::testing::TestWithParam<MaximaCase> {};

TEST_P(LocalMaxima, AreFoundAtTheMiddleOfEachRaisedRun) {
    EXPECT_EQ(allPeaks(GetParam().data), GetParam().peaks);
}

QVector<double> flatTop(int from, int to) {
    QVector<double> data(200, 0.0);
    for (int i = from; i <= to; ++i)
        data[i] = 7.0;
    data[from - 1] = 3.0;
    data[to + 1] = 2.0;
    return data;
}

INSTANTIATE_TEST_SUITE_P(
    Data, LocalMaxima,
    ::testing::Values(MaximaCase{"Empty", {}, {}}, MaximaCase{"OneSample", {5}, {}},
                      MaximaCase{"TwoSamples", {1, 5}, {}},
                      MaximaCase{"ThreeSamples", {0, 1, 0}, {1}},
                      MaximaCase{"EdgesNeverPeaks", {9, 1, 9}, {}},
                      MaximaCase{"FallingFromTheStart", {9, 5, 1, 0}, {}},
                      MaximaCase{"RisingToTheEnd", {0, 1, 5, 9}, {}},
                      MaximaCase{"RunReachingTheEnd", {0, 3, 3, 3}, {}},
                      MaximaCase{"RunBeforeTheEnd", {0, 3, 3, 3, 2}, {2}},
                      MaximaCase{"RunFromTheStart", {3, 3, 3, 1, 0}, {}},
                      MaximaCase{"PlateauWithHigherRight", {0, 3, 3, 5, 0}, {3}},
                      MaximaCase{"FlatTopOfFour", flatTop(100, 103), {101}},
                      MaximaCase{"FlatTopOfThree", flatTop(100, 102), {101}},
                      MaximaCase{"FlatTopOfTwo", flatTop(100, 101), {100}},
                      MaximaCase{"FlatTopOfOne", flatTop(100, 100), {100}},
                      MaximaCase{
                          "Several", {0, 4, 1, 0, 10, 0, 0, 2, 6, 2, 0, 3, 3, 1, 0}, {1, 4, 8, 11}},
                      MaximaCase{"AllEqual", {2, 2, 2, 2}, {}}),
    [](const auto& param) { return std::string(param.param.name); });

// --- the four conditions -------------------------------------------------------------------------

// Peaks at 1 (value 4, threshold 3, prominence 4, width 7/6), 4 (10, 10, 10, 1.0),
// 8 (6, 4, 6, 1.5) and 11 (a plateau of 3 at 11..12: threshold 0, prominence 3, width 2.25).
const QVector<double> FOUR_PEAKS{0, 4, 1, 0, 10, 0, 0, 2, 6, 2, 0, 3, 3, 1, 0};

struct ConditionCase {
    const char* name;
    double height, threshold, prominence, width;
    QVector<int> peaks;
};

void PrintTo(const ConditionCase& c, std::ostream* os) {
    *os << c.name;
}

class PeakConditions : public ::testing::TestWithParam<ConditionCase> {};

TEST_P(PeakConditions, KeepEachPeakThatMeetsAllOfThem) {
    const ConditionCase& c = GetParam();
    const Model::PeakSearch found =
        Model::findPeaks(FOUR_PEAKS, c.height, c.threshold, c.prominence, c.width);
    EXPECT_EQ(found.peaks, c.peaks);
    // Every property sequence has one element per peak.
    for (const int size :
         {found.peak_heights.size(), found.left_thresholds.size(), found.right_thresholds.size(),
          found.prominences.size(), found.left_bases.size(), found.right_bases.size(),
          found.widths.size(), found.width_heights.size(), found.left_ips.size(),
          found.right_ips.size()})
        EXPECT_EQ(size, found.peaks.size());
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, PeakConditions,
    ::testing::Values(ConditionCase{"None", 0, 0, 0, 0, {1, 4, 8, 11}},
                      ConditionCase{"HeightInclusive", 4, 0, 0, 0, {1, 4, 8}},
                      ConditionCase{"HeightAbove", 4.0001, 0, 0, 0, {4, 8}},
                      ConditionCase{"HeightAboveAll", 11, 0, 0, 0, {}},
                      ConditionCase{"ThresholdExcludesPlateau", 0, 0.5, 0, 0, {1, 4, 8}},
                      ConditionCase{"ThresholdInclusive", 0, 3, 0, 0, {1, 4, 8}},
                      ConditionCase{"ThresholdSmallerStepCounts", 0, 4, 0, 0, {4, 8}},
                      ConditionCase{"ProminenceInclusive", 0, 0, 4, 0, {1, 4, 8}},
                      ConditionCase{"ProminenceSix", 0, 0, 6, 0, {4, 8}},
                      ConditionCase{"ProminenceAboveSix", 0, 0, 6.5, 0, {4}},
                      ConditionCase{"WidthExcludesNarrow", 0, 0, 0, 1.2, {8, 11}},
                      ConditionCase{"WidthInclusive", 0, 0, 0, 1.5, {8, 11}},
                      ConditionCase{"WidthTwo", 0, 0, 0, 2, {11}},
                      ConditionCase{"HeightAndWidth", 3, 0, 0, 1.2, {8, 11}},
                      ConditionCase{"EachConditionAlone", 4, 0, 0, 1.2, {8}},
                      ConditionCase{"NegativeLimitsKeepAll", -1, -1, -1, -1, {1, 4, 8, 11}},
                      ConditionCase{"DefaultsNeedProminence10000",
                                    PeakFinderDefaults::MIN_HEIGHT,
                                    PeakFinderDefaults::MIN_THRESHOLD,
                                    PeakFinderDefaults::MIN_PROMINENCE,
                                    PeakFinderDefaults::MIN_WIDTH,
                                    {}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(PeakSearch, PropertiesOfEachPeakFollowFromItsBases) {
    const Model::PeakSearch found = Model::findPeaks(FOUR_PEAKS, 0, 0, 0, 0);
    ASSERT_EQ(found.peaks, (QVector<int>{1, 4, 8, 11}));
    EXPECT_EQ(found.prominences, (QVector<double>{4, 10, 6, 3}));
    // The lowest sample nearest to the peak is the base: 3 (not 0) left of 4, 5 right of it.
    EXPECT_EQ(found.left_bases, (QVector<int>{0, 3, 6, 10}));
    EXPECT_EQ(found.right_bases, (QVector<int>{3, 5, 10, 14}));
    EXPECT_EQ(found.left_thresholds, (QVector<double>{4, 10, 4, 3}));
    EXPECT_EQ(found.right_thresholds, (QVector<double>{3, 10, 4, 0}));
    EXPECT_EQ(found.width_heights, (QVector<double>{2, 5, 3, 1.5}));
    const QVector<double> left{0.5, 3.5, 7.25, 10.5};
    const QVector<double> right{2 - 1.0 / 3, 4.5, 8.75, 12.75};
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(found.left_ips[i], left[i]) << "peak " << found.peaks[i];
        EXPECT_DOUBLE_EQ(found.right_ips[i], right[i]) << "peak " << found.peaks[i];
        EXPECT_DOUBLE_EQ(found.widths[i], right[i] - left[i]) << "peak " << found.peaks[i];
    }
}

TEST(PeakSearch, ProminenceWalksTheWholeSpectrumToTheFirstHigherSample) {
    // The small peak at 5 sits on the flank of a higher one: its left walk stops at index 3
    // (value 8 > 6) with base 4; its right walk crosses the far valley at 9 and stops at 10.
    const QVector<double> data{0, 4, 6, 8, 1, 6, 5, 5, 3, 2, 7, 0};
    const Model::PeakSearch found = Model::findPeaks(data, 0, 0, 0, 0);
    ASSERT_EQ(found.peaks, (QVector<int>{3, 5, 10}));
    EXPECT_EQ(found.left_bases[1], 4);
    EXPECT_EQ(found.right_bases[1], 9);
    EXPECT_EQ(found.prominences[1], 6 - 2);
    // The peak at 10 walks left past every sample up to 3 (8 > 7) and right to the end.
    EXPECT_EQ(found.left_bases[2], 4);
    EXPECT_EQ(found.right_bases[2], 11);
    EXPECT_EQ(found.prominences[2], 7 - 1);
}

// --- widths -------------------------------------------------------------------------------------

struct WidthCase {
    const char* name;
    QVector<double> data;
    int peak;
    double width, height, left, right;
};

void PrintTo(const WidthCase& c, std::ostream* os) {
    *os << c.name;
}

class PeakWidth : public ::testing::TestWithParam<WidthCase> {};

TEST_P(PeakWidth, IsMeasuredAtHalfTheProminence) {
    const WidthCase& c = GetParam();
    const Model::PeakWidths w = Model::findWidths(c.data, {c.peak});
    ASSERT_EQ(w.widths.size(), 1);
    EXPECT_DOUBLE_EQ(w.width_heights[0], c.height);
    EXPECT_DOUBLE_EQ(w.left_ips[0], c.left);
    EXPECT_DOUBLE_EQ(w.right_ips[0], c.right);
    EXPECT_NEAR(w.widths[0], c.width, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Data, PeakWidth,
    ::testing::Values(
        WidthCase{"Triangle", {0, 5, 10, 5, 0}, 2, 2.0, 5.0, 1.0, 3.0},
        WidthCase{"Plateau", {0, 4, 4, 4, 0}, 2, 3.0, 2.0, 0.5, 3.5},
        // Sample exactly at the level: no interpolation on that side.
        WidthCase{"SampleOnTheLevel", {0, 2, 4, 1, 0}, 2, 1.0 + 2.0 / 3, 2.0, 1.0, 2.0 + 2.0 / 3},
        // The higher right base sets the level: 10 - (10 - 6) / 2 = 8.
        WidthCase{"UnequalBases", {0, 10, 6, 20}, 1, 0.7, 8.0, 0.8, 1.5},
        // Not a local maximum: its own value is both base and level.
        WidthCase{"NotAPeak", {0, 5, 10, 5, 0}, 1, 0.0, 5.0, 1.0, 1.0},
        WidthCase{"FirstSample", {3, 1, 0}, 0, 0.0, 3.0, 0.0, 0.0}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(PeakWidths, PositionOutsideTheDataIsRefused) {
    EXPECT_THROW(Model::findWidths(EXAMPLE, {5, 10}), std::out_of_range);
    EXPECT_THROW(Model::findWidths(EXAMPLE, {-1}), std::out_of_range);
    EXPECT_THROW(Model::findWidths({}, {0}), std::out_of_range);
    const Model::PeakWidths none = Model::findWidths(EXAMPLE, {});
    EXPECT_TRUE(none.widths.isEmpty());
    EXPECT_TRUE(none.right_ips.isEmpty());
}

// --- cleaning
// -------------------------------------------------------------------------------------

TEST(PeakData, CleaningReplacesNotANumberAndInfinities) {
    EXPECT_EQ(Model::cleanData({NaN, INF, -INF, -2.5, 0.0, 7.0}),
              (QVector<double>{0.0, MAX, LOWEST, -2.5, 0.0, 7.0}));
}

TEST_P(LocalMaxima, NotANumberCountsAsZero) {
    // The same cases with every 0 written as not-a-number find the same peaks.
    QVector<double> data = GetParam().data;
    for (double& v : data)
        if (v == 0.0)
            v = NaN;
    EXPECT_EQ(allPeaks(data), GetParam().peaks);
}

TEST(PeakData, NotANumberNextToAPeakIsALowerNeighbour) {
    EXPECT_EQ(allPeaks({0, 3, NaN, 0}), QVector<int>{1});
    // A not-a-number valley is the base: prominence 6 - 1, not 0.
    const Model::PeakSearch found = Model::findPeaks({2, NaN, 6, 1}, 0, 0, 0, 0);
    ASSERT_EQ(found.peaks, QVector<int>{2});
    EXPECT_EQ(found.left_bases[0], 1);
    EXPECT_DOUBLE_EQ(found.prominences[0], 5.0);
    EXPECT_DOUBLE_EQ(found.width_heights[0], 3.5);
    // A negative peak beside not-a-number (read as 0) is no peak at all.
    EXPECT_TRUE(allPeaks({NaN, -1, NaN}).isEmpty());
}

TEST(PeakData, ExtremeValuesGiveNoNotANumberAnywhere) {
    for (const QVector<double>& data :
         {QVector<double>{-INF, INF, -INF}, QVector<double>{LOWEST, MAX, LOWEST, MAX, LOWEST},
          QVector<double>{0, INF, INF, 0}, QVector<double>{-INF, 5, -INF, 5, 0},
          QVector<double>{LOWEST, MAX / 2, -MAX / 2, MAX, 0}}) {
        const Model::PeakSearch found = Model::findPeaks(data, 0, 0, 0, 0);
        ASSERT_FALSE(found.peaks.isEmpty());
        for (int i = 0; i < found.peaks.size(); ++i) {
            EXPECT_GE(found.prominences[i], 0.0);
            for (const double v :
                 {found.widths[i], found.width_heights[i], found.left_ips[i], found.right_ips[i],
                  found.left_thresholds[i], found.right_thresholds[i]})
                EXPECT_FALSE(std::isnan(v));
            EXPECT_TRUE(std::isfinite(found.width_heights[i]));
            EXPECT_LE(found.left_ips[i], found.peaks[i]);
            EXPECT_GE(found.right_ips[i], found.peaks[i]);
            EXPECT_GE(found.left_ips[i], found.left_bases[i]);
            EXPECT_LE(found.right_ips[i], found.right_bases[i]);
        }
    }
}

TEST(PeakData, PeakFromLowestToLargestDoubleIsMeasuredHalfWay) {
    const Model::PeakSearch found = Model::findPeaks({-INF, INF, -INF}, 0, 0, 1e308, 0);
    ASSERT_EQ(found.peaks, QVector<int>{1});
    // The prominence exceeds the double range; the level is half-way, at 0.
    EXPECT_EQ(found.prominences[0], INF);
    EXPECT_DOUBLE_EQ(found.width_heights[0], 0.0);
    EXPECT_DOUBLE_EQ(found.left_ips[0], 0.5);
    EXPECT_DOUBLE_EQ(found.right_ips[0], 1.5);
    EXPECT_DOUBLE_EQ(found.widths[0], 1.0);
    // Threshold steps of infinite size meet any threshold; a peak of the largest double any
    // height.
    EXPECT_EQ(Model::findPeaks({-INF, INF, -INF}, MAX, MAX, MAX, 1.0).peaks, QVector<int>{1});
}

// --- a spectrum's worth of lines ---------------------------------------------------------------

struct LinesCase {
    int lines;
};

void PrintTo(const LinesCase& c, std::ostream* os) {
    *os << c.lines << " lines";
}

class SpectrumLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(SpectrumLines, EachLineOnANoisyBaselineIsOnePeakUnderTheDefaults) {
    const int lines = GetParam().lines;
    QVector<double> data(3694);
    for (int i = 0; i < data.size(); ++i)
        data[i] = 1000.0 + ((i * 7919) % 101 - 50); // baseline with ripple of +-50 counts
    QVector<int> centres;
    for (int k = 0; k < lines; ++k) {
        const int centre = 100 + 170 * k;
        centres.append(centre);
        for (int i = centre - 40; i <= centre + 40; ++i)
            data[i] += 20000.0 * std::exp(-0.5 * std::pow((i - centre) / 5.0, 2));
    }
    const Model::PeakSearch found =
        Model::findPeaks(data, PeakFinderDefaults::MIN_HEIGHT, PeakFinderDefaults::MIN_THRESHOLD,
                         PeakFinderDefaults::MIN_PROMINENCE, PeakFinderDefaults::MIN_WIDTH);
    EXPECT_EQ(found.peaks, centres);
    EXPECT_EQ(found.peaks.size() >= PeakFinderDefaults::MAX_NUM_PEAKS,
              lines >= PeakFinderDefaults::MAX_NUM_PEAKS);
    // A Gaussian's full width at half maximum is 2.355 sigma: about 11.8 samples.
    for (const double w : found.widths)
        EXPECT_NEAR(w, 11.8, 0.3);
}

INSTANTIATE_TEST_SUITE_P(Counts, SpectrumLines,
                         ::testing::Values(LinesCase{1}, LinesCase{19}, LinesCase{20}));

} // namespace
