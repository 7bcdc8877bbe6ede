/*
 * Tests the spectrum peak search of SpectrometerPlotModel: findPeaks (local maxima filtered by
 * height, threshold, prominence and width), findWidths (width measured at given positions) and
 * cleanData (non-finite samples replaced). Hand-worked examples fix exact numbers. Parameterised
 * suites cover the local-maximum rules, each condition at and just past its boundary, not-a-number
 * and extreme values, and a synthetic spectrum under the application defaults. A plain reference
 * search in the reference namespace then has to agree exactly with the model on many data sets,
 * under conditions taken from the reference's own peak properties.
 */
#include "numeric/SpectrometerPlotModel.h"

#include "app/Defaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Model = SpectrometerPlotModel;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();
// MAX and LOWEST are the largest and most negative finite doubles; cleanData maps +INF and -INF
// onto them, as the cleaning test below checks.
constexpr double MAX = std::numeric_limits<double>::max();
constexpr double LOWEST = std::numeric_limits<double>::lowest();

// LOWEST for height and threshold means no local maximum fails on its value or its neighbour
// steps, so the result is the unfiltered list of local maxima that the LocalMaxima cases compare
// against.
QVector<int> allPeaks(const QVector<double>& data) {
    return Model::findPeaks(data, LOWEST, LOWEST, 0.0, 0.0).peaks;
}

// --- the worked example --------------------------------------------------------------------------

const QVector<double> EXAMPLE{0, 2, 5, 3, 4, 9, 4, 1, 1, 0};

// Peak 2 (value 5) walks left to index 0 (value 0) and right to index 3 (value 3, before 9 stops
// it), so prominence is 5 - max(0, 3) = 2. Peak 5 (value 9) walks to both ends; the first 0 met on
// each side is its base, giving 9 - 0 = 9. The thresholds are 5-2, 5-3 and 9-4, 9-4.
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

// Prominence 3 drops peak 2 (prominence 2). Peak 5's level is 9 - 9/2 = 4.5; on the left, 4 at
// index 4 is the first sample below it, so 4 + (4.5-4)/(9-4) = 4.1; on the right, 6 - 0.5/5 = 5.9.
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

// findWidths measures the positions it is given, in that order, without a search; here 5 comes
// before 2, and the results follow that order.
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

// gtest prints the case through this overload, so a failure shows the case name rather than the
// raw data.
void PrintTo(const MaximaCase& c, std::ostream* os) {
    *os << c.name;
}

class LocalMaxima : public ::testing::TestWithParam<MaximaCase> {};

TEST_P(LocalMaxima, AreFoundAtTheMiddleOfEachRaisedRun) {
    EXPECT_EQ(allPeaks(GetParam().data), GetParam().peaks);
}

// Builds 200 zeros with a flat top of 7 from `from` to `to`, with a 3 before it and a 2 after it.
// `from` must be at least 1 and `to` at most 198. The expected peak is the middle of the top,
// rounded down: 100..103 gives 101 and 100..101 gives 100.
QVector<double> flatTop(int from, int to) {
    QVector<double> data(200, 0.0);
    for (int i = from; i <= to; ++i)
        data[i] = 7.0;
    data[from - 1] = 3.0;
    data[to + 1] = 2.0;
    return data;
}

// The edge samples have only one neighbour and are never peaks. A run counts only if a lower
// sample follows it: it must not reach the end, start at index 0, or rise further
// (PlateauWithHigherRight). In Several, the plateau at 11..12 gives (11 + 12) / 2 = 11.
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

// Every condition is inclusive (a value equal to its limit passes), and a peak must meet all four
// at once.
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

// HeightInclusive keeps the peak of exactly 4. ThresholdSmallerStepCounts drops peak 1, whose
// right step of 3 is below 4, even though its left step is 4. WidthExcludesNarrow drops widths 7/6
// and 1.0. EachConditionAlone shows the conditions combine: height 4 removes 11, width 1.2 removes
// 1 and 4, and only 8 is left. Under the application defaults none of these small peaks passes.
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

// The bases come from a strict less-than, so of equal low samples the one nearest the peak is the
// base. Peak 11 is the plateau 11..12: its right threshold is 3 - 3 = 0 and its right crossing is
// 13 - (1.5-1)/(3-1) = 12.75.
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
    // The middle peak's prominence is 6 - max(1, 2) = 4. Its higher base, 2 at index 9, sets the
    // reference level, not the nearer valley of 1.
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

