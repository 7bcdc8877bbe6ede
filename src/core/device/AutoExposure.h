#pragma once

#include <QString>
#include <QVector>

// Finds the integration time at which a frame's highest count sits at a target level, one frame
// at a time: the caller takes a frame at itime(), hands its highest count to take(), and goes on
// while take() says Running.
//
// Counts grow linearly with the integration time above the sensor's dark level. The first step
// scales the time by target / peak; once two unsaturated frames at different times are known,
// the line through the two latest gives the time directly, dark level included. A saturated
// frame says nothing about the light but that it is too much: the time drops to a tenth (halfway
// to a shorter unsaturated time below the target when one is known). Times are
// clamped to the device's limits and kept on the tool bar's grid of 10 µs. The search ends when
// a frame's peak is within the tolerance of the target, when the light is too weak at the
// longest time or too strong at the shortest, when two frames show that the peak does not follow
// the time, or after MAX_FRAMES frames (keeping the best frame's time).
class AutoExposure {
public:
    enum class Outcome {
        Running,    // take a frame at itime()
        Reached,    // the peak is within the tolerance of the target
        TooDark,    // below the target even at the longest time
        Saturated,  // saturated even at the shortest time
        TooBright,  // above the target (not saturated) even at the shortest time
        FrameLimit, // MAX_FRAMES taken without reaching the target: the best frame's time
        // The peak does not follow the time: above the target it does not come down (a dark
        // level above the target), below it rises too little to reach the target even at the
        // longest time (too little light, or a constant signal). The first frame's time.
        NoResponse,
    };

    static constexpr double FULL_SCALE = 65535.0; // counts
    // A peak at or above this share of full scale counts as saturated.
    static constexpr double SATURATED_SHARE = 0.99;
    static constexpr double DEFAULT_TARGET = 0.80; // share of full scale
    static constexpr double MIN_TARGET = 0.10;
    // The highest target whose tolerance band stays below the light-level warning (60000 counts).
    static constexpr double MAX_TARGET = 0.87;
    static constexpr double TOLERANCE = 0.05; // of the target, either way
    static constexpr int MAX_FRAMES = 8;
    // A saturated frame divides the time by this: from the longest time (10 s) down to the
    // shortest (0.05 ms) takes 7 frames.
    static constexpr double SATURATED_STEP = 10.0;
    static constexpr double GRID_US = 10.0; // the tool bar's 0.01 ms
    // The second of two frames must rise this many counts above the first before the line
    // through them is trusted over plain scaling (noise alone must not set the slope).
    static constexpr double MIN_RISE = 0.02 * FULL_SCALE;

    // `start_us`: the time of the first frame (clamped to the limits; a time not known or not
    // positive starts at 1 ms). `target`: share of full scale, clamped to MIN_TARGET..MAX_TARGET.
    AutoExposure(double start_us, double target, double min_us = 50.0,
                 double max_us = 10'000'000.0);

    // The time of the next frame, microseconds.
    double itime() const { return next_us_; }
    // The highest count of the frame taken at itime(); the search moves on or ends.
    Outcome take(double peak);

    Outcome outcome() const { return outcome_; }
    int frames() const { return static_cast<int>(frames_.size()); }
    double target() const { return target_; }
    double targetCounts() const { return target_ * FULL_SCALE; }
    // Once ended: the time to keep and the peak of the frame taken at it.
    double resultItime() const { return result_us_; }
    double resultPeak() const { return result_peak_; }
    // What the status bar says once ended, e.g. "Integration time 12.40 ms: peak at 79 % of full
    // scale" or "Too dark even at 10 s: peak at 3 % of full scale".
    QString summary() const;

    // "12.40 ms" (two decimals, as the tool bar shows it).
    static QString millisecondsText(double microseconds);
    // The peak as a whole percentage of full scale.
    static int percentOfFullScale(double peak);
    static bool saturated(double peak);

private:
    struct Frame {
        double itime_us;
        double peak;
    };

    double onGrid(double microseconds) const;
    // The time proposed after the last frame, unclamped: a step down, the line or scaling.
    double proposal(const Frame& last) const;
    void end(Outcome outcome, const Frame& kept);
    // The unsaturated frame closest to the target; the last frame when all were saturated.
    Frame bestFrame() const;
    // The latest unsaturated frame before the last one at another time than it; none: null.
    const Frame* earlierFrame(const Frame& last) const;
    // Whether the last frame and `other` show a peak that cannot reach the target at any time.
    bool unresponsive(const Frame& last, const Frame& other) const;

    double target_;
    double min_us_;
    double max_us_;
    double next_us_;
    QVector<Frame> frames_;
    Outcome outcome_ = Outcome::Running;
    double result_us_ = 0.0;
    double result_peak_ = 0.0;
    // The two frames a NoResponse end was judged on, earlier first.
    Frame judged_[2] = {};
};
