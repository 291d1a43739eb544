#!/usr/bin/env bash
# Builds the state fuzzer (fuzz/StateFuzzer.cpp) with clang-19 in build/fuzz and runs it
# for a bounded time over the seed corpus in fuzz/corpus/. Fails on a crash, a hang
# (one input running longer than 10 s), running out of memory, or a non-finite or
# out-of-range parameter after a load (the target aborts on those).
#
#   VANTRELLE_FUZZ_SECONDS  total fuzzing time (default 60)
#   VANTRELLE_JOBS          build parallelism (default: the number of cores)
#
# New inputs the fuzzer finds go to build/fuzz/corpus (the committed corpus is not
# touched); a failing input is saved as build/fuzz/artifacts/crash-* (or timeout-*,
# oom-*): replay it with build/fuzz/fuzz/state_fuzzer <file>.
# To rewrite the seed corpus: VANTRELLE_WRITE_SEEDS=fuzz/corpus build/fuzz/fuzz/state_fuzzer
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${VANTRELLE_FUZZ_SECONDS:-60}
jobs=${VANTRELLE_JOBS:-$(nproc)}

# Optimised with assertions off (the framework's debug assertions only slow it down;
# the target checks what matters itself), with ASan and UBSan.
CC=clang-19 CXX=clang++-19 cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVANTRELLE_FUZZ=ON -DVANTRELLE_BUILD_TESTS=OFF
cmake --build build/fuzz -j"$jobs" --target state_fuzzer

mkdir -p build/fuzz/corpus build/fuzz/artifacts
export HOME=$PWD/build/fuzz/home DISPLAY=:nonexistent
mkdir -p "$HOME"
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

build/fuzz/fuzz/state_fuzzer -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -max_len=1048576 \
    -dict=fuzz/state.dict -artifact_prefix=build/fuzz/artifacts/ -print_final_stats=1 \
    build/fuzz/corpus fuzz/corpus
echo "fuzz: no crash, hang or bad parameter in ${seconds} s"
