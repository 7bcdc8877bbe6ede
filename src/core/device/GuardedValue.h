#pragma once

#include <mutex>
#include <utility>

// A value that several threads read and write whole: every access copies it under a lock.
// For shared fields too large for std::atomic (texts, optional numbers, shared pointers).
template <typename T> class GuardedValue {
public:
    GuardedValue() = default;
    explicit GuardedValue(T value)
        : value_(std::move(value)) {}

    GuardedValue(const GuardedValue&) = delete;
    GuardedValue& operator=(const GuardedValue&) = delete;

    T get() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return value_;
    }

    void set(T value) {
        std::lock_guard<std::mutex> lock(mutex_);
        value_ = std::move(value);
    }

    // Replaces the value and returns the one it held.
    T exchange(T value) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::swap(value_, value);
        return value;
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};
