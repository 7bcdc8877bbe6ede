/*
 * Turns a table of pixel and wavelength cells into a polynomial wavelength calibration and writes
 * it to a device. computeFit reads, sorts and checks the points, then fitPoints fits a line and,
 * for each higher order the points allow, either a free least-squares fit or one bounded around
 * the previous order's result. PolynomialFit::chooseOrder then picks the order, and judge sets its
 * uncertainty. fit() builds every command, reads the device's current coefficients, clears
 * CLEARED_COEFFICIENTS of them and writes the new ones, reporting a WriteOutcome through
 * result_signal. restore writes saved coefficients back, and pauses go through an optional
 * injected sleeper.
 */
#include "CalibrationModel.h"

#include "device/Spectrometer.h"
#include "numeric/NumberText.h"
#include "numeric/PolynomialFit.h"
#include "protocol/DeviceCommands.h"

#include <Eigen/Dense>

#include <QLoggingCategory>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <system_error>
#include <thread>

Q_LOGGING_CATEGORY(lcCalibration, "models.CalibrationModel", QtInfoMsg)

namespace {

// The bounded fits enumerate 3^k cases; k stays small.
constexpr int MAX_BOUNDED_COEFFICIENTS = 4;

// A free coefficient found this far outside its bounds (as a share of the bounds' width) still
// counts as within them, and is moved onto the bound.
constexpr double BOUND_TOLERANCE = 1e-9;

// Error messages quote at most 40 characters of a bad cell, followed by "...".
QString cellText(const QString& text) {
    return text.length() > 40 ? text.left(40) + QStringLiteral("...") : text;
}

// The row is reported 1-based, so table row 0 appears as "Row 1". NaN and infinities are refused
// like text that is not a number.
double parsePixel(const QString& text, int row) {
    const std::optional<double> pixel = NumberText::parseDouble(text.trimmed());
    if (!pixel || !std::isfinite(*pixel))
        throw CalibrationError(QStringLiteral("Row %1: the pixel \"%2\" is not a number")
                                   .arg(row + 1)
                                   .arg(cellText(text))
                                   .toStdString());
    return *pixel;
}

double parseWavelength(const QString& text, int row) {
    const std::optional<double> value = NumberText::parseDouble(text);
    if (!value || !std::isfinite(*value))
        throw CalibrationError(QStringLiteral("Row %1: the wavelength \"%2\" is not a number")
                                   .arg(row + 1)
                                   .arg(cellText(text))
                                   .toStdString());
    return *value;
}

// A scale for the abscissa that keeps the powers of x near 1 in the solves.
double abscissaScale(const std::vector<double>& x) {
    // Takes the largest absolute x. For x = {100, 2047} the scale is 2047, so every x/s and its
    // powers stay within [-1, 1]. It falls back to 1 when all x are zero, or when there are none.
    double scale = 0.0;
    for (const double value : x)
        scale = std::max(scale, std::abs(value));
    return scale > 0.0 && std::isfinite(scale) ? scale : 1.0;
}

bool allFinite(const std::vector<double>& values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// A command that cannot be encoded becomes a CalibrationError. fit() calls this before sending
// anything, so a bad command stops it while the device is still untouched.
QByteArray encodedOrThrow(const QString& name, const DeviceCommands::CommandValue& value) {
    const std::optional<QByteArray> bytes = DeviceCommands::command(name, value);
    if (!bytes)
        throw CalibrationError("the command " + name.toStdString() + " cannot be encoded");
    return *bytes;
}

// For example, index 2 gives "poly2".
QString polyName(int index) {
    return QStringLiteral("poly%1").arg(index);
}

// The value text of an answer "<name:value>" to the command `name`; no value for no answer or
// an answer to another command.
std::optional<QString> answerValue(const std::optional<QString>& answer, const QString& name) {
    // Both a missing answer and an answer naming a different command count as no acknowledgement.
    // Names are compared without regard to case, and an answer must carry a value.
    if (!answer)
        return std::nullopt;
    const auto parsed = DeviceCommands::getNameValue(answer->trimmed());
    if (!parsed || !parsed->hasValue || parsed->name.compare(name, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return parsed->value;
}

} // namespace

// Points are sorted by pixel alone; the wavelength plays no part in the order.
double CalibrationModel::takeFirst(const Point& point) {
    return point.pixel;
}

// Rows where either cell is missing are skipped quietly, but a cell that is present and not
// numeric throws. A zero in either cell drops the row.
std::vector<CalibrationModel::Point> CalibrationModel::readPoints(const Table& cal_table) {
    std::vector<Point> points;
    for (int row = 0; row < cal_table.size(); ++row) {
        const Row& cells = cal_table[row];
        if (!cells.pixel || !cells.wavelength)
            continue;
        const double pixel = parsePixel(*cells.pixel, row);
        const double wavelength = parseWavelength(*cells.wavelength, row);
        if (pixel != 0 && wavelength != 0.0)
            points.push_back(Point{pixel, wavelength});
    }
    return points;
}

// The sort is stable, so points on the same pixel keep their table order.
std::vector<CalibrationModel::Point> CalibrationModel::sortPoints(std::vector<Point> points) {
    std::stable_sort(points.begin(), points.end(),
                     [](const Point& a, const Point& b) { return takeFirst(a) < takeFirst(b); });
    return points;
}

// Needs at least two points. Every point whose pixel differs from the one before it must have a
// strictly greater wavelength. Neighbouring points on the same pixel are not compared with each
// other.
bool CalibrationModel::acceptPoints(const std::vector<Point>& sorted) {
    if (sorted.size() < 2)
        return false;
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        const Point& previous = sorted[i - 1];
        const Point& point = sorted[i];
        if (point.pixel != previous.pixel && !(point.wavelength > previous.wavelength))
            return false;
    }
    return true;
}

double CalibrationModel::order_1_poly(double x, double a0, double a1) {
    return a0 + a1 * x;
}

double CalibrationModel::order_2_poly(double x, double a0, double a1, double a2) {
    return a0 + a1 * x + a2 * x * x;
}

double CalibrationModel::order_3_poly(double x, double a0, double a1, double a2, double a3) {
    return a0 + a1 * x + a2 * x * x + a3 * x * x * x;
}

// Returns the sum of squared residuals. Orders 1 to 3 use the explicit formulas; any other length
// uses Horner's rule from the highest coefficient down. For a = {1, 2}, x = {1} and wavelength
// {4}, the model gives 3, the residual is -1 and the sum is 1.
double CalibrationModel::error(const std::vector<double>& x, const std::vector<double>& wavelengths,
                               const std::vector<double>& coefficients) {
    const auto& a = coefficients;
    double sum = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        double model = 0.0;
        switch (a.size()) {
        case 2:
            model = order_1_poly(x[i], a[0], a[1]);
            break;
        case 3:
            model = order_2_poly(x[i], a[0], a[1], a[2]);
            break;
        case 4:
            model = order_3_poly(x[i], a[0], a[1], a[2], a[3]);
            break;
        default:
            for (std::size_t j = a.size(); j-- > 0;)
                model = model * x[i] + a[j];
        }
        const double residual = model - wavelengths[i];
        sum += residual * residual;
    }
    return sum;
}

// For x = {1, 2, 3} and wavelengths {10, 12, 14}: the means are 2 and 12, sxx = 2 and sxy = 4,
// which gives a1 = 2 and a0 = 8, with zero error.
CalibrationModel::Polynomial CalibrationModel::fitLine(const std::vector<double>& x,
                                                       const std::vector<double>& wavelengths) {
    const std::size_t n = x.size();
    if (n < 2 || wavelengths.size() != n)
        throw CalibrationError("a line needs at least two points");

    // Centred sums: exact for points on a line with short decimal values, and well conditioned.
    double xMean = 0.0;
    double yMean = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        xMean += x[i];
        yMean += wavelengths[i];
    }
    xMean /= static_cast<double>(n);
    yMean /= static_cast<double>(n);
    double sxx = 0.0;
    double sxy = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        sxx += (x[i] - xMean) * (x[i] - xMean);
        sxy += (x[i] - xMean) * (wavelengths[i] - yMean);
    }
    // The negated test also refuses a NaN sum, which would come from non-finite input.
    if (!(sxx > 0.0))
        throw CalibrationError("the points lie at a single pixel: no line can be fitted");

    Polynomial line;
    const double a1 = sxy / sxx;
    const double a0 = yMean - a1 * xMean;
    line.coefficients = {a0, a1};
    line.error = error(x, wavelengths, line.coefficients);
    if (!allFinite(line.coefficients) || !std::isfinite(line.error))
        throw CalibrationError("the line fit did not give finite coefficients");
    return line;
}

