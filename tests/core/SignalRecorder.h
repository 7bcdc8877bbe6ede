#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>

#include <chrono>
#include <mutex>
#include <thread>
#include <tuple>

// Records the emissions of one signal, from whatever thread they come (direct delivery under a
// lock), with their arguments as values.
template <typename... Args> class SignalRecorder {
public:
    using Call = std::tuple<Args...>;

    template <typename Sender, typename Signal>
    SignalRecorder(const Sender* sender, Signal signal) {
        QObject::connect(
            sender, signal, &context_,
            [this](Args... args) {
                std::lock_guard<std::mutex> lock(mutex_);
                calls_.append(Call(args...));
            },
            Qt::DirectConnection);
    }

    int count() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_.size();
    }
    Call at(int index) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_.at(index);
    }
    QList<Call> calls() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }

    // Runs the event loop until one more emission than now has come; false after the deadline.
    bool wait(int milliseconds = 10000) {
        const int before = count();
        const QDeadlineTimer deadline(milliseconds);
        while (count() == before) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

private:
    QObject context_;
    mutable std::mutex mutex_;
    QList<Call> calls_;
};