// Each expected value follows from the reference walk. Plateau: level 4 - 4/2 = 2, crossings 0 +
// 2/4 and 4 - 2/4. UnequalBases: the right walk stops at 20, so its base is 6, prominence 4, level
// 8, left crossing 8/10 = 0.8 and right crossing 2 - 2/4 = 1.5. NotAPeak and FirstSample have
// prominence 0, so both crossings sit on the position itself and the width is 0.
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

// A position below 0 or at or past the data size throws std::out_of_range; with empty data every
// position is out of range. An empty list of positions gives empty results and no error.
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

// Every comparison with not-a-number is false. Matching peaks here therefore show that the search
// compares cleaned values (NaN read as 0), not the raw samples.
TEST_P(LocalMaxima, NotANumberCountsAsZero) {
    // The same cases with every 0 written as not-a-number find the same peaks.
    QVector<double> data = GetParam().data;
    for (double& v : data)
        if (v == 0.0)
            v = NaN;
    EXPECT_EQ(allPeaks(data), GetParam().peaks);
}

TEST(PeakData, NotANumberNextToAPeakIsALowerNeighbour) {
    // The NaN at index 2 reads as 0, below 3, so index 1 is a peak. In the second search the NaN
    // at index 1 is the left base (0), the right base is 1, the prominence is 6 - 1 = 5 and the
    // level is 6 - 5/2 = 3.5.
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

// After cleaning, these samples lie at or near the ends of the double range, so differences such
// as MAX - LOWEST overflow to infinity. The checks require the derived values to stay free of NaN
// and the level to stay finite. The crossings must also bracket the peak and lie within its bases.
TEST(PeakData, ExtremeValuesGiveNoNotANumberAnywhere) {
    for (const QVector<double>& data :
         {QVector<double>{-INF, INF, -INF}, QVector<double>{LOWEST, MAX, LOWEST, MAX, LOWEST},
          QVector<double>{0, INF, INF, 0}, QVector<double>{-INF, 5, -INF, 5, 0},
          QVector<double>{LOWEST, MAX / 2, -MAX / 2, MAX, 0}}) {
        const Model::PeakSearch found = Model::findPeaks(data, 0, 0, 0, 0);
        // Each data set holds at least one sample or plateau with strictly lower cleaned
        // neighbours, e.g. the plateau 1..2 of {0, INF, INF, 0} gives peak 1.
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
    // After cleaning this is LOWEST, MAX, LOWEST. The prominence limit 1e308 is below the infinite
    // prominence, so the peak stays.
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

// 3694 samples on a baseline of 1000 with a repeating ripple of -50..+50. Each line is a Gaussian
// of height 20000 and sigma 5, added over its centre ±40 samples. Line k sits at 100 + 170k, so 20
// lines end at 3330 + 40 = 3370, inside the data. Under the defaults, exactly the line centres
// must be found, and no ripple maximum.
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
    // The found count and the line count must be on the same side of MAX_NUM_PEAKS, so the search
    // never caps the result below the number of real lines.
    EXPECT_EQ(found.peaks.size() >= PeakFinderDefaults::MAX_NUM_PEAKS,
              lines >= PeakFinderDefaults::MAX_NUM_PEAKS);
    // A Gaussian's full width at half maximum is 2.355 sigma: about 11.8 samples.
    for (const double w : found.widths)
        EXPECT_NEAR(w, 11.8, 0.3);
}

// 19 and 20 lines sit next to each other to exercise that comparison on both sides.
INSTANTIATE_TEST_SUITE_P(Counts, SpectrumLines,
                         ::testing::Values(LinesCase{1}, LinesCase{19}, LinesCase{20}));

// --- against a plain reading of the definitions -------------------------------------------------

// The peak search written out as plainly as the header describes it, without any shortcut: every
// local maximum is walked to both bases and measured, and only then held against the conditions.
// The model must agree with it to the last bit on any data.
namespace reference {

// Mirrors the mapping that the cleaning test above expects of cleanData.
std::vector<double> clean(const QVector<double>& data) {
    std::vector<double> x;
    for (const double v : data) {
        if (std::isnan(v))
            x.push_back(0.0);
        else if (v == INF)
            x.push_back(MAX);
        else if (v == -INF)
            x.push_back(LOWEST);
        else
            x.push_back(v);
    }
    return x;
}

// Scans indices 1 to n-2 for a strict rise, then extends over the run of equal samples. Only a
// strictly lower sample after the run makes the middle of the run (rounded down) a peak, after
// which the scan skips past the run. A run that rises or reaches the end gives nothing, and its
// later samples fail the strict rise test by themselves. With n below 3 the loop never runs.
std::vector<int> localMaxima(const std::vector<double>& x) {
    std::vector<int> peaks;
    const int n = int(x.size());
    for (int i = 1; i < n - 1; ++i) {
        if (!(x[i - 1] < x[i]))
            continue;
        int end = i; // last sample of the run of samples equal to x[i]
        while (end + 1 < n && x[end + 1] == x[i])
            ++end;
        if (end + 1 < n && x[end + 1] < x[i]) {
            peaks.push_back((i + end) / 2);
            i = end;
        }
    }
    return peaks;
}

struct Peak {
    int position = 0;
    double prominence = 0, width = 0, width_height = 0, left_ip = 0, right_ip = 0;
    int left_base = 0, right_base = 0;
};

// Bases, prominence and width of any sample position. The data here stays within the double range
// for every difference taken.
Peak measure(const std::vector<double>& x, int position) {
    Peak p;
    p.position = position;
    // Both walks move outward while samples are no higher than the peak and stop at the first
    // higher one or the data edge. A strict less-than keeps the nearest of equal lows. The base
    // can be the position itself, so the prominence is never negative for finite data.
    const double top = x[position];
    const int n = int(x.size());
    p.left_base = position;
    for (int i = position; i >= 0 && x[i] <= top; --i)
        if (x[i] < x[p.left_base])
            p.left_base = i;
    p.right_base = position;
    for (int i = position; i < n && x[i] <= top; ++i)
        if (x[i] < x[p.right_base])
            p.right_base = i;
    p.prominence = top - std::max(x[p.left_base], x[p.right_base]);

    // The worked examples put the level at half the prominence below the top, e.g. 5 - 2/2 = 4.
    p.width_height = top - p.prominence * Model::REL_HEIGHT;
    const double level = p.width_height;
    int i = position;
    // Walks down to the first sample not above the level, stopping at the base at the latest. It
    // interpolates linearly toward the next sample inward only when that sample is strictly below
    // the level; a sample exactly on the level is the crossing itself. In that case i is never the
    // position, since the top is never below the level, so i + 1 and i - 1 are always inside the
    // data.
    while (i > p.left_base && x[i] > level)
        --i;
    p.left_ip = i;
    if (x[i] < level)
        p.left_ip += (level - x[i]) / (x[i + 1] - x[i]);
    i = position;
    while (i < p.right_base && x[i] > level)
        ++i;
    p.right_ip = i;
    if (x[i] < level)
        p.right_ip -= (level - x[i]) / (x[i - 1] - x[i]);
    p.width = p.right_ip - p.left_ip;
    return p;
}

Model::PeakSearch findPeaks(const QVector<double>& data, double height, double threshold,
                            double prominence, double width) {
    Model::PeakSearch found;
    const std::vector<double> x = clean(data);
    for (const int position : localMaxima(x)) {
        const Peak p = measure(x, position);
        // Local maxima lie between 1 and n-2, so both neighbours exist; each threshold step is the
        // peak minus one neighbour, and both must meet the threshold.
        const double leftStep = x[position] - x[position - 1];
        const double rightStep = x[position] - x[position + 1];
        // The negated comparisons make a not-a-number limit reject every peak. The NaN condition
        // sets in AgainstReference hold the model to the same behaviour.
        if (!(x[position] >= height) || !(leftStep >= threshold) || !(rightStep >= threshold) ||
            !(p.prominence >= prominence) || !(p.width >= width))
            continue;
        found.peaks.append(position);
        found.peak_heights.append(x[position]);
        found.left_thresholds.append(leftStep);
        found.right_thresholds.append(rightStep);
        found.prominences.append(p.prominence);
        found.left_bases.append(p.left_base);
        found.right_bases.append(p.right_base);
        found.widths.append(p.width);
        found.width_heights.append(p.width_height);
        found.left_ips.append(p.left_ip);
        found.right_ips.append(p.right_ip);
    }
    return found;
}

} // namespace reference

// Compares every sequence with exact equality, with no tolerance, so the model must reproduce the
// reference's arithmetic.
void expectSameSearch(const Model::PeakSearch& ours, const Model::PeakSearch& expected) {
    EXPECT_EQ(ours.peaks, expected.peaks);
    EXPECT_EQ(ours.peak_heights, expected.peak_heights);
    EXPECT_EQ(ours.left_thresholds, expected.left_thresholds);
    EXPECT_EQ(ours.right_thresholds, expected.right_thresholds);
    EXPECT_EQ(ours.prominences, expected.prominences);
    EXPECT_EQ(ours.left_bases, expected.left_bases);
    EXPECT_EQ(ours.right_bases, expected.right_bases);
    EXPECT_EQ(ours.widths, expected.widths);
    EXPECT_EQ(ours.width_heights, expected.width_heights);
    EXPECT_EQ(ours.left_ips, expected.left_ips);
    EXPECT_EQ(ours.right_ips, expected.right_ips);
}

// A fixed seed makes each generated case the same on every run with the same standard library.
QVector<double> gaussianNoise(int size, unsigned seed) {
    std::mt19937 generator(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    QVector<double> data(size);
    for (double& v : data)
        v = noise(generator);
    return data;
}

// Whole numbers from a small range: plenty of plateaus and equal neighbours.
QVector<double> smallWholeNumbers(int size, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> value(0, 3);
    QVector<double> data(size);
    for (double& v : data)
        v = value(generator);
    return data;
}

// Emission lines on a sloping continuum with noise, as a lamp gives: long walks to the bases and
// many small maxima far below the prominence limit.
QVector<double> lampLike(unsigned seed) {
    std::mt19937 generator(seed);
    std::normal_distribution<double> noise(0.0, 35.0);
    QVector<double> data(3694);
    for (int i = 0; i < data.size(); ++i) {
        double v = 1200.0 + 0.6 * i;
        for (const double centre : {300.0, 1100.0, 1150.0, 2500.0, 3600.0})
            v += (centre * 11.0) * std::exp(-0.5 * std::pow((i - centre) / 4.0, 2));
        data[i] = v + noise(generator);
    }
    return data;
}

// Samples not-a-number and infinite at every `step`-th position, on whole-number data.
QVector<double> withNonFinite(QVector<double> data, int step, double value) {
    for (int i = step / 2; i < data.size(); i += step)
        data[i] = value;
    return data;
}

struct ReferenceCase {
    const char* name;
    QVector<double> data;
};

void PrintTo(const ReferenceCase& c, std::ostream* os) {
    *os << c.name;
}

class AgainstReference : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(AgainstReference, EveryPeakAndPropertyMatchesUnderEachCondition) {
    const QVector<double>& data = GetParam().data;
    // The reference result without any limit supplies the peak properties from which the boundary
    // conditions below are built.
    const Model::PeakSearch all = reference::findPeaks(data, LOWEST, LOWEST, LOWEST, LOWEST);

    struct Conditions {
        double height, threshold, prominence, width;
    };
    std::vector<Conditions> conditions{
        {LOWEST, LOWEST, LOWEST, LOWEST},
        {0, 0, 0, 0},
        {PeakFinderDefaults::MIN_HEIGHT, PeakFinderDefaults::MIN_THRESHOLD,
         PeakFinderDefaults::MIN_PROMINENCE, PeakFinderDefaults::MIN_WIDTH},
        {NaN, 0, 0, 0},
        {0, 0, NaN, 0},
        {0, 0.5, 1, 1.5},
    };
    // Each peak's own prominence is the tightest limit it still meets; the next double above it
    // is the loosest it misses. The same for the other three properties. Of a long spectrum's many
    // small prominences a sample is enough; the highest ones are all taken.
    const std::set<double> distinct(all.prominences.begin(), all.prominences.end());
    const std::vector<double> prominences(distinct.begin(), distinct.end());
    const int size = int(prominences.size());
    for (int i = 0; i < size; ++i) {
        // The set is sorted ascending. Every (size/40)-th prominence is kept, plus the last 30,
        // which are the highest. With 400 distinct values that is every 10th; with fewer than 40,
        // all of them.
        if (i % std::max(1, size / 40) != 0 && i < size - 30)
            continue;
        conditions.push_back({LOWEST, LOWEST, prominences[i], LOWEST});
        // The next double above the peak's own prominence is the smallest limit it must fail. The
        // previous line is the largest it still meets.
        conditions.push_back({LOWEST, LOWEST, std::nextafter(prominences[i], INF), LOWEST});
    }
    // Every max(3, peaks/20)-th peak lends its own values as limits. The threshold is the smaller
    // of its two steps, the tightest value both sides still meet. Each such limit sits exactly on
    // that peak's inclusive boundary.
    for (int i = 0; i < all.peaks.size(); i += std::max(3, all.peaks.size() / 20)) {
        conditions.push_back({all.peak_heights[i], LOWEST, LOWEST, LOWEST});
        conditions.push_back(
            {LOWEST, std::min(all.left_thresholds[i], all.right_thresholds[i]), LOWEST, LOWEST});
        conditions.push_back({LOWEST, LOWEST, LOWEST, all.widths[i]});
        conditions.push_back({LOWEST, LOWEST, all.prominences[i], all.widths[i]});
    }

    for (const Conditions& c : conditions) {
        SCOPED_TRACE(::testing::Message()
                     << "height " << c.height << ", threshold " << c.threshold << ", prominence "
                     << c.prominence << ", width " << c.width);
        expectSameSearch(Model::findPeaks(data, c.height, c.threshold, c.prominence, c.width),
                         reference::findPeaks(data, c.height, c.threshold, c.prominence, c.width));
    }
}

// Every sample position is measured, peak or not, against reference::measure. Positions are listed
// forward and then in reverse, so the model must handle any order and repeated positions.
TEST_P(AgainstReference, WidthsOfEverySamplePositionMatch) {
    const QVector<double>& data = GetParam().data;
    const std::vector<double> x = reference::clean(data);
    QVector<int> positions;
    for (int i = 0; i < data.size(); ++i)
        positions.append(i);
    // Positions in any order, repeated too.
    positions.append(positions);
    // Only the appended copy is reversed: 0 .. n-1 is followed by n-1 .. 0.
    std::reverse(positions.begin() + data.size(), positions.end());

    const Model::PeakWidths widths = Model::findWidths(data, positions);
    ASSERT_EQ(widths.widths.size(), positions.size());
    for (int k = 0; k < positions.size(); ++k) {
        const reference::Peak p = reference::measure(x, positions[k]);
        SCOPED_TRACE(::testing::Message() << "position " << positions[k]);
        EXPECT_EQ(widths.widths[k], p.width);
        EXPECT_EQ(widths.width_heights[k], p.width_height);
        EXPECT_EQ(widths.left_ips[k], p.left_ip);
        EXPECT_EQ(widths.right_ips[k], p.right_ip);
        // Returns after the first failing position so one fault does not print thousands of
        // failures.
        if (HasFailure())
            return;
    }
}

// Short hand-made shapes probe edges, plateaus, ties between bases and non-finite samples. The
// seeded noise, small whole numbers and lamp-like cases add large numbers of peaks, equal
// neighbours and long walks to distant bases.
INSTANTIATE_TEST_SUITE_P(
    Data, AgainstReference,
    ::testing::Values(
        ReferenceCase{"Empty", {}}, ReferenceCase{"ThreeSamples", {1, 4, 2}},
        ReferenceCase{"PeaksNextToTheEdges", {0, 5, 1, 2, 1, 6, 0}},
        ReferenceCase{"PlateausAtTheEdges", {4, 4, 1, 3, 3, 0, 2, 2}},
        // The valley right after a plateau peak is the base of the next peak on both sides.
        ReferenceCase{"ValleyAfterAPlateau", {0, 5, 5, -10, 8, -10, 20, 0}},
        ReferenceCase{"ValleyAfterAPeak", {0, 5, -10, 8, -10, 20, 0}},
        ReferenceCase{"DeepestSampleFirst", {-50, 2, 1, 9, 3, 8, 4, 7, 5, 6, 5.5}},
        ReferenceCase{"DeepestSampleLast", {5.5, 6, 5, 7, 4, 8, 3, 9, 1, 2, -50}},
        ReferenceCase{"EqualBasesOnBothSides", {1, 3, 1, 5, 1, 3, 1, 5, 1}},
        ReferenceCase{"AllEqual", QVector<double>(50, 2.0)},
        ReferenceCase{"NotANumberValleys", {NaN, 3, NaN, 5, NaN, 4, 4, NaN, 6, NaN}},
        ReferenceCase{"InfinitePeak", {0, 1, INF, 1, 0, 2, 0}},
        ReferenceCase{"ValleyAtTheLowestDouble", {3, 8, 2, 6, -INF, 5, 1, 9, 0}},
        ReferenceCase{"GaussianNoise", gaussianNoise(500, 1)},
        ReferenceCase{"GaussianNoiseAgain", gaussianNoise(64, 2)},
        ReferenceCase{"SmallWholeNumbers", smallWholeNumbers(400, 3)},
        ReferenceCase{"SmallWholeNumbersShort", smallWholeNumbers(12, 4)},
        ReferenceCase{"WholeNumbersWithNotANumber",
                      withNonFinite(smallWholeNumbers(300, 5), 7, NaN)},
        ReferenceCase{"NoiseWithNotANumber", withNonFinite(gaussianNoise(300, 6), 11, NaN)},
        ReferenceCase{"LampLike", lampLike(7)}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
