#!/usr/bin/env bash
# The compiler cache as the build sets it up (cmake/QuorixCompilerCache.cmake), on a small program
# in two checkouts in different folders, built with debug information as the test command builds:
#   - the second checkout is served from the cache the first one filled;
#   - a header whose content changed is compiled again, a header only touched is not;
#   - a changed definition on the command line is compiled again.
# Runs with an empty cache of its own, so that the user's cache and its figures are left alone.
#
#   compiler-cache-test.sh <project folder> <C++ compiler>
set -euo pipefail
project=$1
compiler=$2
ccache=$(command -v ccache) || { echo "ccache is not installed"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export CCACHE_DIR=$work/cache
unset CCACHE_DISABLE CCACHE_RECACHE CCACHE_READONLY

mkdir -p "$work/one/include"
cat >"$work/one/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(CacheProbe CXX)
include($project/cmake/QuorixCompilerCache.cmake)
quorix_use_compiler_cache(\${PROJECT_SOURCE_DIR})
add_executable(probe probe.cpp)
target_include_directories(probe PRIVATE include)
EOF
cat >"$work/one/include/value.h" <<'EOF'
#define VALUE 1
EOF
cat >"$work/one/probe.cpp" <<'EOF'
#include <cstdio>
#include "value.h"
#ifndef FLAG
#define FLAG 0
#endif
int main() { std::printf("%d %d\n", VALUE, FLAG); }
EOF
cp -r "$work/one" "$work/two"

failures=0
# expect <what> <wanted> <got>
expect() {
    if [ "$2" != "$3" ]; then
        echo "FAIL: $1: expected '$2', got '$3'"
        failures=$((failures + 1))
    else
        echo "ok: $1"
    fi
}
# build <checkout> [cmake options]: configures and builds, prints the program's output
build() {
    local dir=$1
    shift
    cmake -S "$dir" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER="$compiler" "$@" >/dev/null
    cmake --build "$dir/build" >/dev/null
    "$dir/build/probe"
}
# counter <name>: one of ccache's statistics counters
counter() { "$ccache" --print-stats | awk -v name="$1" '$1 == name { print $2 }'; }
hits() { echo $(($(counter direct_cache_hit) + $(counter preprocessed_cache_hit))); }
misses() { counter cache_miss; }

expect "the first checkout builds" "1 0" "$(build "$work/one")"
expect "the first build is compiled" "0 1" "$(hits) $(misses)"
grep -q ccache "$work/one/build/CMakeFiles/rules.ninja" || { echo "FAIL: the compiles do not go through ccache"; exit 1; }

expect "the second checkout builds the same program" "1 0" "$(build "$work/two")"
expect "the second checkout is served from the cache" "1 1" "$(hits) $(misses)"

sleep 1
touch "$work/two/include/value.h"
expect "a touched header leaves the program as it was" "1 0" "$(build "$work/two")"
expect "a touched header is served from the cache" "2 1" "$(hits) $(misses)"

echo "#define VALUE 2" >"$work/two/include/value.h"
expect "a changed header changes the program" "2 0" "$(build "$work/two")"
expect "a changed header is compiled again" "2 2" "$(hits) $(misses)"

expect "a changed definition changes the program" "2 1" "$(build "$work/two" -DCMAKE_CXX_FLAGS=-DFLAG=1)"
expect "a changed definition is compiled again" "2 3" "$(hits) $(misses)"

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "compiler cache: all checks passed"
