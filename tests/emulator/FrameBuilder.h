#pragma once

#include <QByteArray>

#include <vector>

// Builds the device's binary frames: head word 65534, one 16-bit count per pixel, tail word
// 65535, least significant byte first. The counts are a Gaussian peak on a baseline plus noise
// that is fixed by the seed and the frame number, so every run of the emulator with the same
// seed sends the same frames.
class FrameBuilder {
public:
    FrameBuilder(int pixels, double baseline, double amplitude, int noise, quint64 seed);

    int pixels() const { return static_cast<int>(profile_.size()); }
    // The counts of frame `frameNumber` (counting from 0).
    std::vector<quint16> counts(quint64 frameNumber) const;
    // The whole frame of `frameNumber` as it goes over the wire.
    QByteArray frame(quint64 frameNumber) const;

private:
    std::vector<double> profile_; // the noiseless counts
    int noise_;
    quint64 seed_;
};
