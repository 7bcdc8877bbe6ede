/*
 * Throttles an action. trigger() runs it at once when the interval since the last run has passed;
 * otherwise a single-shot timer, set to the time remaining, runs it once for all the requests made
 * meanwhile.
 */
#include "app/RateLimiter.h"

#include <algorithm>
#include <utility>

RateLimiter::RateLimiter(int per_second, std::function<void()> action, QObject* parent)
    : QObject(parent)
    , interval_ms_(1000 / std::max(1, per_second))
    , action_(std::move(action)) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &RateLimiter::run);
}

qint64 RateLimiter::remaining() const {
    if (!since_run_.isValid())
        return 0;
    return std::max<qint64>(0, interval_ms_ - since_run_.elapsed());
}

void RateLimiter::schedule() {
    if (!timer_.isActive())
        timer_.start(int(remaining()));
}

void RateLimiter::trigger() {
    if (!timer_.isActive() && remaining() == 0)
        run();
    else
        schedule();
}

void RateLimiter::flush() {
    if (timer_.isActive()) {
        timer_.stop();
        run();
    }
}

void RateLimiter::run() {
    since_run_.start();
    action_();
}
