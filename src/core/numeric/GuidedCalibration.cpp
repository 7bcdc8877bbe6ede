/*
 * Recalibrates the wavelength scale from a lamp spectrum by pairing lines found in the measured
 * spectrum with a lamp's table of known lines and fitting the pairs freely through
 * CalibrationModel. calibrate drops saturated and broad lines and merges table lines closer than
 * the resolution. It then tries every linear correction of the current scale that two strong found
 * lines and two strong entries propose, and refines the best with explain. It checks whether
 * another correction explains as much, leaves out crowded, faint and outlying pairs through
 * repeated calls to refit, and finally judges whether the pairs really belong to the lamp. Match
 * pixels are table pixels, one above the 0-based spectrum position.
 */
#include "GuidedCalibration.h"

#include "numeric/PolynomialFit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The line width in pixels taken when no candidate is left to measure widths from.
constexpr double DEFAULT_WIDTH_PX = 3.0;
// A pair is an outlier when its residual exceeds max(OUTLIER_FLOOR, 4 × 1.4826 × median
// |residual|); a median of 0.03 nm gives max(0.05, 0.178) = 0.178 nm.
constexpr double OUTLIER_SIGMAS = 4.0;
constexpr double OUTLIER_FLOOR = 0.05; // nm: residuals below this are never outliers

// The current calibration at a fractional index.
double interpolate(const QVector<double>& table, double position) {
    // The table holds one wavelength per spectrum position; an empty table gives 0 and a single
    // entry gives itself. Positions outside [0, last] are clamped to the end values. With {400,
    // 401, 402} and position 1.25: low 1, t 0.25, result 401.25.
    const int last = table.size() - 1;
    if (last <= 0)
        return table.isEmpty() ? 0.0 : table[0];
    const double clamped = std::clamp(position, 0.0, double(last));
    // At position == last the floor is last; capping it at last - 1 keeps table[low + 1] in range
    // with t = 1.
    const int low = std::min(static_cast<int>(std::floor(clamped)), last - 1);
    const double t = clamped - low;
    return table[low] + t * (table[low + 1] - table[low]);
}

// A found line ready for pairing.
struct Candidate {
    double position;
    double predicted;
    double height;
};

// The nearest table entry to `wavelength` within `tolerance`; -1 for none.
int nearest(const QVector<LampLine>& lines, double wavelength, double tolerance) {
    // The lines must be in ascending wavelength for lower_bound; the nearest entry is then either
    // the first at or above `wavelength` or the one before it, so only those two are checked.
    const auto it = std::lower_bound(
        lines.cbegin(), lines.cend(), wavelength,
        [](const LampLine& line, double value) { return line.wavelength < value; });
    int best = -1;
    double distance = tolerance;
    for (auto candidate : {it - 1, it}) {
        if (candidate < lines.cbegin() || candidate >= lines.cend())
            continue;
        const double d = std::fabs(candidate->wavelength - wavelength);
        // The bound is inclusive, so an entry exactly `tolerance` away still pairs; at equal
        // distance the later entry of the two wins.
        if (d <= distance) {
            distance = d;
            best = static_cast<int>(candidate - lines.cbegin());
        }
    }
    return best;
}

// Pairs each candidate with its nearest entry under `model` within `tolerance`, one candidate
// per entry (the closer one wins). Returns candidate index -> entry index (-1: none).
template <typename Model>
std::vector<int> pair(const std::vector<Candidate>& candidates, const QVector<LampLine>& lines,
                      const Model& model, double tolerance, double* squared = nullptr) {
    // The pairing is greedy in candidate order: `owner` records which candidate holds each entry,
    // and `distance` records how far each held pairing is.
    std::vector<int> entry(candidates.size(), -1);
    std::vector<double> distance(candidates.size(), 0.0);
    std::vector<int> owner(static_cast<size_t>(lines.size()), -1);
    for (size_t c = 0; c < candidates.size(); ++c) {
        const double wavelength = model(candidates[c]);
        const int e = nearest(lines, wavelength, tolerance);
        if (e < 0)
            continue;
        const double d = std::fabs(lines[e].wavelength - wavelength);
        const int other = owner[static_cast<size_t>(e)];
        // An entry already held changes hands only to a strictly closer candidate; at equal
        // distance the first keeps it.
        if (other >= 0 && distance[static_cast<size_t>(other)] <= d)
            continue;
        // The displaced candidate is left unpaired; it is not offered its next-nearest entry.
        if (other >= 0)
            entry[static_cast<size_t>(other)] = -1;
        owner[static_cast<size_t>(e)] = static_cast<int>(c);
        entry[c] = e;
        distance[c] = d;
    }
    // Only pairings that survived every displacement add to the sum of squared distances.
    if (squared) {
        *squared = 0.0;
        for (size_t c = 0; c < candidates.size(); ++c)
            if (entry[c] >= 0)
                *squared += distance[c] * distance[c];
    }
    return entry;
}

