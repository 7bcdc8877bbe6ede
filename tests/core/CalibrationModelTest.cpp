/*
 * Checks how the calibration model turns a table of pixels and wavelengths into polynomial
 * coefficients and writes them to a spectrometer. Rows are read, sorted by pixel and accepted or
 * refused, then fitted at order 1 to 3, where orders above 1 are bounded around the lower order's
 * coefficients. An independent coordinate-descent solver and a check of the box optimality
 * conditions judge the bounded fits without relying on the model's own solver. One fixture logs
 * commands, pauses, progress and the result as one sequence, so the order of a device write is
 * compared whole. Another fixture drives a Spectrometer over a FakePort to see what reaches the
 * wire.
 */
#include "numeric/CalibrationModel.h"
#include "numeric/GuidedCalibration.h"
#include "numeric/PolynomialFit.h"

#include "FakeDevice.h"
#include "device/Spectrometer.h"
#include "device/Worker.h"
#include "numeric/NumberText.h"

#include <QObject>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

namespace {

using Table = CalibrationModel::Table;
using Row = CalibrationModel::Row;
using Point = CalibrationModel::Point;

// Builds a row from raw cell text, so cases can hold blanks, exponents, words or empty text
// exactly as typed.
Row row(const char* pixel, const char* wavelength) {
    return Row{QString::fromUtf8(pixel), QString::fromUtf8(wavelength)};
}

// A table row with numbers, as the calibration tool's cells hold them.
Row row(int pixel, double wavelength) {
    // The wavelength goes through NumberText::format, so the fitted values come from the same text
    // a cell would hold rather than from the double itself.
    return Row{QString::number(pixel), NumberText::format(wavelength)};
}

// Maps table pixels to the abscissa the model fits against, pixel + start_pixel - 1. For example,
// table pixel 100 is x = 99 at start pixel 0 and x = 104 at start pixel 5.
std::vector<double> abscissae(const std::vector<Point>& points, int start_pixel) {
    std::vector<double> x;
    for (const Point& p : points)
        x.push_back(p.pixel + start_pixel - 1);
    return x;
}

// Keeps the order of abscissae(), so the i-th x and the i-th y describe the same point.
std::vector<double> wavelengthsOf(const std::vector<Point>& points) {
    std::vector<double> y;
    for (const Point& p : points)
        y.push_back(p.wavelength);
    return y;
}

// --- an independent box-constrained least-squares solver, for checking the model's -------------

struct BoxProblem {
    // One entry per point in x and in y.
    std::vector<double> x;
    std::vector<double> y;
    // Bounds on a_j, where j is the power of x. Their length sets how many coefficients scaled()
    // builds columns for and the solvers fit.
    std::vector<double> lower;
    std::vector<double> upper;
};

// Works in c'_j = a_j * s^j against the powers of x / s, as a well-conditioned problem.
struct ScaledProblem {
    std::vector<std::vector<double>> columns; // column j: (x_i / s)^j
    // lo and hi are the bounds multiplied by s^j. scale holds s^j so that a solution can be
    // divided back into unscaled coefficients.
    std::vector<double> y, lo, hi, scale;
};

// s is the largest |x|, so every entry (x/s)^j lies in [-1, 1]. Because a_j x^j = (a_j
// s^j)(x/s)^j, the bounds scale by s^j as well. For example, with x up to 3600 and j = 3, a bound
// of 1e-9 becomes about 46.7, comparable in size to the others.
ScaledProblem scaled(const BoxProblem& p) {
    double s = 0;
    for (double v : p.x)
        s = std::max(s, std::abs(v));
    // All x zero, or no points: s = 1 keeps v / s defined.
    if (s == 0)
        s = 1;
    ScaledProblem q;
    q.y = p.y;
    for (std::size_t j = 0; j < p.lower.size(); ++j) {
        std::vector<double> column;
        for (double v : p.x)
            column.push_back(std::pow(v / s, static_cast<double>(j)));
        q.columns.push_back(column);
        q.scale.push_back(std::pow(s, static_cast<double>(j)));
        q.lo.push_back(p.lower[j] * q.scale.back());
        q.hi.push_back(p.upper[j] * q.scale.back());
    }
    return q;
}

// Residuals of the scaled problem, sum_j column_j * c_j - y. referenceBoxFit afterwards keeps them
// current step by step instead of calling this again.
std::vector<double> residuals(const ScaledProblem& q, const std::vector<double>& c) {
    std::vector<double> r(q.y.size());
    for (std::size_t i = 0; i < r.size(); ++i) {
        r[i] = -q.y[i];
        for (std::size_t j = 0; j < c.size(); ++j)
            r[i] += q.columns[j][i] * c[j];
    }
    return r;
}

// Sums over a's length, so b must be at least as long.
double dot(const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += a[i] * b[i];
    return sum;
}

// Cyclic coordinate descent with exact minimisation along each coordinate, clamped to the box:
// slow but sure for a convex quadratic. Returns unscaled coefficients.
std::vector<double> referenceBoxFit(const BoxProblem& p) {
    // Each coordinate step minimises the quadratic exactly along one coefficient and then clamps
    // it into its box. Repeating these sweeps converges for this convex problem, though slowly.
    const ScaledProblem q = scaled(p);
    const std::size_t k = q.lo.size();
    std::vector<double> c(k);
    for (std::size_t j = 0; j < k; ++j)
        c[j] = (q.lo[j] + q.hi[j]) / 2;
    std::vector<double> r = residuals(q, c);
    // The sweep cap bounds the run time. The loop normally ends earlier, once no coefficient
    // moves.
    for (int sweep = 0; sweep < 200000; ++sweep) {
        double moved = 0;
        for (std::size_t j = 0; j < k; ++j) {
            // The curvature along c_j is |column_j|^2 and the slope is column_j · r, so c_j -
            // slope/curvature is the one-dimensional minimum before clamping.
            const double curvature = dot(q.columns[j], q.columns[j]);
            const double next =
                std::clamp(c[j] - dot(q.columns[j], r) / curvature, q.lo[j], q.hi[j]);
            const double step = next - c[j];
            if (step != 0) {
                // Adding column_j * step updates every residual for the change in c_j alone, which
                // costs one pass over the points rather than a full product.
                for (std::size_t i = 0; i < r.size(); ++i)
                    r[i] += q.columns[j][i] * step;
                c[j] = next;
                // The step is measured against the box width, so the stop test means the same for
                // a0 in hundreds of nanometres as for a3 near 1e-10.
                moved = std::max(moved, std::abs(step) / (q.hi[j] - q.lo[j]));
            }
        }
        if (moved < 1e-15)
            break;
    }
    // Undoes the scaling of scaled(), turning c'_j back into a_j.
    for (std::size_t j = 0; j < k; ++j)
        c[j] /= q.scale[j];
    return c;
}

// The optimality conditions of the box problem at `a`: feasible; the gradient vanishes along
// coefficients strictly inside their bounds and points outward at a bound.
::testing::AssertionResult isBoxOptimum(const BoxProblem& p, const std::vector<double>& a) {
    // The candidate is checked in the scaled problem, where gradients of different coefficients
    // are comparable.
    const ScaledProblem q = scaled(p);
    std::vector<double> c(a.size());
    for (std::size_t j = 0; j < a.size(); ++j)
        c[j] = a[j] * q.scale[j];
    const std::vector<double> r = residuals(q, c);
    // Normalising by |y| + 1 makes the 1e-7 tolerance relative to the size of the data. The + 1
    // keeps it defined when y is all zero.
    const double size = std::sqrt(dot(q.y, q.y)) + 1;
    for (std::size_t j = 0; j < a.size(); ++j) {
        const double width = q.hi[j] - q.lo[j];
        // A slack of 1e-9 of the box width allows for rounding in a coefficient that sits on its
        // bound.
        if (c[j] < q.lo[j] - 1e-9 * width || c[j] > q.hi[j] + 1e-9 * width)
            return ::testing::AssertionFailure() << "a" << j << " = " << a[j] << " is outside ["
                                                 << p.lower[j] << ", " << p.upper[j] << "]";
        const double gradient = dot(q.columns[j], r) / size;
        // When a box has collapsed, both flags are set and no sign of the gradient is demanded.
        const bool atLower = c[j] <= q.lo[j] + 1e-9 * width;
        const bool atUpper = c[j] >= q.hi[j] - 1e-9 * width;
        const double tolerance = 1e-7;
        // The gradient points along rising error. At the lower bound it must not be negative,
        // since raising c_j would then lower the error; at the upper bound it must not be
        // positive; inside the box it must be about zero.
        if ((!atLower && !atUpper && std::abs(gradient) > tolerance) ||
            (atLower && !atUpper && gradient < -tolerance) ||
            (atUpper && !atLower && gradient > tolerance))
            return ::testing::AssertionFailure()
                   << "a" << j << " = " << a[j] << " is not optimal (gradient " << gradient << ")";
    }
    return ::testing::AssertionSuccess();
}

// ASSERT_EQ returns from this helper on a size mismatch, so the loop never indexes past either
// vector.
void expectCoefficientsNear(const std::vector<double>& actual, const std::vector<double>& expected,
                            double relative) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t j = 0; j < expected.size(); ++j)
        EXPECT_NEAR(actual[j], expected[j], relative * std::abs(expected[j]) + 1e-300)
            << "coefficient a" << j;
}

