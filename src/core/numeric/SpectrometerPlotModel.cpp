#include "SpectrometerPlotModel.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// Whether every value is a finite double. A value is not when all eleven bits of its exponent are
// set, so that adding one to them carries out of the field; the carries of all values are gathered
// without a branch per sample, as spectra almost never hold such a value.
bool allFinite(const double* values, int n) {
    std::uint64_t carries = 0;
    for (int i = 0; i < n; ++i) {
        std::uint64_t bits;
        std::memcpy(&bits, values + i, sizeof bits);
        carries |= (((bits >> 52) & 0x7ff) + 1) >> 11;
    }
    return carries == 0;
}

// The lowest and the highest of a few samples.
struct Span {
    double low;
    double high;
};

// The span of `count` samples, at least one.
Span spanOf(const double* first, int count) {
    Span span{first[0], first[0]};
    for (int k = 1; k < count; ++k) {
        span.low = std::min(span.low, first[k]);
        span.high = std::max(span.high, first[k]);
    }
    return span;
}

// The span of eight samples, compared in pairs over three rounds rather than one after another.
Span spanOfEight(const double* first) {
    double low[4];
    double high[4];
    for (int k = 0; k < 4; ++k) {
        low[k] = std::min(first[k], first[k + 4]);
        high[k] = std::max(first[k], first[k + 4]);
    }
    for (int k = 0; k < 2; ++k) {
        low[k] = std::min(low[k], low[k + 2]);
        high[k] = std::max(high[k], high[k + 2]);
    }
    return {std::min(low[0], low[1]), std::max(high[0], high[1])};
}

// The base on one side of a peak: walking from the peak in steps of `step` (-1 or +1) while the
// samples are not higher than the peak, the lowest sample met, the nearest one on a tie; the peak
// itself when none is lower.
template <int step> int baseOf(const double* x, int n, int peak) {
    const double top = x[peak];
    double lowest = top;
    int base = peak;
    int i = peak + step;

    // The walks of high peaks cross most of the spectrum. They go eight samples at a time: the
    // highest and the lowest sample of a block take comparisons that do not wait on each other nor
    // on the block before. Only the block that ends the walk is looked at sample by sample, and
    // only the block where the lowest sample was last lowered is searched for it, once at the end.
    constexpr int block = 8;
    int lowestBlock = peak; // first sample of that block in walking order
    while (step < 0 ? i - (block - 1) >= 0 : i + block <= n) {
        const Span span = spanOfEight(step < 0 ? x + i - (block - 1) : x + i);
        if (span.high > top)
            break; // the walk ends in this block
        if (span.low < lowest) {
            lowest = span.low;
            lowestBlock = i;
        }
        i += step * block;
    }
    if (lowestBlock != peak) {
        base = lowestBlock;
        while (x[base] != lowest)
            base += step;
    }

    for (; i >= 0 && i < n && x[i] <= top; i += step) {
        if (x[i] < lowest) {
            lowest = x[i];
            base = i;
        }
    }
    return base;
}

// Walks from the peak to each side while the samples are not higher than the peak; the lowest
// sample met on each side (the nearest one on a tie) is that side's base.
Prominence prominenceOf(const double* x, int n, int peak) {
    Prominence result;
    result.left_base = baseOf<-1>(x, n, peak);
    result.right_base = baseOf<+1>(x, n, peak);
    result.prominence = x[peak] - std::max(x[result.left_base], x[result.right_base]);
    return result;
}

// Width of a peak at `REL_HEIGHT` of its prominence below it, between its bases.
Width widthOf(const double* x, int peak, const Prominence& p) {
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

// A peak that met every condition, with all it reports.
struct KeptPeak {
    int peak;
    double value;
    double left_step;
    double right_step;
    Prominence prominence;
    Width width;
};

} // namespace

