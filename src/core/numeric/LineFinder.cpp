/*
 * Finds peaks through SpectrometerPlotModel with a prominence threshold set from the values' noise
 * and range. Each peak then gets a local baseline, a height, a width and a centre between samples.
 * noise() and median() feed the threshold, and centre() needs the baseline found first.
 */
#include "LineFinder.h"

#include "numeric/SpectrometerPlotModel.h"

#include <algorithm>
#include <cmath>
#include <vector>

double LineFinder::noise(const QVector<double>& values) {
    std::vector<double> steps;
    steps.reserve(static_cast<size_t>(std::max(0, values.size() - 1)));
    for (int i = 1; i < values.size(); ++i)
        steps.push_back(std::fabs(values[i] - values[i - 1]));
    // The median absolute step of Gaussian noise is 0.6745 · √2 · σ.
    return median(std::move(steps)) / (0.6745 * std::sqrt(2.0));
}

double LineFinder::centre(const QVector<double>& values, int index, double baseline) {
    // A peak on the first or last sample lacks a neighbour, so its index comes back unrefined.
    if (index <= 0 || index >= values.size() - 1)
        return index;
    const double left = values[index - 1] - baseline;
    const double top = values[index] - baseline;
    const double right = values[index + 1] - baseline;
    double offset = 0.0;
    // Logarithms need all three samples above the baseline; otherwise the parabola goes through
    // the raw samples. Only a negative curvature, a true maximum, moves the centre.
    if (left > 0.0 && top > 0.0 && right > 0.0) {
        const double l = std::log(left);
        const double t = std::log(top);
        const double r = std::log(right);
        const double curvature = l - 2.0 * t + r;
        if (curvature < 0.0)
            offset = 0.5 * (l - r) / curvature;
    } else {
        const double curvature = left - 2.0 * top + right;
        if (curvature < 0.0)
            offset = 0.5 * (left - right) / curvature;
    }
    // The clamp keeps the centre within half a sample of the peak's highest sample.
    return index + std::clamp(offset, -0.5, 0.5);
}

QVector<FoundLine> LineFinder::find(const QVector<double>& raw, double saturation) {
    const QVector<double> values = SpectrometerPlotModel::cleanData(raw);
    if (values.size() < 3)
        return {};
    const double spread = noise(values);
    const double highest = *std::max_element(values.cbegin(), values.cend());
    const double level = median(std::vector<double>(values.cbegin(), values.cend()));
    // The largest of the three wins: with a noise of 3 and a top 20000 above the median level,
    // max(30, 40, 1) gives a prominence of 40.
    const double prominence =
        std::max({NOISE_FACTOR * spread, RELATIVE_FLOOR * (highest - level), 1.0});
    const SpectrometerPlotModel::PeakSearch search =
        SpectrometerPlotModel::findPeaks(values, -1e300, 0.0, prominence, 0.0);

    QVector<FoundLine> lines;
    lines.reserve(search.peaks.size());
    for (int k = 0; k < search.peaks.size(); ++k) {
        const int index = search.peaks[k];
        const double width = search.widths[k];
        // The baseline under the line: the lowest sample within about two widths either side.
        const int reach = std::clamp(static_cast<int>(std::ceil(2.0 * width)), 3, 12);
        const int from = std::max(0, index - reach);
        const int to = std::min(values.size() - 1, index + reach);
        const double baseline = *std::min_element(values.cbegin() + from, values.cbegin() + to + 1);
        FoundLine line;
        line.saturated = values[index] >= saturation;
        line.position = centre(values, index, baseline);
        line.height = values[index] - baseline;
        line.fwhm = width;
        lines.append(line);
    }
    return lines;
}

double LineFinder::median(std::vector<double> values) {
    if (values.empty())
        return 0.0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}
