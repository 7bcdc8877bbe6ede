#pragma once

#include <QFile>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A FIFO that no one writes to: a reader that opens it the ordinary way waits for a writer for
// ever. So that a test of such a reader still ends, the FIFO is opened for writing, and closed,
// once `deadline_ms` have passed (the stuck reader then sees an empty file) and again when this
// goes away.
class WriterlessFifo {
public:
    WriterlessFifo(const QString& path, int deadline_ms)
        : path_(path) {
        made_ = ::mkfifo(QFile::encodeName(path_).constData(), 0600) == 0;
        watchdog_ = std::thread([this, deadline_ms] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!done_.wait_for(lock, std::chrono::milliseconds(deadline_ms),
                                [this] { return finished_; }))
                letGo();
        });
    }
    ~WriterlessFifo() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
            done_.notify_all();
        }
        watchdog_.join();
        letGo();
    }
    WriterlessFifo(const WriterlessFifo&) = delete;
    WriterlessFifo& operator=(const WriterlessFifo&) = delete;

    const QString& path() const { return path_; }
    bool made() const { return made_; }

private:
    void letGo() const {
        const int fd = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }

    QString path_;
    bool made_ = false;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread watchdog_;
};
