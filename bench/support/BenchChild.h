#pragma once

#include <QStringList>

#include <functional>

// Work that a benchmark runs in a child process of its own program, so that figures such as the
// peak memory are that work's alone. A benchmark file sets it during static initialisation; the
// program started as "<program> --bench-child ARGUMENTS..." runs it inside the application object
// with ARGUMENTS, instead of the benchmarks, and exits with its result.
inline std::function<int(const QStringList& arguments)>& benchChild() {
    static std::function<int(const QStringList&)> work;
    return work;
}
