#pragma once

#include <functional>
#include <vector>

// Work a benchmark program must do before its application object goes away (deleting a window
// shared by its benchmarks, say); the shared main runs it, in order, after the benchmarks.
inline std::vector<std::function<void()>>& benchTeardown() {
    static std::vector<std::function<void()>> steps;
    return steps;
}