// --- points
// ---------------------------------------------------------------------------------------

struct PointsCase {
    const char* name;
    Table table;
    bool accepted;
};

// Lets gtest print the case name instead of dumping the table.
void PrintTo(const PointsCase& c, std::ostream* os) {
    *os << c.name;
}

class PointsCheck : public ::testing::TestWithParam<PointsCase> {};

// The route through readPoints, sortPoints and acceptPoints must agree with whether computeFit
// yields a fit at start pixel 0.
TEST_P(PointsCheck, AcceptsOrRefusesSortedPoints) {
    const PointsCase& c = GetParam();
    const std::vector<Point> sorted =
        CalibrationModel::sortPoints(CalibrationModel::readPoints(c.table));
    EXPECT_EQ(CalibrationModel::acceptPoints(sorted), c.accepted);
    EXPECT_EQ(CalibrationModel::computeFit(c.table, 0).has_value(), c.accepted);
}

// A row with a zero or missing cell is dropped, not refused. With it dropped, {100, 500} stands
// alone and one point is too few. In MissingCellOfNonNumberIgnored, the "abc" cell is never
// parsed, because its row is dropped first. Acceptance needs wavelengths that strictly rise with
// pixel, so equal wavelengths are refused. Blanks are trimmed and "6.1e2" reads as 610.
INSTANTIATE_TEST_SUITE_P(
    Tables, PointsCheck,
    ::testing::Values(
        PointsCase{"Empty", {}, false}, PointsCase{"OnePoint", {row(100, 500)}, false},
        PointsCase{"ZeroWavelengthRowIgnored", {row(100, 500), row("300", "0")}, false},
        PointsCase{"ZeroPixelRowIgnored", {row(100, 500), row("0", "600")}, false},
        PointsCase{"ZeroAsDecimalIgnored", {row(100, 500), row("300", "0.0")}, false},
        PointsCase{"MissingCellIgnored",
                   {row(100, 500), Row{QStringLiteral("300"), std::nullopt},
                    Row{std::nullopt, QStringLiteral("700")}},
                   false},
        PointsCase{"MissingCellOfNonNumberIgnored",
                   {row(100, 500), row(200, 600), Row{QStringLiteral("abc"), std::nullopt}},
                   true},
        PointsCase{"Decreasing", {row(100, 500), row(200, 450)}, false},
        PointsCase{"EqualWavelengths", {row(100, 500), row(200, 500)}, false},
        PointsCase{"Increasing", {row(100, 500), row(200, 510)}, true},
        PointsCase{"SortedByPixel", {row(300, 700), row(100, 500), row(200, 600)}, true},
        PointsCase{"EqualPixelsNotCompared", {row(100, 500), row(100, 450), row(200, 510)}, true},
        // Equal pixels keep their table order: the later one is compared with the next pixel.
        PointsCase{"EqualPixelsStable", {row(100, 500), row(100, 450), row(200, 480)}, true},
        PointsCase{
            "EqualPixelsStableRefused", {row(100, 450), row(100, 500), row(200, 480)}, false},
        PointsCase{"BlanksAroundNumbers", {row(" 100 ", " 500.5 "), row("200", "6.1e2")}, true}),
    [](const auto& param) { return std::string(param.param.name); });

// The pixel-100 rows come out as 450, 500, 400, exactly their table order. Ordering by wavelength
// as well would give 400, 450, 500.
TEST(CalibrationPoints, SortKeepsTableOrderOfEqualPixels) {
    const std::vector<Point> sorted = CalibrationModel::sortPoints(CalibrationModel::readPoints(
        {row(300, 700), row(100, 450), row(200, 600), row(100, 500), row(100, 400)}));
    std::vector<std::pair<int, double>> got;
    for (const Point& p : sorted)
        got.emplace_back(CalibrationModel::takeFirst(p), p.wavelength);
    const std::vector<std::pair<int, double>> expected{
        {100, 450}, {100, 500}, {100, 400}, {200, 600}, {300, 700}};
    EXPECT_EQ(got, expected);
}

TEST(CalibrationPoints, SortIsStableForLongTables) {
    // Pixels 500, 400, ..., 100 over and over; each wavelength is its row number, so that the
    // rows of one pixel must come out in rising order.
    Table table;
    // Row i has pixel 500 - 100 * (i % 5). Rows 0, 5 and 10 are all pixel 500, with wavelengths
    // 1000, 1005 and 1010, so each pixel holds twelve rows whose wavelengths must stay rising.
    for (int i = 0; i < 60; ++i)
        table.append(row(500 - 100 * (i % 5), 1000 + i));
    const std::vector<Point> sorted =
        CalibrationModel::sortPoints(CalibrationModel::readPoints(table));
    ASSERT_EQ(sorted.size(), 60u);
    // Pixels must never fall. Among equal pixels, the wavelengths must rise, which is only true if
    // table order was kept.
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        ASSERT_LE(sorted[i - 1].pixel, sorted[i].pixel);
        if (sorted[i - 1].pixel == sorted[i].pixel) {
            EXPECT_LT(sorted[i - 1].wavelength, sorted[i].wavelength) << "at " << i;
        }
    }
}

// --- cells that are not numbers, and fits that cannot be computed ------------------------------

