#include "FrameBuilder.h"

#include <algorithm>
#include <cmath>
#include <random>

FrameBuilder::FrameBuilder(int pixels, double baseline, double amplitude, int noise, quint64 seed)
    : profile_(static_cast<size_t>(std::max(pixels, 0)))
    , noise_(std::max(noise, 0))
    , seed_(seed) {
    const double centre = 0.45 * pixels;
    const double width = std::max(1.0, pixels / 40.0);
    for (size_t i = 0; i < profile_.size(); ++i) {
        const double z = (static_cast<double>(i) - centre) / width;
        profile_[i] = baseline + amplitude * std::exp(-0.5 * z * z);
    }
}

std::vector<quint16> FrameBuilder::counts(quint64 frameNumber) const {
    std::mt19937_64 random(seed_ ^ (frameNumber * 0x9E3779B97F4A7C15ULL));
    std::uniform_int_distribution<int> noise(-noise_, noise_);
    std::vector<quint16> values(profile_.size());
    for (size_t i = 0; i < profile_.size(); ++i) {
        const double value = profile_[i] + (noise_ > 0 ? noise(random) : 0);
        values[i] = static_cast<quint16>(std::lround(std::clamp(value, 0.0, 65535.0)));
    }
    return values;
}

QByteArray FrameBuilder::frame(quint64 frameNumber) const {
    const std::vector<quint16> values = counts(frameNumber);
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