// Least squares with each coefficient a_j kept in [lower[j], upper[j]]. It solves by enumerating
// the active sets, after scaling the abscissa for conditioning.
CalibrationModel::Polynomial CalibrationModel::fitBounded(const std::vector<double>& x,
                                                          const std::vector<double>& wavelengths,
                                                          const std::vector<double>& lower,
                                                          const std::vector<double>& upper) {
    const int k = static_cast<int>(lower.size());
    const int n = static_cast<int>(x.size());
    if (k < 1 || k > MAX_BOUNDED_COEFFICIENTS || upper.size() != lower.size())
        throw CalibrationError("a bounded fit takes one to four coefficients with their bounds");
    if (n < 1 || wavelengths.size() != x.size())
        throw CalibrationError("a bounded fit needs points");
    for (int j = 0; j < k; ++j) {
        if (!std::isfinite(lower[j]) || !std::isfinite(upper[j]))
            throw CalibrationError("the bounds of coefficient a" + std::to_string(j) +
                                   " are not finite");
        if (!(lower[j] < upper[j]))
            throw CalibrationError("the lower bound of coefficient a" + std::to_string(j) +
                                   " is not below its upper bound");
    }

    // Solve for c'_j = a_j * s^j against the powers of x / s.
    const double s = abscissaScale(x);
    Eigen::MatrixXd design(n, k);
    Eigen::VectorXd target(n);
    for (int i = 0; i < n; ++i) {
        double power = 1.0;
        for (int j = 0; j < k; ++j) {
            design(i, j) = power;
            power *= x[i] / s;
        }
        target(i) = wavelengths[i];
    }
    Eigen::VectorXd lo(k);
    Eigen::VectorXd hi(k);
    std::vector<double> scalePower(static_cast<std::size_t>(k));
    for (int j = 0; j < k; ++j) {
        // The bounds are scaled by s^j like the coefficients. At the end, dividing by the same
        // power brings the solution back to a_j.
        scalePower[j] = std::pow(s, j);
        lo(j) = lower[j] * scalePower[j];
        hi(j) = upper[j] * scalePower[j];
    }

    // The optimum of a convex least-squares problem in a box: every coefficient either lies
    // strictly inside its bounds, where the gradient vanishes, or on one of them. Try each
    // assignment of the coefficients to free, at lower bound or at upper bound; solve the free
    // ones with the others fixed, and keep the feasible solution with the smallest error. The
    // optimum is among them (a vertex of the optimal set has independent free columns).
    enum State { Free = 0, AtLower = 1, AtUpper = 2 };
    // With k coefficients there are 3^k cases, which is at most 81 for four.
    int cases = 1;
    for (int j = 0; j < k; ++j)
        cases *= 3;

    bool found = false;
    double bestError = std::numeric_limits<double>::infinity();
    Eigen::VectorXd best(k);
    std::vector<State> state(static_cast<std::size_t>(k));
    std::vector<int> freeColumns;
    freeColumns.reserve(static_cast<std::size_t>(k));
    // Each code is read as k base-3 digits, and digit j gives the state of coefficient j. For
    // example, with k = 2, code 5 sets a0 AtUpper (5 % 3 = 2) and a1 AtLower (1 % 3 = 1). Code 0
    // leaves every coefficient free, which is the unconstrained fit.
    for (int code = 0; code < cases; ++code) {
        int rest = code;
        freeColumns.clear();
        Eigen::VectorXd candidate(k);
        for (int j = 0; j < k; ++j) {
            state[j] = static_cast<State>(rest % 3);
            rest /= 3;
            if (state[j] == Free)
                freeColumns.push_back(j);
            else
                candidate(j) = state[j] == AtLower ? lo(j) : hi(j);
        }

        // When no coefficient is free, the candidate is a corner of the box: it is feasible by
        // construction and only its error is compared.
        if (!freeColumns.empty()) {
            const int m = static_cast<int>(freeColumns.size());
            Eigen::MatrixXd freeDesign(n, m);
            // The fixed coefficients' share of the model is taken out of the target, so the free
            // ones fit only what remains.
            Eigen::VectorXd rhs = target;
            for (int j = 0; j < k; ++j) {
                if (state[j] != Free)
                    rhs -= design.col(j) * candidate(j);
            }
            for (int f = 0; f < m; ++f)
                freeDesign.col(f) = design.col(freeColumns[f]);
            const Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(freeDesign);
            // A rank-deficient set of free columns has no unique solution and is skipped. For
            // example, this happens with more free coefficients than distinct x values. Cases with
            // fewer free columns cover it.
            if (qr.rank() < m)
                continue;
            const Eigen::VectorXd solution = qr.solve(rhs);
            bool feasible = true;
            for (int f = 0; f < m && feasible; ++f) {
                const int j = freeColumns[f];
                // A value within the slack of a bound counts as feasible and is clamped onto that
                // bound. For bounds 0 and 2 the slack is 2e-9.
                const double slack = BOUND_TOLERANCE * (hi(j) - lo(j));
                const double value = solution(f);
                if (!std::isfinite(value) || value < lo(j) - slack || value > hi(j) + slack)
                    feasible = false;
                else
                    candidate(j) = std::clamp(value, lo(j), hi(j));
            }
            if (!feasible)
                continue;
        }

        // The error is measured in scaled terms, which is the same model as the unscaled one. The
        // strict < keeps the first case that reaches the minimum.
        const double candidateError = (design * candidate - target).squaredNorm();
        if (std::isfinite(candidateError) && (!found || candidateError < bestError)) {
            found = true;
            bestError = candidateError;
            best = candidate;
        }
    }
    if (!found)
        throw CalibrationError("the bounded fit found no finite solution");

    Polynomial result;
    result.coefficients.resize(static_cast<std::size_t>(k));
    for (int j = 0; j < k; ++j)
        result.coefficients[j] = std::clamp(best(j) / scalePower[j], lower[j], upper[j]);
    result.error = error(x, wavelengths, result.coefficients);
    if (!allFinite(result.coefficients) || !std::isfinite(result.error))
        throw CalibrationError("the bounded fit did not give finite coefficients");
    return result;
}

