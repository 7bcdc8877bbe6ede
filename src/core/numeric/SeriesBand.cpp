/*
 * Works out, for one spectrum, the value of each band in a list: window bands are averaged or
 * integrated, peak bands are found as a parabola vertex and measured above their local baseline by
 * the plot model's width rule, and ratio bands divide the values of earlier bands. Each public
 * entry point checks once whether the wavelengths ascend. If they do, windowOver and peakOver
 * bisect straight to the pixels inside the window; if not, they test every pixel. The file also
 * parses band text, builds labels and column names, and with settle re-points ratios after a band
 * list is read back with entries missing.
 */
#include "numeric/SeriesBand.h"

#include "numeric/NumberText.h"
#include "numeric/SpectrometerPlotModel.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace {

QString number(double value) {
    // Twelve significant digits in 'g' form keep a typed centre such as 546.1 short in a label.
    return QString::number(value, 'g', 12);
}

bool inside(double wavelength, double low, double high) {
    // A non-finite wavelength never counts as inside, not even when low or high is itself
    // infinite.
    return std::isfinite(wavelength) && wavelength >= low && wavelength <= high;
}

// The wavelength at a fractional sample position, interpolated linearly.
double wavelengthAt(const QVector<double>& wavelengths, double position) {
    // Position 3.4 gives below 3 and above 4, so w3 + 0.4 (w4 - w3); at the last index above
    // equals below and the step adds nothing.
    const int below = std::clamp(int(std::floor(position)), 0, int(wavelengths.size()) - 1);
    const int above = std::min(below + 1, int(wavelengths.size()) - 1);
    return wavelengths[below] + (position - below) * (wavelengths[above] - wavelengths[below]);
}

// The height above the local baseline and the width at half of it (nm) of the local maximum at
// `peak`, by the plot's prominence and width rule over the run of finite samples around it.
// Nothing when a non-finite sample (or wavelength) ends that run before the walk to a base
// would have stopped at a higher sample.
std::optional<std::pair<double, std::optional<double>>>
aboveBaseline(const QVector<double>& wavelengths, const QVector<double>& values, int peak) {
    const auto finite = [&](int i) {
        return std::isfinite(values[i]) && std::isfinite(wavelengths[i]);
    };
    const double top = values[peak];
    int first = peak;
    // Walks outward over samples no higher than the peak and stops at a higher sample, at an array
    // end, or at a non-finite sample.
    while (first > 0 && finite(first - 1) && values[first - 1] <= top)
        --first;
    int last = peak;
    while (last + 1 < values.size() && finite(last + 1) && values[last + 1] <= top)
        ++last;
    // A stop at a non-finite sample leaves the base on that side unknown, so neither height nor
    // width can be trusted.
    if ((first > 0 && !finite(first - 1)) || (last + 1 < values.size() && !finite(last + 1)))
        return std::nullopt;
    // From the stretch between the higher samples (or the ends) the bases are found as the plot
    // finds them.
    const QVector<double> stretch = values.mid(first, last - first + 1);
    // findWidths sees only the stretch, so the peak index is given relative to first.
    const SpectrometerPlotModel::PeakWidths widths =
        SpectrometerPlotModel::findWidths(stretch, {peak - first});
    // The division undoes width_heights = top - REL_HEIGHT * prominence, which turns the measuring
    // height back into the prominence.
    const double prominence =
        (top - widths.width_heights.at(0)) / SpectrometerPlotModel::REL_HEIGHT;
    // The interpolated positions are fractional indices into the stretch; adding first maps them
    // back onto the full wavelength array.
    const double left = wavelengthAt(wavelengths, first + widths.left_ips.at(0));
    const double right = wavelengthAt(wavelengths, first + widths.right_ips.at(0));
    std::optional<double> fwhm;
    // abs keeps the width positive on wavelengths that fall; a non-finite difference leaves the
    // width empty but keeps the height.
    if (std::isfinite(right - left))
        fwhm = std::abs(right - left);
    return std::make_pair(prominence, fwhm);
}

