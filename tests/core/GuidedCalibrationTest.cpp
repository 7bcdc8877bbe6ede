#include "numeric/GuidedCalibration.h"

#include "emulator/FrameBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr int PIXELS = 3694;

// The calibration the device holds: the emulator's quadratic from 320 to 1050 nm.
double current(double i) {
    const double t = i / (PIXELS - 1);
    return 320.0 + 690.0 * t + 40.0 * t * t;
}

// The true calibration: the current one stretched, shifted and bent by a cubic term.
struct Offset {
    const char* name;
    double shift; // nm
    double scale;
    double cubic; // nm at the ends
};

double truth(const Offset& offset, double i) {
    const double u = (i - (PIXELS - 1) / 2.0) / ((PIXELS - 1) / 2.0);
    return offset.scale * current(i) + offset.shift + offset.cubic * u * u * u;
}

struct Spectrum {
    QVector<double> values;
    QVector<double> wavelengths;
};

Spectrum lampSpectrum(const LampLibrary::Lamp& lamp, const Offset& offset, double amplitude = 30000,
                      const QVector<LampLine>& lines = {}) {
    FrameBuilder frames(PIXELS, 1000.0, amplitude, 20, 5);
    frames.setLines(FrameBuilder::lampLines(
        lines.isEmpty() ? lamp.lines : lines, [&](double i) { return truth(offset, i); }, PIXELS,
        amplitude, 2.0, 4.0));
    Spectrum spectrum;
    for (quint16 count : frames.counts(0))
        spectrum.values.append(count);
    for (int i = 0; i < PIXELS; ++i)
        spectrum.wavelengths.append(std::round(current(i) * 1e4) / 1e4); // as the device answers
    return spectrum;
}

// RMS of the fitted against the true wavelengths over the pixels the matched lines span.
double recoveredRms(const GuidedCalibration::Result& result, const Offset& offset) {
    const double first = result.matches.first().pixel - 1.0;
    const double last = result.matches.last().pixel - 1.0;
    double squared = 0.0;
    int count = 0;
    for (int i = static_cast<int>(std::ceil(first)); i <= static_cast<int>(last); ++i, ++count) {
        const double error =
            GuidedCalibration::evaluate(result.fit->coefficients, i) - truth(offset, i);
        squared += error * error;
    }
    return std::sqrt(squared / count);
}

const Offset OFFSETS[] = {
    {"Exact", 0.0, 1.0, 0.0},
    {"RedShiftStretched", 5.0, 1.01, 0.3},
    {"BlueShiftShrunk", -5.0, 0.99, -0.3},
    {"RedShiftShrunk", 5.0, 0.99, 0.2},
    {"BlueShiftStretched", -5.0, 1.01, -0.2},
};

class LampsAndOffsets : public ::testing::TestWithParam<std::tuple<QString, Offset>> {};

