#pragma once

#include <QVector>

#include <vector>

// A line found in a spectrum.
struct FoundLine {
    double position = 0.0; // fractional index into the spectrum's values (0: the first value)
    double height = 0.0;   // counts above the local baseline
    double fwhm = 0.0;     // full width at half maximum, samples
    bool saturated = false;
};

// Finds the emission lines of a lamp spectrum with centres between pixels: local maxima that
// stand well clear of the noise (prominence), each centred by the Gaussian through its top three
// samples above the local baseline (a parabola through their logarithms), which is exact for a
// Gaussian line. Lines whose top reaches the saturation level are reported as saturated: their
// flat tops give no centre worth fitting.
class LineFinder {
public:
    static constexpr double SATURATION = 0.98 * 65535.0;
    // A line must stand this many noise widths above its surroundings...
    static constexpr double NOISE_FACTOR = 10.0;
    // ... and at least this share of the strongest line.
    static constexpr double RELATIVE_FLOOR = 0.002;

    LineFinder() = delete;

    // The lines in ascending position.
    static QVector<FoundLine> find(const QVector<double>& values, double saturation = SATURATION);
    // The noise of the values: the robust spread of neighbour differences over √2.
    static double noise(const QVector<double>& values);
    // The Gaussian centre of the peak at `index` over `baseline` (falls back to a parabola when a
    // sample is not above the baseline), as a fractional index.
    static double centre(const QVector<double>& values, int index, double baseline);
    // The middle value (the upper of the two middle ones for an even count); 0 for none.
    static double median(std::vector<double> values);
};
