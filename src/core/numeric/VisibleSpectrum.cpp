/*
 * Maps a wavelength in nm to an approximate colour with piecewise formulas over six sub-ranges of
 * the band, and samples those colours at evenly spaced wavelengths to build the "spectrum" colour
 * map; toRgb and alpha255 scale the 0-to-1 channels to bytes.
 */
#include "numeric/VisibleSpectrum.h"

#include <algorithm>
#include <cmath>

namespace VisibleSpectrum {

namespace {

// std::lround rounds halves away from zero, so 0.5 gives 127.5 and then 128; values outside 0 to 1
// are scaled as they are, without clamping.
int toChannel(double value) {
    return static_cast<int>(std::lround(255.0 * value));
}

} // namespace

Rgb Rgba::toRgb() const {
    return Rgb{toChannel(red), toChannel(green), toChannel(blue)};
}

int Rgba::alpha255() const {
    return toChannel(alpha);
}

Rgba wavelength_to_rgb(double wavelength, double gamma) {
    Rgba colour;
    // Decided on the raw wavelength before clamping, so 800 nm takes the colour of 750 nm at half
    // opacity; not-a-number fails both comparisons and gets 0.5 too.
    colour.alpha = (wavelength >= BAND_START && wavelength <= BAND_END) ? 1.0 : 0.5;
    // Not-a-number fails every comparison and would fall through the ranges below: treat it as
    // lying outside the band at its violet end.
    const double lambda =
        std::isnan(wavelength) ? BAND_START : std::clamp(wavelength, BAND_START, BAND_END);

    if (lambda <= 440.0) {
        const double attenuation = 0.3 + 0.7 * (lambda - 380.0) / 60.0;
        colour.red = std::pow(attenuation * (440.0 - lambda) / 60.0, gamma);
        colour.green = 0.0;
        colour.blue = std::pow(attenuation, gamma);
    } else if (lambda <= 490.0) {
        colour.red = 0.0;
        // Green rises from 0 at 440 nm to 1 at 490 nm; at 465 nm with the default gamma 0.8 it is
        // 0.5^0.8, about 0.574.
        colour.green = std::pow((lambda - 440.0) / 50.0, gamma);
        colour.blue = 1.0;
    } else if (lambda <= 510.0) {
        colour.red = 0.0;
        colour.green = 1.0;
        colour.blue = std::pow((510.0 - lambda) / 20.0, gamma);
    } else if (lambda <= 580.0) {
        colour.red = std::pow((lambda - 510.0) / 70.0, gamma);
        colour.green = 1.0;
        colour.blue = 0.0;
    } else if (lambda <= 645.0) {
        colour.red = 1.0;
        colour.green = std::pow((645.0 - lambda) / 65.0, gamma);
        colour.blue = 0.0;
    } else {
        // Falls linearly from 1 at 645 nm to 0.3 at 750 nm; at 700 nm it is 0.3 + 0.7 * 50 / 105,
        // about 0.633.
        const double attenuation = 0.3 + 0.7 * (750.0 - lambda) / 105.0;
        colour.red = std::pow(attenuation, gamma);
        colour.green = 0.0;
        colour.blue = 0.0;
    }
    return colour;
}

ColourMap get_cmap() {
    ColourMap map;
    map.name = QStringLiteral("spectrum");
    map.stops.reserve(CMAP_STOPS);
    const double span = BAND_END - BAND_START;
    for (int i = 0; i < CMAP_STOPS; ++i) {
        // Stop 0 lies at 380 nm, stop 199 at 750 nm and stop 1 at about 381.86 nm.
        const double wavelength = BAND_START + span * i / (CMAP_STOPS - 1);
        const double position = std::clamp((wavelength - BAND_START) / span, 0.0, 1.0);
        map.stops.append(ColourStop{position, wavelength_to_rgb(wavelength).toRgb()});
    }
    return map;
}

} // namespace VisibleSpectrum