TEST_P(LampsAndOffsets, RecoverTheTrueWavelengths) {
    const auto& [name, offset] = GetParam();
    const auto lamp = LampLibrary::lamp(name);
    ASSERT_TRUE(lamp) << name.toStdString();
    const Spectrum spectrum = lampSpectrum(*lamp, offset);
    const GuidedCalibration::Result result =
        GuidedCalibration::calibrate(spectrum.values, spectrum.wavelengths, *lamp, 0);
    ASSERT_TRUE(result.fit) << result.message.toStdString();
    EXPECT_GE(result.matches.size(), 5);
    for (const auto& match : result.matches) {
        // Every pairing is the right one: the line lies where the truth puts the entry.
        EXPECT_NEAR(truth(offset, match.pixel - 1.0), match.wavelength, 0.1)
            << "pixel " << match.pixel << " paired with " << match.wavelength;
        EXPECT_FALSE(match.outlier) << match.pixel;
    }
    EXPECT_LE(recoveredRms(result, offset), 0.05);
    EXPECT_LE(result.rms, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Library, LampsAndOffsets,
                         ::testing::Combine(::testing::ValuesIn(LampLibrary::names()),
                                            ::testing::ValuesIn(OFFSETS)),
                         [](const auto& param) {
                             std::string name = std::get<0>(param.param).toStdString();
                             name.erase(std::remove_if(name.begin(), name.end(),
                                                       [](char c) { return !std::isalnum(c); }),
                                        name.end());
                             return name + "_" + std::get<1>(param.param).name;
                         });

TEST(GuidedCalibration, SaturatedLinesAreSkipped) {
    const auto lamp = LampLibrary::lamp(QStringLiteral("neon"));
    ASSERT_TRUE(lamp);
    // Three times the full scale for the strongest: the brightest lines clip at 65535.
    const Spectrum spectrum = lampSpectrum(*lamp, OFFSETS[1], 200000.0);
    const GuidedCalibration::Result result =
        GuidedCalibration::calibrate(spectrum.values, spectrum.wavelengths, *lamp, 0);
    ASSERT_TRUE(result.fit) << result.message.toStdString();
    EXPECT_GT(result.saturated, 3);
    for (const auto& match : result.matches)
        EXPECT_LT(match.height + 1000.0, LineFinder::SATURATION) << match.pixel;
    EXPECT_LE(recoveredRms(result, OFFSETS[1]), 0.05);
}

// Saturation is a property of one raw frame: a sum of five unclipped frames rises far above the
// full scale without any line being saturated, and a background-corrected spectrum hides its
// clipped tops below it.
TEST(GuidedCalibration, SaturationIsJudgedOnOneRawFrame) {
    const auto lamp = LampLibrary::lamp(QStringLiteral("neon"));
    ASSERT_TRUE(lamp);
    const Spectrum frame = lampSpectrum(*lamp, OFFSETS[1], 40000.0);
    QVector<double> summed;
    for (const double value : frame.values)
        summed.append(5.0 * value);
    const GuidedCalibration::Result sum = GuidedCalibration::calibrate(
        summed, frame.wavelengths, *lamp, 0,
        GuidedCalibration::perFrameCounts(summed, QStringLiteral("Intensity"), 5.0, {}));
    ASSERT_TRUE(sum.fit) << sum.message.toStdString();
    EXPECT_EQ(sum.saturated, 0);

    // Clipped at full scale, then the dark level of 1000 counts taken away.
    const Spectrum bright = lampSpectrum(*lamp, OFFSETS[1], 200000.0);
    const QVector<double> background(bright.values.size(), 1000.0);
    QVector<double> corrected;
    for (const double value : bright.values)
        corrected.append(value - 1000.0);
    const GuidedCalibration::Result clipped = GuidedCalibration::calibrate(
        corrected, bright.wavelengths, *lamp, 0,
        GuidedCalibration::perFrameCounts(
            corrected, QStringLiteral("Intensity (Background Corrected)"), 1.0, background));
    ASSERT_TRUE(clipped.fit) << clipped.message.toStdString();
    EXPECT_GT(clipped.saturated, 3);
    for (const auto& match : clipped.matches)
        EXPECT_LT(match.height + 2000.0, LineFinder::SATURATION) << match.pixel;
    // The type that hides the raw counts gives nothing to judge by.
    EXPECT_TRUE(
        GuidedCalibration::perFrameCounts(corrected, QStringLiteral("Absorption"), 1.0, background)
            .isEmpty());
}

TEST(GuidedCalibration, TooFewLinesGiveNoFit) {
    const auto lamp = LampLibrary::lamp(QStringLiteral("mercury-argon"));
    ASSERT_TRUE(lamp);
    // One line in the light: nothing to fit.
    const QVector<LampLine> one{{546.075, 1000.0, QStringLiteral("Hg I"), false}};
    const Spectrum spectrum = lampSpectrum(*lamp, OFFSETS[0], 30000.0, one);
    const GuidedCalibration::Result result =
        GuidedCalibration::calibrate(spectrum.values, spectrum.wavelengths, *lamp, 0);
    EXPECT_FALSE(result.fit);
    EXPECT_EQ(result.message.toStdString(),
              "No lines of Mercury-Argon matched: at least 2 are needed for a fit");
    // A dark spectrum: no lines at all.
    const GuidedCalibration::Result dark = GuidedCalibration::calibrate(
        QVector<double>(PIXELS, 1000.0), spectrum.wavelengths, *lamp, 0);
    EXPECT_FALSE(dark.fit);
    EXPECT_EQ(dark.found, 0);
}

TEST(GuidedCalibration, LinesCloserThanTheResolutionAreOneBlend) {
    const QVector<LampLine> table{{772.3761, 734.0, QStringLiteral("Ar I"), false},
                                  {772.4207, 63716.0, QStringLiteral("Ar I"), false},
                                  {794.8176, 46471.0, QStringLiteral("Ar I"), false},
                                  {820.0, 100.0, QStringLiteral("x"), true}};
    const QVector<LampLine> resolved = GuidedCalibration::resolvedLines(table, 0.6);
    ASSERT_EQ(resolved.size(), 2); // the band is left out
    EXPECT_NEAR(resolved[0].wavelength, (772.3761 * 734.0 + 772.4207 * 63716.0) / 64450.0, 1e-9);
    EXPECT_EQ(resolved[0].intensity, 64450.0);
    EXPECT_EQ(resolved[1].wavelength, 794.8176);
    // Resolved apart by a finer spectrometer.
    EXPECT_EQ(GuidedCalibration::resolvedLines(table, 0.01).size(), 3);
}

TEST(GuidedCalibration, ExcludingALineRefitsWithoutIt) {
    const auto lamp = LampLibrary::lamp(QStringLiteral("mercury-argon"));
    ASSERT_TRUE(lamp);
    const Spectrum spectrum = lampSpectrum(*lamp, OFFSETS[1]);
    GuidedCalibration::Result result =
        GuidedCalibration::calibrate(spectrum.values, spectrum.wavelengths, *lamp, 0);
    ASSERT_TRUE(result.fit);
    // A line paired with a wrong wavelength stands out and is flagged; left out, the fit is
    // good again.
    const int used =
        static_cast<int>(std::find_if(result.matches.cbegin() + 3, result.matches.cend(),
                                      [](const GuidedCalibration::Match& m) { return m.used; }) -
                         result.matches.cbegin());
    ASSERT_LT(used, result.matches.size());
    result.matches[used].wavelength += 1.0;
    GuidedCalibration::refit(result, 0);
    EXPECT_TRUE(result.matches[used].outlier);
    EXPECT_GT(result.rms, 0.1);
    result.matches[used].used = false;
    GuidedCalibration::refit(result, 0);
    EXPECT_LE(result.rms, 0.05);
    EXPECT_LE(recoveredRms(result, OFFSETS[1]), 0.05);
}

} // namespace

// The synthetic lamp: a line the calibration cannot place (here every pixel has the same
// wavelength as the line) is left out rather than spreading a NaN over the whole frame.
TEST(SyntheticLamp, LinesThatCannotBePlacedAreLeftOut) {
    const QVector<LampLine> table{{546.075, 100.0, QStringLiteral("Hg"), false},
                                  {600.0, 50.0, QStringLiteral("Ne"), false}};
    const auto lines = FrameBuilder::lampLines(
        table, [](double) { return 546.075; }, PIXELS, 1000.0, 2.0, 4.0);
    for (const auto& line : lines)
        EXPECT_TRUE(std::isfinite(line.position)) << line.position;
    FrameBuilder frames(PIXELS, 1000.0, 1000.0, 20, 5);
    frames.setLines(lines);
    const std::vector<quint16> counts = frames.counts(0);
    const auto [low, high] = std::minmax_element(counts.begin(), counts.end());
    EXPECT_GT(*low, 950); // the baseline of 1000 counts survives everywhere
    EXPECT_LT(*high, 1050);
}
