#pragma once

#include <optional>
#include <vector>

// A least-squares polynomial of y in x with what it knows of its own error. The fit is solved on
// the centred and scaled abscissa u = (x - centre) / half_range, which keeps the normal equations
// well conditioned for pixel indices in the thousands; the coefficients come back in powers of x.
//
// From the covariance of the solution it gives the half width of the 95 % confidence band of the
// fitted curve at any x, inside the points or beyond them (extrapolation). The band is Scheffe's
// simultaneous one (sqrt(p F(p, dof)) in place of Student's t), so it holds over the whole
// curve at once: the largest error over a detector is what a calibration is judged by. Orders are
// compared with the F-test: a higher order is taken only when it lowers the residual variance by
// more than chance would at the 5 % level.
class PolynomialFit {
public:
    // No value when there are fewer points than coefficients, the points do not determine the
    // polynomial (all at one x), or the result is not finite.
    static std::optional<PolynomialFit> fit(const std::vector<double>& x,
                                            const std::vector<double>& y, int order);

    int order() const { return order_; }
    int points() const { return points_; }
    // Points minus coefficients: what is left to judge the error by.
    int dof() const { return points_ - order_ - 1; }
    // Sum of squared residuals.
    double sse() const { return sse_; }
    // a0, a1, ... of powers of x.
    std::vector<double> coefficients() const;
    double value(double x) const;
    // sqrt(sse / dof); NaN when no point is spare.
    double standardError() const;
    // The 95 % simultaneous half width of the fitted curve at x for a residual standard error
    // `sigma` (sqrt(p F(0.95; p, dof)) * sigma * sqrt(f' (X'X)^-1 f), p coefficients); infinite
    // when no point is spare.
    double halfWidth(double x, double sigma) const;

    // Student's t quantile 0.975 for `dof` degrees of freedom (dof >= 1).
    static double t975(int dof);
    // The F distribution's 0.95 quantile for `numerator` and `denominator` degrees of freedom.
    static double f95(int numerator, int denominator);
    // Whether lowering the sum of squares from `lower_sse` (fewer coefficients) to `higher_sse`
    // with `extra` more coefficients and `dof` degrees of freedom left is more than chance:
    // the F-test at 5 %. Sums below `floor` count as exact.
    static bool significant(double lower_sse, double higher_sse, int extra, int dof, double floor);
    // What the order choice needs of one fit.
    struct Candidate {
        double sse = 0.0;
        int dof = 0;
    };
    // The order among the fits (index = order - 1, missing ones as no value) that the F-test
    // chooses: from order 1, each higher order with a spare point is taken when it beats the one
    // chosen so far. 1 when there is no fit of order 1 either.
    static int chooseOrder(const std::vector<std::optional<Candidate>>& fits, int points);
    // Sums of squares below this many nm^2 per point are rounding, not misfit.
    static constexpr double EXACT_VARIANCE = 1e-12;

private:
    int order_ = 0;
    int points_ = 0;
    double centre_ = 0.0;
    double half_range_ = 1.0;
    std::vector<double> scaled_;     // coefficients of powers of u
    std::vector<double> covariance_; // (X'X)^-1 over u, row-major
    double sse_ = 0.0;
    double band_factor_ = 0.0; // sqrt(p F(0.95; p, dof)), worked out once per fit
};
