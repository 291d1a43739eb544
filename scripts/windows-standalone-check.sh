#!/usr/bin/env bash
# Starts the cross-built standalone under wine on the current X display (scripts/windows.sh
# gives it an Xvfb of its own), waits for its window to be mapped and painted, clicks Mode
# and then the button that opens the advanced panel, as a user would, and requires the
# window on screen to change where each click lands; then asks it to quit with Alt+F4 and
# checks it ends by itself with exit code 0.
#
#   scripts/windows-standalone-check.sh PATH/TO/Vantrelle_Echo.exe SCREENSHOT.png
#
# Every wait is for a condition, with a deadline (VANTRELLE_WINE_DEADLINE, default 120 s,
# generous for two loaded cores: with no window manager wine waits 2 s for each of the
# window's five X windows as it closes them, so a quit takes about 10 s even when idle).
# What a click changes must be on screen within VANTRELLE_WINE_REPAINT_DEADLINE (default
# 10 s; an idle machine shows it in well under a second). A deadline that passes prints the
# wine processes still running and the end of the log. Beside SCREENSHOT.png (the first
# painted window) it keeps SCREENSHOT-mode.png and SCREENSHOT-advanced.png (the window after
# each click), or SCREENSHOT-unchanged.png (the window when a click showed nothing).
set -euo pipefail

exe=$1
shot=$2
deadline=${VANTRELLE_WINE_DEADLINE:-120}
repaint_deadline=${VANTRELLE_WINE_REPAINT_DEADLINE:-10}
folder=$(dirname "$shot")
log=$folder/standalone.log
capture=${shot%.png}.capture.png
work=$folder/standalone-check
after_mode=${shot%.png}-mode.png
after_advanced=${shot%.png}-advanced.png

if [ ! -f "$exe" ]; then
    echo "standalone check: $exe is missing" >&2
    exit 1
fi

# Screenshots from an earlier run must not count as this run's.
rm -rf "$shot" "$capture" "$after_mode" "$after_advanced" "${shot%.png}-unchanged.png" "$work"
mkdir -p "$work/editor-settings"

# The editor opens at its default size: its size setting comes from a folder of this run's
# own (as a Windows path), not from whatever an earlier run in this wine prefix left.
VANTRELLE_EDITOR_SETTINGS_DIR=$(winepath -w "$work/editor-settings")
export VANTRELLE_EDITOR_SETTINGS_DIR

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

# Where the clicks land, in the window's pixels. The editor at its default size (scale 1)
# is 700 x 455 with the advanced panel closed (editor/PluginEditorComposition.h) and sits
# at the bottom of the standalone window, inside the window's border, below its title bar
# and the framework's notice bar; the window's size gives the border, and with it where
# the editor is, whichever of those bars are shown. In the editor: the menu bar is 30 px
# high (editor/MenuBar.cpp), the panel below it (editor/PluginGUI.cpp) holds Mode at
# (48, 68), 50 x 20, and the advanced panel's opener at (477, 363), 70 x 30; the
# description bar is the editor's bottom 25 px. Opening the panel makes the editor 95 px
# higher.
read -r width height < <(xwininfo -id "$window" |
                         awk '/ Width:/ { w = $2 } / Height:/ { h = $2 } END { print w, h }')
border=$(( (width - 700) / 2 ))
if [ $(( width - 700 )) -lt 0 ] || [ $(( (width - 700) % 2 )) -ne 0 ] || [ "$border" -gt 16 ] ||
   [ $(( height - 455 - border )) -lt 0 ]; then
    report "the window is ${width}x${height}: not the editor at its default size with the advanced panel closed"
    exit 1
fi
editor_x=$border
editor_y=$(( height - border - 455 ))
menu_bar=30

# REGION names a rectangle of the editor, WxH+X+Y in the editor's pixels; a margin of a few
# pixels around a control takes in its outline. region_in_window turns it into the window's.
region_in_window() {
    local w h x y
    IFS='x+' read -r w h x y <<< "$1"
    echo "${w}x${h}+$(( x + editor_x ))+$(( y + editor_y ))"
}
mode_region=$(region_in_window "58x28+44+$(( menu_bar + 64 ))")
opener_region=$(region_in_window "78x38+473+$(( menu_bar + 359 ))")
status_region=$(region_in_window "660x25+10+430")

