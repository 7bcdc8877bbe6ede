/*
 * Fits polynomials by least squares in a scaled abscissa and supplies the statistics for choosing
 * the order and for the uncertainty band. fit() maps the data's x range onto [-1, 1] and solves by
 * column-pivoting QR. It keeps the scaled coefficients, the inverse normal matrix and the residual
 * sum of squares, from which value(), coefficients() and halfWidth() work. F quantiles come from
 * bisecting the F distribution built on the incomplete beta function; significant() and
 * chooseOrder() use them.
 */
#include "PolynomialFit.h"

#include <Eigen/Dense>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

// Student's t, 0.975 quantile, for 1 to 30 degrees of freedom.
constexpr std::array<double, 30> T975 = {
    12.7062, 4.3027, 3.1824, 2.7764, 2.5706, 2.4469, 2.3646, 2.3060, 2.2622, 2.2281,
    2.2010,  2.1788, 2.1604, 2.1448, 2.1314, 2.1199, 2.1098, 2.1009, 2.0930, 2.0860,
    2.0796,  2.0739, 2.0687, 2.0639, 2.0595, 2.0555, 2.0518, 2.0484, 2.0452, 2.0423};

// The standard normal 0.975 quantile, which t975 approaches for many degrees of freedom and
// expands around.
constexpr double Z975 = 1.959963985;

// The powers 1, u, u^2, ... u^order.
Eigen::VectorXd powers(double u, int order) {
    Eigen::VectorXd f(order + 1);
    double power = 1.0;
    for (int k = 0; k <= order; ++k) {
        f(k) = power;
        power *= u;
    }
    return f;
}

// The continued fraction of the regularised incomplete beta function (modified Lentz).
double betaFraction(double a, double b, double x) {
    constexpr double tiny = 1e-300;
    double c = 1.0;
    double d = 1.0 - (a + b) * x / (a + 1.0);
    d = 1.0 / (std::fabs(d) < tiny ? tiny : d);
    double h = d;
    for (int m = 1; m <= 300; ++m) {
        for (int step = 0; step < 2; ++step) {
            const double numerator =
                step == 0 ? m * (b - m) * x / ((a + 2 * m - 1) * (a + 2 * m))
                          : -(a + m) * (a + b + m) * x / ((a + 2 * m) * (a + 2 * m + 1));
            d = 1.0 + numerator * d;
            d = 1.0 / (std::fabs(d) < tiny ? tiny : d);
            c = 1.0 + numerator / c;
            c = std::fabs(c) < tiny ? tiny : c;
            h *= d * c;
            // Converged once a pair of steps changes h by a factor within 1e-14 of one; after 300
            // rounds the last estimate stands.
            if (step == 1 && std::fabs(d * c - 1.0) < 1e-14)
                return h;
        }
    }
    return h;
}

// I_x(a, b).
double incompleteBeta(double a, double b, double x) {
    if (x <= 0.0)
        return 0.0;
    if (x >= 1.0)
        return 1.0;
    const double front = std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) +
                                  a * std::log(x) + b * std::log1p(-x));
    // The fraction converges quickly only below this point; above it the symmetry I_x(a, b) = 1 -
    // I_(1-x)(b, a) is used.
    if (x < (a + 1.0) / (a + b + 2.0))
        return front * betaFraction(a, b, x) / a;
    return 1.0 - front * betaFraction(b, a, 1.0 - x) / b;
}

// The F distribution's cumulative probability at f.
double fProbability(double f, int numerator, int denominator) {
    // The F probability is I_x(d1/2, d2/2) at x = d1 f / (d1 f + d2), with the two degrees of
    // freedom as d1 and d2.
    const double x = numerator * f / (numerator * f + denominator);
    return incompleteBeta(numerator / 2.0, denominator / 2.0, x);
}

double binomial(int n, int k) {
    double value = 1.0;
    // Dividing by i at each step keeps whole values: binomial(4, 2) runs 1·3/1 = 3, then 3·4/2 =
    // 6.
    for (int i = 1; i <= k; ++i)
        value = value * (n - k + i) / i;
    return value;
}

} // namespace

std::optional<PolynomialFit> PolynomialFit::fit(const std::vector<double>& x,
                                                const std::vector<double>& y, int order) {
    const int n = static_cast<int>(x.size());
    if (order < 0 || y.size() != x.size() || n < order + 1)
        return std::nullopt;
    const auto [low, high] = std::minmax_element(x.begin(), x.end());
    PolynomialFit result;
    result.order_ = order;
    result.points_ = n;
    result.centre_ = (*low + *high) / 2.0;
    result.half_range_ = (*high - *low) / 2.0;
    // All x equal leaves no range to scale by, so only a constant can be fitted, with a unit scale
    // to keep the division finite.
    if (!(result.half_range_ > 0.0) || !std::isfinite(result.half_range_)) {
        if (order > 0)
            return std::nullopt;
        result.half_range_ = 1.0;
    }
    Eigen::MatrixXd design(n, order + 1);
    Eigen::VectorXd target(n);
    for (int i = 0; i < n; ++i) {
        design.row(i) = powers((x[i] - result.centre_) / result.half_range_, order).transpose();
        target(i) = y[i];
    }
    const Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(design);
    // A rank below order + 1, for example from too few distinct x values, means the points cannot
    // fix every coefficient.
    if (qr.rank() < order + 1)
        return std::nullopt;
    const Eigen::VectorXd solution = qr.solve(target);
    // The inverse normal matrix, in scaled units, is the coefficients' covariance without the
    // sigma squared that halfWidth multiplies in.
    const Eigen::MatrixXd inverse = (design.transpose() * design).inverse();
    result.scaled_.assign(solution.data(), solution.data() + solution.size());
    result.covariance_.assign(inverse.data(), inverse.data() + inverse.size());
    result.sse_ = (design * solution - target).squaredNorm();
    const int p = order + 1;
    // With p coefficients the factor is sqrt(p · F95(p, dof)); with no spare point it is infinite.
    result.band_factor_ = result.dof() > 0 ? std::sqrt(p * f95(p, result.dof()))
                                           : std::numeric_limits<double>::infinity();
    if (!std::isfinite(result.sse_) || !solution.allFinite() || !inverse.allFinite())
        return std::nullopt;
    return result;
}

