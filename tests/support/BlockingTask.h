#pragma once

#include <QRunnable>
#include <QSemaphore>

// Holds a pool thread busy until released, as a frame read or a file task would.
class BlockingTask : public QRunnable {
public:
    BlockingTask(QSemaphore& started, QSemaphore& release)
        : started_(started)
        , release_(release) {}
    void run() override {
        started_.release();
        release_.acquire();
    }

private:
    QSemaphore& started_;
    QSemaphore& release_;
};