QVector<double> SpectrometerPlotModel::cleanData(const QVector<double>& data) {
    if (allFinite(data.constData(), data.size()))
        return data; // already clean: shared, not copied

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
    const int n = data.size();
    if (n < 3)
        return found;
    const QVector<double> clean = cleanData(data);
    const double* x = clean.constData();

    // Room for the peaks of any sensible search without touching the heap.
    QVarLengthArray<KeptPeak, 32> kept;

    // One pass over the samples finds each local maximum: the middle (rounded down) of a run of
    // equal samples, higher than the samples on both sides, that begins with a rise.
    //
    // The samples go by in blocks of eight, and `lowest` is the lowest sample from the start to
    // the end of the current block. No base of a peak whose run begins in the block lies lower,
    // so such a peak's prominence is at most its height over `lowest` (rounding keeps that order).
    // A block whose highest sample is below `height`, or stands less than `prominence` above
    // `lowest`, can hold no peak to keep and is passed over whole: on a noisy continuum below the
    // prominence limit that is nearly every block, and its many small maxima are never walked to
    // their bases.
    constexpr int block = 8;
    double lowest = x[0];
    for (int start = 1; start < n - 1; start += block) {
        const int end = std::min(start + block, n - 1);
        const Span span =
            end - start == block ? spanOfEight(x + start) : spanOf(x + start, end - start);
        lowest = std::min(lowest, span.low);
        if (!(span.high >= height) || !(span.high - lowest >= prominence))
            continue;

        for (int i = start; i < end; ++i) {
            // A peak's run begins with a rise. Neither the rest of the run nor the lower sample
            // after it is one, so the scan goes on past them without a jump.
            if (!(x[i - 1] < x[i]))
                continue;
            int ahead = i + 1;
            while (ahead < n - 1 && x[ahead] == x[i])
                ++ahead;
            if (!(x[ahead] < x[i]))
                continue;
            const int peak = (i + ahead - 1) / 2;

            const double value = x[peak];
            if (!(value >= height))
                continue;

            const double leftStep = value - x[peak - 1];
            const double rightStep = value - x[peak + 1];
            if (!(std::min(leftStep, rightStep) >= threshold))
                continue;

            if (!(value - lowest >= prominence))
                continue;
            const Prominence p = prominenceOf(x, n, peak);
            if (!(p.prominence >= prominence))
                continue;

            const Width w = widthOf(x, peak, p);
            if (!(w.width >= width))
                continue;

            kept.append(KeptPeak{peak, value, leftStep, rightStep, p, w});
        }
    }

    const int count = kept.size();
    found.peaks.resize(count);
    found.peak_heights.resize(count);
    found.left_thresholds.resize(count);
    found.right_thresholds.resize(count);
    found.prominences.resize(count);
    found.left_bases.resize(count);
    found.right_bases.resize(count);
    found.widths.resize(count);
    found.width_heights.resize(count);
    found.left_ips.resize(count);
    found.right_ips.resize(count);
    for (int k = 0; k < count; ++k) {
        const KeptPeak& peak = kept[k];
        found.peaks[k] = peak.peak;
        found.peak_heights[k] = peak.value;
        found.left_thresholds[k] = peak.left_step;
        found.right_thresholds[k] = peak.right_step;
        found.prominences[k] = peak.prominence.prominence;
        found.left_bases[k] = peak.prominence.left_base;
        found.right_bases[k] = peak.prominence.right_base;
        found.widths[k] = peak.width.width;
        found.width_heights[k] = peak.width.width_height;
        found.left_ips[k] = peak.width.left_ip;
        found.right_ips[k] = peak.width.right_ip;
    }
    return found;
}

SpectrometerPlotModel::PeakWidths SpectrometerPlotModel::findWidths(const QVector<double>& data,
                                                                    const QVector<int>& peaks) {
    const QVector<double> clean = cleanData(data);
    const int n = clean.size();
    const double* x = clean.constData();
    for (const int peak : peaks) {
        if (peak < 0 || peak >= n)
            throw std::out_of_range("peak position " + std::to_string(peak) + " lies outside the " +
                                    std::to_string(n) + " samples of the data");
    }

    PeakWidths result;
    const int count = peaks.size();
    result.widths.resize(count);
    result.width_heights.resize(count);
    result.left_ips.resize(count);
    result.right_ips.resize(count);
    for (int k = 0; k < count; ++k) {
        const int peak = peaks[k];
        const Width w = widthOf(x, peak, prominenceOf(x, n, peak));
        result.widths[k] = w.width;
        result.width_heights[k] = w.width_height;
        result.left_ips[k] = w.left_ip;
        result.right_ips[k] = w.right_ip;
    }
    return result;
}
