#pragma once

#include "numeric/LampLibrary.h"

#include <QByteArray>
#include <QVector>

#include <functional>

#include <vector>

// Builds the device's binary frames: head word 65534, one 16-bit count per pixel, tail word
// 65535, least significant byte first. The counts are a Gaussian peak on a baseline plus noise
// that is fixed by the seed and the frame number, so every run of the emulator with the same
// seed sends the same frames.
//
// The peak's height is the fixed amplitude, or, with a light level set, grows linearly with the
// integration time as a real sensor's counts do: light level (counts per millisecond) times the
// integration time, on the baseline as the dark level, clipped at full scale.
class FrameBuilder {
public:
    FrameBuilder(int pixels, double baseline, double amplitude, int noise, quint64 seed);

    int pixels() const { return static_cast<int>(shape_.size()); }
    // A lamp's lines instead of the one Gaussian peak: each at its fractional pixel position
    // with its height above the baseline and its full width at half maximum (pixels).
    struct Line {
        double position;
        double height;
        double fwhm;
    };
    void setLines(const std::vector<Line>& lines);
    // A lamp's lines over a frame of `pixels`: each where `truth` (the true calibration,
    // wavelength at a fractional frame index) reaches its wavelength, `amplitude` high for the
    // strongest, `min_width` to `max_width` pixels wide across the range (broad bands 25).
    static std::vector<Line> lampLines(const QVector<LampLine>& table,
                                       const std::function<double(double)>& truth, int pixels,
                                       double amplitude, double min_width, double max_width);
    // Counts per millisecond of integration time at the peak; 0 (or less) keeps the fixed
    // amplitude.
    void setLight(double countsPerMs) { light_ = countsPerMs; }
    double light() const { return light_; }
    // The counts of frame `frameNumber` (counting from 0) exposed for `itimeUs` microseconds.
    std::vector<quint16> counts(quint64 frameNumber, qint64 itimeUs = 0) const;
    // The whole frame of `frameNumber` as it goes over the wire.
    QByteArray frame(quint64 frameNumber, qint64 itimeUs = 0) const;

private:
    std::vector<double> shape_; // the peak's shape, 1 at its top (lines: their sum, in counts)
    bool lines_ = false;        // shape_ holds lines in counts rather than a shape
    double baseline_;
    double amplitude_;
    double light_ = 0.0;
    int noise_;
    quint64 seed_;
};
