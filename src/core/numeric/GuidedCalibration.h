#pragma once

#include "numeric/CalibrationModel.h"
#include "numeric/LampLibrary.h"
#include "numeric/LineFinder.h"

#include <QString>
#include <QVector>

#include <optional>
#include <vector>

// Calibrates the wavelength scale from a lamp spectrum: finds the lines (LineFinder), predicts
// their wavelengths with the device's current calibration, and pairs them with the lamp's table
// even when that calibration is shifted or stretched: every pairing of two strong lines with two
// strong table entries proposes a correction (within MAX_SHIFT and MAX_STRETCH), and the one
// that explains the most lines within the tolerance wins. A polynomial through the pairs then
// pairs the remaining lines with tightening tolerances, and the calibration tool's own fit
// (CalibrationModel::fitPoints) gives the coefficients, the residuals and their RMS. Lines
// whose residual stands out are flagged as outliers.
//
// Table entries closer than the spectrometer's resolution (the lines' median width) are one
// blended line at their intensity-weighted mean; a fluorescent tube's broad phosphor bands are
// not used. Saturated lines are skipped.
class GuidedCalibration {
public:
    struct Match {
        double pixel = 0.0;      // table pixel (1 = the frame's first pixel), with decimals
        double wavelength = 0.0; // the table's wavelength, nm
        double predicted = 0.0;  // what the current calibration says, nm
        double residual = 0.0;   // fitted minus table wavelength, nm
        double height = 0.0;     // counts above the baseline
        bool outlier = false;
        bool used = true; // part of the fit
    };

    struct Result {
        QVector<Match> matches; // ascending pixel
        int found = 0;          // lines found, saturated ones included
        int saturated = 0;      // lines skipped as saturated
        std::optional<CalibrationModel::FitResult> fit;
        double rms = 0.0; // of the residuals of the lines used, nm
        QString message;  // why there is no fit
    };

    static constexpr double MAX_SHIFT = 15.0;   // nm, of the current calibration mid-range
    static constexpr double MAX_STRETCH = 0.03; // of its scale
    static constexpr int MIN_LINES = 2;
    static constexpr int STRONG_LINES = 12;   // found lines tried in pairs
    static constexpr int STRONG_ENTRIES = 16; // table entries tried in pairs

    GuidedCalibration() = delete;

    // `values` and `wavelengths` (the current calibration) have one entry per pixel of the frame;
    // `start_pixel` is the device's first pixel (the fit's abscissa is the device pixel).
    static Result calibrate(const QVector<double>& values, const QVector<double>& wavelengths,
                            const LampLibrary::Lamp& lamp, int start_pixel);
    // The fit, residuals, RMS and outlier flags again from the matches marked used.
    static void refit(Result& result, int start_pixel);
    // The table entries a spectrometer of this resolution (nm) sees: lines only, blends merged.
    static QVector<LampLine> resolvedLines(const QVector<LampLine>& lines, double resolution);
    // The polynomial's value at device pixel x.
    static double evaluate(const std::vector<double>& coefficients, double x);
};
