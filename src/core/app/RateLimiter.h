#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

// Runs an action at most a given number of times a second, on the thread of its parent's event
// loop. Requests that come while the action must wait are folded into one run, as soon as the
// interval since the last run has passed. Used for what the screen shows of things that change
// faster than a screen refreshes: redraws, read-outs, panels following a live run.
class RateLimiter : public QObject {
    Q_OBJECT

public:
    RateLimiter(int per_second, std::function<void()> action, QObject* parent = nullptr);

    // Runs the action on the next turn of the event loop, or once the interval has passed;
    // nothing more while a run is already due.
    void schedule();
    // Runs the action now when the interval has passed, else as schedule() does.
    void trigger();
    // Runs a due action now (and forgets the request).
    void flush();
    // Forgets a due run.
    void cancel() { timer_.stop(); }

private:
    qint64 remaining() const;
    void run();

    const qint64 interval_ms_;
    std::function<void()> action_;
    QTimer timer_;
    QElapsedTimer since_run_;
};
