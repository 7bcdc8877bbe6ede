#include "FrameBuilder.h"

#include <algorithm>
#include <cmath>
#include <random>

FrameBuilder::FrameBuilder(int pixels, double baseline, double amplitude, int noise, quint64 seed)
    : shape_(static_cast<size_t>(std::max(pixels, 0)))
    , baseline_(baseline)
    , amplitude_(amplitude)
    , noise_(std::max(noise, 0))
    , seed_(seed) {
    const double centre = 0.45 * pixels;
    const double width = std::max(1.0, pixels / 40.0);
    for (size_t i = 0; i < shape_.size(); ++i) {
        const double z = (static_cast<double>(i) - centre) / width;
        shape_[i] = std::exp(-0.5 * z * z);
    }
}

std::vector<quint16> FrameBuilder::counts(quint64 frameNumber, qint64 itimeUs) const {
    std::mt19937_64 random(seed_ ^ (frameNumber * 0x9E3779B97F4A7C15ULL));
    std::uniform_int_distribution<int> noise(-noise_, noise_);
    const double height =
        light_ > 0.0 ? light_ * static_cast<double>(itimeUs) / 1000.0 : amplitude_;
    std::vector<quint16> values(shape_.size());
    for (size_t i = 0; i < shape_.size(); ++i) {
        const double value = baseline_ + height * shape_[i] + (noise_ > 0 ? noise(random) : 0);
        values[i] = static_cast<quint16>(std::lround(std::clamp(value, 0.0, 65535.0)));
    }
    return values;
}

QByteArray FrameBuilder::frame(quint64 frameNumber, qint64 itimeUs) const {
    const std::vector<quint16> values = counts(frameNumber, itimeUs);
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
