/*
 * Checks the conversion of a wavelength to a colour against reference colours and edge cases, and
 * checks the colour map built from it. A parameterised suite passes each ColourCase through
 * wavelength_to_rgb. It compares the 8-bit colour, the 0–255 alpha and the range of every channel.
 * Separate tests pin down the default gamma and non-finite inputs. They also check the 200 stops
 * of get_cmap, each against a direct conversion at its wavelength.
 */
#include "numeric/VisibleSpectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

// Lets gtest show a mismatching Rgb as its text instead of as raw bytes.
inline void PrintTo(const Rgb& colour, std::ostream* os) {
    *os << colour.text().toStdString();
}

namespace {

using VisibleSpectrum::get_cmap;
using VisibleSpectrum::wavelength_to_rgb;

struct ColourCase {
    double wavelength;
    double gamma;
    Rgb expected;
    int alpha;
};

// Names a failing case by its wavelength and gamma in the test output.
void PrintTo(const ColourCase& c, std::ostream* os) {
    *os << c.wavelength << " nm, gamma " << c.gamma;
}

class WavelengthToRgbTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(WavelengthToRgbTest, GivesTheColourOfTheWavelength) {
    const ColourCase& c = GetParam();
    const VisibleSpectrum::Rgba colour = wavelength_to_rgb(c.wavelength, c.gamma);
    EXPECT_EQ(colour.toRgb(), c.expected);
    EXPECT_EQ(colour.alpha255(), c.alpha);
    // Every channel, alpha included, must stay within 0..1 before conversion to 8 bits.
    for (const double channel : {colour.red, colour.green, colour.blue, colour.alpha}) {
        EXPECT_GE(channel, 0.0);
        EXPECT_LE(channel, 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ReferenceColours, WavelengthToRgbTest,
    ::testing::Values(
        // Reference colours at the default gamma of 0.8.
        ColourCase{380, 0.8, {97, 0, 97}, 255}, ColourCase{410, 0.8, {104, 0, 181}, 255},
        ColourCase{440, 0.8, {0, 0, 255}, 255}, ColourCase{500, 0.8, {0, 255, 146}, 255},
        ColourCase{550, 0.8, {163, 255, 0}, 255}, ColourCase{600, 0.8, {255, 190, 0}, 255},
        ColourCase{700, 0.8, {177, 0, 0}, 255}, ColourCase{750, 0.8, {97, 0, 0}, 255},
        // Range boundaries: cyan, green and yellow where two ranges meet.
        ColourCase{490, 0.8, {0, 255, 255}, 255}, ColourCase{510, 0.8, {0, 255, 0}, 255},
        ColourCase{580, 0.8, {255, 255, 0}, 255}, ColourCase{645, 0.8, {255, 0, 0}, 255},
        // Outside the band: the colour of the nearer end at half opacity.
        ColourCase{300, 0.8, {97, 0, 97}, 128}, ColourCase{379.9, 0.8, {97, 0, 97}, 128},
        ColourCase{750.1, 0.8, {97, 0, 0}, 128}, ColourCase{800, 0.8, {97, 0, 0}, 128},
        // The gamma is applied to every graded channel.
        ColourCase{410, 1.0, {83, 0, 166}, 255}, ColourCase{465, 1.0, {0, 128, 255}, 255},
        ColourCase{465, 2.0, {0, 64, 255}, 255}, ColourCase{715, 1.0, {136, 0, 0}, 255}));

TEST(WavelengthToRgbTest, DefaultGammaIsPointEight) {
    const VisibleSpectrum::Rgba byDefault = wavelength_to_rgb(470);
    const VisibleSpectrum::Rgba explicitGamma = wavelength_to_rgb(470, 0.8);
    EXPECT_DOUBLE_EQ(byDefault.green, explicitGamma.green);
    // At 470 nm green is graded from blue at 440 nm to cyan at 490 nm: (470−440)/50 = 0.6, raised
    // to the gamma, so a match shows that the default gamma is 0.8.
    EXPECT_DOUBLE_EQ(byDefault.green, std::pow(0.6, 0.8));
}

// Both infinities take the colour of the end they lie beyond, NaN takes the violet end, and each
// has alpha 0.5.
TEST(WavelengthToRgbTest, NonFiniteWavelengthsTakeAnEndColourAtHalfOpacity) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(wavelength_to_rgb(inf).toRgb(), (Rgb{97, 0, 0}));
    EXPECT_EQ(wavelength_to_rgb(-inf).toRgb(), (Rgb{97, 0, 97}));
    const VisibleSpectrum::Rgba nan = wavelength_to_rgb(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(nan.toRgb(), (Rgb{97, 0, 97}));
    for (const double alpha :
         {wavelength_to_rgb(inf).alpha, wavelength_to_rgb(-inf).alpha, nan.alpha}) {
        EXPECT_DOUBLE_EQ(alpha, 0.5);
    }
}

TEST(ColourMapTest, TwoHundredStopsEvenlySpreadOverTheBand) {
    const VisibleSpectrum::ColourMap map = get_cmap();
    EXPECT_EQ(map.name, QStringLiteral("spectrum"));
    ASSERT_EQ(map.stops.size(), 200);
    EXPECT_DOUBLE_EQ(map.stops.first().position, 0.0);
    EXPECT_DOUBLE_EQ(map.stops.last().position, 1.0);
    EXPECT_EQ(map.stops.first().colour, (Rgb{97, 0, 97}));
    EXPECT_EQ(map.stops.last().colour, (Rgb{97, 0, 0}));
    for (int i = 0; i < map.stops.size(); ++i) {
        // Stop i lies at 380 + i·370/199 nm, so stop 0 is 380 nm and stop 199 is 750 nm, matching
        // positions 0 and 1.
        const double wavelength = 380.0 + i * 370.0 / 199.0;
        SCOPED_TRACE(wavelength);
        EXPECT_NEAR(map.stops[i].position, i / 199.0, 1e-12);
        // Every stop lies inside the band, so the map is opaque throughout.
        EXPECT_EQ(wavelength_to_rgb(wavelength).alpha, 1.0);
        EXPECT_EQ(map.stops[i].colour, wavelength_to_rgb(wavelength).toRgb());
    }
}

} // namespace
