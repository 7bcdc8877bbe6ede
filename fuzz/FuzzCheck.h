#pragma once

// What every fuzz target checks with: a failed check stops the run at once, as a crash that
// libFuzzer reports with the input.

#include <cmath>

inline void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

// The same number; any NaN is the same as any other.
inline bool sameValue(double a, double b) {
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return a == b;
}

// Two sequences of numbers (std::vector, QVector) of the same length and the same values.
template <typename Values> bool sameValues(const Values& a, const Values& b) {
    if (a.size() != b.size())
        return false;
    for (decltype(a.size()) i = 0; i < a.size(); ++i) {
        if (!sameValue(a[i], b[i]))
            return false;
    }
    return true;
}
