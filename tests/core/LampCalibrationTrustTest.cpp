// Every guided calibration is either right within the uncertainty it states, or refused: over
// the lamps, the true pixel-to-wavelength laws a spectrometer has, current calibrations near and
// far from the truth, spectra calibrated as the wrong lamp and spectra with few lines.

#include "numeric/GuidedCalibration.h"

#include "emulator/FrameBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr int PIXELS = 3694;

struct Law {
    const char* name;
    int start_pixel; // the device's first pixel: the fit's abscissa counts from it
    bool realistic;  // dispersion 0.224 -> 0.174 nm/px, else a straight line
};

// Wavelength at frame index i.
double truth(const Law& law, double i) {
    if (!law.realistic)
        return 320.0 + 0.1977 * i;
    return 320.0 + 0.224 * i - 0.05 / (2.0 * (PIXELS - 1)) * i * i + 2e-11 * i * i * i;
}

// How far the device's current calibration is from the truth.
struct Offset {
    const char* name;
    double shift;   // nm
    double stretch; // of the scale, about the middle of the range
};

struct Row {
    std::string name;
    QString spectrum_lamp; // drawn into the spectrum
    QString claimed_lamp;  // what the user says it is
    Law law;
    Offset offset;
    int keep_lines = 0; // > 0: only the strongest this many lines of the lamp are drawn
    bool must_succeed = false;
    bool must_refuse = false; // the claimed lamp shares no line with the spectrum's
};

struct Spectrum {
    QVector<double> values;
    QVector<double> wavelengths;
};

Spectrum lampSpectrum(const Row& row) {
    const auto lamp = LampLibrary::lamp(row.spectrum_lamp);
    QVector<LampLine> table = lamp->lines;
    if (row.keep_lines > 0) {
        // The strongest lines inside the detector's range.
        QVector<LampLine> inside;
        for (const LampLine& line : table)
            if (!line.band && line.wavelength > truth(row.law, 0) + 5 &&
                line.wavelength < truth(row.law, PIXELS - 1) - 5)
                inside.append(line);
        std::sort(inside.begin(), inside.end(),
                  [](const LampLine& a, const LampLine& b) { return a.intensity > b.intensity; });
        inside.resize(std::min(inside.size(), row.keep_lines));
        table = inside;
    }
    FrameBuilder frames(PIXELS, 1000.0, 30000.0, 20, 7);
    frames.setLines(FrameBuilder::lampLines(
        table, [&](double i) { return truth(row.law, i); }, PIXELS, 30000.0, 2.0, 4.0));
    Spectrum spectrum;
    for (quint16 count : frames.counts(0))
        spectrum.values.append(count);
    const double middle = (truth(row.law, 0) + truth(row.law, PIXELS - 1)) / 2.0;
    for (int i = 0; i < PIXELS; ++i) {
        const double believed = truth(row.law, i) + row.offset.shift +
                                row.offset.stretch * (truth(row.law, i) - middle);
        spectrum.wavelengths.append(std::round(believed * 1e4) / 1e4); // as the device answers
    }
    return spectrum;
}

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

const Law LAWS[] = {
    {"Linear", 0, false}, {"Realistic", 0, true}, {"RealisticFrom1000", 1000, true}};
const Offset NEAR[] = {{"Inside", 4.0, 0.01}, {"JustOutside", 18.0, -0.031}, {"Far", -28.0, 0.055}};
const char* const LAMPS[] = {"Mercury-Argon", "Neon",  "Argon",
                             "Krypton",       "Xenon", "Fluorescent Tube"};

std::string identifier(std::string text) {
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return !std::isalnum(c); }),
               text.end());
    return text;
}