// The next order has one more coefficient. a0 and a1 may move 5% either way from their previous
// values, and min/max orders the limits when a value is negative. Each higher a_j lies within
// ±|previous[j-1]|/10. For {400, 0.5} the bounds are {380, 0.475, -0.05} to {420, 0.525, 0.05}. A
// zero coefficient gives equal bounds, which fitBounded refuses.
std::pair<std::vector<double>, std::vector<double>>
CalibrationModel::boundsFrom(const std::vector<double>& previous) {
    if (previous.size() < 2)
        throw CalibrationError("bounds need the two coefficients of a line at least");
    const std::size_t k = previous.size() + 1;
    std::vector<double> lower(k);
    std::vector<double> upper(k);
    for (std::size_t j = 0; j < 2; ++j) {
        const double a = 0.95 * previous[j];
        const double b = 1.05 * previous[j];
        lower[j] = std::min(a, b);
        upper[j] = std::max(a, b);
    }
    for (std::size_t j = 2; j < k; ++j) {
        const double limit = std::abs(previous[j - 1]) / 10;
        lower[j] = -limit;
        upper[j] = limit;
    }
    return {lower, upper};
}

namespace {

// The bounded fit of one order, or the free one when the bounds cost more than the noise.
struct OrderFit {
    // bounds_given_up is true when the free fit of this order replaced the bounded one.
    std::vector<double> coefficients;
    double sse = 0.0;
    bool bounds_given_up = false;
};

// The fit's uncertainty over the detector and between its outermost points, from the free fit of
// its order (a bounded fit kept is one that costs nothing against it).
void judge(CalibrationModel::FitResult& result, const PolynomialFit& free, int points,
           double first_x, double last_x, int start_pixel, int pixels) {
    // With dof = 0 the standard error is NaN, and below this point both uncertainties become
    // infinite.
    result.dof = points - result.order - 1;
    result.standard_error = result.dof > 0 ? std::sqrt(result.error / result.dof)
                                           : std::numeric_limits<double>::quiet_NaN();
    // Missing higher coefficients count as zero, so one cubic formula evaluates orders 1 to 3.
    const auto at = [&](double x) {
        return CalibrationModel::order_3_poly(
            x, result.coefficients[0], result.coefficients.size() > 1 ? result.coefficients[1] : 0,
            result.coefficients.size() > 2 ? result.coefficients[2] : 0,
            result.coefficients.size() > 3 ? result.coefficients[3] : 0);
    };
    result.span_low = at(first_x);
    result.span_high = at(last_x);
    if (result.span_low > result.span_high)
        std::swap(result.span_low, result.span_high);
    const int first_pixel = start_pixel;
    // A pixel count below 1 is treated as one pixel.
    const int last_pixel = start_pixel + std::max(pixels, 1) - 1;
    // The fit is extrapolated when the detector's first or last pixel lies outside the span of the
    // points.
    result.extrapolated = first_pixel < first_x || last_pixel > last_x;
    if (result.dof < 1) {
        result.uncertainty = std::numeric_limits<double>::infinity();
        result.uncertainty_inside = std::numeric_limits<double>::infinity();
        return;
    }
    result.uncertainty = 0.0;
    result.uncertainty_inside = 0.0;
    // The residuals of few points can be small by chance: no point is trusted to better than
    // a twentieth of a pixel.
    const double dispersion =
        last_x > first_x ? (result.span_high - result.span_low) / (last_x - first_x) : 0.0;
    // The dispersion is the fitted wavelength change per pixel between the outermost points. The
    // floor therefore scales a fixed pixel share into wavelength units.
    const double sigma =
        std::max(result.standard_error, CalibrationModel::CENTRE_FLOOR_PX * std::fabs(dispersion));
    const auto widen = [&](double x) {
        const double half = free.halfWidth(x, sigma);
        result.uncertainty = std::max(result.uncertainty, half);
        if (x >= first_x && x <= last_x)
            result.uncertainty_inside = std::max(result.uncertainty_inside, half);
    };
    // The band is widened at every detector pixel and at the outermost points, whose x values need
    // not be whole pixels. Only positions between the points count toward uncertainty_inside.
    for (int x = first_pixel; x <= last_pixel; ++x)
        widen(x);
    widen(first_x);
    widen(last_x);
}

} // namespace

