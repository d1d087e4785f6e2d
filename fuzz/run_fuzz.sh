#!/usr/bin/env bash
# Builds the conversion fuzzing target with clang, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer into build-fuzz/, and runs
# it for MINUTES minutes (default 10), seeded from fuzz/seeds/ and the shared
# corpus (../shared/corpus beside the checkout, or $HALVANE_CORPUS).
# It runs in fork mode, so a slow or memory-hungry input is noted and the run
# goes on; a crash or sanitizer report ends it. Findings (crash-*, leak-*,
# timeout-*, oom-*) land in build-fuzz/findings/;
# inputs the fuzzer found worth keeping in build-fuzz/corpus/.
#
#   bash fuzz/run_fuzz.sh [MINUTES] [extra libFuzzer options...]
#
# Installs clang and libFuzzer's runtime when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh clang libclang-rt-14-dev
minutes=${1:-10}
shift || true
corpus=${HALVANE_CORPUS:-$(cd .. && pwd)/shared/corpus}
[ -d "$corpus" ] || corpus=$(cd ../.. && pwd)/shared/corpus

# vptr checks need the type information of Poppler's classes, which the
# distribution library does not export.
sanitize="-fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
coverage="-fsanitize=fuzzer-no-link -fsanitize-coverage-ignorelist=$PWD/fuzz/coverage_ignore.txt"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$sanitize $coverage" \
  -DCMAKE_CXX_FLAGS="$sanitize $coverage" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitize" \
  -DHALVANE_BUILD_FRONTEND=OFF -DHALVANE_FUZZ=ON
cmake --build build-fuzz -j "$(nproc)" --target fuzz_convert

mkdir -p build-fuzz/corpus build-fuzz/findings
seeds=(fuzz/seeds)
[ -d "$corpus" ] && seeds+=("$corpus")
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/fuzz/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export HALVANE_PAGE_SECONDS=${HALVANE_PAGE_SECONDS:-10}
exec build-fuzz/fuzz/fuzz_convert build-fuzz/corpus "${seeds[@]}" \
  -max_total_time=$((minutes * 60)) -timeout=60 -rss_limit_mb=3072 -max_len=200000 \
  -fork=1 -ignore_timeouts=1 -ignore_ooms=1 \
  -artifact_prefix=build-fuzz/findings/ -print_final_stats=1 "$@"
