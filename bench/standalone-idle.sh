#!/usr/bin/env bash
# The standalone with its editor open and no audio device, on a virtual display of its own:
# what the whole process costs while nothing happens (bench/idle-process.sh on its pid).
#
#   bench/standalone-idle.sh STANDALONE [--scale R] [--advanced] [--seconds S] [--settle S]
#
# --scale: the stored editor scale (1 by default, 1.5 for 150 %); --advanced: opens the
# advanced panel first (a click on its button); --seconds: the measured window (20);
# --settle: time between the window showing and the measurement (3). The X server's own
# time is not counted (it is printed apart).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${VANTRELLE_IDLE_UNDER_XVFB:-}" ]; then
    export VANTRELLE_IDLE_UNDER_XVFB=1
    exec "$here/../scripts/with-xvfb.sh" "$0" "$@"
fi

app=${1:?usage: standalone-idle.sh STANDALONE [--scale R] [--advanced] [--seconds S] [--settle S]}
shift
scale=1
advanced=0
seconds=20
settle=3

while [ $# -gt 0 ]; do
    case "$1" in
        --scale) scale=$2; shift 2 ;;
        --advanced) advanced=1; shift ;;
        --seconds) seconds=$2; shift 2 ;;
        --settle) settle=$2; shift 2 ;;
        *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done

work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/settings"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="sizeRatio" val="%s"/>\n</PROPERTIES>\n' \
    "$scale" > "$work/settings/Vantrelle_Echo.settings"

HOME="$work/home" VANTRELLE_EDITOR_SETTINGS_DIR="$work/settings" "$app" > "$work/app.log" 2>&1 &
pid=$!

# "ID WIDTH HEIGHT X Y" of the standalone's top-level window, or nothing while there is none.
find_window() {
    xwininfo -root -tree 2>/dev/null \
        | sed -n 's/^ *\(0x[0-9a-f]*\) "Vantrelle_Echo": ("Vantrelle_Echo" "Vantrelle_Echo") *\([0-9]*\)x\([0-9]*\)+\([0-9]*\)+\([0-9]*\).*$/\1 \2 \3 \4 \5/p' \
        | head -n 1
}

# Waits (60 s at most) until the window is HEIGHT pixels high; prints its line.
wait_for_height() {
    local end=$(($(date +%s) + 60)) seen
    while :; do
        seen=$(find_window)
        if [ -n "$seen" ] && { [ -z "$1" ] || [ "$(echo "$seen" | cut -d' ' -f3)" = "$1" ]; }; then
            echo "$seen"
            return 0
        fi
        kill -0 "$pid" 2>/dev/null || { echo "the standalone ended (see its log)" >&2; cat "$work/app.log" >&2; exit 1; }
        [ "$(date +%s)" -lt "$end" ] || { echo "no window of height ${1:-any} within 60 s (last: $seen)" >&2; exit 1; }
        sleep 0.1
    done
}

# Around the editor the window has a 4-pixel border, a 26-pixel title bar and a 30-pixel
# notice (input muted): the editor starts 4 pixels in and 60 down.
editor_height=$(awk -v s="$scale" 'BEGIN { printf "%d", 455 * s }')
window=$(wait_for_height $((editor_height + 64)))

if [ "$advanced" = 1 ]; then
    read -r _ _ _ wx wy <<< "$window"
    # The advanced button's centre: (512, 408) in the editor at 100 %.
    bx=$(awk -v s="$scale" -v x="$wx" 'BEGIN { printf "%d", x + 4 + 512 * s }')
    by=$(awk -v s="$scale" -v y="$wy" 'BEGIN { printf "%d", y + 60 + 408 * s }')
    xdotool mousemove "$bx" "$by" click 1
    # The panel adds 95 pixels at 100 %.
    window=$(wait_for_height $(awk -v s="$scale" 'BEGIN { printf "%d", 550 * s + 64 }'))
    # The pointer leaves the window, so that no hover keeps anything moving.
    xdotool mousemove 0 0
fi

echo "window: $window (scale $scale, advanced panel $([ "$advanced" = 1 ] && echo open || echo closed))"
sleep "$settle"

xvfb=$(pgrep -P "$PPID" -x Xvfb || true)
xvfb_before=$([ -n "$xvfb" ] && awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$xvfb/stat" || echo 0)
"$here/idle-process.sh" "$pid" "$seconds"
if [ -n "$xvfb" ]; then
    xvfb_after=$(awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$xvfb/stat")
    awk -v a="$xvfb_before" -v b="$xvfb_after" -v t="$(getconf CLK_TCK)" -v s="$seconds" \
        'BEGIN { printf "X server (not counted above): %.2f %% of one core\n", 100 * (b - a) / t / s }'
fi
