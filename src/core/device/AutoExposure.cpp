#include "AutoExposure.h"

#include "app/Defaults.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double FIRST_GUESS_US = 1000.0;

// A search that ends inside its tolerance band never sets off the light-level warning.
static_assert(AutoExposure::MAX_TARGET * (1.0 + AutoExposure::TOLERANCE) *
                      AutoExposure::FULL_SCALE <
                  SpectrometerDefaults::PEAK_THRESHOLD,
              "the highest target reaches the light-level warning");

} // namespace

AutoExposure::AutoExposure(double start_us, double target, double min_us, double max_us)
    : target_(std::clamp(std::isfinite(target) ? target : DEFAULT_TARGET, MIN_TARGET, MAX_TARGET))
    , min_us_(min_us)
    , max_us_(std::max(min_us, max_us)) {
    const double start = std::isfinite(start_us) && start_us > 0.0 ? start_us : FIRST_GUESS_US;
    next_us_ = onGrid(std::clamp(start, min_us_, max_us_));
}

double AutoExposure::onGrid(double microseconds) const {
    const double grid = std::round(microseconds / GRID_US) * GRID_US;
    return std::clamp(grid, min_us_, max_us_);
}

bool AutoExposure::saturated(double peak) {
    return peak >= SATURATED_SHARE * FULL_SCALE;
}

int AutoExposure::percentOfFullScale(double peak) {
    return static_cast<int>(std::lround(100.0 * peak / FULL_SCALE));
}

QString AutoExposure::millisecondsText(double microseconds) {
    return QStringLiteral("%1 ms").arg(microseconds / 1000.0, 0, 'f', 2);
}

const AutoExposure::Frame* AutoExposure::earlierFrame(const Frame& last) const {
    for (int i = frames_.size() - 2; i >= 0; --i) {
        const Frame& other = frames_[i];
        if (saturated(other.peak) || other.itime_us == last.itime_us)
            continue;
        return &other;
    }
    return nullptr;
}

double AutoExposure::proposal(const Frame& last) const {
    const double goal = targetCounts();
    if (saturated(last.peak)) {
        // Between a shorter time known to lie below the target and this one: halfway.
        for (const Frame& other : frames_)
            if (!saturated(other.peak) && other.itime_us < last.itime_us && other.peak < goal)
                return (other.itime_us + last.itime_us) / 2.0;
        // Otherwise the light may be any amount too much: a large step down finds an unsaturated
        // frame from the longest time within the frames a search takes.
        return last.itime_us / SATURATED_STEP;
    }
    // The line through this frame and the latest earlier unsaturated one at another time.
    const double scaled = last.itime_us * goal / std::max(last.peak, 1.0);
    if (const Frame* other = earlierFrame(last)) {
        const double rise = last.peak - other->peak;
        const double run = last.itime_us - other->itime_us;
        if (std::fabs(rise) >= MIN_RISE && rise / run > 0.0) {
            const double next = last.itime_us + (goal - last.peak) * run / rise;
            if (std::isfinite(next))
                return next;
        }
        // Below the target a longer time did not raise the peak beyond the noise: the next time
        // is at least long enough for the least light that can reach the target by the longest
        // time to show, twice the noise margin, so that its frame can tell.
        if (std::fabs(rise) < MIN_RISE && run > 0.0 && last.peak < goal &&
            last.itime_us < max_us_) {
            const double least = (goal - last.peak) / (max_us_ - last.itime_us);
            return std::max(scaled, last.itime_us + 2.0 * MIN_RISE / least);
        }
    }
    return scaled;
}

bool AutoExposure::unresponsive(const Frame& last, const Frame& other) const {
    const double goal = targetCounts();
    const double slope = (last.peak - other.peak) / (last.itime_us - other.itime_us);
    if (last.peak > goal && other.peak > goal) {
        // Where the line through both meets zero time: the level no time can go below.
        const double floor = last.peak - std::max(slope, 0.0) * last.itime_us;
        return floor >= (1.0 - TOLERANCE) * goal;
    }
    const double run = last.itime_us - other.itime_us;
    const double rise = last.peak - other.peak;
    if (last.peak < goal && other.peak < goal && run > 0.0 && std::fabs(rise) < MIN_RISE &&
        last.itime_us < max_us_) {
        // A longer time hardly raised the peak, and the most light the two peaks allow (the
        // noise margin given to their rise) does not reach the target even at the longest time.
        // A peak that rises clearly goes on to the longest time instead.
        const double most = (rise + MIN_RISE) / run;
        return last.peak + most * (max_us_ - last.itime_us) < goal;
    }
    return false;
}

