#!/usr/bin/env bash
# Installs the dependencies, builds and runs every check. This is what CI runs.
#
#   ./scripts/test.sh                  all stages below, in this order
#   ./scripts/test.sh debug [asan ...] only the named stages
#
# Stages (each but the first in a build folder of its own below build/):
#   format The C++ sources against .clang-format (scripts/format.sh --check): names each
#          file that differs; no build needed, so it runs first and fails fast.
#   debug  Debug build of everything; the whole suite (unit tests, real-time safety tests
#          with RealtimeSanitizer, LV2 end-to-end tests, benchmark smoke run).
#   asan   The whole suite again, every target built with AddressSanitizer +
#          UndefinedBehaviorSanitizer (-O1, so the suite stays quick).
#   fuzz   The state fuzzer (clang-19, libFuzzer + ASan + UBSan) for a bounded time
#          (VANTRELLE_FUZZ_SECONDS, default 60): scripts/fuzz.sh.
#   tsan   The threading tests under ThreadSanitizer (-O1).
#   windows  The Windows standalone and VST3, cross-built with MinGW-w64 and tested under
#          wine with Xvfb: scripts/windows.sh.
#
# VANTRELLE_JOBS sets the build, test and format-check parallelism (default: the number of
# cores).
#
# How long each stage takes on two cores and on more: docs/DEVELOPING.md, "How long a run
# takes" (the one table of timings).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${VANTRELLE_JOBS:-$(nproc)}
stages=("$@")
if [ ${#stages[@]} -eq 0 ]; then
    stages=(format debug asan fuzz tsan windows)
fi

# Every stage name is checked before anything is installed or built.
for stage in "${stages[@]}"; do
    case "$stage" in
        format|debug|asan|fuzz|tsan|windows) ;;
        *)
            echo "unknown stage: $stage (format, debug, asan, fuzz, tsan, windows)" >&2
            exit 2
            ;;
    esac
done

./scripts/setup.sh

# Tests that run threads against each other: the real-time safety program, processor
# lifetime and timer, preset-name hand-over, SAFE threshold under concurrent callers,
# host automation reaching the editor, and any test named for threads.
threading_tests='RealtimeSafety|ProcessorLifetime|ProcessorTimer|Presets\.|Concurrent|AnotherThread|Thread'

sanitizer_flags=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" "-DCMAKE_C_FLAGS_DEBUG=-g -O1")

stage_start=0
begin() { echo "=== stage $1"; stage_start=$SECONDS; }
end() { echo "=== stage $1 passed in $((SECONDS - stage_start)) s"; }

for stage in "${stages[@]}"; do
    case "$stage" in
        format)
            begin format
            ./scripts/format.sh --check
            end format
            ;;
        debug)
            begin debug
            cmake -S . -B build/debug -G Ninja -DCMAKE_BUILD_TYPE=Debug
            cmake --build build/debug -j"$jobs"
            ctest --test-dir build/debug --output-on-failure -j"$jobs"
            end debug
            ;;
        asan)
            begin asan
            cmake -S . -B build/asan -G Ninja "${sanitizer_flags[@]}" -DVANTRELLE_SANITIZE=address,undefined
            cmake --build build/asan -j"$jobs"
            ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1 \
            LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp \
            UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
                ctest --test-dir build/asan --output-on-failure -j"$jobs"
            end asan
            ;;
        fuzz)
            begin fuzz
            ./scripts/fuzz.sh
            end fuzz
            ;;
        tsan)
            begin tsan
            cmake -S . -B build/tsan -G Ninja "${sanitizer_flags[@]}" -DVANTRELLE_SANITIZE=thread
            cmake --build build/tsan -j"$jobs" --target vantrelle_tests vantrelle_rt_tests
            TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp \
                ctest --test-dir build/tsan --output-on-failure -j"$jobs" -R "$threading_tests"
            end tsan
            ;;
        windows)
            begin windows
            ./scripts/windows.sh
            end windows
            ;;
        *)
            echo "unknown stage: $stage (format, debug, asan, fuzz, tsan, windows)" >&2
            exit 2
            ;;
    esac
done