// What a correction explains once a polynomial through its pairs has paired the rest, the
// tolerance tightening as it improves.
struct Explanation {
    std::vector<int> paired;            // candidate -> entry, -1 for none
    std::optional<PolynomialFit> model; // of wavelength in position
    int count = 0;
    double rms = 0.0; // of the pairs about the polynomial, nm
};

// The pairs of the linear correction seed up to five rounds of fit-and-repair. Each round fits
// wavelength against position (order 3 from six pairs, else a line) and re-pairs every candidate
// under that polynomial with a tighter tolerance. The loop stops early with fewer than two pairs
// or no model. In that case the `paired` of the last pairing is returned, rms keeps its previous
// value (0 if none), and the model is left empty if the fit gave none.
Explanation explain(const std::vector<Candidate>& candidates, const QVector<LampLine>& lines,
                    double scale, double offset, double tolerance) {
    Explanation result;
    result.paired = pair(
        candidates, lines, [&](const Candidate& c) { return offset + scale * c.predicted; },
        tolerance);
    double step_tolerance = tolerance;
    for (int round = 0; round < 5; ++round) {
        std::vector<double> x;
        std::vector<double> y;
        for (size_t c = 0; c < candidates.size(); ++c) {
            if (result.paired[c] < 0)
                continue;
            x.push_back(candidates[c].position);
            y.push_back(lines[result.paired[c]].wavelength);
        }
        if (x.size() < 2)
            break;
        result.model = PolynomialFit::fit(x, y, x.size() >= 6 ? 3 : 1);
        if (!result.model)
            break;
        std::vector<double> residuals;
        double squared = 0.0;
        for (size_t i = 0; i < x.size(); ++i) {
            const double residual = result.model->value(x[i]) - y[i];
            residuals.push_back(std::fabs(residual));
            squared += residual * residual;
        }
        result.rms = std::sqrt(squared / static_cast<double>(x.size()));
        // The fifth round only measures rms and does not re-pair, so `paired`, `model` and `rms`
        // describe the same pairing.
        if (round == 4)
            break;
        // 1.4826 × the median absolute residual estimates the standard deviation for normal noise
        // without being pulled by a few bad pairs.
        const double spread = 1.4826 * LineFinder::median(residuals);
        // The tolerance at least halves each round down to a floor of 0.1 nm: from 0.5 with spread
        // 0.01 it goes 0.25, then 0.125, then 0.1.
        step_tolerance = std::max({0.1, 5.0 * spread, step_tolerance / 2.0});
        result.paired = pair(
            candidates, lines, [&](const Candidate& c) { return result.model->value(c.position); },
            step_tolerance);
    }
    result.count = static_cast<int>(
        std::count_if(result.paired.cbegin(), result.paired.cend(), [](int e) { return e >= 0; }));
    return result;
}

} // namespace

// Horner's rule over coefficients stored a0 first, read from the highest down: {1, 2, 3} at x = 2
// gives (3·2 + 2)·2 + 1 = 17. An empty vector gives 0.
double GuidedCalibration::evaluate(const std::vector<double>& coefficients, double x) {
    double value = 0.0;
    for (auto it = coefficients.crbegin(); it != coefficients.crend(); ++it)
        value = value * x + *it;
    return value;
}

