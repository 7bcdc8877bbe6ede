#include "GuidedCalibration.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double DEFAULT_WIDTH_PX = 3.0;
constexpr double OUTLIER_SIGMAS = 4.0;
constexpr double OUTLIER_FLOOR = 0.05; // nm: residuals below this are never outliers

// The current calibration at a fractional index.
double interpolate(const QVector<double>& table, double position) {
    const int last = table.size() - 1;
    if (last <= 0)
        return table.isEmpty() ? 0.0 : table[0];
    const double clamped = std::clamp(position, 0.0, double(last));
    const int low = std::min(static_cast<int>(std::floor(clamped)), last - 1);
    const double t = clamped - low;
    return table[low] + t * (table[low + 1] - table[low]);
}

// A found line ready for pairing.
struct Candidate {
    double position;
    double predicted;
    double height;
};

// The nearest table entry to `wavelength` within `tolerance`; -1 for none.
int nearest(const QVector<LampLine>& lines, double wavelength, double tolerance) {
    const auto it = std::lower_bound(
        lines.cbegin(), lines.cend(), wavelength,
        [](const LampLine& line, double value) { return line.wavelength < value; });
    int best = -1;
    double distance = tolerance;
    for (auto candidate : {it - 1, it}) {
        if (candidate < lines.cbegin() || candidate >= lines.cend())
            continue;
        const double d = std::fabs(candidate->wavelength - wavelength);
        if (d <= distance) {
            distance = d;
            best = static_cast<int>(candidate - lines.cbegin());
        }
    }
    return best;
}

// Pairs each candidate with its nearest entry under `model` within `tolerance`, one candidate
// per entry (the closer one wins). Returns candidate index -> entry index (-1: none).
template <typename Model>
std::vector<int> pair(const std::vector<Candidate>& candidates, const QVector<LampLine>& lines,
                      const Model& model, double tolerance, double* squared = nullptr) {
    std::vector<int> entry(candidates.size(), -1);
    std::vector<double> distance(candidates.size(), 0.0);
    std::vector<int> owner(static_cast<size_t>(lines.size()), -1);
    for (size_t c = 0; c < candidates.size(); ++c) {
        const double wavelength = model(candidates[c]);
        const int e = nearest(lines, wavelength, tolerance);
        if (e < 0)
            continue;
        const double d = std::fabs(lines[e].wavelength - wavelength);
        const int other = owner[static_cast<size_t>(e)];
        if (other >= 0 && distance[static_cast<size_t>(other)] <= d)
            continue;
        if (other >= 0)
            entry[static_cast<size_t>(other)] = -1;
        owner[static_cast<size_t>(e)] = static_cast<int>(c);
        entry[c] = e;
        distance[c] = d;
    }
    if (squared) {
        *squared = 0.0;
        for (size_t c = 0; c < candidates.size(); ++c)
            if (entry[c] >= 0)
                *squared += distance[c] * distance[c];
    }
    return entry;
}

// Least-squares polynomial of wavelength in position (order lowered to what the points allow).
std::vector<double> polynomial(const std::vector<double>& x, const std::vector<double>& y,
                               int order) {
    order = std::max(0, std::min(order, static_cast<int>(x.size()) - 1));
    const double centre = x.empty() ? 0.0 : (x.front() + x.back()) / 2.0;
    Eigen::MatrixXd a(static_cast<Eigen::Index>(x.size()), order + 1);
    Eigen::VectorXd b(static_cast<Eigen::Index>(x.size()));
    for (size_t i = 0; i < x.size(); ++i) {
        double power = 1.0;
        for (int k = 0; k <= order; ++k) {
            a(static_cast<Eigen::Index>(i), k) = power;
            power *= (x[i] - centre) / 1000.0;
        }
        b(static_cast<Eigen::Index>(i)) = y[i];
    }
    const Eigen::VectorXd solution = a.colPivHouseholderQr().solve(b);
    std::vector<double> coefficients(static_cast<size_t>(order + 2));
    coefficients[0] = centre; // the abscissa's centre, then the scaled coefficients
    for (int k = 0; k <= order; ++k)
        coefficients[static_cast<size_t>(k + 1)] = solution(k);
    return coefficients;
}

double polynomialAt(const std::vector<double>& coefficients, double x) {
    double value = 0.0;
    double power = 1.0;
    for (size_t k = 1; k < coefficients.size(); ++k) {
        value += coefficients[k] * power;
        power *= (x - coefficients[0]) / 1000.0;
    }
    return value;
}

} // namespace

double GuidedCalibration::evaluate(const std::vector<double>& coefficients, double x) {
    double value = 0.0;
    for (auto it = coefficients.crbegin(); it != coefficients.crend(); ++it)
        value = value * x + *it;
    return value;
}

