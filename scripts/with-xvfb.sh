#!/usr/bin/env bash
# Runs a command on a virtual X display of its own: with-xvfb.sh COMMAND [ARGS...]
# Xvfb picks a free display number itself (-displayfd), so commands started at the same
# time never race for one. The display is gone when the command ends.
set -euo pipefail

tmp=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$tmp"' EXIT

# Xvfb writes the number once it accepts connections; allow it 30 s on a loaded machine.
for _ in $(seq 300); do
    [ -s "$tmp/display" ] && break
    if ! kill -0 "$xvfb" 2>/dev/null; then
        echo "with-xvfb: Xvfb ended at start:" >&2
        cat "$tmp/xvfb.log" >&2
        exit 1
    fi
    sleep 0.1
done
if [ ! -s "$tmp/display" ]; then
    echo "with-xvfb: Xvfb gave no display number within 30 s" >&2
    exit 1
fi

export DISPLAY=":$(head -n 1 "$tmp/display")"
"$@"
