#!/usr/bin/env bash
# The Windows deliverables: cross-builds the standalone Vantrelle_Echo.exe and the
# Vantrelle_Echo.vst3 bundle with MinGW-w64, then proves them under wine with Xvfb:
# the VST3 end-to-end tests (tests/e2e/vst3-windows, among them clicks in the editor that
# must show on screen) and the standalone's start, window, clicks that must show on screen,
# and quit (scripts/windows-standalone-check.sh). Each of the two runs on an Xvfb display of its
# own that accepts connections before wine starts, and ends with no wine process left
# (wineserver -k, then -w) and its display gone. scripts/test.sh runs this as its
# "windows" stage; it also runs alone:
#
#   scripts/windows.sh            build folder build/windows
#
# Fails on any build error, missing file, crash or non-zero exit under wine, and on a
# deadline that passes (VANTRELLE_WINE_TIMEOUT below), naming what was still running.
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
# Only wine's diagnostics for a broken set-up (such as "no driver could be loaded").
export WINEDEBUG=-all,err+winediag
export WINEDLLOVERRIDES="mscoree,mshtml="

# Every wait below is for a condition, with a deadline generous for two loaded cores
# (VANTRELLE_WINE_TIMEOUT, default 600 s, for one program under wine; 60 s for Xvfb and
# wineserver to start or end). A deadline that passes names what was still running and
# prints the end of the logs.
timeout_s=${VANTRELLE_WINE_TIMEOUT:-600}
short_s=60

# True while the process exists and has not ended (an ended child stays a zombie until
# it is waited for).
alive() {
    local state
    state=$(ps -o stat= -p "$1" 2> /dev/null) && [ "${state:0:1}" != Z ]
}

# What is still running: the processes with this wine prefix in their environment (the
# wineserver and every wine process, and the scripts that started them), and Xvfb.
show_running() {
    local pids
    pids=$(grep -lzx "WINEPREFIX=$WINEPREFIX" /proc/[0-9]*/environ 2> /dev/null |
           cut -d/ -f3 | grep -vx "$$" | paste -sd, || true)
    [ -n "${xvfb_pid:-}" ] && pids=${pids:+$pids,}$xvfb_pid
    echo "windows: still running:" >&2
    if [ -n "$pids" ]; then
        ps -o pid,ppid,etimes,stat,args -p "$pids" >&2 || true
    fi
}

# Ends every process of the prefix and waits until the wineserver has gone, so that no
# program, desktop process or server of one step lives on into the next.
end_wine() {
    wineserver -k 2> /dev/null || true
    if ! timeout "$short_s" wineserver -w; then
        echo "windows: the wineserver has not ended $short_s s after it was told to" >&2
        show_running
        exit 1
    fi
}

# A virtual X display of this step's own. Xvfb picks a free number itself (-displayfd)
# and writes it once it accepts connections; reading it through a FIFO waits for exactly
# that moment.
xvfb_pid=
xvfb_dir=
display=
start_display() {
    xvfb_dir=$(mktemp -d "${TMPDIR:-/tmp}/vantrelle-xvfb.XXXXXX")
    mkfifo "$xvfb_dir/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
        3> "$xvfb_dir/display" > "$xvfb_dir/xvfb.log" 2>&1 &
    xvfb_pid=$!
    local fd
    display=
    exec {fd}< "$xvfb_dir/display"
    read -r -t "$short_s" -u "$fd" display || true
    exec {fd}<&-
    if [ -z "$display" ]; then
        echo "windows: Xvfb gave no display number within $short_s s:" >&2
        cat "$xvfb_dir/xvfb.log" >&2
        stop_display
        exit 1
    fi
}

# Ends the step's Xvfb and waits until it has gone (its socket with it).
stop_display() {
    [ -n "$xvfb_pid" ] || return 0
    kill "$xvfb_pid" 2> /dev/null || true
    local start=$SECONDS
    while alive "$xvfb_pid"; do
        if [ $((SECONDS - start)) -ge "$short_s" ]; then
            echo "windows: Xvfb (pid $xvfb_pid) still running $short_s s after it was told to end" >&2
            kill -KILL "$xvfb_pid" 2> /dev/null || true
        fi
        sleep 0.1
    done
    wait "$xvfb_pid" 2> /dev/null || true
    xvfb_pid=
    rm -rf "$xvfb_dir"
}

# run_step NAME LOG COMMAND [ARGS...]: runs the command on a display of its own, with its
# output in LOG, and sets "status" to its exit code. Afterwards no wine process of the
# step is left and the display has gone.
status=0
run_step() {
    local name=$1 log=$2
    shift 2
    start_display
    # Wine's own processes (the server, its services and the desktop process) come up
    # first, one after the other, and stay until the step ends: the program then starts
    # into a wine that has finished starting rather than alongside its start. (Started
    # together under load, the desktop process now and then failed to open the display,
    # and a service crashed.)
    if ! DISPLAY=:$display wineserver -p; then
        echo "windows: the wineserver for $name did not start" >&2
        show_running
        stop_display
        exit 1
    fi
    if ! DISPLAY=:$display timeout "$short_s" wineboot > "$log" 2>&1; then
        echo "windows: wine did not start for $name within $short_s s" >&2
        show_running
        tail -n 40 "$log" >&2
        end_wine
        stop_display
        exit 1
    fi
    DISPLAY=:$display setsid "$@" >> "$log" 2>&1 &
    local pid=$! start=$SECONDS
    while alive "$pid"; do
        if [ $((SECONDS - start)) -ge "$timeout_s" ]; then
            echo "windows: $name still running after $timeout_s s" >&2
            show_running
            echo "windows: the end of $log:" >&2
            tail -n 40 "$log" >&2
            kill -KILL -- "-$pid" 2> /dev/null || true
            end_wine
            stop_display
            exit 1
        fi
        sleep 0.2
    done
    status=0
    wait "$pid" || status=$?
    end_wine
    stop_display
}
trap 'wineserver -k 2> /dev/null || true; stop_display' EXIT

# No wine process of an earlier, interrupted run may take part.
end_wine
if [ ! -f "$WINEPREFIX/.vantrelle-ready" ]; then
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    {
        wineboot -i &&
        wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
    } > "$build/wineboot.log" 2>&1 || { cat "$build/wineboot.log" >&2; exit 1; }
    end_wine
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

# The programs' own exit codes decide; their output is printed once they have ended,
# without the ALSA and xdotool noise (no sound card, no window manager).
noise='^ALSA lib|XGetInputFocus'

run_step "the VST3 tests" "$build/vst3_host_tests.log" \
    bash -c 'cd "$(dirname "$1")" && exec wine "$(basename "$1")"' vst3-tests "$tests"
grep -vE "$noise" "$build/vst3_host_tests.log" || true
check_log "$build/vst3_host_tests.log"
if [ "$status" -ne 0 ]; then
    echo "windows: the VST3 tests failed under wine (exit code $status)" >&2
    exit 1
fi
step "VST3 tests under wine"

run_step "the standalone check" "$build/standalone-check.log" \
    ./scripts/windows-standalone-check.sh "$exe" "$PWD/$build/standalone.png"
grep -vE "$noise" "$build/standalone-check.log" || true
check_log "$build/standalone-check.log"
check_log "$build/standalone.log"
if [ "$status" -ne 0 ]; then
    echo "windows: the standalone check failed under wine" >&2
    exit 1
fi
step "standalone under wine"

echo "windows: all checks passed in $((SECONDS - stage_start)) s"