// The pixels to look at for a window from low to high nm: on ascending wavelengths the run
// inside it, found by bisection; otherwise all of them, each checked on its own.
std::pair<int, int> candidates(const QVector<double>& wavelengths, bool ascending, double low,
                               double high) {
    // On unsorted wavelengths every pixel is a candidate, and inside() then filters each one.
    if (!ascending)
        return {0, int(wavelengths.size())};
    // lower_bound finds the first wavelength >= low and upper_bound the first > high, so both
    // window edges are included; 500, 501, 502, 503 with window 501..502 gives [1, 3).
    const auto first = std::lower_bound(wavelengths.begin(), wavelengths.end(), low);
    const auto last = std::upper_bound(first, wavelengths.end(), high);
    return {int(first - wavelengths.begin()), int(last - wavelengths.begin())};
}

// Finite and never falling, as a calibrated device's wavelengths are.
bool ascending(const QVector<double>& wavelengths) {
    // A NaN would break the ordering that bisection relies on, so it forces the full scan; an
    // empty array counts as ascending.
    for (int i = 0; i < wavelengths.size(); ++i)
        if (!std::isfinite(wavelengths[i]) || (i > 0 && wavelengths[i] < wavelengths[i - 1]))
            return false;
    return true;
}

std::optional<double> windowOver(const QVector<double>& wavelengths, const QVector<double>& values,
                                 bool sorted, double centre, double half_width, bool integral) {
    // The negated comparison also rejects a NaN half width, while a zero width is allowed here.
    if (wavelengths.size() != values.size() || !(half_width >= 0.0))
        return std::nullopt;
    const double low = centre - half_width;
    const double high = centre + half_width;
    const auto [first, end] = candidates(wavelengths, sorted, low, high);
    double sum = 0.0;
    int count = 0;
    for (int i = first; i < end; ++i) {
        if (!inside(wavelengths[i], low, high) || !std::isfinite(values[i]))
            continue;
        if (!integral) {
            sum += values[i];
            ++count;
        } else if (i + 1 < values.size() && inside(wavelengths[i + 1], low, high) &&
                   std::isfinite(values[i + 1])) {
            sum +=
                0.5 * (values[i] + values[i + 1]) * std::abs(wavelengths[i + 1] - wavelengths[i]);
            ++count;
        }
    }
    if (count == 0)
        return std::nullopt;
    // A sum that overflowed to infinity gives an empty value rather than an infinite one.
    const double value = integral ? sum : sum / count;
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

std::optional<SeriesBand::PeakValue> peakOver(const QVector<double>& wavelengths,
                                              const QVector<double>& values, bool sorted,
                                              double centre, double half_width) {
    if (wavelengths.size() != values.size() || !(half_width >= 0.0))
        return std::nullopt;
    const double low = centre - half_width;
    const double high = centre + half_width;
    auto [first, end] = candidates(wavelengths, sorted, low, high);
    // Dropping the first and last pixels keeps i - 1 and i + 1 inside the array, so neither end
    // pixel can be chosen as the peak.
    first = std::max(first, 1);
    end = std::min(end, int(values.size()) - 1);
    int best = -1;
    for (int i = first; i < end; ++i) {
        const double a = values[i - 1];
        const double b = values[i];
        const double c = values[i + 1];
        // Only the middle sample must lie inside the window; its neighbours need only be finite.
        if (!inside(wavelengths[i], low, high) || !std::isfinite(a) || !std::isfinite(b) ||
            !std::isfinite(c) || !std::isfinite(wavelengths[i - 1]) ||
            !std::isfinite(wavelengths[i + 1]))
            continue;
        // A local maximum; of a flat top, its first sample.
        if (b > a && b >= c && (best < 0 || b > values[best]))
            best = i;
    }
    if (best < 0)
        return std::nullopt;
    const double a = values[best - 1];
    const double b = values[best];
    const double c = values[best + 1];
    // The parabola's vertex, as an offset in samples from the maximum (within half a sample).
    const double curvature = a - 2.0 * b + c;
    // a - 2b + c is negative for a strict maximum; a = 1, b = 3, c = 2 gives curvature -3 and
    // offset 1/6 toward the right neighbour.
    const double offset = curvature < 0.0 ? 0.5 * (a - c) / curvature : 0.0;
    SeriesBand::PeakValue result;
    // With the same numbers the vertex is 3 + 0.25 * 1 * 1/6 = 3 + 1/24, i.e. b - (a - c)^2 / (8
    // curvature).
    const double vertex = b - 0.25 * (a - c) * offset;
    // The centre is interpolated along the wavelength step to the neighbour the vertex leans
    // toward, so uneven pixel spacing is respected.
    const int toward = offset >= 0.0 ? best + 1 : best - 1;
    result.centre =
        wavelengths[best] + std::abs(offset) * (wavelengths[toward] - wavelengths[best]);
    // Samples near the ends of the double range can overflow the vertex or the crossings.
    if (!std::isfinite(vertex) || !std::isfinite(result.centre))
        return std::nullopt;
    // If no baseline can be found, the peak is still returned with its centre, and height and
    // width stay empty.
    if (const auto measured = aboveBaseline(wavelengths, values, best)) {
        // The vertex rises above the highest sample by as much as it rises above the baseline.
        const double height = measured->first + (vertex - b);
        if (std::isfinite(height)) {
            result.height = height;
            result.fwhm = measured->second;
        }
    }
    return result;
}

} // namespace

