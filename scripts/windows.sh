#!/usr/bin/env bash
# The Windows deliverables: cross-builds the standalone Vantrelle_Echo.exe and the
# Vantrelle_Echo.vst3 bundle with MinGW-w64, then proves them under wine with Xvfb:
# the VST3 end-to-end tests (tests/e2e/vst3-windows) and the standalone's start, window and quit
# (scripts/windows-standalone-check.sh). scripts/test.sh runs this as its "windows" stage;
# it also runs alone:
#
#   scripts/windows.sh            build folder build/windows
#
# Fails on any build error, missing file, crash or non-zero exit under wine.
# VANTRELLE_JOBS sets the build parallelism (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/windows
jobs=${VANTRELLE_JOBS:-$(nproc)}
stage_start=$SECONDS
step_start=$SECONDS
step() { echo "--- windows: $1 took $((SECONDS - step_start)) s"; step_start=$SECONDS; }

./scripts/windows-deps.sh "$build"
step "image libraries"

cmake -S . -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DVANTRELLE_BUILD_TESTS=OFF
cmake --build "$build" -j"$jobs"
step "cross build"

artefacts=$build/Vantrelle_Echo_artefacts/Release
exe=$artefacts/Standalone/Vantrelle_Echo.exe
bundle=$artefacts/VST3/Vantrelle_Echo.vst3
module=$bundle/Contents/x86_64-win/Vantrelle_Echo.vst3
tests=$build/tests/e2e/vst3-windows/vst3_host_tests_artefacts/Release/vst3_host_tests.exe
for file in "$exe" "$module" "$tests"; do
    if [ ! -f "$file" ]; then
        echo "windows: $file is missing" >&2
        exit 1
    fi
done

# The deliverables load nothing but Windows' own DLLs (the MinGW runtime is linked in).
for file in "$exe" "$module"; do
    imports=$(x86_64-w64-mingw32-objdump -p "$file" | awk '/DLL Name:/ { print $3 }')
    if echo "$imports" | grep -qiE 'libstdc\+\+|libgcc|libwinpthread|libpng|libjpeg|zlib'; then
        echo "windows: $file needs MinGW or library DLLs:" $imports >&2
        exit 1
    fi
done
echo "windows: deliverables $exe and $bundle"

# A wine prefix of its own inside the build folder, created once. A crash prints its
# backtrace and ends the program with an error instead of waiting in a crash dialog.
export WINEPREFIX=$PWD/$build/wine
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/.vantrelle-ready" ]; then
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    {
        wineboot -i &&
        wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f &&
        wineserver -w
    } > "$build/wineboot.log" 2>&1 || { cat "$build/wineboot.log" >&2; exit 1; }
    touch "$WINEPREFIX/.vantrelle-ready"
fi
step "wine prefix"

# Any unhandled exception under wine fails the stage even where the exit code is lost.
check_log() {
    if grep -q "Unhandled exception\|Unhandled page fault" "$1"; then
        echo "windows: crash under wine, see $1" >&2
        exit 1
    fi
}

xvfb=(xvfb-run -a -s "-screen 0 1280x1024x24")
# The programs' own exit codes decide (the log filters after them may find nothing to print).
set +e
(cd "$(dirname "$tests")" && timeout 900 "${xvfb[@]}" wine "$(basename "$tests")") 2>&1 | tee "$build/vst3_host_tests.log" | grep -vE '^ALSA lib|XGetInputFocus'
status=${PIPESTATUS[0]}
set -e
check_log "$build/vst3_host_tests.log"
if [ "$status" -ne 0 ]; then
    echo "windows: the VST3 tests failed under wine (exit code $status)" >&2
    exit 1
fi
step "VST3 tests under wine"

set +e
timeout 900 "${xvfb[@]}" ./scripts/windows-standalone-check.sh "$exe" "$PWD/$build/standalone.png" 2>&1 | grep -vE 'XGetInputFocus'
status=${PIPESTATUS[0]}
set -e
check_log "$build/standalone.log"
if [ "$status" -ne 0 ]; then
    echo "windows: the standalone check failed under wine" >&2
    exit 1
fi
step "standalone under wine"

wineserver -k 2>/dev/null || true
echo "windows: all checks passed in $((SECONDS - stage_start)) s"
