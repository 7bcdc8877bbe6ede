#include "SpectrometerPlotModel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

// Prominence of one peak and where its two bases lie.
struct Prominence {
    double prominence = 0.0;
    int left_base = 0;
    int right_base = 0;
};

// Width of one peak at a share of its prominence.
struct Width {
    double width = 0.0;
    double width_height = 0.0;
    double left_ip = 0.0;
    double right_ip = 0.0;
};

// (level - from) / (to - from) for finite values with `level` between `from` and `to`. The
// differences of two extreme doubles exceed the double range; halving first keeps them finite
// and leaves the quotient unchanged.
double fraction(double level, double from, double to) {
    const double num = level - from;
    const double den = to - from;
    if (std::isfinite(num) && std::isfinite(den))
        return num / den;
    return (level / 2 - from / 2) / (to / 2 - from / 2);
}

// Local maxima of x[0..n-1]: the middle (rounded down) of each run of equal samples that is
// higher than the samples on both sides. The first and the last sample never qualify.
QVector<int> localMaxima(const QVector<double>& x) {
    QVector<int> peaks;
    const int n = x.size();
    int i = 1;
    while (i < n - 1) {
        if (x[i - 1] < x[i]) {
            int ahead = i + 1;
            while (ahead < n - 1 && x[ahead] == x[i])
                ++ahead;
            if (x[ahead] < x[i]) {
                peaks.append((i + ahead - 1) / 2);
                i = ahead;
            }
        }
        ++i;
    }
    return peaks;
}

// Walks from the peak to each side while the samples are not higher than the peak; the lowest
// sample met on each side (the nearest one on a tie) is that side's base.
Prominence prominenceOf(const QVector<double>& x, int peak) {
    const double top = x[peak];
    Prominence result;

    double leftMin = top;
    result.left_base = peak;
    for (int i = peak; i >= 0 && x[i] <= top; --i) {
        if (x[i] < leftMin) {
            leftMin = x[i];
            result.left_base = i;
        }
    }

    double rightMin = top;
    result.right_base = peak;
    for (int i = peak; i < x.size() && x[i] <= top; ++i) {
        if (x[i] < rightMin) {
            rightMin = x[i];
            result.right_base = i;
        }
    }

    result.prominence = top - std::max(leftMin, rightMin);
    return result;
}

// Width of a peak at `REL_HEIGHT` of its prominence below it, between its bases.
Width widthOf(const QVector<double>& x, int peak, const Prominence& p) {
    const double top = x[peak];
    Width result;
    if (std::isfinite(p.prominence)) {
        result.width_height = top - p.prominence * SpectrometerPlotModel::REL_HEIGHT;
    } else {
        // The prominence overflowed; the same level measured from the higher base.
        const double halfSpan = top / 2 - std::max(x[p.left_base], x[p.right_base]) / 2;
        result.width_height = top - halfSpan * (2 * SpectrometerPlotModel::REL_HEIGHT);
    }
    const double level = result.width_height;

    int i = peak;
    while (p.left_base < i && level < x[i])
        --i;
    result.left_ip = i;
    if (x[i] < level)
        result.left_ip += fraction(level, x[i], x[i + 1]);

    i = peak;
    while (i < p.right_base && level < x[i])
        ++i;
    result.right_ip = i;
    if (x[i] < level)
        result.right_ip -= fraction(level, x[i], x[i - 1]);

    result.width = result.right_ip - result.left_ip;
    return result;
}

} // namespace

QVector<double> SpectrometerPlotModel::cleanData(const QVector<double>& data) {
    QVector<double> clean(data.size());
    for (int i = 0; i < data.size(); ++i) {
        const double value = data[i];
        if (std::isnan(value))
            clean[i] = 0.0;
        else if (value == std::numeric_limits<double>::infinity())
            clean[i] = std::numeric_limits<double>::max();
        else if (value == -std::numeric_limits<double>::infinity())
            clean[i] = std::numeric_limits<double>::lowest();
        else
            clean[i] = value;
    }
    return clean;
}

SpectrometerPlotModel::PeakSearch SpectrometerPlotModel::findPeaks(const QVector<double>& data,
                                                                   double height, double threshold,
                                                                   double prominence,
                                                                   double width) {
    PeakSearch found;
    if (data.size() < 3)
        return found;
    const QVector<double> x = cleanData(data);

    for (const int peak : localMaxima(x)) {
        const double value = x[peak];
        if (!(value >= height))
            continue;

        const double leftStep = value - x[peak - 1];
        const double rightStep = value - x[peak + 1];
        if (!(std::min(leftStep, rightStep) >= threshold))
            continue;

        const Prominence p = prominenceOf(x, peak);
        if (!(p.prominence >= prominence))
            continue;

        const Width w = widthOf(x, peak, p);
        if (!(w.width >= width))
            continue;

        found.peaks.append(peak);
        found.peak_heights.append(value);
        found.left_thresholds.append(leftStep);
        found.right_thresholds.append(rightStep);
        found.prominences.append(p.prominence);
        found.left_bases.append(p.left_base);
        found.right_bases.append(p.right_base);
        found.widths.append(w.width);
        found.width_heights.append(w.width_height);
        found.left_ips.append(w.left_ip);
        found.right_ips.append(w.right_ip);
    }
    return found;
}

SpectrometerPlotModel::PeakWidths SpectrometerPlotModel::findWidths(const QVector<double>& data,
                                                                    const QVector<int>& peaks) {
    const QVector<double> x = cleanData(data);
    for (const int peak : peaks) {
        if (peak < 0 || peak >= x.size())
            throw std::out_of_range("peak position " + std::to_string(peak) + " lies outside the " +
                                    std::to_string(x.size()) + " samples of the data");
    }

    PeakWidths result;
    result.widths.reserve(peaks.size());
    result.width_heights.reserve(peaks.size());
    result.left_ips.reserve(peaks.size());
    result.right_ips.reserve(peaks.size());
    for (const int peak : peaks) {
        const Width w = widthOf(x, peak, prominenceOf(x, peak));
        result.widths.append(w.width);
        result.width_heights.append(w.width_height);
        result.left_ips.append(w.left_ip);
        result.right_ips.append(w.right_ip);
    }
    return result;
}
