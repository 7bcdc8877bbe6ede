#include "device/AutoExposure.h"

#include <QVector>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using Outcome = AutoExposure::Outcome;

// A sensor whose highest count is dark + rate * time, clipped at full scale; `wobble` scales the
// light of frame n by wobble[n % size] (a lamp that flickers).
struct Sensor {
    double dark = 1000.0;
    double rate = 0.0; // counts per microsecond at the peak
    QVector<double> wobble{1.0};

    double peak(double itime_us, int frame) const {
        const double light = rate * itime_us * wobble[frame % wobble.size()];
        return std::min(AutoExposure::FULL_SCALE, dark + light);
    }
};

struct SearchRun {
    AutoExposure search;
    std::vector<double> times; // of the frames taken
};

SearchRun runSearch(const Sensor& sensor, double start_us, double target = 0.8) {
    SearchRun run{AutoExposure(start_us, target), {}};
    while (run.search.outcome() == Outcome::Running) {
        run.times.push_back(run.search.itime());
        run.search.take(sensor.peak(run.search.itime(), run.search.frames()));
        if (run.search.frames() > AutoExposure::MAX_FRAMES)
            break; // a search that never ends fails below
    }
    return run;
}

// 52428 counts (80 % of full scale) above a dark level of 1000 are reached at 12.4 ms.
constexpr double RATE_12_4_MS = (0.8 * 65535.0 - 1000.0) / 12400.0;
// The same at 1.1 ms: a bright source that saturates at every time from 10 ms up.
constexpr double RATE_1_1_MS = (0.8 * 65535.0 - 1000.0) / 1100.0;

struct Case {
    std::string name;
    Sensor sensor;
    double start_us;
    Outcome outcome;
    double itime_us; // kept at the end
    int frames;
    std::string summary;
};

class AutoExposureCases : public ::testing::TestWithParam<Case> {};