CalibrationModel::FitResult CalibrationModel::fitPoints(const std::vector<Point>& sorted,
                                                        int start_pixel, FitKind kind, int pixels) {
    std::vector<double> x;
    std::vector<double> wavelengths;
    x.reserve(sorted.size());
    wavelengths.reserve(sorted.size());
    for (const Point& point : sorted) {
        // Table pixels count from 1 at start_pixel. With start_pixel 10, pixel 1 becomes x = 10.
        x.push_back(point.pixel + start_pixel - 1);
        wavelengths.push_back(point.wavelength);
    }
    const int n = static_cast<int>(x.size());
    const double floor = PolynomialFit::EXACT_VARIANCE * n;

    // The free fits of each order the points allow.
    std::vector<std::optional<PolynomialFit>> free(MAX_ORDER);
    // A free fit of order p needs more than p points. Three points allow free fits of orders 1 and
    // 2 only.
    for (int order = 1; order <= MAX_ORDER && order < n; ++order)
        free[static_cast<size_t>(order - 1)] = PolynomialFit::fit(x, wavelengths, order);

    const Polynomial first = fitLine(x, wavelengths);
    std::vector<std::optional<OrderFit>> fits(MAX_ORDER);
    fits[0] = OrderFit{first.coefficients, first.error, false};
    qCDebug(lcCalibration) << "order 1 error" << first.error;
    std::vector<double> previous = first.coefficients;
    // In Free mode only the free fits are taken; order 1 comes from fitLine in either mode.
    for (int order = 2; order <= MAX_ORDER && order < n; ++order) {
        const std::optional<PolynomialFit>& unbounded = free[static_cast<size_t>(order - 1)];
        if (kind == FitKind::Free) {
            if (unbounded)
                fits[static_cast<size_t>(order - 1)] =
                    OrderFit{unbounded->coefficients(), unbounded->sse(), false};
            continue;
        }
        // Bounded around the previous order's bounded result whether or not it is chosen.
        const auto [lower, upper] = boundsFrom(previous);
        const Polynomial bounded = fitBounded(x, wavelengths, lower, upper);
        previous = bounded.coefficients;
        qCDebug(lcCalibration) << "order" << order << "error" << bounded.error;
        OrderFit chosen{bounded.coefficients, bounded.error, false};
        // The free fit replaces the bounded one when PolynomialFit::significant finds the bounded
        // fit's extra error significant against the free fit's residual, with the floor of
        // EXACT_VARIANCE per point.
        if (unbounded &&
            PolynomialFit::significant(bounded.error, unbounded->sse(), 1, unbounded->dof(), floor))
            chosen = OrderFit{unbounded->coefficients(), unbounded->sse(), true};
        fits[static_cast<size_t>(order - 1)] = chosen;
    }

    std::vector<std::optional<PolynomialFit::Candidate>> candidates(MAX_ORDER);
    for (int order = 1; order <= MAX_ORDER; ++order)
        if (const auto& fit = fits[static_cast<size_t>(order - 1)])
            candidates[static_cast<size_t>(order - 1)] =
                PolynomialFit::Candidate{fit->sse, n - order - 1};
    const int order = PolynomialFit::chooseOrder(candidates, n);
    const OrderFit& chosen = *fits[static_cast<size_t>(order - 1)];
    FitResult result;
    result.order = order;
    result.coefficients = chosen.coefficients;
    // The error is recomputed from the chosen coefficients with this file's own formula, so
    // bounded and free choices are reported alike.
    result.error = error(x, wavelengths, chosen.coefficients);
    result.bounds_given_up = chosen.bounds_given_up;
    if (!allFinite(result.coefficients) || !std::isfinite(result.error))
        throw CalibrationError("the fit did not give finite coefficients");
    const std::optional<PolynomialFit>& band = free[static_cast<size_t>(order - 1)];
    if (band)
        judge(result, *band, n, x.front(), x.back(), start_pixel, pixels);
    else // two points on one pixel: no band to judge by
        judge(result, PolynomialFit(), n, x.front(), x.back(), start_pixel, pixels);
    return result;
}

