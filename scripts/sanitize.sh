#!/usr/bin/env bash
# Builds the engine and its tests a second time, under AddressSanitizer and
# UndefinedBehaviorSanitizer (float-to-int overflow included), into
# build-san/, and runs every test built there; the first report fails the
# run. The front end, the benchmarks and the browser test are not built.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
cmake -S . -B build-san -G Ninja -DHALVANE_SANITIZE=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1"
cmake --build build-san -j "$(nproc)"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
ctest --test-dir build-san --output-on-failure -j "$(nproc)"