QVector<LampLine> GuidedCalibration::resolvedLines(const QVector<LampLine>& lines,
                                                   double resolution) {
    QVector<LampLine> resolved;
    for (const LampLine& line : lines) {
        if (line.band || line.intensity <= 0.0)
            continue;
        if (!resolved.isEmpty() && line.wavelength - resolved.last().wavelength < resolution) {
            // A blend: one line at the intensity-weighted mean.
            LampLine& blend = resolved.last();
            const double total = blend.intensity + line.intensity;
            blend.wavelength =
                (blend.wavelength * blend.intensity + line.wavelength * line.intensity) / total;
            blend.intensity = total;
            if (!blend.species.contains(line.species))
                blend.species += QStringLiteral(" + ") + line.species;
            continue;
        }
        resolved.append(line);
    }
    return resolved;
}

GuidedCalibration::Result GuidedCalibration::calibrate(const QVector<double>& values,
                                                       const QVector<double>& wavelengths,
                                                       const LampLibrary::Lamp& lamp,
                                                       int start_pixel) {
    Result result;
    if (values.size() < 3 || wavelengths.size() != values.size()) {
        result.message = QStringLiteral("The spectrum and its wavelengths do not fit together");
        return result;
    }
    const QVector<FoundLine> found = LineFinder::find(values);
    result.found = found.size();
    std::vector<Candidate> candidates;
    std::vector<double> widths;
    for (const FoundLine& line : found) {
        if (line.saturated) {
            ++result.saturated;
            continue;
        }
        candidates.push_back({line.position, interpolate(wavelengths, line.position), line.height});
        widths.push_back(line.fwhm);
    }
    const double dispersion =
        std::fabs(wavelengths.last() - wavelengths.first()) / (wavelengths.size() - 1);
    const double width_px = widths.empty() ? DEFAULT_WIDTH_PX : LineFinder::median(widths);
    const double resolution = width_px * dispersion;
    const double low = std::min(wavelengths.first(), wavelengths.last()) - MAX_SHIFT;
    const double high = std::max(wavelengths.first(), wavelengths.last()) + MAX_SHIFT;
    QVector<LampLine> lines;
    for (const LampLine& line : resolvedLines(lamp.lines, resolution))
        if (line.wavelength >= low && line.wavelength <= high)
            lines.append(line);

    const auto refuse = [&](int matched) {
        result.message = QStringLiteral("%1 line%2 of %3 matched: at least %4 are needed for a fit")
                             .arg(matched == 0 ? QStringLiteral("No") : QString::number(matched))
                             .arg(matched == 1 ? QString() : QStringLiteral("s"))
                             .arg(lamp.name)
                             .arg(MIN_LINES);
        if (result.saturated > 0)
            result.message += QStringLiteral(" (%1 saturated line%2 skipped)")
                                  .arg(result.saturated)
                                  .arg(result.saturated == 1 ? QString() : QStringLiteral("s"));
        return result;
    };
    if (candidates.size() < static_cast<size_t>(MIN_LINES) || lines.size() < MIN_LINES)
        return refuse(0);

    // Pairings of strong lines with strong entries propose a linear correction of the current
    // calibration; the one that pairs the most lines (then the closest) wins.
    std::vector<size_t> strong(candidates.size());
    for (size_t i = 0; i < strong.size(); ++i)
        strong[i] = i;
    std::sort(strong.begin(), strong.end(),
              [&](size_t a, size_t b) { return candidates[a].height > candidates[b].height; });
    strong.resize(std::min<size_t>(strong.size(), STRONG_LINES));
    std::sort(strong.begin(), strong.end(), [&](size_t a, size_t b) {
        return candidates[a].predicted < candidates[b].predicted;
    });
    QVector<int> entries(lines.size());
    for (int i = 0; i < entries.size(); ++i)
        entries[i] = i;
    std::sort(entries.begin(), entries.end(),
              [&](int a, int b) { return lines[a].intensity > lines[b].intensity; });
    entries.resize(std::min(entries.size(), STRONG_ENTRIES));
    std::sort(entries.begin(), entries.end());

    const double tolerance = std::max(0.5, 2.5 * resolution);
    const double middle = (wavelengths.first() + wavelengths.last()) / 2.0;
    int best_count = 0;
    double best_squared = std::numeric_limits<double>::infinity();
    double best_scale = 1.0;
    double best_offset = 0.0;
    for (size_t i = 0; i < strong.size(); ++i) {
        for (size_t j = i + 1; j < strong.size(); ++j) {
            const double span = candidates[strong[j]].predicted - candidates[strong[i]].predicted;
            if (span <= 0.0)
                continue;
            for (int a = 0; a < entries.size(); ++a) {
                for (int b = a + 1; b < entries.size(); ++b) {
                    const double scale =
                        (lines[entries[b]].wavelength - lines[entries[a]].wavelength) / span;
                    if (std::fabs(scale - 1.0) > MAX_STRETCH)
                        continue;
                    const double offset =
                        lines[entries[a]].wavelength - scale * candidates[strong[i]].predicted;
                    if (std::fabs(offset + (scale - 1.0) * middle) > MAX_SHIFT)
                        continue;
                    double squared = 0.0;
                    const std::vector<int> paired = pair(
                        candidates, lines,
                        [&](const Candidate& c) { return offset + scale * c.predicted; }, tolerance,
                        &squared);
                    const int count = static_cast<int>(std::count_if(paired.cbegin(), paired.cend(),
                                                                     [](int e) { return e >= 0; }));
                    if (count > best_count || (count == best_count && squared < best_squared)) {
                        best_count = count;
                        best_squared = squared;
                        best_scale = scale;
                        best_offset = offset;
                    }
                }
            }
        }
    }
    if (best_count < MIN_LINES)
        return refuse(best_count);

    // A polynomial through the pairs pairs the rest, the tolerance tightening as it improves.
    std::vector<int> paired = pair(
        candidates, lines,
        [&](const Candidate& c) { return best_offset + best_scale * c.predicted; }, tolerance);
    double step_tolerance = tolerance;
    for (int round = 0; round < 4; ++round) {
        std::vector<double> x;
        std::vector<double> y;
        for (size_t c = 0; c < candidates.size(); ++c) {
            if (paired[c] < 0)
                continue;
            x.push_back(candidates[c].position);
            y.push_back(lines[paired[c]].wavelength);
        }
        if (x.size() < static_cast<size_t>(MIN_LINES))
            break;
        const std::vector<double> model = polynomial(x, y, x.size() >= 6 ? 3 : 1);
        std::vector<double> residuals;
        for (size_t i = 0; i < x.size(); ++i)
            residuals.push_back(std::fabs(polynomialAt(model, x[i]) - y[i]));
        const double spread = 1.4826 * LineFinder::median(residuals);
        step_tolerance = std::max({0.1, 5.0 * spread, step_tolerance / 2.0});
        paired = pair(
            candidates, lines, [&](const Candidate& c) { return polynomialAt(model, c.position); },
            step_tolerance);
    }

    for (size_t c = 0; c < candidates.size(); ++c) {
        if (paired[c] < 0)
            continue;
        Match match;
        match.pixel = candidates[c].position + 1.0;
        match.wavelength = lines[paired[c]].wavelength;
        match.predicted = candidates[c].predicted;
        match.height = candidates[c].height;
        result.matches.append(match);
    }
    std::sort(result.matches.begin(), result.matches.end(),
              [](const Match& a, const Match& b) { return a.pixel < b.pixel; });
    if (result.matches.size() < MIN_LINES)
        return refuse(result.matches.size());
    refit(result, start_pixel);
    return result;
}