# Takes one screenshot of the window into $work/window.png and cuts the named regions
# from it into $work/NAME.png. A program that has ended fails the check at once.
look() {
    if ! kill -0 "$pid" 2> /dev/null; then
        report "the program ended while its window was being looked at"
        exit 1
    fi
    import -window "$window" "$work/window.png" 2> /dev/null || return 1
    local name
    for name in "$@"; do
        local geometry=${name}_region
        convert "$work/window.png" -crop "${!geometry}" +repage "$work/$name.png" || return 1
    done
}

# Pixels that differ between two pictures of a region.
differing() { compare -metric AE "$1" "$2" null: 2>&1 || true; }

# Waits until each named region looks the same in two looks in a row: what the window
# shows before a click, with nothing still being drawn there.
settle() {
    local start=$SECONDS name same
    look "$@" || true
    while [ $((SECONDS - start)) -lt "$deadline" ]; do
        for name in "$@"; do cp "$work/$name.png" "$work/$name.previous.png" 2> /dev/null || true; done
        look "$@" || continue
        same=1
        for name in "$@"; do
            [ "$(differing "$work/$name.png" "$work/$name.previous.png")" = 0 ] || same=0
        done
        if [ "$same" = 1 ]; then
            for name in "$@"; do mv "$work/$name.png" "$work/$name.before.png"; done
            return 0
        fi
    done
    report "the window kept changing for $deadline s before the click"
    exit 1
}

# click X Y NAME...: clicks at (X, Y) in the editor's pixels and moves the pointer off the
# window again (the window is centred on a larger screen), so that no hover look is left;
# then waits until each named region differs from its picture before the click and looks
# the same in two looks in a row (what the click changed, drawn and no longer changing).
# Fails when that is not on screen within the repaint deadline.
click() {
    local x=$1 y=$2 what=$3
    shift 3
    settle "$@"
    rm -f "$work"/*.previous.png
    local start=$EPOCHREALTIME name changed same pixels=
    xdotool mousemove --window "$window" $(( x + editor_x )) $(( y + editor_y )) click 1 mousemove 0 0
    while :; do
        for name in "$@"; do cp "$work/$name.png" "$work/$name.previous.png" 2> /dev/null || true; done
        if look "$@"; then
            changed=1
            same=1
            pixels=
            for name in "$@"; do
                local count
                count=$(differing "$work/$name.png" "$work/$name.before.png")
                pixels="$pixels $name $count"
                [ "$count" != 0 ] || changed=0
                [ -f "$work/$name.previous.png" ] &&
                    [ "$(differing "$work/$name.png" "$work/$name.previous.png")" = 0 ] || same=0
            done
            if [ "$changed" = 1 ] && [ "$same" = 1 ]; then
                local took
                took=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f", b - a }')
                echo "standalone check: $what: the window changed where it was clicked within $took s (pixels changed:$pixels)"
                return 0
            fi
        fi
        if awk -v a="$start" -v b="$EPOCHREALTIME" -v d="$repaint_deadline" 'BEGIN { exit !(b - a > d) }'; then
            report "$what: the window did not change where it was clicked within $repaint_deadline s (pixels changed:${pixels:- none looked at})"
            cp "$work/window.png" "${shot%.png}-unchanged.png" 2> /dev/null || true
            exit 1
        fi
    done
}

# Mode: the button's text steps to the next mode.
click 73 $(( menu_bar + 78 )) "Mode" mode
cp "$work/window.png" "$after_mode"

# The advanced panel: the window grows by the panel's height, the opener's arrow turns,
# and the panel takes the place of the description bar.
click 512 $(( menu_bar + 378 )) "advanced panel" opener status
cp "$work/window.png" "$after_advanced"
grown=$(xwininfo -id "$window" | awk '/ Height:/ { print $2 }')
if [ "$grown" -ne $(( height + 95 )) ]; then
    report "the advanced panel opened, but the window is $grown px high, not $(( height + 95 ))"
    exit 1
fi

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
