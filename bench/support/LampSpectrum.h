#pragma once

#include <QVector>

#include <cmath>
#include <random>

// Spectra the size of the sensor for the drawing benchmarks.
namespace LampSpectrum {

constexpr int PIXELS = 3694;

// Evenly spaced wavelengths over the sensor's range, 320 to 1050 nm.
inline QVector<double> wavelengths() {
    QVector<double> values(PIXELS);
    for (int i = 0; i < PIXELS; ++i)
        values[i] = 320.0 + 730.0 * i / (PIXELS - 1);
    return values;
}

// A lamp-like spectrum: emission lines on a dark level with noise; `seed` varies the noise.
inline QVector<double> values(unsigned seed) {
    const double centres[] = {310, 505, 790, 1120, 1390, 1610, 2050, 2700, 3020, 3400};
    std::mt19937 generator(seed);
    std::normal_distribution<double> noise(0.0, 35.0);
    QVector<double> result(PIXELS);
    for (int i = 0; i < PIXELS; ++i) {
        double value = 1500.0 + noise(generator);
        for (const double centre : centres)
            value += 30000.0 * std::exp(-0.5 * std::pow((i - centre) / 3.0, 2));
        result[i] = value;
    }
    return result;
}

} // namespace LampSpectrum
