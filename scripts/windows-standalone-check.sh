#!/usr/bin/env bash
# Starts the cross-built standalone under wine on the current X display (run it inside
# xvfb-run), waits for its window, checks the window shows more than its background, asks
# it to quit with Alt+F4 as a user would, and checks it ends by itself with exit code 0.
#
#   scripts/windows-standalone-check.sh PATH/TO/Vantrelle_Echo.exe SCREENSHOT.png
#
# Every wait is for a condition, with a deadline (VANTRELLE_WINE_DEADLINE, default 60 s).
set -euo pipefail

exe=$1
shot=$2
deadline=${VANTRELLE_WINE_DEADLINE:-60}
log=$(dirname "$shot")/standalone.log

if [ ! -f "$exe" ]; then
    echo "standalone check: $exe is missing" >&2
    exit 1
fi

wine "$exe" > "$log" 2>&1 &
pid=$!
stop() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
trap stop EXIT

# The product's top-level window at a real size (wine first maps it at 1x1).
window=
start=$SECONDS
while [ $((SECONDS - start)) -lt "$deadline" ]; do
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "standalone check: the program ended before showing its window" >&2
        cat "$log" >&2
        exit 1
    fi
    window=$(xwininfo -root -tree 2>/dev/null |
             awk '/"Vantrelle_Echo": / { split($NF, pos, "+"); split($(NF-1), size, "x"); if (size[1] >= 200 && size[2] >= 200) { print $1; exit } }')
    [ -n "$window" ] && break
    sleep 0.2
done
if [ -z "$window" ]; then
    echo "standalone check: no window named Vantrelle_Echo within $deadline s" >&2
    xwininfo -root -tree >&2 || true
    exit 1
fi
echo "standalone check: window $window shown after $((SECONDS - start)) s"

# The window's content: wait until it holds many colours (painted controls and text),
# not one flat background.
colours=0
start=$SECONDS
while [ $((SECONDS - start)) -lt "$deadline" ]; do
    import -window "$window" "$shot" 2>/dev/null || true
    if [ -f "$shot" ]; then
        colours=$(identify -format '%k' "$shot" 2>/dev/null || echo 0)
        [ "$colours" -ge 16 ] && break
    fi
    sleep 0.2
done
if [ "$colours" -lt 16 ]; then
    echo "standalone check: the window shows $colours colours, nothing painted" >&2
    exit 1
fi
echo "standalone check: window painted ($colours colours, $(identify -format '%wx%h' "$shot"))"

# Ask it to quit, and wait for it to end by itself.
xdotool key --window "$window" alt+F4
start=$SECONDS
while kill -0 "$pid" 2>/dev/null && [ $((SECONDS - start)) -lt "$deadline" ]; do
    sleep 0.2
done
if kill -0 "$pid" 2>/dev/null; then
    echo "standalone check: still running $deadline s after Alt+F4" >&2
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
echo "standalone check: quit when asked, exit code 0"
