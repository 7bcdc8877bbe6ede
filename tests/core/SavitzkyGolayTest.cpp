#include "numeric/SavitzkyGolay.h"

#include <Eigen/Dense>
#include <QRandomGenerator>
#include <QVector>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace {

void expectNear(const QVector<double>& actual, const QVector<double>& expected, double tolerance) {
    ASSERT_EQ(actual.size(), expected.size());
    for (int i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "at " << i;
}

QVector<double> randomData(int n, quint32 seed) {
    QRandomGenerator generator(seed);
    QVector<double> data(n);
    for (double& value : data)
        value = generator.generateDouble();
    return data;
}

// The filter's definition taken literally, one least-squares fit per output: the window of
// samples an output comes from and the position where its polynomial is evaluated.
QVector<double> directFilter(const QVector<double>& data, int points, int order) {
    const int n = data.size();
    const int edge = points / 2;
    QVector<double> result(n);
    for (int i = 0; i < n; ++i) {
        int start = 0;
        double at = 0.0;
        if (i < edge) {
            start = 0;
            at = i;
        } else if (i >= n - edge) {
            start = n - points;
            at = i;
        } else if (points % 2 == 1) {
            start = i - (points - 1) / 2;
            at = i;
        } else {
            start = i - points / 2 + 1;
            at = i + 0.5;
        }
        // Abscissa relative to the window's middle, scaled to [-1, 1].
        const double middle = start + (points - 1) / 2.0;
        const double scale = (points - 1) / 2.0;
        Eigen::MatrixXd a(points, order + 1);
        Eigen::VectorXd b(points);
        for (int j = 0; j < points; ++j) {
            const double x = (start + j - middle) / scale;
            for (int k = 0; k <= order; ++k)
                a(j, k) = std::pow(x, k);
            b(j) = data[start + j];
        }
        const Eigen::VectorXd fit = a.householderQr().solve(b);
        const double x = (at - middle) / scale;
        double value = 0.0;
        for (int k = order; k >= 0; --k)
            value = value * x + fit(k);
        result[i] = value;
    }
    return result;
}

struct FilterCase {
    int points;
    int order;
    int length;
};

void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << "points " << c.points << ", order " << c.order << ", " << c.length << " values";
}

class SavitzkyGolayPolynomialTest : public ::testing::TestWithParam<FilterCase> {};

// A polynomial of the fitted degree is its own least-squares fit, so every output is the
// polynomial at the position the output is evaluated at: the sample itself at the edges and
// for odd windows, half a sample further for an even window's interior.
TEST_P(SavitzkyGolayPolynomialTest, ReproducesPolynomialOfFittedDegree) {
    const FilterCase c = GetParam();
    const double middle = (c.length - 1) / 2.0;
    const auto polynomial = [&](double position) {
        // Degree `order` in a variable spread over [-1, 1], with nothing cancelling.
        const double t = (position - middle) / middle;
        double value = 0.0;
        for (int k = c.order; k >= 0; --k)
            value = value * t + (1.0 + 0.5 * k) * (k % 2 == 0 ? 1.0 : -1.0);
        return value;
    };
    QVector<double> data(c.length);
    for (int i = 0; i < c.length; ++i)
        data[i] = polynomial(i);

    const int edge = c.points / 2;
    QVector<double> expected(c.length);
    double largest = 0.0;
    for (int i = 0; i < c.length; ++i) {
        const bool shifted = c.points % 2 == 0 && i >= edge && i < c.length - edge;
        expected[i] = polynomial(shifted ? i + 0.5 : i);
        largest = std::max(largest, std::abs(expected[i]));
    }
    expectNear(SavitzkyGolay::smooth(data, c.points, c.order), expected, 1e-9 * largest);
}

INSTANTIATE_TEST_SUITE_P(Windows, SavitzkyGolayPolynomialTest,
                         ::testing::Values(FilterCase{5, 2, 40}, FilterCase{4, 2, 40},
                                           FilterCase{6, 3, 50}, FilterCase{100, 9, 3694},
                                           FilterCase{99, 9, 3694}, FilterCase{2, 1, 10},
                                           FilterCase{3, 1, 3}, FilterCase{8, 4, 8},
                                           FilterCase{9, 8, 9}, FilterCase{7, 6, 30}));

class SavitzkyGolayDefinitionTest : public ::testing::TestWithParam<FilterCase> {};