// The input is taken in ascending wavelength, since each line is compared only with the last kept
// one.
QVector<LampLine> GuidedCalibration::resolvedLines(const QVector<LampLine>& lines,
                                                   double resolution) {
    QVector<LampLine> resolved;
    for (const LampLine& line : lines) {
        // Bands and lines without positive intensity are never paired.
        if (line.band || line.intensity <= 0.0)
            continue;
        // The comparison is with the blend as it stands, so a run of close lines can merge into
        // one. For example, 500.0 nm (intensity 100) and 500.2 nm (300) at resolution 0.5 become
        // 500.15 nm with intensity 400.
        if (!resolved.isEmpty() && line.wavelength - resolved.last().wavelength < resolution) {
            // A blend: one line at the intensity-weighted mean.
            LampLine& blend = resolved.last();
            const double total = blend.intensity + line.intensity;
            blend.wavelength =
                (blend.wavelength * blend.intensity + line.wavelength * line.intensity) / total;
            blend.intensity = total;
            // The species are joined with " + " unless the name already appears as a substring.
            if (!blend.species.contains(line.species))
                blend.species += QStringLiteral(" + ") + line.species;
            continue;
        }
        resolved.append(line);
    }
    return resolved;
}

// Turns displayed values back into one raw frame's counts, so saturation can be judged on them.
// Only the two intensity types are accepted, and for the corrected one the background is added
// back. For example, a value of 1000 with background 200 at accumulation 4 gives 300.
QVector<double> GuidedCalibration::perFrameCounts(const QVector<double>& values,
                                                  const QString& measurement_type,
                                                  double accumulation,
                                                  const QVector<double>& background) {
    // An accumulation below 1 or not finite is taken as one frame.
    const double frames = accumulation >= 1.0 && std::isfinite(accumulation) ? accumulation : 1.0;
    const bool corrected = measurement_type == QLatin1String("Intensity (Background Corrected)");
    if (measurement_type != QLatin1String("Intensity") && !corrected)
        return {};
    if (corrected && background.size() != values.size())
        return {};
    QVector<double> counts(values.size());
    for (int i = 0; i < values.size(); ++i)
        counts[i] = (values[i] + (corrected ? background[i] : 0.0)) / frames;
    return counts;
}

namespace {

// A linear correction of the current calibration and how many lines it pairs.
struct Hypothesis {
    // Maps a predicted wavelength w to offset + scale·w. squared starts infinite so that any
    // proposal with the same count beats the empty default.
    double scale = 1.0;
    double offset = 0.0;
    int count = 0;
    double squared = std::numeric_limits<double>::infinity();
};

QString percent(double share) {
    // For example, a share of 0.234 gives "23".
    return QString::number(std::lround(100.0 * share));
}

} // namespace

