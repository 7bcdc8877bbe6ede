#pragma once

#include <QEventLoop>
#include <QTimer>

// Runs the event loop for `ms`, delivering every event as it comes. QTest::qWait sleeps 10 ms
// between its rounds, which holds queued frames back and caps a measured rate near 100 per second.
inline void runEventLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