std::optional<CalibrationModel::FitResult>
CalibrationModel::computeFit(const Table& cal_table, int start_pixel, FitKind kind, int pixels) {
    // Returns no value when acceptPoints refuses the points. A cell that is not numeric, or a fit
    // that fails, throws CalibrationError instead.
    const std::vector<Point> sorted = sortPoints(readPoints(cal_table));
    if (!acceptPoints(sorted))
        return std::nullopt;
    return fitPoints(sorted, start_pixel, kind, pixels);
}

// Non-finite values, and any conversion that fails, are returned unchanged.
double CalibrationModel::roundDecimals(double value, int decimals) {
    if (!std::isfinite(value))
        return value;
    // The exact binary value rounded to `decimals` places, then read back: correctly rounded.
    char buffer[400];
    // Fixed notation rounds the exact binary value. So 2.675, which is stored just below it,
    // rounds to 2.67 at two places.
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (written.ec != std::errc())
        return value;
    double rounded = value;
    const auto read = std::from_chars(buffer, written.ptr, rounded);
    if (read.ec != std::errc())
        return value;
    return rounded;
}

QString CalibrationModel::valueText(double coefficient) {
    const double rounded = roundDecimals(coefficient, VALUE_DECIMALS);
    // Both -0.0 and values that round to zero compare equal to 0.0 and become "0.0".
    if (rounded == 0.0)
        return QStringLiteral("0.0");
    return NumberText::format(rounded);
}

