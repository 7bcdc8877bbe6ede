#pragma once

#include "data/Rgb.h"

#include <QString>
#include <QVector>

// The colours the eye sees across the visible band, 380 to 750 nm: an approximate colour for a
// single wavelength and the colour map that paints the band under a spectrum curve.
namespace VisibleSpectrum {

inline constexpr double BAND_START = 380.0; // nm
inline constexpr double BAND_END = 750.0;   // nm
inline constexpr double DEFAULT_GAMMA = 0.8;
inline constexpr int CMAP_STOPS = 200;

// Red, green, blue and opacity, each 0 to 1.
struct Rgba {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double alpha = 1.0;

    // The colour channels as 0 to 255, each 255 times its value, rounded.
    Rgb toRgb() const;
    // The opacity as 0 to 255, 255 times its value, rounded.
    int alpha255() const;
};

// One colour of a map at a position from 0 to 1.
struct ColourStop {
    double position = 0.0;
    Rgb colour;
};

// Colours at increasing positions; between two stops the colour changes linearly.
struct ColourMap {
    QString name;
    QVector<ColourStop> stops;
};

// The approximate colour of a wavelength in nm. Wavelengths outside the band take the colour of
// the nearer end, at half opacity; inside the band the colour is opaque. The violet and the deep
// red ends are dimmed to 0.3 before the gamma is applied.
Rgba wavelength_to_rgb(double wavelength, double gamma = DEFAULT_GAMMA);

// The "spectrum" map: CMAP_STOPS stops at wavelengths evenly spaced over the band, ends
// included, each at (wavelength - BAND_START) / (BAND_END - BAND_START) with the colour of its
// wavelength.
ColourMap get_cmap();

} // namespace VisibleSpectrum
