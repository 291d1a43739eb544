#!/usr/bin/env bash
# The built LV2 and VST3 in Ardour, headless: Ardour's Lua session tool (ardour7-lua, from
# Debian's ardour package) with its dummy audio back end runs ArdourValues.lua once per
# format in a temporary home folder that holds only this build's bundles.
#
#   ardour_values_test.sh <LV2 bundle folder> <VST3 bundle folder> <LV2 URI>
#
# Exit status 0 when both pass, 1 when either fails, 77 (skipped) when Ardour is not
# installed.
set -euo pipefail

ardour_lib=/usr/lib/ardour7
if ! command -v ardour7-lua >/dev/null || [ ! -x "$ardour_lib/ardour-vst3-scanner" ]; then
    echo "SKIPPED: Ardour 7 is not installed (ardour7-lua and $ardour_lib/ardour-vst3-scanner come" \
         "with Debian's ardour package; scripts/setup.sh installs it)"
    exit 77
fi

lv2_bundle=$(cd "$1" && pwd)
vst3_bundle=$(cd "$2" && pwd)
lv2_uri=$3
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
mkdir -p "$HOME/.lv2" "$HOME/.vst3"
ln -s "$lv2_bundle" "$HOME/.lv2/"
ln -s "$vst3_bundle" "$HOME/.vst3/"
export LV2_PATH=$HOME/.lv2
# No display: the plug-ins' framework would otherwise connect to ":0.0" when DISPLAY is
# unset, and a virtual display of another test that comes and goes there ends the host.
export DISPLAY=:nonexistent

# Ardour loads a VST3 only once its scanner has described it in Ardour's cache.
vst3_link=$HOME/.vst3/$(basename "$vst3_bundle")
LD_LIBRARY_PATH=$ardour_lib timeout 120 "$ardour_lib/ardour-vst3-scanner" -f "$vst3_link" >"$work/scan.log" 2>&1 || {
    cat "$work/scan.log"
    echo "FAIL: Ardour's VST3 scanner did not describe the bundle"
    exit 1
}
vst3_id=$(sed -n 's/.*<VST3Info uid="\([0-9A-F]*\)".*/\1/p' "$HOME"/.cache/ardour7/vst/*.v3i | head -n 1)
if [ -z "$vst3_id" ]; then
    cat "$work/scan.log"
    echo "FAIL: no VST3 class ID in Ardour's cache"
    exit 1
fi

status=0
for format in LV2 VST3; do
    if [ "$format" = LV2 ]; then id=$lv2_uri; else id=$vst3_id; fi
    log=$work/$format.log
    FORMAT=$format PLUGIN=$id SESSION_DIR=$work/session-$format \
        timeout 300 ardour7-lua "$here/ArdourValues.lua" >"$log" 2>&1 || true
    grep -E '^(ok|note|FAIL|RESULT) ' "$log" || true
    if ! grep -qx 'RESULT pass' "$log"; then
        echo "--- $format: Ardour's whole output"
        cat "$log"
        status=1
    fi
done
exit $status
