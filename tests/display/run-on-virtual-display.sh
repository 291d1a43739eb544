#!/bin/sh
# Runs a command on a virtual X display of its own (Xvfb, 1280 x 1024 x 24). The server
# picks a free display number itself and reports it once it accepts connections, so
# parallel runs never race for a number.
set -u

dir=$(mktemp -d)
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT INT TERM

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb_pid=$!

# Wait for the display number, at most 60 s.
tries=0
while [ ! -s "$dir/display" ]; do
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
        echo "run-on-virtual-display: Xvfb stopped:" >&2
        cat "$dir/xvfb.log" >&2
        exit 1
    fi
    tries=$((tries + 1))
    if [ "$tries" -gt 600 ]; then
        echo "run-on-virtual-display: Xvfb gave no display within 60 s" >&2
        exit 1
    fi
    sleep 0.1
done

status=0
DISPLAY=":$(head -n 1 "$dir/display")" "$@" || status=$?
exit "$status"
