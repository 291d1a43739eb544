#!/bin/sh
# Starts the built standalone on a virtual X display, waits for its window, checks the
# window's size for two stored editor scales, then closes it with a close request and
# checks that it ended cleanly (exit status 0, its state file written on the way out).
#
# usage: standalone_window_test.sh STANDALONE XCLOSEWINDOW WORK-FOLDER
#
# Every wait polls its condition until a deadline; nothing waits a fixed time.
set -eu

app=$1
closer=$2
work=$3
deadline_seconds=60

if [ -z "${VANTRELLE_UNDER_XVFB:-}" ]; then
    rm -rf "$work"
    mkdir -p "$work"
    # A start number of its own, so parallel runs seldom race for the same display.
    export VANTRELLE_UNDER_XVFB=1
    exec xvfb-run -a -n $((300 + $$ % 600)) -e "$work/xvfb.log" -s "-screen 0 1600x1200x24 -noreset" \
        sh "$0" "$app" "$closer" "$work"
fi

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

"$closer" --prepare-display || fail "cannot prepare the virtual display"

# "ID WIDTHxHEIGHT" of the standalone's top-level window, or nothing while there is none.
find_window() {
    xwininfo -root -tree 2>/dev/null \
        | sed -n 's/^ *\(0x[0-9a-f]*\) "Vantrelle_Echo": ("Vantrelle_Echo" "Vantrelle_Echo") *\([0-9]*x[0-9]*\)+.*$/\1 \2/p' \
        | head -n 1
}

# Around the editor the standalone window adds a 4-pixel border on each side, its
# 26-pixel title bar and the 30-pixel notice that audio input is muted (always shown with
# a fresh state: input starts muted).
frame_width=8
frame_height=64

# Opens the menu bar's Save dialog of the window with the given id, as a user's click on
# Save does, and waits until it is listed. The Save button's centre is 633, 71 in the
# window at 100 %: 4 pixels of border, the 26-pixel title bar and the 30-pixel notice
# above the editor, whose Save button spans 599..659 x 1..29.
open_save_dialog() {
    label=$1
    window=$2
    eval "$(xwininfo -id "$window" | sed -n 's/^ *Absolute upper-left X: *\([0-9-]*\)$/wx=\1/p; s/^ *Absolute upper-left Y: *\([0-9-]*\)$/wy=\1/p')"
    end=$(($(date +%s) + deadline_seconds))
    # The first click can come before the editor takes input: clicked again until it shows.
    until xwininfo -root -tree 2>/dev/null | grep -q '"Select save position...":'; do
        [ "$(date +%s)" -ge "$end" ] && fail "$label: no Save dialog within ${deadline_seconds} s"
        xdotool mousemove $((wx + 633)) $((wy + 71)) click 1 || fail "$label: xdotool could not click"
        sleep 0.2
    done
    echo "$label: the Save dialog is open"
}

# A PATH for the standalone on which the framework finds no zenity (only `which`, with which
# it looks), so that it shows its own file dialog instead of the desktop's.
no_zenity_path="$work/no-zenity-bin"
mkdir -p "$no_zenity_path"
ln -sf "$(command -v which)" "$no_zenity_path/which"

# run LABEL STORED-RATIO EDITOR-WIDTH EDITOR-HEIGHT [with-save-dialog [own-dialog]]
run() {
    label=$1
    ratio=$2
    expected="$(($3 + frame_width))x$(($4 + frame_height))"
    home="$work/$label/home"
    settings="$work/$label/settings"
    mkdir -p "$home" "$settings"
    app_path=$PATH
    [ "${6:-}" = "own-dialog" ] && app_path=$no_zenity_path

    if [ -n "$ratio" ]; then
        printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="sizeRatio" val="%s"/>\n</PROPERTIES>\n' \
            "$ratio" > "$settings/Vantrelle_Echo.settings"
    fi

    HOME="$home" VANTRELLE_EDITOR_SETTINGS_DIR="$settings" PATH="$app_path" "$app" > "$work/$label/app.log" 2>&1 &
    pid=$!
    end=$(($(date +%s) + deadline_seconds))
    seen=""

    # The window may be mapped before its content has its final size: wait for the size.
    while :; do
        seen=$(find_window)
        [ "${seen#* }" = "$expected" ] && break
        kill -0 "$pid" 2>/dev/null || fail "$label: the standalone ended before its window showed (see $work/$label/app.log)"
        if [ "$(date +%s)" -ge "$end" ]; then
            kill "$pid" 2>/dev/null || true
            fail "$label: no window of $expected within ${deadline_seconds} s (last seen: '${seen:-none}')"
        fi
        sleep 0.1
    done
    echo "$label: window ${seen%% *} is $expected"

    dialog_programs=""
    if [ "${5:-}" = "with-save-dialog" ]; then
        open_save_dialog "$label" "${seen%% *}"
        dialog_programs=$(pgrep -P "$pid" -x zenity || true)
        if [ "${6:-}" = "own-dialog" ]; then
            [ -z "$dialog_programs" ] || fail "$label: zenity runs, though it is not on the standalone's PATH"
        else
            [ -n "$dialog_programs" ] || fail "$label: the dialog is not the desktop's (zenity)"
        fi
    fi

    # A request that arrives while the application is still starting up can go unseen, so
    # it is repeated every two seconds until the process has ended.
    end=$(($(date +%s) + deadline_seconds))
    polls=0
    while kill -0 "$pid" 2>/dev/null; do
        if [ $((polls % 20)) -eq 0 ]; then
            "$closer" "${seen%% *}" || fail "$label: could not send the close request"
        fi
        if [ "$(date +%s)" -ge "$end" ]; then
            kill -9 "$pid" 2>/dev/null || true
            fail "$label: still running ${deadline_seconds} s after the first close request"
        fi
        polls=$((polls + 1))
        sleep 0.1
    done

    status=0
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || fail "$label: exit status $status"
    # No dialog program left running (one that has ended may wait a moment to be collected).
    for dialog in $dialog_programs; do
        end=$(($(date +%s) + deadline_seconds))
        while state=$(ps -o stat= -p "$dialog") && [ "${state#Z}" = "$state" ]; do
            if [ "$(date +%s)" -ge "$end" ]; then
                kill "$dialog" 2>/dev/null || true
                fail "$label: the dialog program $dialog still runs after the standalone ended"
            fi
            sleep 0.1
        done
    done
    [ -s "$home/.config/Vantrelle_Echo.settings" ] || fail "$label: the standalone did not store its state on closing"
    grep -q 'name="sizeRatio"' "$settings/Vantrelle_Echo.settings" || fail "$label: no sizeRatio in the editor settings"
    echo "$label: closed cleanly after $((polls / 20 + 1)) close request(s) at most"
}

run first-start "" 700 455
run stored-150 1.5 1050 682
run stored-nan nan 700 455
# Closing the window while a dialog is open still ends the application cleanly: the
# desktop's dialog (zenity) where it is installed, and the framework's own.
if command -v zenity > /dev/null; then
    run save-dialog-open "" 700 455 with-save-dialog
else
    echo "save-dialog-open: skipped, zenity is not installed (scripts/setup.sh installs it)"
fi
run save-dialog-open-own "" 700 455 with-save-dialog own-dialog
echo "PASS"