GuidedCalibration::Result GuidedCalibration::calibrate(const QVector<double>& values,
                                                       const QVector<double>& wavelengths,
                                                       const LampLibrary::Lamp& lamp,
                                                       int start_pixel,
                                                       const QVector<double>& per_frame) {
    Result result;
    // At least three samples are needed, with one wavelength per value.
    if (values.size() < 3 || wavelengths.size() != values.size()) {
        result.message = QStringLiteral("The spectrum and its wavelengths do not fit together");
        return result;
    }
    // Saturation is judged below on one raw frame's counts, not on the values as processed.
    const QVector<FoundLine> found =
        LineFinder::find(values, std::numeric_limits<double>::infinity());
    // per_frame is used only when it matches the spectrum in length.
    const QVector<double>& frame = per_frame.size() == values.size() ? per_frame : values;
    result.found = found.size();
    std::vector<double> all_widths;
    for (const FoundLine& line : found)
        all_widths.push_back(line.fwhm);
    // Broad features (a tube's phosphor bands) are no lines to pair.
    const double broad = 4.0 * std::max(1.0, LineFinder::median(all_widths));
    std::vector<Candidate> candidates;
    std::vector<double> widths;
    for (const FoundLine& line : found) {
        // The frame's peak is taken within ceil(FWHM), and at least one pixel, of the rounded
        // centre. Saturation is checked before breadth, so a saturated broad line still counts in
        // `saturated`.
        const int centre = static_cast<int>(std::lround(line.position));
        const int reach = std::max(1, static_cast<int>(std::ceil(line.fwhm)));
        double top = -std::numeric_limits<double>::infinity();
        for (int i = std::max(0, centre - reach); i <= std::min(frame.size() - 1, centre + reach);
             ++i)
            top = std::max(top, frame[i]);
        if (top >= LineFinder::SATURATION) {
            ++result.saturated;
            continue;
        }
        if (line.fwhm > broad)
            continue;
        // predicted is where the current calibration puts the line.
        candidates.push_back({line.position, interpolate(wavelengths, line.position), line.height});
        widths.push_back(line.fwhm);
    }
    // The mean nm per pixel: 400 to 800 nm over 2049 values gives 0.195 nm/px, and with 3 px lines
    // a resolution of about 0.59 nm.
    const double dispersion =
        std::fabs(wavelengths.last() - wavelengths.first()) / (wavelengths.size() - 1);
    const double width_px = widths.empty() ? DEFAULT_WIDTH_PX : LineFinder::median(widths);
    const double resolution = width_px * dispersion;
    const double range = std::fabs(wavelengths.last() - wavelengths.first());
    // Table lines are kept only as far outside the current range as the largest allowed shift and
    // stretch can carry the scale.
    const double reach_nm = MAX_SHIFT + MAX_STRETCH * range;
    const double low = std::min(wavelengths.first(), wavelengths.last()) - reach_nm;
    const double high = std::max(wavelengths.first(), wavelengths.last()) + reach_nm;
    QVector<LampLine> lines;
    for (const LampLine& line : resolvedLines(lamp.lines, resolution))
        if (line.wavelength >= low && line.wavelength <= high)
            lines.append(line);

    // The refusal message reads, for example, "1 line of Neon matched: …" or "No lines of …", and
    // the result is returned with no fit.
    const auto refuse = [&](int matched) {
        result.message = QStringLiteral("%1 line%2 of %3 matched: at least %4 are needed for a fit")
                             .arg(matched == 0 ? QStringLiteral("No") : QString::number(matched))
                             .arg(matched == 1 ? QString() : QStringLiteral("s"))
                             .arg(lamp.name)
                             .arg(MIN_LINES);
        if (result.saturated > 0)
            result.message += QStringLiteral(" (%1 saturated line%2 skipped)")
                                  .arg(result.saturated)
                                  .arg(result.saturated == 1 ? QString() : QStringLiteral("s"));
        return result;
    };
    if (candidates.size() < static_cast<size_t>(MIN_LINES) || lines.size() < MIN_LINES)
        return refuse(0);

    // Pairings of strong lines with strong entries propose a linear correction of the current
    // calibration; the one that pairs the most lines of the whole pattern (then the closest)
    // wins. Every proposal is kept to tell whether another correction explains as much.
    std::vector<size_t> strong(candidates.size());
    for (size_t i = 0; i < strong.size(); ++i)
        strong[i] = i;
    std::sort(strong.begin(), strong.end(),
              [&](size_t a, size_t b) { return candidates[a].height > candidates[b].height; });
    std::vector<size_t> judged(strong.begin(),
                               strong.begin() + std::min<size_t>(strong.size(), JUDGED_LINES));
    strong.resize(std::min<size_t>(strong.size(), STRONG_LINES));
    std::sort(strong.begin(), strong.end(), [&](size_t a, size_t b) {
        return candidates[a].predicted < candidates[b].predicted;
    });
    // The STRONG_ENTRIES most intense entries, returned to index order. Since `lines` ascends in
    // wavelength, b > a gives the larger wavelength and a positive scale.
    QVector<int> entries(lines.size());
    for (int i = 0; i < entries.size(); ++i)
        entries[i] = i;
    std::sort(entries.begin(), entries.end(),
              [&](int a, int b) { return lines[a].intensity > lines[b].intensity; });
    entries.resize(std::min(entries.size(), STRONG_ENTRIES));
    std::sort(entries.begin(), entries.end());

    // Pairing tolerance of 2.5 resolutions and at least 0.5 nm: a resolution of 0.59 nm gives
    // about 1.46 nm.
    const double tolerance = std::max(0.5, 2.5 * resolution);
    const double middle = (wavelengths.first() + wavelengths.last()) / 2.0;
    Hypothesis best;
    std::vector<Hypothesis> proposals;
    // Every pair of strong lines is mapped onto every pair of strong entries, and each proposal
    // pairs the whole pattern; the cost grows with the square of both counts.
    for (size_t i = 0; i < strong.size(); ++i) {
        for (size_t j = i + 1; j < strong.size(); ++j) {
            const double span = candidates[strong[j]].predicted - candidates[strong[i]].predicted;
            // Two lines with the same prediction determine no scale.
            if (span <= 0.0)
                continue;
            for (int a = 0; a < entries.size(); ++a) {
                for (int b = a + 1; b < entries.size(); ++b) {
                    // The scale takes the lines' predicted span onto the entries' span, and the
                    // offset puts line i on entry a.
                    const double scale =
                        (lines[entries[b]].wavelength - lines[entries[a]].wavelength) / span;
                    if (std::fabs(scale - 1.0) > MAX_STRETCH)
                        continue;
                    const double offset =
                        lines[entries[a]].wavelength - scale * candidates[strong[i]].predicted;
                    // offset + (scale - 1)·middle is how far the correction moves the middle of
                    // the range: scale 1.001 with offset -0.3 at 600 nm moves it by 0.3 nm.
                    if (std::fabs(offset + (scale - 1.0) * middle) > MAX_SHIFT)
                        continue;
                    Hypothesis proposal{scale, offset, 0, 0.0};
                    const std::vector<int> paired = pair(
                        candidates, lines,
                        [&](const Candidate& c) { return offset + scale * c.predicted; }, tolerance,
                        &proposal.squared);
                    proposal.count = static_cast<int>(std::count_if(paired.cbegin(), paired.cend(),
                                                                    [](int e) { return e >= 0; }));
                    // Only proposals pairing at least MIN_LINES are kept for the ambiguity check.
                    if (proposal.count >= MIN_LINES)
                        proposals.push_back(proposal);
                    // Equal counts are decided by the smaller sum of squared distances.
                    if (proposal.count > best.count ||
                        (proposal.count == best.count && proposal.squared < best.squared))
                        best = proposal;
                }
            }
        }
    }
    if (best.count < MIN_LINES)
        return refuse(best.count);
    const Explanation chosen = explain(candidates, lines, best.scale, best.offset, tolerance);
    const std::vector<int>& paired = chosen.paired;
    // Another correction that moves some part of the range by more than the tolerance and,
    // refined the same way, explains as many lines as closely: the pattern is ambiguous.
    const double residual_limit = std::max(0.1, 0.2 * resolution);
    // The proposals are ordered by count, highest first; the order among equal counts is not
    // fixed.
    std::sort(proposals.begin(), proposals.end(),
              [](const Hypothesis& a, const Hypothesis& b) { return a.count > b.count; });
    const double first_position = 0.0;
    const double last_position = values.size() - 1.0;
    bool ambiguous = false;
    int tried = 0;
    for (const Hypothesis& proposal : proposals) {
        // At most eight rivals are refined, and the search stops once counts fall more than two
        // below the best.
        if (tried >= 8 || proposal.count + 2 < best.count)
            break;
        // The two corrections differ linearly in wavelength, so their largest difference over the
        // range lies at one of its ends.
        const auto moved = [&](double wavelength) {
            return std::fabs(proposal.offset - best.offset +
                             (proposal.scale - best.scale) * wavelength) > tolerance;
        };
        if (!moved(wavelengths.first()) && !moved(wavelengths.last()))
            continue;
        ++tried;
        const Explanation other =
            explain(candidates, lines, proposal.scale, proposal.offset, tolerance);
        if (!other.model || !chosen.model)
            continue;
        // The refined polynomials are compared at the first and last spectrum positions, not at
        // wavelengths.
        const bool elsewhere =
            std::fabs(other.model->value(first_position) - chosen.model->value(first_position)) >
                tolerance ||
            std::fabs(other.model->value(last_position) - chosen.model->value(last_position)) >
                tolerance;
        if (elsewhere && other.count >= chosen.count && other.rms <= residual_limit) {
            ambiguous = true;
            break;
        }
    }

    std::vector<Match> matches;
    for (size_t c = 0; c < candidates.size(); ++c) {
        if (paired[c] < 0)
            continue;
        Match match;
        // Plus one gives the 1-based table pixel that CalibrationModel expects.
        match.pixel = candidates[c].position + 1.0;
        match.wavelength = lines[paired[c]].wavelength;
        match.predicted = candidates[c].predicted;
        match.height = candidates[c].height;
        matches.push_back(match);
    }
    result.matches = QVector<Match>(matches.cbegin(), matches.cend());
    std::sort(result.matches.begin(), result.matches.end(),
              [](const Match& a, const Match& b) { return a.pixel < b.pixel; });
    const int paired_count = result.matches.size();
    // Refinement can leave fewer pairs than the proposal had, so the count is checked again here.
    if (paired_count < MIN_LINES)
        return refuse(paired_count);

    // A line overlapping a neighbour of the lamp has its centre pulled towards it, a faint one
    // has it shaken by the noise: such lines are left out while enough clear ones remain.
    const double noise = std::max(1.0, LineFinder::noise(values));
    int clear = 0;
    for (Match& match : result.matches) {
        // Crowding is judged against every non-band line of the lamp, including faint ones and
        // those out of range. The 1e-6 nm limit excludes the matched line itself.
        for (const LampLine& other : lamp.lines) {
            const double distance = std::fabs(other.wavelength - match.wavelength);
            if (!other.band && distance > 1e-6 && distance < CROWDED_WIDTHS * resolution) {
                match.crowded = true;
                break;
            }
        }
        match.faint = match.height < FAINT_SNR * noise;
        clear += match.crowded || match.faint ? 0 : 1;
    }
    // With fewer than CLEAR_KEEP clear pairs, the `used` flags are left as they are.
    if (clear >= CLEAR_KEEP)
        for (Match& match : result.matches)
            match.used = !match.crowded && !match.faint;

    // Outliers are left out and the rest fitted again, until none stands out.
    const int pixels = values.size();
    refit(result, start_pixel, CalibrationModel::FitKind::Free, pixels);
    // At most three rounds are run. A round drops every outlier only if at least MIN_PATTERN used
    // pairs would remain; otherwise it stops.
    for (int round = 0; round < 3 && result.fit; ++round) {
        const int used = static_cast<int>(std::count_if(
            result.matches.cbegin(), result.matches.cend(), [](const Match& m) { return m.used; }));
        int leaving = 0;
        for (const Match& match : result.matches)
            leaving += match.used && match.outlier ? 1 : 0;
        if (leaving == 0 || used - leaving < MIN_PATTERN)
            break;
        for (Match& match : result.matches)
            if (match.outlier)
                match.used = false;
        refit(result, start_pixel, CalibrationModel::FitKind::Free, pixels);
    }
    // refit has put the reason for the failed fit in the message.
    if (!result.fit)
        return result;

    // How much of the spectrum the pairs explain.
    const auto usedAt = [&](double position) {
        for (const Match& match : result.matches)
            if (match.used && std::fabs(match.pixel - 1.0 - position) < 1e-9)
                return true;
        return false;
    };
    result.strongest = static_cast<int>(judged.size());
    for (size_t c : judged)
        result.strongest_paired += usedAt(candidates[c].position) ? 1 : 0;
    int used = 0;
    double first_pixel = std::numeric_limits<double>::infinity();
    double last_pixel = -std::numeric_limits<double>::infinity();
    for (const Match& match : result.matches) {
        if (!match.used)
            continue;
        ++used;
        first_pixel = std::min(first_pixel, match.pixel);
        last_pixel = std::max(last_pixel, match.pixel);
    }
    // The share of the detector between the outermost used pairs: pixels 100 to 1100 of 2049 give
    // 1000/2048 ≈ 0.49.
    const double covered = (last_pixel - first_pixel) / std::max(1, pixels - 1);
    // The lamp's strongest lines where the new scale puts the detector.
    const double new_first = evaluate(result.fit->coefficients, start_pixel);
    const double new_last = evaluate(result.fit->coefficients, start_pixel + pixels - 1);
    QVector<LampLine> expected;
    for (const LampLine& line : lines)
        if (line.wavelength >= std::min(new_first, new_last) &&
            line.wavelength <= std::max(new_first, new_last))
            expected.append(line);
    std::sort(expected.begin(), expected.end(),
              [](const LampLine& a, const LampLine& b) { return a.intensity > b.intensity; });
    expected.resize(std::min(expected.size(), JUDGED_LINES));
    int expected_found = 0;
    // Exact equality holds because each match's wavelength is copied from the same resolved lines.
    // Matches count here whether used or not.
    for (const LampLine& line : expected)
        expected_found +=
            std::any_of(result.matches.cbegin(), result.matches.cend(),
                        [&](const Match& m) { return m.wavelength == line.wavelength; })
                ? 1
                : 0;

    QString why;
    // Only the first failing check gives the reason, so the order of these checks sets their
    // priority.
    if (used < MIN_PATTERN)
        why = QStringLiteral("at least %1 lines must pair to tell the pattern").arg(MIN_PATTERN);
    else if (result.strongest_paired < PAIRED_SHARE * result.strongest)
        why = QStringLiteral("most of the strongest lines found are not the lamp's");
    else if (!expected.isEmpty() && expected_found < FOUND_SHARE * expected.size())
        why = QStringLiteral("only %1 of the lamp's %2 strongest lines in range were found")
                  .arg(expected_found)
                  .arg(expected.size());
    else if (covered < MIN_SPAN)
        why = QStringLiteral("the pairs span only %1 % of the detector").arg(percent(covered));
    else if (result.fit->dof > 0 && result.fit->standard_error > residual_limit)
        why = QStringLiteral("their residual error, %1 nm, is far above what line centres allow")
                  .arg(result.fit->standard_error, 0, 'f', 2);
    else if (ambiguous)
        why = QStringLiteral("another correction of the scale pairs as many lines as closely");
    // A mismatch does not remove the fit or the matches; they go back with the warning.
    if (!why.isEmpty())
        result.mismatch =
            QStringLiteral("These lines do not match the %1 lamp (%2 of the %3 strongest lines "
                           "pair up): %4.")
                .arg(lamp.name)
                .arg(result.strongest_paired)
                .arg(result.strongest)
                .arg(why);
    return result;
}