TEST_P(AutoExposureCases, EndsWithTheExpectedTime) {
    const Case& c = GetParam();
    const SearchRun run = runSearch(c.sensor, c.start_us);
    EXPECT_EQ(run.search.outcome(), c.outcome);
    EXPECT_NEAR(run.search.resultItime(), c.itime_us, 0.5);
    EXPECT_EQ(run.search.frames(), c.frames);
    EXPECT_EQ(run.search.summary().toStdString(), c.summary);
    EXPECT_LE(run.search.frames(), AutoExposure::MAX_FRAMES);
    for (double t : run.times) {
        EXPECT_GE(t, 50.0);
        EXPECT_LE(t, 10'000'000.0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Responses, AutoExposureCases,
    ::testing::Values(
        // 1 ms: scaled to 10.19 ms (the dark level makes it short), then the line: 12.40 ms.
        Case{"DimStartThenLine",
             {1000.0, RATE_12_4_MS},
             1000.0,
             Outcome::Reached,
             12400.0,
             3,
             "Integration time 12.40 ms: peak at 80 % of full scale"},
        // 100 ms saturates: a tenth of it, 10 ms, gives 65 %, scaled to 12.34 ms (within 5 %).
        Case{"SaturatedStartJumpsDown",
             {1000.0, RATE_12_4_MS},
             100000.0,
             Outcome::Reached,
             12340.0,
             3,
             "Integration time 12.34 ms: peak at 80 % of full scale"},
        // A bright source from the longest time: saturated at 10 s, 1 s, 100 ms and 10 ms; 1 ms
        // gives 73 %, scaled to 1.10 ms, where it sits at the target.
        Case{"BrightFromTheLongest",
             {1000.0, RATE_1_1_MS},
             1.0e7,
             Outcome::Reached,
             1100.0,
             6,
             "Integration time 1.10 ms: peak at 80 % of full scale"},
        // A very bright source, at the target at 0.2 ms: saturated down to 1 ms, 41 % at 0.1 ms.
        Case{"VeryBrightFromTheLongest",
             {1000.0, (0.8 * 65535.0 - 1000.0) / 200.0},
             1.0e7,
             Outcome::Reached,
             200.0,
             7,
             "Integration time 0.20 ms: peak at 80 % of full scale"},
        // A high dark level (20000 counts) under a bright source: saturated down to 10 ms, 55 % at
        // 1 ms, scaled to 1.45 ms (66 %: the dark level makes scaling short), then the line.
        Case{"HighDarkLevelBright",
             {20000.0, (0.8 * 65535.0 - 20000.0) / 2000.0},
             1.0e7,
             Outcome::Reached,
             2000.0,
             7,
             "Integration time 2.00 ms: peak at 80 % of full scale"},
        // A dark level above the target under a bright source: saturated down to 10 ms, then the
        // peak stays above the target at 1 ms and 0.86 ms; the first frame's time is kept.
        Case{"HighDarkLevelAboveTargetBright",
             {60000.0, 1.0},
             1.0e7,
             Outcome::NoResponse,
             1.0e7,
             6,
             "The peak stays above the target: 93 % of full scale at 1.00 ms, 93 % at 0.86 ms (a "
             "dark level above the target)"},
        // Saturated at every time from the longest to the shortest: said so, within the frames.
        Case{"SaturatedEverywhereFromTheLongest",
             {1000.0, 5000.0},
             1.0e7,
             Outcome::Saturated,
             50.0,
             7,
             "Saturated even at 0.05 ms"},
        // Already on target: one frame.
        Case{"OnTarget",
             {1000.0, RATE_12_4_MS},
             12400.0,
             Outcome::Reached,
             12400.0,
             1,
             "Integration time 12.40 ms: peak at 80 % of full scale"},
        // A dim source needs seconds: scaling, then the line.
        Case{"DimSourceSeconds",
             {1000.0, (0.8 * 65535.0 - 1000.0) / 4.0e6},
             1000.0,
             Outcome::Reached,
             4.0e6,
             4,
             "Integration time 4000.00 ms: peak at 80 % of full scale"},
        // 10 s gives 20 % of full scale: too dark, 10 s kept.
        Case{"TooDark",
             {1000.0, 12107.0 / 1.0e7},
             1000.0,
             Outcome::TooDark,
             1.0e7,
             4,
             "Too dark even at 10 s: peak at 20 % of full scale"},
        // A constant signal below the target: scaled to 2.62 ms, then long enough for the least
        // light that reaches the target by 10 s (3.24365 counts per ms) to rise twice the noise
        // margin (2621.4 counts): 2.62 + 808.16 ms, on the grid 810.78 ms.
        Case{"ConstantBelow",
             {20000.0, 0.0},
             1000.0,
             Outcome::NoResponse,
             1000.0,
             3,
             "The peak hardly rises with the integration time: 31 % of full scale at 2.62 ms, 31 % "
             "at 810.78 ms (too little light even at 10 s, or a constant signal)"},
        // A dark level above the target: shorter times do not bring the peak down.
        Case{"DarkAboveTarget",
             {60000.0, 0.0},
             1000.0,
             Outcome::NoResponse,
             1000.0,
             2,
             "The peak stays above the target: 92 % of full scale at 1.00 ms, 92 % at 0.87 ms (a "
             "dark level above the target)"},
        // A dark level above the target with some light: the line through two frames meets zero
        // time above the target.
        Case{"DarkAboveTargetWithLight",
             {58000.0, 2.0},
             1000.0,
             Outcome::NoResponse,
             1000.0,
             2,
             "The peak stays above the target: 92 % of full scale at 1.00 ms, 91 % at 0.87 ms (a "
             "dark level above the target)"},
        // Saturated at every time down to the shortest.
        Case{"SaturatedAtShortest",
             {1000.0, 5000.0},
             1000.0,
             Outcome::Saturated,
             50.0,
             3,
             "Saturated even at 0.05 ms"},
        // Saturated at 1 ms and 0.1 ms, 89 % at 0.05 ms: too bright.
        Case{"TooBrightAtShortest",
             {1000.0, 57000.0 / 50.0},
             1000.0,
             Outcome::TooBright,
             50.0,
             3,
             "Too bright even at 0.05 ms: peak at 89 % of full scale"}),
    [](const ::testing::TestParamInfo<Case>& param) { return param.param.name; });

TEST(AutoExposure, FlickeringLightKeepsTheFrameClosestToTheTarget) {
    // Light that flickers by 30 % either way never settles within 5 %: of the 8 frames taken the
    // search keeps the time of the unsaturated one whose peak lay closest to the target.
    const Sensor sensor{1000.0, RATE_12_4_MS, {1.3, 0.7}};
    const SearchRun run = runSearch(sensor, 1000.0);
    ASSERT_EQ(run.search.outcome(), Outcome::FrameLimit);
    ASSERT_EQ(run.times.size(), 8u);
    double best_time = 0.0;
    double best_distance = 1e300;
    for (size_t i = 0; i < run.times.size(); ++i) {
        const double peak = sensor.peak(run.times[i], static_cast<int>(i));
        if (AutoExposure::saturated(peak))
            continue;
        const double distance = std::abs(peak - 0.8 * 65535.0);
        if (distance < best_distance) {
            best_distance = distance;
            best_time = run.times[i];
        }
    }
    EXPECT_EQ(run.search.resultItime(), best_time);
    EXPECT_GT(best_distance, 0.05 * 0.8 * 65535.0);
    EXPECT_NE(run.search.summary().indexOf(QStringLiteral("not reached in 8 frames")), -1);
}

TEST(AutoExposure, TimesStayOnTheToolBarGridAndWithinTheLimits) {
    const struct {
        double start_us;
        double expected_first;
    } starts[] = {
        {0.0, 1000.0},      // no time known: 1 ms
        {-5.0, 1000.0},     // nonsense: 1 ms
        {12.0, 50.0},       // below the shortest
        {2.0e7, 1.0e7},     // above the longest
        {12344.0, 12340.0}, // onto the 10 µs grid
        {12345.0, 12350.0}, // halves round away from zero
    };
    for (const auto& start : starts) {
        const AutoExposure search(start.start_us, 0.8);
        EXPECT_EQ(search.itime(), start.expected_first) << start.start_us;
    }
}

TEST(AutoExposure, TargetIsHeldWithinItsRange) {
    EXPECT_DOUBLE_EQ(AutoExposure(1000.0, 0.01).target(), AutoExposure::MIN_TARGET);
    EXPECT_DOUBLE_EQ(AutoExposure(1000.0, 1.5).target(), AutoExposure::MAX_TARGET);
    EXPECT_DOUBLE_EQ(AutoExposure(1000.0, 0.5).target(), 0.5);
    // A lower target is reached at a shorter time on the same sensor.
    const Sensor sensor{1000.0, RATE_12_4_MS};
    const SearchRun half = runSearch(sensor, 1000.0, 0.5);
    EXPECT_EQ(half.search.outcome(), Outcome::Reached);
    const double expected = (0.5 * 65535.0 - 1000.0) / RATE_12_4_MS;
    EXPECT_NEAR(half.search.resultPeak(), 0.5 * 65535.0, 0.05 * 0.5 * 65535.0);
    EXPECT_NEAR(half.search.resultItime(), expected, 0.05 * expected);
}

TEST(AutoExposure, NoiseAloneDoesNotSetTheSlope) {
    // Two frames of a sensor that responds weakly (a rise below the noise margin, but enough to
    // reach the target within 10 s) are scaled, not extrapolated along a slope made of noise.
    AutoExposure search(1000.0, 0.8);
    search.take(1000.0);
    const double second = search.itime();
    EXPECT_NEAR(second, 1000.0 * 0.8 * 65535.0 / 1000.0, 10.0);
    EXPECT_EQ(search.take(1600.0), Outcome::Running); // +600 counts
    EXPECT_NEAR(search.itime(), second * 0.8 * 65535.0 / 1600.0, 10.0);
}

TEST(AutoExposure, SaturatedAboveAKnownShorterTimeGoesHalfway) {
    // 1 ms gave 30 %: the target lies beyond it. A saturated frame at the scaled time (the lamp
    // flared) does not send the search below 1 ms again, but halfway between the two.
    AutoExposure search(1000.0, 0.8);
    ASSERT_EQ(search.take(0.3 * 65535.0), Outcome::Running);
    const double scaled = search.itime();
    EXPECT_NEAR(scaled, 1000.0 * 0.8 / 0.3, 10.0);
    ASSERT_EQ(search.take(65535.0), Outcome::Running);
    EXPECT_NEAR(search.itime(), (1000.0 + scaled) / 2.0, 10.0);
}

TEST(AutoExposure, TakeAfterTheEndChangesNothing) {
    AutoExposure search(12400.0, 0.8);
    ASSERT_EQ(search.take(0.8 * 65535.0), Outcome::Reached);
    EXPECT_EQ(search.take(10.0), Outcome::Reached);
    EXPECT_EQ(search.frames(), 1);
    EXPECT_EQ(search.resultItime(), 12400.0);
}

} // namespace