struct FailureCase {
    const char* name;
    Table table;
    int start_pixel;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class CalibrationFailure : public ::testing::TestWithParam<FailureCase> {};

// Every bad table must throw CalibrationError before anything reaches the device. The sender
// echoes every command, so anything sent would show up in `sent`, and no result or progress may be
// emitted either. computeFit must throw on the same table too.
TEST_P(CalibrationFailure, RaisesBeforeAnyCommand) {
    const FailureCase& c = GetParam();
    CalibrationModel model;
    // Pauses take no time here, so a failure cannot hang on sleeps.
    model.setSleeper([](double) {});
    QStringList sent;
    std::vector<QVariant> results;
    int progress = 0;
    EXPECT_THROW(model.fit(
                     [&](const QByteArray& cmd) {
                         sent << QString::fromUtf8(cmd);
                         return std::optional<QString>(QString::fromUtf8(cmd));
                     },
                     c.start_pixel, c.table, [&](const QVariant& v) { results.push_back(v); },
                     [&](const QVariant&) { ++progress; }),
                 CalibrationError);
    EXPECT_TRUE(sent.isEmpty()) << sent.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(progress, 0);
    EXPECT_THROW(CalibrationModel::computeFit(c.table, c.start_pixel), CalibrationError);
}

// Unlike zero or missing cells, a cell that is present but empty, not a number, or not finite is
// an error. In ZeroCoefficientForBounds, pixels 2, 3, 4 at start pixel 0 are x = 1, 2, 3 with y =
// 100x.
INSTANTIATE_TEST_SUITE_P(
    Tables, CalibrationFailure,
    ::testing::Values(
        FailureCase{"PixelNotANumber", {row(100, 500), row("abc", "600")}, 0},
        FailureCase{"WavelengthNotANumber", {row(100, 500), row("200", "six hundred")}, 0},
        FailureCase{"PixelNotFinite", {row(100, 500), row("inf", "600")}, 0},
        FailureCase{"EmptyWavelength", {row(100, 500), row("200", "")}, 0},
        FailureCase{"NotANumberWavelength", {row(100, 500), row("200", "nan")}, 0},
        FailureCase{"InfiniteWavelength", {row(100, 500), row("200", "inf")}, 0},
        // A bad cell is an error even in a row whose other cell is zero.
        FailureCase{"BadCellBesideZero", {row(100, 500), row(200, 600), row("0", "x")}, 0},
        // All points at one pixel: no line is determined.
        FailureCase{"SinglePixel", {row(100, 500), row(100, 450)}, 0},
        // x = 1, 2, 3 on a line through the origin: a0 is exactly 0, so its order-2 bounds
        // collapse to one value.
        FailureCase{"ZeroCoefficientForBounds", {row(2, 100), row(3, 200), row(4, 300)}, 0}),
    [](const auto& param) { return std::string(param.param.name); });

// At start pixel 0, the centres are x = 99.25 and x = 299.75, which are 200.5 apart, so the slope
// is 100 / 200.5.
TEST(CalibrationPoints, PixelsBetweenPixelsAreFittedWhereTheyLie) {
    // Line centres found between pixels: 100.25 -> 500 nm and 300.75 -> 600 nm lie on
    // 500 + (x - 99.25) * 100 / 200.5 (start pixel 0: x = pixel - 1).
    const auto fit = CalibrationModel::computeFit({row("100.25", "500"), row("300.75", "600")}, 0);
    ASSERT_TRUE(fit);
    ASSERT_EQ(fit->order, 1);
    EXPECT_NEAR(fit->coefficients[1], 100.0 / 200.5, 1e-12);
    EXPECT_NEAR(fit->coefficients[0], 500.0 - 99.25 * 100.0 / 200.5, 1e-9);
}

// Three points at x = 0, 1, 2. fitBounded must throw for bounds collapsed from a zero coefficient,
// for a box whose a2 has lower 1 above upper 0, and for an infinite bound.
TEST(CalibrationBounds, CollapsedOrInvalidBoundsCannotBeFitted) {
    const std::vector<double> x{0, 1, 2};
    const std::vector<double> y{1, 2, 4};
    // a0 = 0 gives 0 <= a0 <= 0; a1 = 0 gives the same for a1 and for a2.
    for (const std::vector<double>& previous :
         {std::vector<double>{0.0, 2.0}, std::vector<double>{1.0, 0.0}}) {
        const auto [lower, upper] = CalibrationModel::boundsFrom(previous);
        EXPECT_THROW(CalibrationModel::fitBounded(x, y, lower, upper), CalibrationError);
    }
    EXPECT_THROW(CalibrationModel::fitBounded(x, y, {0, 0, 1}, {1, 1, 0}), CalibrationError);
    EXPECT_THROW(CalibrationModel::fitBounded(x, y, {0, 0, -INFINITY}, {1, 1, 1}),
                 CalibrationError);
}

TEST(CalibrationBounds, AreTakenInAscendingOrderAroundThePreviousCoefficients) {
    // In a worked example from {-200, -0.5, 0.02}, a0 gets -200 ± 10 and a1 gets -0.5 ± 0.025. a2
    // and the new a3 are centred on 0, with half-widths 0.05 and 0.002. Lower stays below upper
    // even for the negative coefficients.
    const auto [lower, upper] = CalibrationModel::boundsFrom({-200.0, -0.5, 0.02});
    ASSERT_EQ(lower.size(), 4u);
    ASSERT_EQ(upper.size(), 4u);
    EXPECT_DOUBLE_EQ(lower[0], -210.0);
    EXPECT_DOUBLE_EQ(upper[0], -190.0);
    EXPECT_DOUBLE_EQ(lower[1], -0.525);
    EXPECT_DOUBLE_EQ(upper[1], -0.475);
    EXPECT_DOUBLE_EQ(lower[2], -0.05);
    EXPECT_DOUBLE_EQ(upper[2], 0.05);
    EXPECT_DOUBLE_EQ(lower[3], -0.002);
    EXPECT_DOUBLE_EQ(upper[3], 0.002);
}

// --- fits -------------------------------------------------------------------------------------

TEST(CalibrationFit, TwoPointsGiveTheLineThroughBoth) {
    // At start pixel 0 the points are x = 99 and x = 1999. The slope is 291.88 / 1900 ≈
    // 0.15362105, and a0 = 404.66 - 99 × slope ≈ 389.45152. The line passes through both points,
    // so the error is 0.
    const auto fit = CalibrationModel::computeFit({row("100", "404.66"), row("2000", "696.54")}, 0);
    ASSERT_TRUE(fit.has_value());
    EXPECT_EQ(fit->order, 1);
    ASSERT_EQ(fit->coefficients.size(), 2u);
    // Through (99, 404.66) and (1999, 696.54).
    const double slope = (696.54 - 404.66) / 1900;
    EXPECT_NEAR(fit->coefficients[1], slope, 1e-15);
    EXPECT_NEAR(fit->coefficients[0], 404.66 - 99 * slope, 1e-11);
    EXPECT_NEAR(fit->coefficients[0], 389.45152, 1e-5);
    EXPECT_NEAR(fit->coefficients[1], 0.15362105, 1e-8);
    EXPECT_NEAR(fit->error, 0.0, 1e-20);
}

struct StartPixelCase {
    int start_pixel;
    double a0; // the line through (1, 400) and (1001, 500) in table pixels
};

void PrintTo(const StartPixelCase& c, std::ostream* os) {
    *os << "start pixel " << c.start_pixel;
}

class CalibrationStartPixel : public ::testing::TestWithParam<StartPixelCase> {};

// The slope is 0.1 at every start pixel. Only a0 shifts: table pixel 1 is x = start_pixel, so a0 =
// 400 - 0.1 × start_pixel. For example, start 5 gives 399.5 and start -9 gives 400.9.
TEST_P(CalibrationStartPixel, FitsAgainstTheDevicePixelIndex) {
    const auto fit =
        CalibrationModel::computeFit({row(1, 400), row(1001, 500)}, GetParam().start_pixel);
    ASSERT_TRUE(fit.has_value());
    EXPECT_NEAR(fit->coefficients[0], GetParam().a0, 1e-9);
    EXPECT_NEAR(fit->coefficients[1], 0.1, 1e-15);
}

// Start pixel 0: table pixel 1 is x = 0, so a0 is the wavelength there.
INSTANTIATE_TEST_SUITE_P(Starts, CalibrationStartPixel,
                         ::testing::Values(StartPixelCase{0, 400.0}, StartPixelCase{1, 399.9},
                                           StartPixelCase{5, 399.5}, StartPixelCase{-9, 400.9}));

struct OrderCase {
    const char* name;
    // Points are given directly, bypassing the table parser, so sortPoints alone prepares them.
    std::vector<Point> points;
    int start_pixel;
    int order;
    // The coefficients when known in closed form; otherwise the chosen order's box optimum is
    // checked against the reference solver.
    std::vector<double> exact;
    // The bounds cost more than the noise: the free fit is used.
    bool bounds_given_up = false;
};

void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.name;
}

