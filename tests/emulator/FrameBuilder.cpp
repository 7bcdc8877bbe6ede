/*
 * Produces the emulated device's frame bytes. The constructor fills shape_ with one unit-height
 * Gaussian, and setLines may replace it with summed lamp lines already in counts. The static
 * lampLines only turns a lamp table into the Line list that setLines takes. counts scales shape_,
 * adds baseline and seeded noise and clips to 16 bits, and frame wraps those counts in head and
 * tail words.
 */
#include "FrameBuilder.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

FrameBuilder::FrameBuilder(int pixels, double baseline, double amplitude, int noise, quint64 seed)
    : shape_(static_cast<size_t>(std::max(pixels, 0)))
    , baseline_(baseline)
    , amplitude_(amplitude)
    , noise_(std::max(noise, 0))
    , seed_(seed) {
    // The peak sits at 45% of the frame with a standard deviation of pixels/40, at least 1: 3693
    // pixels put it at 1661.85 with width 92.325.
    const double centre = 0.45 * pixels;
    const double width = std::max(1.0, pixels / 40.0);
    for (size_t i = 0; i < shape_.size(); ++i) {
        const double z = (static_cast<double>(i) - centre) / width;
        shape_[i] = std::exp(-0.5 * z * z);
    }
}

void FrameBuilder::setLines(const std::vector<Line>& lines) {
    std::fill(shape_.begin(), shape_.end(), 0.0);
    for (const Line& line : lines) {
        // FWHM / 2.3548 gives sigma, so a 3-pixel line has sigma about 1.27; each line is drawn
        // only within 8 sigma, clipped to the frame, and overlapping lines add up.
        const double sigma = line.fwhm / (2.0 * std::sqrt(2.0 * std::log(2.0)));
        const double reach = 8.0 * sigma;
        const auto from = static_cast<long>(std::max(0.0, std::floor(line.position - reach)));
        const auto to = static_cast<long>(
            std::min(double(shape_.size()) - 1.0, std::ceil(line.position + reach)));
        for (long i = from; i <= to; ++i) {
            const double z = (static_cast<double>(i) - line.position) / sigma;
            shape_[static_cast<size_t>(i)] += line.height * std::exp(-0.5 * z * z);
        }
    }
    lines_ = true;
}

std::vector<FrameBuilder::Line> FrameBuilder::lampLines(const QVector<LampLine>& table,
                                                        const std::function<double(double)>& truth,
                                                        int pixels, double amplitude,
                                                        double min_width, double max_width) {
    double strongest = 0.0;
    for (const LampLine& line : table)
        strongest = std::max(strongest, line.intensity);
    std::vector<Line> lines;
    // An empty table, all intensities zero or fewer than 2 pixels give no lines, which also keeps
    // the divisions below from dividing by zero.
    if (pixels < 2 || strongest <= 0.0)
        return lines;
    const double first = truth(0.0);
    const double last = truth(pixels - 1.0);
    for (const LampLine& line : table) {
        // Newton's steps from where the straight line through the ends reaches the wavelength.
        double i = (line.wavelength - first) / (last - first) * (pixels - 1.0);
        for (int step = 0; step < 50; ++step) {
            // The slope is a central difference over one pixel; a flat calibration stops the
            // search at the current guess.
            const double slope = truth(i + 0.5) - truth(i - 0.5);
            if (slope == 0.0)
                break;
            const double next = i - (truth(i) - line.wavelength) / slope;
            const bool settled = std::fabs(next - i) < 1e-10;
            i = next;
            if (settled)
                break;
        }
        // Positions that are not finite or lie more than 10 pixels outside the frame are dropped;
        // a line just outside still adds its tail inside.
        if (!std::isfinite(i) || i < -10.0 || i > pixels + 10.0)
            continue;
        const double share = std::clamp(i / (pixels - 1.0), 0.0, 1.0);
        // Width grows linearly with position: with widths 3 to 5, a line at the middle of the
        // frame is 4 pixels wide.
        const double width = min_width + (max_width - min_width) * share;
        lines.push_back({i, amplitude * line.intensity / strongest, line.band ? 25.0 : width});
    }
    return lines;
}

std::vector<quint16> FrameBuilder::counts(quint64 frameNumber, qint64 itimeUs) const {
    // The generator state depends only on the seed and the frame number, so the same pair always
    // yields the same noise.
    std::mt19937_64 random(seed_ ^ (frameNumber * 0x9E3779B97F4A7C15ULL));
    std::uniform_int_distribution<int> noise(-noise_, noise_);
    // Lines are drawn in counts already: the light level scales them as it scales the peak.
    const double light = light_ > 0.0 ? light_ * static_cast<double>(itimeUs) / 1000.0 : 0.0;
    // Without a light level, lines keep their drawn counts and the single peak gets amplitude_;
    // with one, 10 counts/ms over 2000 µs gives a height of 20.
    const double height =
        lines_ ? (light_ > 0.0 ? light : 1.0) : (light_ > 0.0 ? light : amplitude_);
    std::vector<quint16> values(shape_.size());
    for (size_t i = 0; i < shape_.size(); ++i) {
        const double value = baseline_ + height * shape_[i] + (noise_ > 0 ? noise(random) : 0);
        values[i] = static_cast<quint16>(std::lround(std::clamp(value, 0.0, 65535.0)));
    }
    return values;
}

QByteArray FrameBuilder::frame(quint64 frameNumber, qint64 itimeUs) const {
    const std::vector<quint16> values = counts(frameNumber, itimeUs);
    // Two bytes per count plus the head and tail words, so 3693 counts make 7390 bytes, each word
    // low byte first.
    QByteArray bytes(static_cast<int>(2 * (values.size() + 2)), Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(bytes.data());
    auto put = [&out](quint16 word) {
        *out++ = static_cast<unsigned char>(word & 0xFF);
        *out++ = static_cast<unsigned char>(word >> 8);
    };
    put(65534);
    for (quint16 value : values)
        put(value);
    put(65535);
    return bytes;
}
