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
// even when that calibration is shifted or stretched well beyond its usual drift: every pairing
// of two strong lines with two strong table entries proposes a linear correction (within
// MAX_SHIFT and MAX_STRETCH), and the one that explains the most lines of the whole pattern
// within the tolerance wins. A polynomial through the pairs then pairs the remaining lines with
// tightening tolerances, and a free least-squares fit (CalibrationModel::fitPoints, the order
// chosen by the F-test) gives the coefficients, the residuals, the residual standard error and
// the uncertainty of the new scale. Lines whose residual stands out are flagged as outliers and
// left out of the fit; their residuals against it are still given.
//
// A pairing is judged by how much of the spectrum it explains before it is offered: most of the
// strongest lines found must pair, the lamp's strong lines in range must be found, the pairs
// must span a fair part of the detector, their residuals must stay near what line centres allow,
// and no other correction may explain as many lines. Otherwise Result::mismatch says why; the
// fit is still there to look at, but it is not to be written without asking.
//
// Table entries closer than the spectrometer's resolution (the lines' median width) are one
// blended line at their intensity-weighted mean; a fluorescent tube's broad phosphor bands are
// not used. Saturated lines are skipped, judged on the counts of one raw frame (see
// perFrameCounts).
class GuidedCalibration {
public:
    struct Match {
        double pixel = 0.0;      // table pixel (1 = the frame's first pixel), with decimals
        double wavelength = 0.0; // the table's wavelength, nm
        double predicted = 0.0;  // what the current calibration says, nm
        double residual = 0.0;   // fitted minus table wavelength, nm
        double height = 0.0;     // counts above the baseline
        bool outlier = false;
        // Another line of the lamp lies so close that the two overlap: its centre is pulled.
        bool crowded = false;
        // So faint against the noise that its centre is uncertain.
        bool faint = false;
        bool used = true; // part of the fit
    };

    struct Result {
        QVector<Match> matches; // ascending pixel
        int found = 0;          // lines found, saturated ones included
        int saturated = 0;      // lines skipped as saturated
        std::optional<CalibrationModel::FitResult> fit;
        // The residual standard error of the lines used, nm (NaN when no line is spare).
        double rms = 0.0;
        QString message; // why there is no fit
        // Why the pairs do not match the lamp; empty when they do.
        QString mismatch;
        int strongest = 0;        // the strongest lines found that the judgement looks at
        int strongest_paired = 0; // of them, those paired and used
    };

    static constexpr double MAX_SHIFT = 30.0;   // nm, of the current calibration mid-range
    static constexpr double MAX_STRETCH = 0.06; // of its scale
    static constexpr int MIN_LINES = 2;
    // A lamp spectrum must pair at least this many lines: two always pair with some two entries.
    static constexpr int MIN_PATTERN = 3;
    // The strongest found lines the judgement looks at, and the share of them that must pair.
    static constexpr int JUDGED_LINES = 10;
    static constexpr double PAIRED_SHARE = 0.6;
    // The share of the lamp's strongest lines in range that must be found.
    static constexpr double FOUND_SHARE = 0.3;
    // A lamp line closer than this many resolutions to another is crowded, one less than
    // FAINT_SNR noise widths high is faint; both are left out when at least CLEAR_KEEP others
    // remain.
    static constexpr double CROWDED_WIDTHS = 1.5;
    static constexpr double FAINT_SNR = 50.0;
    static constexpr int CLEAR_KEEP = 8;
    // The share of the detector the pairs must span.
    static constexpr double MIN_SPAN = 0.15;
    static constexpr int STRONG_LINES = 12;   // found lines tried in pairs
    static constexpr int STRONG_ENTRIES = 16; // table entries tried in pairs

    GuidedCalibration() = delete;

    // `values` and `wavelengths` (the current calibration) have one entry per pixel of the frame;
    // `start_pixel` is the device's first pixel (the fit's abscissa is the device pixel).
    // `per_frame`: the values as counts of one raw frame (perFrameCounts), to judge saturation
    // by; empty when the values are such counts already.
    static Result calibrate(const QVector<double>& values, const QVector<double>& wavelengths,
                            const LampLibrary::Lamp& lamp, int start_pixel,
                            const QVector<double>& per_frame = {});
    // The fit, residuals, standard error and outlier flags again from the matches marked used;
    // `kind` Free for found lines, Bounded for points picked by hand; the uncertainty over
    // `pixels` pixels.
    static void refit(Result& result, int start_pixel,
                      CalibrationModel::FitKind kind = CalibrationModel::FitKind::Free,
                      int pixels = CalibrationModel::DETECTOR_PIXELS);
    // What the spectrum's values were in one raw frame of the sensor: divided by the frames
    // summed, the background added back for a background-corrected spectrum. Empty when the
    // measurement type does not allow it (sensitivity-corrected, transmission, absorption).
    static QVector<double> perFrameCounts(const QVector<double>& values,
                                          const QString& measurement_type, double accumulation,
                                          const QVector<double>& background);
    // The table entries a spectrometer of this resolution (nm) sees: lines only, blends merged.
    static QVector<LampLine> resolvedLines(const QVector<LampLine>& lines, double resolution);
    // The polynomial's value at device pixel x.
    static double evaluate(const std::vector<double>& coefficients, double x);
};