// Its a2 of 1e-6 is small enough for the bounded quadratic to reach it, per QuadraticInsideBounds.
double quadratic(double x) {
    return 400 + 0.15 * x + 1e-6 * x * x;
}
double cubic(double x) {
    return 350 + 0.2 * x + 1e-6 * x * x - 1e-10 * x * x * x;
}
// A curvature steep enough that the bounds around the lower order would cost far more error than
// the data's own scatter.
double steepCubic(double x) {
    return 300 + 0.2 * x + 2e-5 * x * x - 3e-9 * x * x * x;
}
double steepQuadratic(double x) {
    return 300 + 0.3 * x - 5e-5 * x * x;
}

class CalibrationOrder : public ::testing::TestWithParam<OrderCase> {};

// Each case checks the order chosen and its degrees of freedom, n - order - 1. It also checks that
// the reported error is what CalibrationModel::error gives for the returned coefficients.
TEST_P(CalibrationOrder, ChoosesTheOrderTheDataSupport) {
    const OrderCase& c = GetParam();
    const std::vector<Point> sorted = CalibrationModel::sortPoints(c.points);
    const std::vector<double> x = abscissae(sorted, c.start_pixel);
    const std::vector<double> y = wavelengthsOf(sorted);
    const CalibrationModel::FitResult fit = CalibrationModel::fitPoints(sorted, c.start_pixel);
    EXPECT_EQ(fit.order, c.order);
    EXPECT_EQ(fit.dof, static_cast<int>(c.points.size()) - c.order - 1);
    EXPECT_EQ(fit.bounds_given_up, c.bounds_given_up);
    ASSERT_EQ(fit.coefficients.size(), static_cast<std::size_t>(c.order + 1));
    // A relative allowance of 1e-12, with the + 1 covering an error of 0.
    EXPECT_NEAR(fit.error, CalibrationModel::error(x, y, fit.coefficients),
                1e-12 * (1 + fit.error));

    if (!c.exact.empty()) {
        expectCoefficientsNear(fit.coefficients, c.exact, 1e-9);
        return;
    }
    // Rebuild the chain of bounds independently and compare with the reference optimum.
    const CalibrationModel::Polynomial line = CalibrationModel::fitLine(x, y);
    std::vector<double> previous = line.coefficients;
    for (int order = 2; order <= c.order; ++order) {
        const auto [lower, upper] = CalibrationModel::boundsFrom(previous);
        const BoxProblem problem{x, y, lower, upper};
        previous = referenceBoxFit(problem);
        if (order == c.order) {
            // Besides the optimality test, the model's coefficients must be within a millionth of
            // the reference and give the same error to 1e-8 relative.
            EXPECT_TRUE(isBoxOptimum(problem, fit.coefficients));
            expectCoefficientsNear(fit.coefficients, previous, 1e-6);
            EXPECT_NEAR(fit.error, CalibrationModel::error(x, y, previous), 1e-8 * fit.error);
        }
    }
}

// In ThreePointsOnALine, start pixel 0 makes x = 0, 100, 200 with y = 400 + 0.5x. In
// QuadraticInsideBounds and CubicInsideBounds, start pixel 1 makes x the table pixel, so the
// points lie exactly on the law. CubicBeyondTheBoundsFittedFreely uses start 0 with pixels one
// higher, so for example table pixel 101 is x = 100. In ThreePointsNoSpareForAQuadratic, exact is
// empty but order 1 builds no bounds, so only the order, dof = 1 and error checks apply.
INSTANTIATE_TEST_SUITE_P(
    Points, CalibrationOrder,
    ::testing::Values(
        // Exactly on a line: the error of order 1 is 0, which no other order can lower.
        OrderCase{"ThreePointsOnALine", {{1, 400}, {101, 450}, {201, 500}}, 0, 1, {400, 0.5}},
        // The quadratic lies within the bounds around the line: it is found exactly.
        OrderCase{"QuadraticInsideBounds",
                  {{100, quadratic(100)},
                   {1000, quadratic(1000)},
                   {2000, quadratic(2000)},
                   {3000, quadratic(3000)}},
                  1,
                  2,
                  {400, 0.15, 1e-6}},
        // Three points leave no point to judge a quadratic by: the line, however curved they
        // lie, so an outlier among them shows.
        OrderCase{"ThreePointsNoSpareForAQuadratic", {{1, 1}, {2, 2}, {3, 10}}, 0, 1, {}},
        // The exact quadratic needs a0 far below the line's: the bound would cost metres of
        // error, so the free quadratic is used.
        OrderCase{"QuadraticBeyondTheBoundsFittedFreely",
                  {{100, steepQuadratic(100)},
                   {1000, steepQuadratic(1000)},
                   {2000, steepQuadratic(2000)},
                   {3000, steepQuadratic(3000)}},
                  1,
                  2,
                  {300, 0.3, -5e-5},
                  true},
        OrderCase{"CubicInsideBounds",
                  {{100, cubic(100)},
                   {800, cubic(800)},
                   {1600, cubic(1600)},
                   {2400, cubic(2400)},
                   {3200, cubic(3200)}},
                  1,
                  3,
                  {350, 0.2, 1e-6, -1e-10}},
        OrderCase{"CubicBeyondTheBoundsFittedFreely",
                  {{101, steepCubic(100)},
                   {801, steepCubic(800)},
                   {1601, steepCubic(1600)},
                   {2401, steepCubic(2400)},
                   {3201, steepCubic(3200)}},
                  0,
                  3,
                  {300, 0.2, 2e-5, -3e-9},
                  true}),
    [](const auto& param) { return std::string(param.param.name); });

// A realistic spectrometer: the dispersion falls from 0.224 to 0.174 nm per pixel across the
// detector, whatever pixel the device counts from.
double realistic(double x, int start_pixel) {
    // Measuring i from start_pixel keeps the same law at every start pixel. The i² term alone
    // lowers the slope by 0.05 × i / 3693, which is 0.05 nm per pixel at i = 3693.
    const double i = x - start_pixel;
    return 320.0 + 0.224 * i - 0.05 / (2.0 * 3693.0) * i * i + 2e-11 * i * i * i;
}