std::vector<Row> rows() {
    std::vector<Row> list;
    for (const Law& law : LAWS) {
        for (const char* lamp : LAMPS) {
            for (const Offset& offset : NEAR)
                list.push_back({identifier(lamp) + "_" + law.name + "_" + offset.name, lamp, lamp,
                                law, offset, 0, true, false});
            // Wrong lamps, near the truth. Mercury-argon holds argon's lines and the tube's:
            // those may come out right.
            for (const char* other : LAMPS) {
                if (std::string(other) == lamp)
                    continue;
                const bool shared =
                    LampLibrary::lamp(lamp)->lines.size() > 0 &&
                    (std::string(other) == "Mercury-Argon" ||
                     std::string(lamp) == "Mercury-Argon") &&
                    (std::string(other) == "Argon" || std::string(lamp) == "Argon" ||
                     std::string(other) == "Fluorescent Tube" ||
                     std::string(lamp) == "Fluorescent Tube");
                list.push_back({identifier(lamp) + "_As_" + identifier(other) + "_" + law.name,
                                lamp, other, law, NEAR[0], 0, false, !shared});
            }
            // Few lines.
            for (const int keep : {2, 3, 4})
                list.push_back({identifier(lamp) + "_" + std::to_string(keep) + "Lines_" + law.name,
                                lamp, lamp, law, NEAR[0], keep, false, false});
        }
        // Far beyond the search range: nothing to find there.
        list.push_back({std::string("MercuryArgon_WayOff_") + law.name, "Mercury-Argon",
                        "Mercury-Argon", law, Offset{"WayOff", 60.0, 0.0}, 0, false, true});
    }
    return list;
}

class LampCalibrationTrust : public ::testing::TestWithParam<Row> {};

TEST_P(LampCalibrationTrust, RightWithinItsUncertaintyOrRefused) {
    const Row& row = GetParam();
    const auto lamp = LampLibrary::lamp(row.claimed_lamp);
    ASSERT_TRUE(lamp);
    const Spectrum spectrum = lampSpectrum(row);
    const GuidedCalibration::Result result = GuidedCalibration::calibrate(
        spectrum.values, spectrum.wavelengths, *lamp, row.law.start_pixel);
    const bool refused = !result.fit || !result.mismatch.isEmpty();
    if (row.must_succeed) {
        ASSERT_FALSE(refused) << result.message.toStdString() << result.mismatch.toStdString();
    }
    if (row.must_refuse) {
        EXPECT_TRUE(refused) << result.matches.size() << " pairs";
        if (result.fit) {
            EXPECT_TRUE(result.mismatch.startsWith(
                QStringLiteral("These lines do not match the %1 lamp (").arg(lamp->name)))
                << result.mismatch.toStdString();
        }
    }
    if (refused)
        return;
    // The largest error over the whole detector, against what the fit says of itself.
    double worst = 0.0;
    double worst_inside = 0.0;
    const double first = result.matches.first().pixel - 1.0;
    const double last = result.matches.last().pixel - 1.0;
    for (int i = 0; i < PIXELS; ++i) {
        const double error = std::abs(
            GuidedCalibration::evaluate(result.fit->coefficients, i + row.law.start_pixel) -
            truth(row.law, i));
        worst = std::max(worst, error);
        if (i >= first && i <= last)
            worst_inside = std::max(worst_inside, error);
    }
    EXPECT_LE(worst, result.fit->uncertainty)
        << "order " << result.fit->order << ", " << result.matches.size() << " pairs, dof "
        << result.fit->dof << ", standard error " << result.fit->standard_error;
    EXPECT_LE(worst_inside, result.fit->uncertainty_inside);
    if (row.must_succeed) {
        // Every line the truth puts elsewhere is left out of the fit.
        for (const auto& match : result.matches)
            if (match.used) {
                EXPECT_NEAR(truth(row.law, match.pixel - 1.0), match.wavelength, 0.1)
                    << "pixel " << match.pixel;
            }
        EXPECT_LE(worst_inside, 0.05);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LampCalibrationTrust, ::testing::ValuesIn(rows()),
                         [](const auto& param) { return param.param.name; });

} // namespace