std::vector<double> PolynomialFit::coefficients() const {
    // sum_k b_k ((x - c) / h)^k expanded in powers of x.
    std::vector<double> a(scaled_.size(), 0.0);
    for (int k = 0; k <= order_; ++k) {
        // Each term b_k ((x - c) / h)^k expands by the binomial theorem, adding b_k / h^k · C(k,
        // j) · (-c)^(k-j) to the power j.
        const double b = scaled_[static_cast<size_t>(k)] / std::pow(half_range_, k);
        for (int j = 0; j <= k; ++j)
            a[static_cast<size_t>(j)] += b * binomial(k, j) * std::pow(-centre_, k - j);
    }
    return a;
}

double PolynomialFit::value(double x) const {
    const double u = (x - centre_) / half_range_;
    double value = 0.0;
    for (auto it = scaled_.crbegin(); it != scaled_.crend(); ++it)
        value = value * u + *it;
    return value;
}

double PolynomialFit::standardError() const {
    if (dof() < 1)
        return std::numeric_limits<double>::quiet_NaN();
    return std::sqrt(sse_ / dof());
}

double PolynomialFit::halfWidth(double x, double sigma) const {
    if (dof() < 1 || !std::isfinite(sigma))
        return std::numeric_limits<double>::infinity();
    const Eigen::VectorXd f = powers((x - centre_) / half_range_, order_);
    const Eigen::Map<const Eigen::MatrixXd> covariance(covariance_.data(), order_ + 1, order_ + 1);
    // The leverage f·C·f scales the fitted value's variance at x; the max with zero keeps a value
    // made negative by rounding out of the square root.
    const double leverage = f.dot(covariance * f);
    // Scheffe's factor: the band holds for every x at once, as the largest error over a
    // detector needs.
    return band_factor_ * sigma * std::sqrt(std::max(0.0, leverage));
}

double PolynomialFit::t975(int dof) {
    if (dof < 1)
        return std::numeric_limits<double>::infinity();
    if (dof <= static_cast<int>(T975.size()))
        return T975[static_cast<size_t>(dof - 1)];
    // The Cornish-Fisher expansion in 1/dof: within 1e-4 of the exact value from 30 on.
    const double z = Z975;
    const double d = dof;
    const double z3 = z * z * z;
    const double z5 = z3 * z * z;
    const double z7 = z5 * z * z;
    return z + (z3 + z) / (4 * d) + (5 * z5 + 16 * z3 + 3 * z) / (96 * d * d) +
           (3 * z7 + 19 * z5 + 17 * z3 - 15 * z) / (384 * d * d * d);
}

double PolynomialFit::f95(int numerator, int denominator) {
    if (denominator < 1 || numerator < 1)
        return std::numeric_limits<double>::infinity();
    // The cumulative probability rises with f: bisect on a logarithmic scale.
    double low = 1e-6;
    double high = 1.0;
    while (fProbability(high, numerator, denominator) < 0.95 && high < 1e12)
        high *= 2.0;
    for (int i = 0; i < 200 && high - low > 1e-10 * high; ++i) {
        const double middle = std::sqrt(low * high);
        if (fProbability(middle, numerator, denominator) < 0.95)
            low = middle;
        else
            high = middle;
    }
    return (low + high) / 2.0;
}

bool PolynomialFit::significant(double lower_sse, double higher_sse, int extra, int dof,
                                double floor) {
    if (dof < 1 || extra < 1)
        return false;
    const double drop = lower_sse - higher_sse;
    if (!(drop > floor))
        return false; // the lower one is as good, or both are exact
    if (higher_sse <= floor)
        return true; // the higher one is exact, the lower one is not
    // The F statistic, the drop per extra coefficient over the higher fit's residual variance,
    // must pass the 95% quantile.
    return (drop / extra) / (higher_sse / dof) > f95(extra, dof);
}

int PolynomialFit::chooseOrder(const std::vector<std::optional<Candidate>>& fits, int points) {
    if (fits.empty() || !fits.front())
        return 1;
    const double floor = EXACT_VARIANCE * std::max(points, 1);
    int chosen = 0;
    // Each order is tested against the last one chosen, with k - chosen extra coefficients, so a
    // missing or weak order is passed over and a later one can still win; fits[k] holds order k +
    // 1, hence the return of chosen + 1.
    for (int k = 1; k < static_cast<int>(fits.size()); ++k) {
        if (!fits[static_cast<size_t>(k)])
            continue;
        const Candidate& higher = *fits[static_cast<size_t>(k)];
        if (significant(fits[static_cast<size_t>(chosen)]->sse, higher.sse, k - chosen, higher.dof,
                        floor))
            chosen = k;
    }
    return chosen + 1;
}
