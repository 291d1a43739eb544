#!/usr/bin/env bash
# Starts the cross-built standalone under wine on the current X display (scripts/windows.sh
# gives it an Xvfb of its own), waits for its window to be mapped and painted, asks it to
# quit with Alt+F4 as a user would, and checks it ends by itself with exit code 0.
#
#   scripts/windows-standalone-check.sh PATH/TO/Vantrelle_Echo.exe SCREENSHOT.png
#
# Every wait is for a condition, with a deadline (VANTRELLE_WINE_DEADLINE, default 120 s,
# generous for two loaded cores: with no window manager wine waits 2 s for each of the
# window's five X windows as it closes them, so a quit takes about 10 s even when idle).
# A deadline that passes prints the wine processes still running and the end of the log.
set -euo pipefail

exe=$1
shot=$2
deadline=${VANTRELLE_WINE_DEADLINE:-120}
log=$(dirname "$shot")/standalone.log
capture=${shot%.png}.capture.png

if [ ! -f "$exe" ]; then
    echo "standalone check: $exe is missing" >&2
    exit 1
fi

# A screenshot from an earlier run must not count as this run's.
rm -f "$shot" "$capture"

wine "$exe" > "$log" 2>&1 &
pid=$!
stop() { kill "$pid" 2> /dev/null || true; wait "$pid" 2> /dev/null || true; }
trap stop EXIT

# What is left when a deadline passes: the prefix's processes and the end of the log.
report() {
    echo "standalone check: $1" >&2
    local pids
    pids=$(grep -lzx "WINEPREFIX=${WINEPREFIX:-}" /proc/[0-9]*/environ 2> /dev/null |
           cut -d/ -f3 | grep -vx "$$" | paste -sd, || true)
    if [ -n "$pids" ]; then
        echo "standalone check: still running:" >&2
        ps -o pid,ppid,etimes,stat,args -p "$pids" >&2 || true
    fi
    echo "standalone check: the end of $log:" >&2
    tail -n 40 "$log" >&2 || true
}

# The product's top-level window, mapped, at a real size. Wine creates the X window at
# 1x1, sizes it while it is still unmapped and maps it only when the program shows it;
# a key sent before then can be lost, so an unmapped window does not count.
find_window() {
    local id
    for id in $(xwininfo -root -tree 2> /dev/null |
                awk '/"Vantrelle_Echo": / { split($(NF-1), size, "x"); if (size[1] >= 200 && size[2] >= 200) print $1 }'); do
        if xwininfo -id "$id" 2> /dev/null | grep -q 'Map State: IsViewable'; then
            echo "$id"
            return
        fi
    done
}

window=
start=$SECONDS
while [ $((SECONDS - start)) -lt "$deadline" ]; do
    if ! kill -0 "$pid" 2> /dev/null; then
        echo "standalone check: the program ended before showing its window" >&2
        cat "$log" >&2
        exit 1
    fi
    window=$(find_window)
    [ -n "$window" ] && break
    sleep 0.2
done
if [ -z "$window" ]; then
    report "no mapped window named Vantrelle_Echo within $deadline s"
    xwininfo -root -tree >&2 || true
    exit 1
fi
echo "standalone check: window $window shown after $((SECONDS - start)) s"

# The window's content: wait until a screenshot taken now holds many colours (painted
# controls and text), not one flat background.
colours=0
start=$SECONDS
while [ $((SECONDS - start)) -lt "$deadline" ]; do
    if import -window "$window" "$capture" 2> /dev/null; then
        colours=$(identify -format '%k' "$capture" 2> /dev/null || echo 0)
        if [ "$colours" -ge 16 ]; then
            mv "$capture" "$shot"
            break
        fi
    fi
    sleep 0.2
done
if [ "$colours" -lt 16 ]; then
    report "the window shows $colours colours, nothing painted within $deadline s"
    exit 1
fi
echo "standalone check: window painted ($colours colours, $(identify -format '%wx%h' "$shot"))"

# Ask it to quit, and wait for it to end by itself.
xdotool key --window "$window" alt+F4
start=$SECONDS
while kill -0 "$pid" 2> /dev/null && [ $((SECONDS - start)) -lt "$deadline" ]; do
    sleep 0.2
done
if kill -0 "$pid" 2> /dev/null; then
    report "still running $deadline s after Alt+F4"
    exit 1
fi
trap - EXIT
status=0
wait "$pid" || status=$?
if [ "$status" -ne 0 ]; then
    echo "standalone check: exit code $status" >&2
    cat "$log" >&2
    exit 1
fi
echo "standalone check: quit when asked after $((SECONDS - start)) s, exit code 0"