void GuidedCalibration::refit(Result& result, int start_pixel) {
    result.fit.reset();
    result.rms = 0.0;
    std::vector<CalibrationModel::Point> points;
    for (const Match& match : result.matches)
        if (match.used)
            points.push_back({match.pixel, match.wavelength});
    const std::vector<CalibrationModel::Point> sorted = CalibrationModel::sortPoints(points);
    if (!CalibrationModel::acceptPoints(sorted)) {
        result.message = QStringLiteral("At least %1 lines in ascending wavelength are needed for "
                                        "a fit")
                             .arg(MIN_LINES);
        return;
    }
    try {
        result.fit = CalibrationModel::fitPoints(sorted, start_pixel);
    } catch (const CalibrationError& error) {
        result.message = QString::fromUtf8(error.what());
        return;
    }
    result.message.clear();
    std::vector<double> used_residuals;
    double squared = 0.0;
    for (Match& match : result.matches) {
        match.residual =
            evaluate(result.fit->coefficients, match.pixel + start_pixel - 1) - match.wavelength;
        if (match.used) {
            used_residuals.push_back(std::fabs(match.residual));
            squared += match.residual * match.residual;
        }
    }
    result.rms = std::sqrt(squared / static_cast<double>(used_residuals.size()));
    const double spread = 1.4826 * LineFinder::median(used_residuals);
    for (Match& match : result.matches)
        match.outlier =
            std::fabs(match.residual) > std::max(OUTLIER_FLOOR, OUTLIER_SIGMAS * spread);
}
