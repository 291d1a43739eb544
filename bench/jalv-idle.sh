#!/usr/bin/env bash
# A real host holding the LV2 with no window: jalv (console) on a dummy JACK server of its
# own, measured for the whole jalv process with bench/idle-process.sh. The dummy server runs
# jalv's audio callback, so this is the instance loaded and running silence, no editor.
#
#   bench/jalv-idle.sh LV2-BUNDLE-FOLDER [SECONDS [URI]]     (SECONDS: 20 by default)
#
# LV2-BUNDLE-FOLDER is the folder holding Vantrelle_Echo.lv2, e.g.
# build/release/Vantrelle_Echo_artefacts/Release/LV2. URI: another plug-in to compare
# with, found in that folder or the system's LV2 folders (e.g. Calf Vintage Delay,
# http://calf.sourceforge.net/plugins/VintageDelay). VANTRELLE_IDLE_SETTLE: seconds left out
# after the ports appear, before the window starts (3 by default).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bundles=$(cd "${1:?usage: jalv-idle.sh LV2-BUNDLE-FOLDER [SECONDS]}" && pwd)
seconds=${2:-20}
uri=${3:-https://quorvane.com/plugins/Vantrelle_Echo}
server=vantrelle-idle-$$

work=$(mktemp -d)
cleanup() {
    [ -n "${jalv:-}" ] && kill "$jalv" 2>/dev/null || true
    [ -n "${jack:-}" ] && kill "$jack" 2>/dev/null || true
    [ -n "${holder:-}" ] && kill "$holder" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

jackd -n "$server" -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 &
jack=$!
JACK_DEFAULT_SERVER=$server jack_wait -w -t 30 > /dev/null 2>&1

# jalv reads commands from its standard input: keep it open and empty.
mkfifo "$work/stdin"
sleep infinity > "$work/stdin" &
holder=$!
HOME="$work" LV2_PATH="$bundles:/usr/lib/lv2:/usr/local/lib/lv2" JACK_DEFAULT_SERVER=$server DISPLAY=:nonexistent \
    jalv -n vantrelle "$uri" < "$work/stdin" > "$work/jalv.log" 2>&1 &
jalv=$!

# Wait (30 s at most) for jalv's ports to show on the server.
ports=false
for _ in $(seq 300); do
    JACK_DEFAULT_SERVER=$server jack_lsp 2>/dev/null | grep -q '^vantrelle:' && { ports=true; break; }
    kill -0 "$jalv" 2>/dev/null || { echo "jalv ended:" >&2; cat "$work/jalv.log" >&2; exit 1; }
    sleep 0.1
done
if [ "$ports" != true ]; then
    echo "jalv's ports did not appear within 30 s:" >&2
    cat "$work/jalv.log" >&2
    exit 1
fi
# Start-up work (the plug-in's first blocks, jalv's own set-up) is left out of the window.
sleep "${VANTRELLE_IDLE_SETTLE:-3}"

"$here/idle-process.sh" "$jalv" "$seconds"