void GuidedCalibration::refit(Result& result, int start_pixel, CalibrationModel::FitKind kind,
                              int pixels) {
    // Cleared first so that a refusal or a throw leaves no earlier fit in the result.
    result.fit.reset();
    result.rms = 0.0;
    std::vector<CalibrationModel::Point> points;
    for (const Match& match : result.matches)
        if (match.used)
            points.push_back({match.pixel, match.wavelength});
    const std::vector<CalibrationModel::Point> sorted = CalibrationModel::sortPoints(points);
    // acceptPoints refuses fewer than two points, or a wavelength not above that of the previous
    // pixel.
    if (!CalibrationModel::acceptPoints(sorted)) {
        result.message = QStringLiteral("At least %1 lines in ascending wavelength are needed for "
                                        "a fit")
                             .arg(MIN_LINES);
        return;
    }
    try {
        result.fit = CalibrationModel::fitPoints(sorted, start_pixel, kind, pixels);
    } catch (const CalibrationError& error) {
        result.message = QString::fromUtf8(error.what());
        return;
    }
    result.message.clear();
    std::vector<double> used_residuals;
    // Residuals are computed for unused matches too, at the same device index as the fit. An
    // unused match can therefore be marked an outlier, which matters only for later rounds.
    for (Match& match : result.matches) {
        match.residual =
            evaluate(result.fit->coefficients, match.pixel + start_pixel - 1) - match.wavelength;
        if (match.used)
            used_residuals.push_back(std::fabs(match.residual));
    }
    // The fit's standard error, which is NaN when no point is spare.
    result.rms = result.fit->standard_error;
    // The spread comes from the used pairs alone, at least two of them once acceptPoints has
    // passed.
    const double spread = 1.4826 * LineFinder::median(used_residuals);
    for (Match& match : result.matches)
        match.outlier =
            std::fabs(match.residual) > std::max(OUTLIER_FLOOR, OUTLIER_SIGMAS * spread);
}