TEST(CalibrationFit, ExactPointsOnARealisticLawGiveItBackOverTheWholeDetector) {
    for (const int start_pixel : {0, 1000}) {
        std::vector<Point> points;
        for (int k = 0; k < 9; ++k) {
            // Nine table pixels, 150, 570, …, 3510, spread across the detector.
            const double pixel = 150.0 + k * 420.0; // table pixel
            points.push_back({pixel, realistic(pixel + start_pixel - 1, start_pixel)});
        }
        const CalibrationModel::FitResult fit =
            CalibrationModel::fitPoints(points, start_pixel, CalibrationModel::FitKind::Bounded);
        EXPECT_EQ(fit.order, 3) << start_pixel;
        EXPECT_TRUE(fit.bounds_given_up) << start_pixel;
        double worst = 0.0;
        for (int x = start_pixel; x < start_pixel + CalibrationModel::DETECTOR_PIXELS; ++x)
            worst = std::max(worst, std::abs(GuidedCalibration::evaluate(fit.coefficients, x) -
                                             realistic(x, start_pixel)));
        EXPECT_LE(worst, 0.01) << "start pixel " << start_pixel;
    }
}

// A mistyped point among four on a line: no cubic hides it, the line is kept and its residual
// shows, and the error is stated with the degrees of freedom it rests on.
TEST(CalibrationFit, AnOutlierAmongFewPointsShowsInsteadOfBeingAbsorbed) {
    // The points lie on 420 + 0.2 (x - 100), except 801 where the line gives 800. Start pixel 1
    // makes x the table pixel. With dof = 4 - 1 - 1 = 2, standard_error = sqrt(error / 2), so
    // error is the sum of squared residuals.
    const std::vector<Point> points{{100, 420.0}, {1000, 600.0}, {2000, 801.0}, {3000, 1000.0}};
    const CalibrationModel::FitResult fit = CalibrationModel::fitPoints(points, 1);
    EXPECT_EQ(fit.order, 1);
    EXPECT_EQ(fit.dof, 2);
    EXPECT_GT(fit.error, 0.1);
    EXPECT_NEAR(fit.standard_error, std::sqrt(fit.error / 2), 1e-12);
}

TEST(CalibrationFit, TwoPointsSayThatNoPointIsSpare) {
    const auto fit = CalibrationModel::computeFit({row("100", "404.66"), row("2000", "696.54")}, 0);
    ASSERT_TRUE(fit);
    // With no spare point, the standard error is NaN and the uncertainty infinite, rather than a
    // spread of 0 that would look perfect.
    EXPECT_EQ(fit->dof, 0);
    EXPECT_TRUE(std::isnan(fit->standard_error));
    EXPECT_TRUE(std::isinf(fit->uncertainty));
}

// The 95 % band of a line, against its closed form sqrt(2 F(2, n - 2)) * s * sqrt(1/n + (x -
// mean)^2 / Sxx) (Scheffe's, for the whole line at once), at the detector's far end where the
// scale is extrapolated. F(0.95; 2, 2) = 19.
TEST(CalibrationFit, TheUncertaintyOfALineIsItsConfidenceBandAtTheFarEnd) {
    // Start pixel 0 moves each table pixel down by one, giving x = 500 to 2000. Sxx = 2 × (750² +
    // 250²), and 0.25 below is 1/n.
    const std::vector<Point> points{{501, 450.1}, {1001, 549.9}, {1501, 650.2}, {2001, 749.8}};
    const CalibrationModel::FitResult fit = CalibrationModel::fitPoints(points, 0);
    ASSERT_EQ(fit.order, 1);
    ASSERT_EQ(fit.dof, 2);
    // x = 500, 1000, 1500, 2000: mean 1250, Sxx = 1250000.
    const double s = fit.standard_error;
    ASSERT_GT(s, 0.05 * 0.2); // above the floor of a twentieth of a pixel
    const auto band = [&](double x) {
        return std::sqrt(2.0 * 19.0) * s *
               std::sqrt(0.25 + (x - 1250.0) * (x - 1250.0) / 1250000.0);
    };
    // The far end DETECTOR_PIXELS - 1 lies beyond the fitted span, hence extrapolated. Inside the
    // span, the widest band is at its ends, and x = 500 and x = 2000 are equally far from the
    // mean.
    EXPECT_NEAR(fit.uncertainty, band(CalibrationModel::DETECTOR_PIXELS - 1), 1e-9);
    EXPECT_NEAR(fit.uncertainty_inside, band(500.0), 1e-9);
    EXPECT_TRUE(fit.extrapolated);
    // span_low and span_high are the fitted wavelengths at the smallest and largest x of the
    // points.
    EXPECT_NEAR(fit.span_low, GuidedCalibration::evaluate(fit.coefficients, 500), 1e-9);
    EXPECT_NEAR(fit.span_high, GuidedCalibration::evaluate(fit.coefficients, 2000), 1e-9);
}

// Hand-checked quantiles from the tables of Student's t and the F distribution.
TEST(PolynomialFitStatistics, QuantilesMatchTheTables) {
    struct Case {
        int numerator; // 0: t
        int dof;
        double expected;
    };
    for (const Case& c :
         {Case{0, 1, 12.7062}, Case{0, 5, 2.5706}, Case{0, 30, 2.0423}, Case{0, 60, 2.0003},
          Case{0, 120, 1.9799}, Case{1, 10, 4.9646}, Case{1, 4, 7.7086}, Case{2, 10, 4.1028},
          Case{2, 3, 9.5521}, Case{2, 60, 3.1504}}) {
        // numerator 0 selects t975, the two-sided 95 % quantile of Student's t. Otherwise f95
        // gives the 95 % F quantile. The tolerance matches the tables' four decimals.
        const double value =
            c.numerator == 0 ? PolynomialFit::t975(c.dof) : PolynomialFit::f95(c.numerator, c.dof);
        EXPECT_NEAR(value, c.expected, 5e-4) << c.numerator << " " << c.dof;
    }
}

// The bounded solve against the reference on boxes where different bounds are active.
struct BoxCase {
    const char* name;
    BoxProblem problem;
};

void PrintTo(const BoxCase& c, std::ostream* os) {
    *os << c.name;
}

class BoundedFit : public ::testing::TestWithParam<BoxCase> {};

TEST_P(BoundedFit, ReachesTheOptimumWithinTheBox) {
    const BoxProblem& p = GetParam().problem;
    const CalibrationModel::Polynomial fit =
        CalibrationModel::fitBounded(p.x, p.y, p.lower, p.upper);
    // The model's solution must meet the optimality conditions. Its error may exceed the
    // reference's only by 1e-9 relative plus a term tiny against |y|².
    EXPECT_TRUE(isBoxOptimum(p, fit.coefficients));
    const std::vector<double> reference = referenceBoxFit(p);
    EXPECT_LE(fit.error,
              CalibrationModel::error(p.x, p.y, reference) * (1 + 1e-9) + 1e-15 * dot(p.y, p.y));
}