SeriesBand SeriesBand::window(double centre, double half_width, bool integral) {
    SeriesBand band;
    band.kind = Kind::Window;
    band.centre = centre;
    band.half_width = half_width;
    band.integral = integral;
    return band;
}

SeriesBand SeriesBand::peak(double centre, double half_width) {
    // A peak is a window band with its kind changed, so integral stays false.
    SeriesBand band = window(centre, half_width);
    band.kind = Kind::Peak;
    return band;
}

SeriesBand SeriesBand::ratio(int numerator, int denominator, const QString& name) {
    SeriesBand band;
    band.kind = Kind::Ratio;
    std::tie(band.numerator, band.denominator, band.name) = std::tie(numerator, denominator, name);
    return band;
}

// Splitting on ':' gives three parts for "peak:435.8:5", and dropping "peak" leaves the same
// two-part form as a window.
std::optional<SeriesBand> SeriesBand::parse(const QString& text, bool integral) {
    QStringList parts = text.trimmed().split(QLatin1Char(':'));
    bool is_peak = false;
    if (parts.size() == 3 &&
        parts.first().trimmed().compare(QLatin1String("peak"), Qt::CaseInsensitive) == 0) {
        is_peak = true;
        parts.removeFirst();
    }
    if (parts.size() != 2)
        return std::nullopt;
    const std::optional<double> centre = NumberText::parseDouble(parts.at(0));
    const std::optional<double> half = NumberText::parseDouble(parts.at(1));
    if (!centre || !half || !std::isfinite(*centre) || !std::isfinite(*half) || !(*half > 0.0))
        return std::nullopt;
    // The integral flag is used only for windows.
    return is_peak ? peak(*centre, *half) : window(*centre, *half, integral);
}

QString SeriesBand::label() const {
    // A given name overrides any built label; an unnamed ratio falls through to "ratio".
    if (!name.isEmpty())
        return name;
    switch (kind) {
    case Kind::Window:
        return QStringLiteral("%1±%2 nm%3")
            .arg(number(centre), number(half_width),
                 integral ? QStringLiteral(" integral") : QString());
    case Kind::Peak:
        return QStringLiteral("peak %1±%2 nm").arg(number(centre), number(half_width));
    case Kind::Ratio:
        break;
    }
    return QStringLiteral("ratio");
}

QStringList SeriesBand::columns() const {
    const QString base = label();
    if (kind == Kind::Peak)
        return {base + QStringLiteral(" centre (nm)"),
                base + QStringLiteral(" height above baseline"),
                base + QStringLiteral(" FWHM above baseline (nm)")};
    return {base};
}

