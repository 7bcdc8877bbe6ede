/*
 * Tests the colour type's round trip to and from the text (r, g, b), its conversion from hue,
 * lightness and saturation with channels scaled by 256 and cut down to whole numbers, and its
 * random colours. random_colour draws the hue, then a value for saturation, then one for lightness
 * from the generator it is given, so a test can replay the same seed to predict the colour. The
 * parser must accept only three plain integers from 0 to 255 inside parentheses, with white space
 * allowed around each part.
 */
#include "data/Rgb.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>

// Lets failure messages show a colour in its text form.
inline void PrintTo(const Rgb& colour, std::ostream* os) {
    *os << colour.text().toStdString();
}

namespace {

TEST(RgbTest, TextIsParenthesisedCommaSeparatedTriple) {
    EXPECT_EQ(Rgb({12, 200, 45}).text(), QStringLiteral("(12, 200, 45)"));
    EXPECT_EQ(Rgb({0, 0, 255}).text(), QStringLiteral("(0, 0, 255)"));
    const Rgb colour{7, 128, 249};
    // Reading back the text of a colour gives an equal colour.
    EXPECT_EQ(Rgb::fromText(colour.text()), colour);
}

struct TextCase {
    const char* text;
    // Empty where the text must be refused.
    std::optional<Rgb> expected;
};

class RgbFromTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(RgbFromTextTest, ReadsOnlyThreeIntegersInRange) {
    EXPECT_EQ(Rgb::fromText(QString::fromUtf8(GetParam().text)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RgbFromTextTest,
    ::testing::Values(TextCase{"(12, 200, 45)", Rgb{12, 200, 45}},
                      TextCase{"(12,200,45)", Rgb{12, 200, 45}},
                      TextCase{"  ( 0 ,255 , 7 )  ", Rgb{0, 255, 7}},
                      TextCase{"(\t1,\t2,\t3)", Rgb{1, 2, 3}}, TextCase{"", std::nullopt},
                      TextCase{"(1, 2)", std::nullopt}, TextCase{"(1, 2, 3, 4)", std::nullopt},
                      TextCase{"(a, b, c)", std::nullopt}, TextCase{"(1, 2, 300)", std::nullopt},
                      TextCase{"(256, 0, 0)", std::nullopt}, TextCase{"(-1, 2, 3)", std::nullopt},
                      TextCase{"(+1, 2, 3)", std::nullopt}, TextCase{"(1.5, 2, 3)", std::nullopt},
                      TextCase{"(1 2, 3)", std::nullopt}, TextCase{"1, 2, 3", std::nullopt},
                      TextCase{"(1, 2, 3", std::nullopt}, TextCase{"(1, 2, 3) x", std::nullopt},
                      TextCase{"x(1, 2, 3)", std::nullopt}, TextCase{"(1: 2: 3)", std::nullopt},
                      TextCase{"(99999999999, 2, 3)", std::nullopt},
                      TextCase{"(1,, 2, 3)", std::nullopt}));

struct HlsCase {
    double h;
    double l;
    double s;
    Rgb expected;
};

class RgbFromHlsTest : public ::testing::TestWithParam<HlsCase> {};

// Expected channels worked out by hand from the piecewise HLS rule, times 256 cut down.
TEST_P(RgbFromHlsTest, ConvertsAndScales) {
    const HlsCase& c = GetParam();
    EXPECT_EQ(Rgb::fromHls(c.h, c.l, c.s), c.expected);
}

// At lightness up to one half m2 = l (1 + s), above it m2 = l + s - l s, and m1 = 2 l - m2 in both
// cases; e.g. 0.66 x 256 = 168.96 cuts to 168. A full channel would scale to 256, so it must come
// out as 255.
INSTANTIATE_TEST_SUITE_P(Colours, RgbFromHlsTest,
                         ::testing::Values(
                             // m2 = 0.66, m1 = 0.14: red full, green and blue at m1
                             HlsCase{0.0, 0.4, 0.65, Rgb{168, 35, 35}},
                             // m2 = 0.81, m1 = 0.09: hue 0.5 gives cyan
                             HlsCase{0.5, 0.45, 0.8, Rgb{23, 207, 207}},
                             // lightness above one half: m2 = l + s - l s = 0.875, m1 = 0.625
                             HlsCase{0.25, 0.75, 0.5, Rgb{192, 224, 160}},
                             // the red hue wraps past 1: 0.9 + 1/3 -> 0.2333
                             HlsCase{0.9, 0.48, 0.9, Rgb{233, 12, 144}},
                             // no saturation: grey at the lightness
                             HlsCase{0.3, 0.5, 0.0, Rgb{128, 128, 128}},
                             // a full channel stays a valid colour
                             HlsCase{0.0, 0.5, 1.0, Rgb{255, 0, 0}},
                             HlsCase{0.7, 1.0, 0.5, Rgb{255, 255, 255}}));

TEST(RgbTest, RandomColourDrawsHueThenSaturationThenLightness) {
    // A fresh generator with the same seed repeats the draws, so the three doubles read here are
    // the ones random_colour will draw.
    for (quint32 seed : {1u, 7u, 12345u}) {
        QRandomGenerator draws(seed);
        const double h = draws.generateDouble();
        const double u1 = draws.generateDouble();
        const double u2 = draws.generateDouble();
        QRandomGenerator generator(seed);
        // Saturation uses the second draw, 0.65 + u1 / 3.5, and lightness the third, 0.4 + u2 /
        // 10.
        EXPECT_EQ(Rgb::random_colour(generator), Rgb::fromHls(h, 0.4 + u2 / 10.0, 0.65 + u1 / 3.5))
            << "seed " << seed;
    }
}

TEST(RgbTest, RandomColoursAreNeitherBlackNorWhite) {
    QRandomGenerator generator(2024);
    int lowest = 255;
    int highest = 0;
    // Many draws with a fixed seed push the observed extremes close to the edges of the band.
    for (int i = 0; i < 200000; ++i) {
        const Rgb colour = Rgb::random_colour(generator);
        for (int channel : {colour.red, colour.green, colour.blue}) {
            lowest = std::min(lowest, channel);
            highest = std::max(highest, channel);
        }
    }
    // The band follows from the ranges. Lightness stays below 0.5 and saturation below 0.65 + 1 /
    // 3.5, about 0.936. So the smallest channel, l (1 - s), stays above 0.4 x 0.064 x 256, about
    // 6.6, and the largest, l (1 + s), below 0.5 x 1.936 x 256, about 247.8; cutting these gives 6
    // and 247.
    EXPECT_GE(lowest, 6);
    EXPECT_LE(highest, 247);
    // The draws do reach towards both ends of the band.
    EXPECT_LE(lowest, 10);
    EXPECT_GE(highest, 240);
}

TEST(RgbTest, RandomColourFromGlobalGeneratorIsInBand) {
    for (int i = 0; i < 1000; ++i) {
        // The global generator cannot be seeded here, so only the band is checked, not exact
        // colours.
        const Rgb colour = Rgb::random_colour();
        for (int channel : {colour.red, colour.green, colour.blue}) {
            ASSERT_GE(channel, 6);
            ASSERT_LE(channel, 247);
        }
    }
}

} // namespace