// The values y = 1, 3, 7, 13 at x = 0 to 3 are exactly 1 + x + x². Interior's box holds (1, 1, 1).
// OneLower forces a2 up to 1.2, and OneUpper forces it down to 0.8. AllAtBounds keeps every
// coefficient in [5, 6], away from the free solution. FewerPointsThanCoefficients fits four
// coefficients to two points, so only the box makes the optimum definite.
INSTANTIATE_TEST_SUITE_P(
    Boxes, BoundedFit,
    ::testing::Values(
        BoxCase{"Interior", {{0, 1, 2, 3}, {1, 3, 7, 13}, {0, 0, 0}, {2, 2, 2}}},
        BoxCase{"OneLower", {{0, 1, 2, 3}, {1, 3, 7, 13}, {0, 0, 1.2}, {2, 2, 2}}},
        BoxCase{"OneUpper", {{0, 1, 2, 3}, {1, 3, 7, 13}, {0, 0, 0}, {2, 2, 0.8}}},
        BoxCase{"AllAtBounds", {{0, 1, 2, 3}, {1, 3, 7, 13}, {5, 5, 5}, {6, 6, 6}}},
        BoxCase{"NegativeSlope",
                {{10, 20, 30, 40, 50}, {9, 7, 6, 2, 1}, {8, -0.3, -1e-3}, {12, -0.1, 1e-3}}},
        BoxCase{"DevicePixels",
                {{99, 900, 1800, 2700, 3600},
                 {330, 470, 610, 750, 880},
                 {310, 0.14, -1e-5, -1e-9},
                 {330, 0.16, 1e-5, 1e-9}}},
        BoxCase{"FewerPointsThanCoefficients",
                {{100, 2000}, {400, 700}, {380, 0.1, -1e-5, -1e-9}, {420, 0.2, 1e-5, 1e-9}}}),
    [](const auto& param) { return std::string(param.param.name); });

// --- value text -------------------------------------------------------------------------------

struct TextCase {
    double value;
    const char* text;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.text;
}

class CoefficientText : public ::testing::TestWithParam<TextCase> {};

TEST_P(CoefficientText, IsRoundedToFifteenDecimalsThenShortest) {
    // The text must match exactly, character for character.
    EXPECT_EQ(CalibrationModel::valueText(GetParam().value).toStdString(), GetParam().text);
}

// -0.0 and anything that rounds to 0 at 15 decimals read "0.0", and whole numbers keep ".0". 5e-16
// rounds up to 1e-15. For 1.2345678912345e-9, 15 decimals keep only seven significant digits.
// 123456.789… keeps all seventeen digits that a double holds.
INSTANTIATE_TEST_SUITE_P(
    Values, CoefficientText,
    ::testing::Values(TextCase{0.0, "0.0"}, TextCase{-0.0, "0.0"}, TextCase{4e-16, "0.0"},
                      TextCase{-4e-16, "0.0"}, TextCase{5e-16, "1e-15"}, TextCase{2.5e-15, "2e-15"},
                      TextCase{312.5, "312.5"}, TextCase{300.0, "300.0"}, TextCase{0.25, "0.25"},
                      TextCase{-0.0000123456, "-1.23456e-05"}, TextCase{3e-09, "3e-09"},
                      TextCase{0.0001, "0.0001"}, TextCase{1.2345678912345e-9, "1.234568e-09"},
                      TextCase{0.1234567890123456789, "0.123456789012346"},
                      TextCase{123456.7890123456789, "123456.78901234567"},
                      TextCase{1e16, "1e+16"}));

// --- writing to the device ---------------------------------------------------------------------

// Records the task's commands, pauses, progress and result in one sequence.
class CalibrationWrite : public ::testing::Test {
protected:
    CalibrationWrite() {
        // The pause length goes into the event list, so pauses are compared in place among
        // commands and progress.
        model.setSleeper([this](double s) { events << QStringLiteral("sleep %1").arg(s); });
    }

    // Records the result as its status word and each progress as its value, in the order they
    // arrive.
    void run(const Table& table, int start_pixel = 0) {
        model.fit(
            [this](const QByteArray& cmd) { return answer(cmd); }, start_pixel, table,
            [this](const QVariant& v) { events << QStringLiteral("result ") + statusText(v); },
            [this](const QVariant& v) { events << QStringLiteral("progress %1").arg(v.toInt()); });
    }

    // The device: a query of polyN gets "<polyN:PREVIOUS>", a write is echoed; a command named
    // in `silent` gets nothing.
    std::optional<QString> answer(const QByteArray& cmd) {
        // Every command is logged, queries included. commands() filters them later.
        events << QString::fromUtf8(cmd);
        const QString text = QString::fromUtf8(cmd);
        // Matches on a prefix after '<'. For example, "poly2:" silences only writes to poly2, not
        // the query "<poly2?>".
        for (const QString& name : silent)
            if (text.startsWith(QLatin1Char('<') + name))
                return std::nullopt;
        // A query such as "<poly2?>" is answered "<poly2:" plus previous[2] plus ">". The
        // character at index 5 is the coefficient's digit, so only poly0 to poly4 are defined.
        if (text.endsWith(QStringLiteral("?>")))
            return QStringLiteral("<%1:%2>")
                .arg(text.mid(1, 5))
                .arg(previous.at(text[5].digitValue()));
        // The echo is the acknowledgement a write expects.
        return text;
    }

    static QString statusText(const QVariant& v) {
        // Refused leaves the switch and takes the return after it, so every enumerator yields a
        // word.
        switch (v.value<CalibrationModel::WriteOutcome>().status) {
        case CalibrationModel::WriteOutcome::Status::Written:
            return QStringLiteral("written");
        case CalibrationModel::WriteOutcome::Status::Failed:
            return QStringLiteral("failed");
        case CalibrationModel::WriteOutcome::Status::Refused:
            break;
        }
        return QStringLiteral("refused");
    }

    // The commands sent, queries left out.
    QStringList commands() const {
        QStringList out;
        // Pauses, progress and results do not begin with '<', and queries end with "?>". Only
        // writes remain.
        for (const QString& e : events)
            if (e.startsWith(QLatin1Char('<')) && !e.endsWith(QStringLiteral("?>")))
                out << e;
        return out;
    }

    // What the fake device reports as its five current coefficients. readCoefficients must return
    // exactly these, and restore must write them back.
    std::vector<double> previous{389.5, 0.15, -1e-06, 0.0, 0.0};
    QStringList silent;
    CalibrationModel model;
    QStringList events;
};

TEST_F(CalibrationWrite, ClearsFiveThenWritesEachCoefficientWithItsPauses) {
    // Expected order: five queries; five clearing writes, each followed by a 0.5 s pause and one
    // progress; each fitted coefficient between two 0.1 s pauses, followed by a progress; then the
    // result.
    run({row("100", "404.66"), row("2000", "696.54")});
    const auto fit = CalibrationModel::computeFit({row("100", "404.66"), row("2000", "696.54")}, 0);
    ASSERT_TRUE(fit);
    QStringList expected;
    for (int i = 0; i < 5; ++i)
        expected << QStringLiteral("<poly%1?>").arg(i);
    for (int i = 0; i < 5; ++i)
        expected << QStringLiteral("<poly%1:0>").arg(i) << QStringLiteral("sleep 0.5")
                 << QStringLiteral("progress 1");
    for (int i = 0; i < 2; ++i)
        expected << QStringLiteral("sleep 0.1")
                 << QStringLiteral("<poly%1:%2>")
                        .arg(i)
                        .arg(CalibrationModel::valueText(fit->coefficients[i]))
                 << QStringLiteral("sleep 0.1") << QStringLiteral("progress 1");
    expected << QStringLiteral("result written");
    EXPECT_EQ(events, expected);

    // The written values read back as the line through both points.
    const QStringList sent = commands();
    // Five clears plus the line's two coefficients. sent[5] and sent[6] are the new poly0 and
    // poly1.
    ASSERT_EQ(sent.size(), 7);
    const double slope = (696.54 - 404.66) / 1900;
    // "<polyN:" is seven characters and '>' closes the text, so the number is mid(7, size - 8).
    const auto value = [](const QString& cmd) {
        return NumberText::parseDouble(cmd.mid(7, cmd.size() - 8)).value_or(NAN);
    };
    EXPECT_TRUE(sent[5].startsWith(QStringLiteral("<poly0:389.4515157")));
    EXPECT_TRUE(sent[6].startsWith(QStringLiteral("<poly1:0.1536210526")));
    EXPECT_NEAR(value(sent[5]), 404.66 - 99 * slope, 1e-11);
    EXPECT_NEAR(value(sent[6]), slope, 1e-15);
}