std::optional<double> SeriesBand::windowValue(const QVector<double>& wavelengths,
                                              const QVector<double>& values, double centre,
                                              double half_width, bool integral) {
    return windowOver(wavelengths, values, ascending(wavelengths), centre, half_width, integral);
}

std::optional<SeriesBand::PeakValue> SeriesBand::peakValue(const QVector<double>& wavelengths,
                                                           const QVector<double>& values,
                                                           double centre, double half_width) {
    return peakOver(wavelengths, values, ascending(wavelengths), centre, half_width);
}

QVector<std::optional<double>> SeriesBand::evaluate(const QVector<SeriesBand>& bands,
                                                    const QVector<double>& wavelengths,
                                                    const QVector<double>& values) {
    // row holds one entry per column, and a peak fills three.
    QVector<std::optional<double>> row;
    // Each band's value for the ratios: a window's, a peak's height, a ratio's.
    QVector<std::optional<double>> primary;
    const bool sorted = ascending(wavelengths);
    for (int b = 0; b < bands.size(); ++b) {
        const SeriesBand& band = bands.at(b);
        switch (band.kind) {
        case Kind::Window: {
            const auto value = windowOver(wavelengths, values, sorted, band.centre, band.half_width,
                                          band.integral);
            row << value;
            primary << value;
            break;
        }
        case Kind::Peak: {
            const auto value = peakOver(wavelengths, values, sorted, band.centre, band.half_width);
            if (value) {
                row << value->centre << value->height << value->fwhm;
                primary << value->height;
            } else {
                row << std::nullopt << std::nullopt << std::nullopt;
                primary << std::nullopt;
            }
            break;
        }
        case Kind::Ratio: {
            std::optional<double> value;
            // operandsBefore makes sure both primary entries are already filled when this band is
            // reached; a zero denominator or a non-finite quotient leaves the ratio empty.
            if (band.operandsBefore(b) && primary[band.numerator] && primary[band.denominator] &&
                *primary[band.denominator] != 0.0) {
                const double ratio = *primary[band.numerator] / *primary[band.denominator];
                if (std::isfinite(ratio))
                    value = ratio;
            }
            row << value;
            primary << value;
            break;
        }
        }
    }
    return row;
}

QStringList SeriesBand::columns(const QVector<SeriesBand>& bands) {
    QStringList names;
    for (int b = 0; b < bands.size(); ++b) {
        const SeriesBand& band = bands.at(b);
        if (band.kind == Kind::Ratio && band.name.isEmpty()) {
            // A ratio whose operands are not before it cannot name them and keeps the plain label.
            names << (band.operandsBefore(b)
                          ? QStringLiteral("%1 / %2").arg(bands.at(band.numerator).label(),
                                                          bands.at(band.denominator).label())
                          : band.label());
            continue;
        }
        names << band.columns();
    }
    return names;
}

SeriesBand::ReadBack SeriesBand::settle(const QVector<std::optional<SeriesBand>>& read) {
    ReadBack result;
    // Where each entry of the list read now stands; -1 when it is gone.
    QVector<int> moved(read.size(), -1);
    for (int i = 0; i < read.size(); ++i) {
        if (!read[i]) {
            result.unreadable << i;
            continue;
        }
        SeriesBand band = *read[i];
        if (band.kind == Kind::Ratio) {
            // operandsBefore(i) is checked first, so moved is only ever read at indices already
            // processed; -1 there means the operand was unreadable or was itself dropped.
            if (!band.operandsBefore(i) || moved[band.numerator] < 0 ||
                moved[band.denominator] < 0) {
                result.lost_ratios << i;
                continue;
            }
            band.numerator = moved[band.numerator];
            band.denominator = moved[band.denominator];
        }
        // The kept band's new index is recorded before the next entry, so later ratios can find
        // it.
        moved[i] = int(result.bands.size());
        result.bands << band;
        result.positions << i;
    }
    return result;
}