// On noise, every output equals a least-squares fit of exactly its window.
TEST_P(SavitzkyGolayDefinitionTest, MatchesOneFitPerOutput) {
    const FilterCase c = GetParam();
    const QVector<double> data = randomData(c.length, 77u + static_cast<quint32>(c.points));
    expectNear(SavitzkyGolay::smooth(data, c.points, c.order),
               directFilter(data, c.points, c.order), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Windows, SavitzkyGolayDefinitionTest,
                         ::testing::Values(FilterCase{5, 2, 31}, FilterCase{4, 1, 31},
                                           FilterCase{2, 1, 17}, FilterCase{3, 2, 17},
                                           FilterCase{20, 2, 120}, FilterCase{21, 4, 121},
                                           FilterCase{10, 9, 45}, FilterCase{100, 9, 450},
                                           FilterCase{100, 1, 250}, FilterCase{57, 5, 57},
                                           FilterCase{12, 3, 12}));

TEST(SavitzkyGolayTest, ImpulseGivesQuadraticFiveSampleWeights) {
    QVector<double> data(21, 0.0);
    data[10] = 35.0;
    QVector<double> expected(21, 0.0);
    const double weights[5] = {-3.0, 12.0, 17.0, 12.0, -3.0};
    for (int k = 0; k < 5; ++k)
        expected[8 + k] = weights[k];
    expectNear(SavitzkyGolay::smooth(data, 5, 2), expected, 1e-12);
}

// Worked by hand: an even window of four with a straight line gives the mean of the four
// samples i - 1 .. i + 2 inside; the first two values lie on the line fitted to samples 0..3
// (-1 + 3x), the last two on the line fitted to samples 6..9 (57.5 + 15 (x - 7.5)).
TEST(SavitzkyGolayTest, EvenWindowOfFourWithLineOnSquares) {
    QVector<double> squares;
    for (int i = 0; i < 10; ++i)
        squares.append(i * i);
    const QVector<double> expected = {-1.0, 2.0, 7.5, 13.5, 21.5, 31.5, 43.5, 57.5, 65.0, 80.0};
    expectNear(SavitzkyGolay::smooth(squares, 4, 1), expected, 1e-12);
}

// Worked by hand: window three, straight line. Inside, the mean of three; the first value on
// the line through samples 0..2 (7/3 + (x - 1) / 2), the last on the line through 2..4
// (13/3 + (x - 3) / 2).
TEST(SavitzkyGolayTest, OddWindowEdgesComeFromEndFits) {
    const QVector<double> data = {1.0, 4.0, 2.0, 8.0, 3.0};
    const QVector<double> expected = {11.0 / 6.0, 7.0 / 3.0, 14.0 / 3.0, 13.0 / 3.0, 29.0 / 6.0};
    expectNear(SavitzkyGolay::smooth(data, 3, 1), expected, 1e-12);
}

struct GuardCase {
    int length;
    int points;
    int order;
};

class SavitzkyGolayGuardTest : public ::testing::TestWithParam<GuardCase> {};

TEST_P(SavitzkyGolayGuardTest, OutsideTheRangeGivesValuesBackUnchanged) {
    const GuardCase c = GetParam();
    const QVector<double> data = randomData(c.length, 5u);
    EXPECT_FALSE(SavitzkyGolay::applicable(c.length, c.points, c.order));
    EXPECT_EQ(SavitzkyGolay::smooth(data, c.points, c.order), data);
}

INSTANTIATE_TEST_SUITE_P(Arguments, SavitzkyGolayGuardTest,
                         ::testing::Values(GuardCase{10, 11, 2}, GuardCase{10, 100, 9},
                                           GuardCase{10, 5, 5}, GuardCase{10, 5, 7},
                                           GuardCase{10, 5, 0}, GuardCase{10, 5, -1},
                                           GuardCase{10, 0, 0}, GuardCase{10, -4, 1},
                                           GuardCase{10, 1, 1}, GuardCase{0, 2, 1},
                                           GuardCase{1, 2, 1}, GuardCase{0, 0, 0}));

TEST(SavitzkyGolayTest, WeightsAreBuiltOncePerWindowAndDegree) {
    const auto first = SavitzkyGolay::coefficients(17, 4);
    EXPECT_EQ(SavitzkyGolay::coefficients(17, 4), first);
    EXPECT_NE(SavitzkyGolay::coefficients(17, 3), first);
    EXPECT_NE(SavitzkyGolay::coefficients(18, 4), first);
}

// Threads smoothing at once, some building weights others are using, all get the answer a
// single thread gets.
TEST(SavitzkyGolayTest, ConcurrentSmoothingAgreesWithSerial) {
    const QVector<double> data = randomData(600, 11u);
    const std::vector<std::pair<int, int>> settings = {{31, 3}, {32, 5}, {63, 7}, {64, 2},
                                                       {31, 3}, {95, 9}, {64, 2}, {7, 1}};
    std::vector<QVector<double>> concurrent(settings.size());
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < settings.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int repeat = 0; repeat < 20; ++repeat)
                concurrent[t] = SavitzkyGolay::smooth(data, settings[t].first, settings[t].second);
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (std::size_t t = 0; t < settings.size(); ++t) {
        SCOPED_TRACE(t);
        expectNear(concurrent[t], directFilter(data, settings[t].first, settings[t].second), 1e-9);
    }
}

} // namespace