struct ProgressCase {
    const char* name;
    Table table;
    int coefficients;
};

void PrintTo(const ProgressCase& c, std::ostream* os) {
    *os << c.name;
}

class CalibrationProgress : public CalibrationWrite,
                            public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(CalibrationProgress, OneStepPerCommandAndNoCoefficientBeyondTheOrder) {
    const ProgressCase& c = GetParam();
    // Start pixel 1. Progress is counted once per write: five clears plus order + 1 coefficients.
    run(c.table, 1);
    EXPECT_EQ(events.count(QStringLiteral("progress 1")), 5 + c.coefficients);
    EXPECT_EQ(events.filter(QStringLiteral("progress")).size(), 5 + c.coefficients);
    EXPECT_EQ(events.last(), QStringLiteral("result written"));
    const QStringList sent = commands();
    ASSERT_EQ(sent.size(), 5 + c.coefficients);
    for (int i = 0; i < c.coefficients; ++i)
        EXPECT_TRUE(sent[5 + i].startsWith(QStringLiteral("<poly%1:").arg(i)))
            << sent[5 + i].toStdString();
    // No order reaches a fifth coefficient, so nothing names poly5.
    EXPECT_TRUE(sent.filter(QStringLiteral("poly5")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Orders, CalibrationProgress,
    ::testing::Values(ProgressCase{"Line", {row(100, 400), row(2000, 700)}, 2},
                      ProgressCase{"Quadratic",
                                   {row(100, quadratic(100)), row(1000, quadratic(1000)),
                                    row(2000, quadratic(2000)), row(3000, quadratic(3000))},
                                   3},
                      ProgressCase{"Cubic",
                                   {row(100, cubic(100)), row(800, cubic(800)),
                                    row(1600, cubic(1600)), row(2400, cubic(2400)),
                                    row(3200, cubic(3200))},
                                   4}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(CalibrationWrite, RefusedPointsSendNothing) {
    // Falling wavelengths, and a zero row that leaves one point, produce a refused result with no
    // command, pause or progress. Bad cells throw instead.
    run({row(100, 500), row(200, 450)});
    EXPECT_EQ(events, QStringList{QStringLiteral("result refused")});
    events.clear();
    run({row(100, 500), row("300", "0")});
    EXPECT_EQ(events, QStringList{QStringLiteral("result refused")});
}

// A command the device does not acknowledge ends the write there: the outcome names the step,
// what the device acknowledged before it, and the coefficients read before the write.
TEST_F(CalibrationWrite, TheFirstCommandNotAcknowledgedEndsTheWriteAndSaysWhatTheDeviceHolds) {
    struct Case {
        const char* silent;
        const char* failure;
        int acknowledged;
        bool previous_read;
        const char* text;
    };
    // A silent "poly0?" stops the read before anything is known. A silent "poly3?" leaves the read
    // incomplete, so previous stays empty in both and nothing was changed. "poly2:" silences the
    // clearing write after poly0 and poly1 were cleared, so 2 were acknowledged. "poly1:0." skips
    // the clearing "<poly1:0>" and silences only the new poly1. That happens after five clears and
    // the new poly0, so 6 were acknowledged.
    const Case cases[] = {
        {"poly0?", "poly0? was not answered", 0, false,
         "poly0? was not answered: nothing was changed, the device keeps its calibration."},
        {"poly3?", "poly3? was not answered", 0, false,
         "poly3? was not answered: nothing was changed, the device keeps its calibration."},
        {"poly2:", "poly2 was not acknowledged", 2, true,
         "poly2 was not acknowledged after the device took the clearing of poly0, poly1: its "
         "calibration is incomplete."},
        {"poly1:0.", "poly1 was not acknowledged", 6, true,
         "poly1 was not acknowledged after the device took the clearing of poly0, poly1, poly2, "
         "poly3, poly4 and the new poly0: its calibration is incomplete."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.silent);
        // Set per case, and events are cleared at the end, so each case reads only its own log.
        silent = QStringList{QString::fromLatin1(c.silent)};
        CalibrationModel::WriteOutcome outcome;
        model.fit(
            [this](const QByteArray& cmd) { return answer(cmd); }, 0,
            {row("100", "404.66"), row("2000", "696.54")},
            [&outcome](const QVariant& v) { outcome = v.value<CalibrationModel::WriteOutcome>(); },
            [](const QVariant&) {});
        EXPECT_EQ(outcome.status, CalibrationModel::WriteOutcome::Status::Failed);
        EXPECT_EQ(outcome.failure, QString::fromLatin1(c.failure));
        EXPECT_EQ(outcome.acknowledged.size(), c.acknowledged);
        EXPECT_EQ(outcome.previous.empty(), !c.previous_read);
        EXPECT_EQ(CalibrationModel::failureText(outcome), QString::fromLatin1(c.text));
        if (c.previous_read) {
            EXPECT_EQ(outcome.previous, previous);
        }
        // Nothing is sent after the command that failed.
        const QString last = events.filter(QStringLiteral("<")).last();
        EXPECT_TRUE(last.startsWith(QLatin1Char('<') + QString::fromLatin1(c.silent)))
            << last.toStdString();
        events.clear();
    }
}

TEST_F(CalibrationWrite, ARestoreWritesThePreviousCoefficientsBack) {
    const CalibrationModel::WriteOutcome restored =
        model.restore([this](const QByteArray& cmd) { return answer(cmd); }, previous);
    EXPECT_EQ(restored.status, CalibrationModel::WriteOutcome::Status::Written);
    // Only the five previous coefficients are written, in order, with no clearing writes. They are
    // spelt as valueText gives them, so 0.0 becomes "0.0".
    EXPECT_EQ(commands(),
              QStringList({QStringLiteral("<poly0:389.5>"), QStringLiteral("<poly1:0.15>"),
                           QStringLiteral("<poly2:-1e-06>"), QStringLiteral("<poly3:0.0>"),
                           QStringLiteral("<poly4:0.0>")}));
    // "poly3" matches the write "<poly3:0.0>", so poly0, poly1 and poly2 were acknowledged before
    // it: 3.
    silent = QStringList{QStringLiteral("poly3")};
    const CalibrationModel::WriteOutcome failed =
        model.restore([this](const QByteArray& cmd) { return answer(cmd); }, previous);
    EXPECT_EQ(failed.status, CalibrationModel::WriteOutcome::Status::Failed);
    EXPECT_EQ(failed.failure, QStringLiteral("poly3 was not acknowledged"));
    EXPECT_EQ(failed.acknowledged.size(), 3);
}

TEST_F(CalibrationWrite, TheDevicesCoefficientsAreReadOrTheSilentQueryIsNamed) {
    const auto read =
        CalibrationModel::readCoefficients([this](const QByteArray& cmd) { return answer(cmd); });
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, previous);
    // Reading sends only queries, so no write appears.
    EXPECT_TRUE(commands().isEmpty()); // queries only
    silent = QStringList{QStringLiteral("poly2?")};
    QString failure;
    EXPECT_FALSE(CalibrationModel::readCoefficients(
        [this](const QByteArray& cmd) { return answer(cmd); }, &failure));
    // Reading stops at the unanswered query and names it.
    EXPECT_EQ(failure, QStringLiteral("poly2? was not answered"));
}

TEST(CalibrationHeld, TheDeviceHoldsWhatWasWrittenWithTheRestCleared) {
    const std::vector<double> written{312.5, 0.19, -2.5e-06};
    struct Case {
        const char* name;
        std::vector<double> device;
        bool holds;
    } cases[] = {
        {"as written", {312.5, 0.19, -2.5e-06, 0.0, 0.0}, true},
        {"kept in single precision", {312.5, 0.189999998, -2.50000003e-06, 0.0, 0.0}, true},
        {"a coefficient changed a little", {312.6, 0.19, -2.5e-06, 0.0, 0.0}, false},
        {"a coefficient changed since", {305.0, 0.19, -2.5e-06, 0.0, 0.0}, false},
        {"a coefficient beyond the order left", {312.5, 0.19, -2.5e-06, 1e-09, 0.0}, false},
        {"fewer answered than written", {312.5, 0.19}, false},
    };
    // The device may hold the written values as single-precision numbers. A coefficient that
    // moved, a nonzero one beyond the order, or fewer answers than written means it does not hold
    // them.
    for (const Case& c : cases)
        EXPECT_EQ(CalibrationModel::holdsWritten(c.device, written), c.holds) << c.name;
}

// --- against the spectrometer -------------------------------------------------------------------

class CalibrationDevice : public ::testing::Test {
protected:
    CalibrationDevice() {
        // Each port the spectrometer opens is a FakePort on the one shared FakeDevice, so its log
        // gathers every exchange.
        spectrometer.setPortFactory([this](const QString& name) -> std::unique_ptr<SerialPort> {
            return std::make_unique<FakePort>(device, name);
        });
        // The spectrometer yields instead of waiting, and the model's pauses take no time.
        spectrometer.setSleeper([](double) { std::this_thread::yield(); });
        model.setSleeper([](double) {});
    }

    void connectDevice() {
        spectrometer.selectCOM(
            COMObject(QStringLiteral("/dev/ttyFAKE0"), QStringLiteral("Quorix Spectrometer")));
        // The log is cleared after connecting, so the connection's own exchanges are not counted
        // as writes.
        device->clearLog();
    }

    // The commands written, without the stop byte with which every exchange first ends any
    // exposure under way.
    QStringList written() const {
        QStringList out;
        for (const QString& entry : device->log())
            if (entry.startsWith(QStringLiteral("write ")) && entry != QStringLiteral("write x"))
                out << entry.mid(6);
        return out;
    }

    std::shared_ptr<FakeDevice> device = std::make_shared<FakeDevice>();
    Spectrometer spectrometer{nullptr};
    CalibrationModel model;
    std::vector<QVariant> results;
    int progress = 0;
    // Collect results and count progress in place of the worker's signals.
    Worker::Emitter result_signal = [this](const QVariant& v) { results.push_back(v); };
    Worker::Emitter progress_signal = [this](const QVariant&) { ++progress; };
};

TEST_F(CalibrationDevice, WritesTheCoefficientsWithTheDevicesStartPixel) {
    device->startPixelAnswer = "<startpixel:5>\n";
    device->pixels = 3689;
    connectDevice();
    ASSERT_EQ(spectrometer.start_pixel, 5);
    // x = 5 and 1005: a0 = 399.5, a1 = 0.1.
    model.fit(spectrometer, {row(1, 400), row(1001, 500)}, result_signal, progress_signal);
    const QStringList expected{QStringLiteral("<poly0:0>"),  QStringLiteral("<poly1:0>"),
                               QStringLiteral("<poly2:0>"),  QStringLiteral("<poly3:0>"),
                               QStringLiteral("<poly4:0>"),  QStringLiteral("<poly0:399.5>"),
                               QStringLiteral("<poly1:0.1>")};
    EXPECT_EQ(written().mid(5), expected);
    // The five coefficients are read first; every command's answer line is read.
    EXPECT_EQ(written().mid(0, 5),
              QStringList({QStringLiteral("<poly0?>"), QStringLiteral("<poly1?>"),
                           QStringLiteral("<poly2?>"), QStringLiteral("<poly3?>"),
                           QStringLiteral("<poly4?>")}));
    // Twelve answer lines: five queries plus seven writes.
    EXPECT_EQ(device->count(QStringLiteral("readLine")), 12);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].value<CalibrationModel::WriteOutcome>().status,
              CalibrationModel::WriteOutcome::Status::Written);
    // Progress comes from the seven writes only. The queries add none.
    EXPECT_EQ(progress, 7);
}

// Without a port nothing can be read or written: the task says so instead of claiming a write.
TEST_F(CalibrationDevice, WithoutAPortNothingIsWrittenAndTheTaskSaysSo) {
    // No connectDevice, so the spectrometer has no port. The first query goes unanswered, which
    // fails the task before any write or progress.
    model.fit(spectrometer, {row(1, 400), row(1001, 500)}, result_signal, progress_signal);
    ASSERT_EQ(results.size(), 1u);
    const auto outcome = results[0].value<CalibrationModel::WriteOutcome>();
    EXPECT_EQ(outcome.status, CalibrationModel::WriteOutcome::Status::Failed);
    EXPECT_EQ(outcome.failure, QStringLiteral("poly0? was not answered"));
    EXPECT_TRUE(outcome.acknowledged.isEmpty());
    EXPECT_EQ(progress, 0);
}

TEST_F(CalibrationDevice, AsATaskABadCellIsAnErrorAndNothingIsWritten) {
    connectDevice();
    // "2O0" holds the letter O, so the pixel cell is not a number. The error must reach the
    // worker's error signal with the cell's text in its message.
    auto* worker = new Worker([this](const Worker::Emitter& r, const Worker::Emitter& p) {
        model.fit(spectrometer, {row(100, 500), row("2O0", "600")}, r, p);
    });
    // The worker runs synchronously here and is deleted by hand afterwards, so auto-deletion is
    // turned off.
    worker->setAutoDelete(false);
    QStringList order;
    QObject::connect(worker->worker_signals(), &WorkerSignals::result,
                     [&](const QVariant&) { order << QStringLiteral("result"); });
    QObject::connect(worker->worker_signals(), &WorkerSignals::progress,
                     [&](const QVariant&) { order << QStringLiteral("progress"); });
    QObject::connect(worker->worker_signals(), &WorkerSignals::error, [&](const ErrorRecord& e) {
        order << QStringLiteral("error ") + e.kind;
        EXPECT_TRUE(e.message.contains(QStringLiteral("2O0"))) << e.message.toStdString();
    });
    QObject::connect(worker->worker_signals(), &WorkerSignals::finished,
                     [&] { order << QStringLiteral("finished"); });
    worker->run();
    delete worker;
    // Only the error and then finished are emitted: no result and no progress.
    EXPECT_EQ(order,
              (QStringList{QStringLiteral("error CalibrationError"), QStringLiteral("finished")}));
    EXPECT_TRUE(written().isEmpty()) << written().join(QLatin1Char(' ')).toStdString();
}

} // namespace
