#include "SavitzkyGolay.h"

#include <Eigen/Dense>

#include <map>
#include <mutex>
#include <utility>

struct SavitzkyGolay::Coefficients {
    int points = 0;
    int order = 0;
    // Weights of the window samples for the value at the window's centre.
    Eigen::VectorXd centre;
    // Least-squares fit of a window: the polynomial's order + 1 coefficients in the basis below,
    // from the samples.
    Eigen::MatrixXd fit;
    // The fitted polynomial evaluated at the first and at the last points / 2 positions of the
    // window.
    Eigen::MatrixXd headValues;
    Eigen::MatrixXd tailValues;
};

namespace {

using Coefficients = SavitzkyGolay::Coefficients;

// The Legendre polynomials P_0 .. P_order at x. Any basis of the polynomials of the degree gives
// the same least-squares fit; this one stays well conditioned on [-1, 1] where plain powers do
// not.
Eigen::RowVectorXd basis(double x, int order) {
    Eigen::RowVectorXd values(order + 1);
    values(0) = 1.0;
    if (order >= 1)
        values(1) = x;
    for (int k = 1; k < order; ++k)
        values(k + 1) = ((2 * k + 1) * x * values(k) - k * values(k - 1)) / (k + 1);
    return values;
}

// Builds the weights. The abscissa of window position j is (j - c) / c with c = (points - 1) / 2,
// so the window spans [-1, 1] and its middle (a sample, or half-way between the two middle
// samples) is 0.
std::shared_ptr<const Coefficients> build(int points, int order) {
    auto result = std::make_shared<Coefficients>();
    result->points = points;
    result->order = order;
    const int terms = order + 1;
    const double centre = (points - 1) / 2.0;
    const double scale = centre > 0.0 ? centre : 1.0;

    Eigen::MatrixXd design(points, terms);
    for (int j = 0; j < points; ++j)
        design.row(j) = basis((j - centre) / scale, order);
    // The least-squares solution operator (the pseudo-inverse) R^-1 Q^T from a thin QR
    // factorisation; it needs memory proportional to points x terms only.
    const Eigen::HouseholderQR<Eigen::MatrixXd> qr(design);
    const Eigen::MatrixXd thinQ = qr.householderQ() * Eigen::MatrixXd::Identity(points, terms);
    result->fit = qr.matrixQR()
                      .topLeftCorner(terms, terms)
                      .triangularView<Eigen::Upper>()
                      .solve(thinQ.transpose());
    result->centre = result->fit.transpose() * basis(0.0, order).transpose();

    const int edge = points / 2;
    result->headValues = design.topRows(edge);
    result->tailValues = design.bottomRows(edge);
    return result;
}

// out[i] = sum_j weights[j] * in[i + j] for i in [0, count): a correlation, computed in blocks
// of eight outputs held in registers so that the additions of neighbouring outputs overlap.
void correlate(const double* in, const double* weights, int taps, double* out, int count) {
    constexpr int BLOCK = 8;
    using Block = Eigen::Array<double, BLOCK, 1>;
    int i = 0;
    for (; i + BLOCK <= count; i += BLOCK) {
        Block sum = Block::Zero();
        const double* window = in + i;
        for (int j = 0; j < taps; ++j)
            sum += weights[j] * Eigen::Map<const Block>(window + j);
        Eigen::Map<Block>(out + i) = sum;
    }
    for (; i < count; ++i) {
        const double* window = in + i;
        double sum = 0.0;
        for (int j = 0; j < taps; ++j)
            sum += weights[j] * window[j];
        out[i] = sum;
    }
}

} // namespace

bool SavitzkyGolay::applicable(int size, int points, int order) {
    return order >= 1 && order < points && points <= size;
}

std::shared_ptr<const SavitzkyGolay::Coefficients> SavitzkyGolay::coefficients(int points,
                                                                               int order) {
    static std::mutex mutex;
    static std::map<std::pair<int, int>, std::shared_ptr<const Coefficients>> cache;
    const auto key = std::make_pair(points, order);
    {
        const std::lock_guard<std::mutex> lock(mutex);
        const auto found = cache.find(key);
        if (found != cache.end())
            return found->second;
    }
    // Built outside the lock; a second thread building the same entry wastes a little time
    // but both get equal weights, and the first one stored is kept.
    auto built = build(points, order);
    const std::lock_guard<std::mutex> lock(mutex);
    return cache.emplace(key, std::move(built)).first->second;
}

QVector<double> SavitzkyGolay::smooth(const QVector<double>& data, int points, int order) {
    const int n = data.size();
    if (!applicable(n, points, order))
        return data;
    const auto weights = coefficients(points, order);

    QVector<double> result(n);
    const double* in = data.constData();
    double* out = result.data();

    // Sliding window: the output at i starts its window at i - half.
    const int half = (points - 1) / 2;
    const int edge = points / 2;
    const int first = edge;
    const int last = n - 1 - edge;
    if (last >= first)
        correlate(in + first - half, weights->centre.data(), points, out + first, last - first + 1);

    // The edges: one fit to the first and one to the last window.
    const Eigen::Map<const Eigen::VectorXd> head(in, points);
    const Eigen::Map<const Eigen::VectorXd> tail(in + n - points, points);
    Eigen::Map<Eigen::VectorXd>(out, edge) = weights->headValues * (weights->fit * head);
    Eigen::Map<Eigen::VectorXd>(out + n - edge, edge) = weights->tailValues * (weights->fit * tail);
    return result;
}