void CalibrationModel::setSleeper(Sleeper sleeper) {
    sleeper_ = std::move(sleeper);
}

// An injected sleeper takes the place of the thread sleep.
void CalibrationModel::pause(double seconds) const {
    if (sleeper_)
        sleeper_(seconds);
    else
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

bool CalibrationModel::acknowledges(const std::optional<QString>& answer, const QString& name) {
    return answerValue(answer, name).has_value();
}

// Queries poly0? through the last cleared coefficient in order. The first one that is unanswered,
// answered by another command or not numeric stops the read. That query's name goes into failure,
// and the values read so far are discarded.
std::optional<std::vector<double>> CalibrationModel::readCoefficients(const CommandSender& send,
                                                                      QString* failure) {
    std::vector<double> coefficients;
    for (int i = 0; i < CLEARED_COEFFICIENTS; ++i) {
        const QString name = polyName(i);
        const std::optional<QString> text =
            answerValue(send(encodedOrThrow(name + QLatin1Char('?'), {})), name);
        const std::optional<double> value = text ? NumberText::parseDouble(*text) : std::nullopt;
        if (!value) {
            if (failure)
                *failure = QStringLiteral("%1? was not answered").arg(name);
            return std::nullopt;
        }
        coefficients.push_back(*value);
    }
    return coefficients;
}

// The device must report at least as many coefficients as were written, and the extra ones must be
// exactly zero, because their tolerance is zero. For example, sent 1.5e-5 against a read
// 1.500001e-5 differs by 1e-11, which is within the 1.5e-11 allowed.
bool CalibrationModel::holdsWritten(const std::vector<double>& device,
                                    const std::vector<double>& written) {
    if (written.size() > device.size())
        return false;
    for (std::size_t i = 0; i < device.size(); ++i) {
        const double sent = i < written.size() ? roundDecimals(written[i], VALUE_DECIMALS) : 0.0;
        // A device may keep its coefficients in single precision and answer fewer digits than
        // it was sent: a part in a million is the same value, any change by hand is more.
        if (std::abs(device[i] - sent) > 1e-6 * std::abs(sent))
            return false;
    }
    return true;
}

bool CalibrationModel::sendAll(const CommandSender& send,
                               const QVector<std::pair<QString, QByteArray>>& commands,
                               double before, double after, const Emitter& progress_signal,
                               WriteOutcome& outcome) const {
    // Sends in list order. The pause after a command comes before its answer is checked, so a
    // failed command still pauses. The first unacknowledged name stops the run, and each
    // acknowledged one adds its name to the outcome and reports a progress step of 1. An empty
    // list returns true.
    for (const auto& [name, command] : commands) {
        if (before > 0.0)
            pause(before);
        const std::optional<QString> answer = send(command);
        pause(after);
        if (!acknowledges(answer, name)) {
            outcome.status = WriteOutcome::Status::Failed;
            outcome.failure = QStringLiteral("%1 was not acknowledged").arg(name);
            qCWarning(lcCalibration).noquote() << outcome.failure;
            return false;
        }
        outcome.acknowledged << name;
        progress_signal(QVariant(1));
    }
    return true;
}

void CalibrationModel::fit(const CommandSender& send, int start_pixel, const Table& cal_table,
                           const Emitter& result_signal, const Emitter& progress_signal,
                           int pixels) const {
    WriteOutcome outcome;
    const std::optional<FitResult> result = computeFit(cal_table, start_pixel, fit_kind_, pixels);
    if (!result) {
        qCInfo(lcCalibration) << "Calibration points refused";
        // Refused points give an outcome with no fit and no write attempted.
        result_signal(QVariant::fromValue(outcome));
        return;
    }
    outcome.fit = *result;

    // Every writing command is built before the first query is sent: nothing reaches the
    // device unless all of them can.
    QVector<std::pair<QString, QByteArray>> clear;
    // All CLEARED_COEFFICIENTS are zeroed whatever the order of the fit. This way, higher terms
    // left by an earlier calibration do not survive a lower-order write.
    for (int i = 0; i < CLEARED_COEFFICIENTS; ++i)
        clear.append({polyName(i), encodedOrThrow(polyName(i), QStringLiteral("0"))});
    QVector<std::pair<QString, QByteArray>> write;
    for (std::size_t i = 0; i < result->coefficients.size(); ++i) {
        const QString name = polyName(static_cast<int>(i));
        write.append({name, encodedOrThrow(name, valueText(result->coefficients[i]))});
    }

    // What the device holds now, for a restore should the write stop half-way.
    const std::optional<std::vector<double>> previous = readCoefficients(send, &outcome.failure);
    if (!previous) {
        outcome.status = WriteOutcome::Status::Failed;
        qCWarning(lcCalibration).noquote() << outcome.failure;
        result_signal(QVariant::fromValue(outcome));
        return;
    }
    outcome.previous = *previous;

    qCInfo(lcCalibration).noquote() << QStringLiteral("Writing an order-%1 calibration (error %2)")
                                           .arg(result->order)
                                           .arg(NumberText::format(result->error));
    // The && skips the writes when a clear is not acknowledged. Clears pause only after each
    // command; writes pause before and after. The status becomes Written only when every command
    // was acknowledged.
    if (sendAll(send, clear, 0.0, CLEAR_PAUSE, progress_signal, outcome) &&
        sendAll(send, write, WRITE_PAUSE, WRITE_PAUSE, progress_signal, outcome))
        outcome.status = WriteOutcome::Status::Written;
    result_signal(QVariant::fromValue(outcome));
}

// Splits the acknowledged names by position. The first CLEARED_COEFFICIENTS count as clears and
// the rest as new values, which matches the order in which fit() sends them.
QString CalibrationModel::failureText(const WriteOutcome& outcome) {
    const QString step =
        outcome.failure.isEmpty() ? QStringLiteral("the write failed") : outcome.failure;
    if (outcome.acknowledged.isEmpty())
        return QStringLiteral("%1: nothing was changed, the device keeps its calibration.")
            .arg(step);
    const int cleared = std::min<int>(int(outcome.acknowledged.size()), CLEARED_COEFFICIENTS);
    const QStringList clears = outcome.acknowledged.mid(0, cleared);
    const QStringList writes = outcome.acknowledged.mid(cleared);
    QString taken = QStringLiteral("the clearing of %1").arg(clears.join(QStringLiteral(", ")));
    if (!writes.isEmpty())
        taken += QStringLiteral(" and the new %1").arg(writes.join(QStringLiteral(", ")));
    return QStringLiteral("%1 after the device took %2: its calibration is incomplete.")
        .arg(step, taken);
}

// Writes each saved coefficient back without a clearing step, and discards progress. The status
// becomes Written only when every write was acknowledged.
CalibrationModel::WriteOutcome
CalibrationModel::restore(const CommandSender& send, const std::vector<double>& previous) const {
    WriteOutcome outcome;
    outcome.previous = previous;
    QVector<std::pair<QString, QByteArray>> write;
    for (std::size_t i = 0; i < previous.size(); ++i) {
        const QString name = polyName(static_cast<int>(i));
        write.append({name, encodedOrThrow(name, valueText(previous[i]))});
    }
    if (sendAll(
            send, write, WRITE_PAUSE, WRITE_PAUSE, [](const QVariant&) {}, outcome))
        outcome.status = WriteOutcome::Status::Written;
    return outcome;
}

void CalibrationModel::fit(Spectrometer& spectrometer, const Table& cal_table,
                           const Emitter& result_signal, const Emitter& progress_signal) const {
    // start_pixel is loaded once, so the whole fit and its judgement use a single value. The call
    // is synchronous, so the reference the lambda captures is used only while this call runs.
    fit([&spectrometer](const QByteArray& command) { return spectrometer.sendCommand(command); },
        spectrometer.start_pixel.load(), cal_table, result_signal, progress_signal,
        spectrometer.pixelCount());
}