AutoExposure::Outcome AutoExposure::take(double peak) {
    if (outcome_ != Outcome::Running)
        return outcome_;
    const Frame frame{next_us_, std::isfinite(peak) ? std::max(peak, 0.0) : 0.0};
    frames_.push_back(frame);
    const double goal = targetCounts();
    const bool is_saturated = saturated(frame.peak);
    if (!is_saturated && std::fabs(frame.peak - goal) <= TOLERANCE * goal) {
        end(Outcome::Reached, frame);
        return outcome_;
    }
    if (const Frame* other = is_saturated ? nullptr : earlierFrame(frame);
        other && unresponsive(frame, *other)) {
        judged_[0] = *other;
        judged_[1] = frame;
        end(Outcome::NoResponse, frames_.front());
        return outcome_;
    }
    const double next = onGrid(proposal(frame));
    if (next == frame.itime_us) {
        if (frame.itime_us >= max_us_ && frame.peak < goal)
            end(Outcome::TooDark, frame);
        else if (frame.itime_us <= min_us_ && is_saturated)
            end(Outcome::Saturated, frame);
        else if (frame.itime_us <= min_us_ && frame.peak > goal)
            end(Outcome::TooBright, frame);
        else // the grid allows no closer time
            end(Outcome::FrameLimit, bestFrame());
        return outcome_;
    }
    if (frames() >= MAX_FRAMES) {
        end(Outcome::FrameLimit, bestFrame());
        return outcome_;
    }
    next_us_ = next;
    return outcome_;
}

void AutoExposure::end(Outcome outcome, const Frame& kept) {
    outcome_ = outcome;
    result_us_ = kept.itime_us;
    result_peak_ = kept.peak;
}

AutoExposure::Frame AutoExposure::bestFrame() const {
    const double goal = targetCounts();
    const Frame* best = nullptr;
    for (const Frame& frame : frames_) {
        if (saturated(frame.peak))
            continue;
        if (!best || std::fabs(frame.peak - goal) < std::fabs(best->peak - goal))
            best = &frame;
    }
    return best ? *best : frames_.back();
}

QString AutoExposure::summary() const {
    const QString peak =
        QStringLiteral("peak at %1 % of full scale").arg(percentOfFullScale(result_peak_));
    const QString time = millisecondsText(result_us_);
    switch (outcome_) {
    case Outcome::Running:
        return QStringLiteral("Finding the integration time: frame %1").arg(frames() + 1);
    case Outcome::Reached:
        return QStringLiteral("Integration time %1: %2").arg(time, peak);
    case Outcome::TooDark:
        return QStringLiteral("Too dark even at %1 s: %2")
            .arg(QString::number(max_us_ / 1e6), peak);
    case Outcome::Saturated:
        return QStringLiteral("Saturated even at %1 ms").arg(QString::number(min_us_ / 1000.0));
    case Outcome::TooBright:
        return QStringLiteral("Too bright even at %1 ms: %2")
            .arg(QString::number(min_us_ / 1000.0), peak);
    case Outcome::NoResponse: {
        const Frame& first = judged_[0];
        const Frame& second = judged_[1];
        if (second.peak > targetCounts())
            return QStringLiteral("The peak stays above the target: %1 % of full scale at %2, "
                                  "%3 % at %4 (a dark level above the target)")
                .arg(percentOfFullScale(first.peak))
                .arg(millisecondsText(first.itime_us))
                .arg(percentOfFullScale(second.peak))
                .arg(millisecondsText(second.itime_us));
        return QStringLiteral("The peak hardly rises with the integration time: %1 % of full "
                              "scale at %2, %3 % at %4 (too little light even at %5 s, or a "
                              "constant signal)")
            .arg(percentOfFullScale(first.peak))
            .arg(millisecondsText(first.itime_us))
            .arg(percentOfFullScale(second.peak))
            .arg(millisecondsText(second.itime_us))
            .arg(QString::number(max_us_ / 1e6));
    }
    case Outcome::FrameLimit:
        if (saturated(result_peak_))
            return QStringLiteral("Integration time %1: still saturated after %2 frames")
                .arg(time)
                .arg(frames());
        return QStringLiteral("Integration time %1: %2 (target %3 % not reached in %4 frames)")
            .arg(time, peak)
            .arg(std::lround(100.0 * target_))
            .arg(frames());
    }
    return {};
}
