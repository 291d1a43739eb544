#!/usr/bin/env bash
# Checks that two builds of the LV2 bundle sound the same, bit for bit: renders the same
# fixed white noise (stereo, 48 kHz, 256-sample blocks) through each with lv2render in
# eight cases (default and heavy settings, deep modulation, settings that glide while it
# plays, the reverb before and after the echo, the two MIDI modes played) and prints, for
# each, "identical" or the largest difference.
#
#   bench/compare-renders.sh [--seconds S] [--lv2render PATH] BUNDLE_A BUNDLE_B
#
# BUNDLE_A/B: the Vantrelle_Echo.lv2 folders, e.g.
#   build/release/Vantrelle_Echo_artefacts/Release/LV2/Vantrelle_Echo.lv2
# lv2render: --lv2render, else $LV2RENDER, else the one built beside BUNDLE_A (same build
# folder), else the first one built in this tree.
# Exit status: 0 when every render is identical, 1 when one differs, 2 on an error.
set -euo pipefail

seconds=20
lv2render="${LV2RENDER:-}"
uri="${VANTRELLE_LV2_URI:-https://quorvane.com/plugins/Vantrelle_Echo}"
bundles=()

usage() {
    awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0" >&2
    exit 2
}

while [ $# -gt 0 ]; do
    case "$1" in
        --seconds) seconds="$2"; shift 2 ;;
        --lv2render) lv2render="$2"; shift 2 ;;
        -h|--help) usage ;;
        -*) echo "compare-renders: unknown option $1" >&2; usage ;;
        *) bundles+=("$1"); shift ;;
    esac
done
[ ${#bundles[@]} -eq 2 ] || usage

for b in "${bundles[@]}"; do
    if [ ! -f "$b/manifest.ttl" ]; then
        echo "compare-renders: $b is not an LV2 bundle (no manifest.ttl)" >&2
        exit 2
    fi
done

. "$(dirname "$0")/find-lv2render.sh"
lv2render="$(find_lv2render "${bundles[0]}" compare-renders)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Fixed white noise: the same bytes on every machine (Python's Mersenne Twister, seed 1).
python3 - "$work/noise.f32" "$seconds" <<'EOF'
import array, random, sys
frames = int(float(sys.argv[2]) * 48000)
rng = random.Random(1)
samples = array.array('f', (0.5 * (2.0 * rng.random() - 1.0) for _ in range(2 * frames)))
with open(sys.argv[1], 'wb') as f:
    samples.tofile(f)
EOF

# The cases: a name and the lv2render options that make it. Heavy: all four heads out and
# in the loop, feedback held at the SAFE limit, drive 12 dB, modulation on, the largest
# reverb with the longest decay, half wet, ducking on.
heavy="--set EAH1=1 --set EAH2=1 --set EAH3=1 --set FBAH1=1 --set FBAH2=1 --set FBAH3=1
       --set FBH1=60 --set FBH2=60 --set FBH3=60 --set FBH4=60 --set GFBL=120
       --set DRIVE=12 --set DMD=2 --set DMR=0.8 --set RSIZEF=1 --set RDC=20 --set RDW=50 --set RMD=1 --set DUCKD=50"
# Three heads, panned apart, each LFO shape in turn with a stereo offset, deep and fast.
modulated="--set EAH1=1 --set EAH3=1 --set FBAH3=1 --set PH1=-40 --set PH3=30 --set FBPH3=-25
           --set DMD=9 --set DMR=3 --set DMSO=90 --set DMW=0 --set DMW=2@192000 --set DMW=3@384000 --set DMW=4@576000"
# The delay time, the spacing and the pans, levels, tone, drive and gains move while it
# plays, so whole stretches glide. SAFE is off: its limit reaches the global feedback
# through the processor's timer, at no fixed sample, which no two runs share.
gliding="--set SYNCACTIVE=0 --set SAFE=0 --set GDT=300 --set GLIDE=700 --set EAH2=1 --set FBAH2=1
         --set GDT=90@96000 --set GTS=7@96000 --set GDT=1200@240000 --set GLIDE=40@400000 --set GDT=25@400000
         --set PH4=45@150000 --set FBPH4=-45@150000 --set WLH4=30@200000 --set FBH2=85@200000
         --set LOWPASS=900@260000 --set HIPASS=600@300000 --set DRIVE=18@330000 --set GWL=-9@360000
         --set GFBL=70@380000 --set DMD=1.5@430000 --set DMSO=180@470000 --set DMR=6@500000 --set EAH4=0@700000"
# The reverb before and after the echo, half wet and long.
pre="--set RR=0 --set RDW=60 --set RDC=8 --set GFBL=90"
post="--set RR=1 --set RDW=60 --set RDC=8 --set GFBL=90 --set DMD=1"
# Notes set the delay time and pluck the loop; legato, repeated notes and all notes off.
midi="--set OPMODE=2 --set GFBL=95 --set GLIDE=30 --set EAH2=1 --set FBAH2=1
      --midi 903c64@24000 --midi 803c00@120000 --midi 904570@150000 --midi 904870@200000 --midi 804800@260000
      --midi 804500@300000 --midi 902450@340000 --midi b07b00@500000 --midi 905440@520000 --midi 805400@700000"
# Notes only tune the loop, which the noise excites.
tuned="--set OPMODE=1 --set GFBL=100 --set DRIVE=6 --midi 903964@1000 --midi 904064@200000 --midi 803900@200000
       --midi 804000@600000"
cases=(default heavy modulated gliding pre post midi tuned)

render() { # bundle out lv2render-options...
    local bundle="$1" out="$2"
    shift 2
    "$lv2render" --bundle "$bundle" --uri "$uri" --in "$work/noise.f32" --raw-channels 2 --rate 48000 \
        --block 256 --out "$out" "$@"
}

status=0
for setting in "${cases[@]}"; do
    if [ "$setting" = default ]; then
        options=""
    else
        options="${!setting}"
    fi
    # shellcheck disable=SC2086 # the options are words
    render "${bundles[0]}" "$work/a.f32" $options >/dev/null || exit 2
    # shellcheck disable=SC2086
    render "${bundles[1]}" "$work/b.f32" $options >/dev/null || exit 2

    if cmp -s "$work/a.f32" "$work/b.f32"; then
        echo "$setting: identical (${seconds} s, $(( $(stat -c %s "$work/a.f32") / 4 )) samples)"
    else
        status=1
        python3 - "$work/a.f32" "$work/b.f32" "$setting" <<'EOF'
import array, math, sys
a, b = array.array('f'), array.array('f')
for arr, path in ((a, sys.argv[1]), (b, sys.argv[2])):
    with open(path, 'rb') as f:
        arr.frombytes(f.read())
if len(a) != len(b):
    print(f"{sys.argv[3]}: DIFFERENT lengths ({len(a)} and {len(b)} samples)")
    sys.exit(0)
worst, where, first, count = 0.0, 0, None, 0
for i, (x, y) in enumerate(zip(a, b)):
    if x != y and not (math.isnan(x) and math.isnan(y)):
        count += 1
        if first is None:
            first = i
        d = abs(x - y) if not (math.isnan(x) or math.isnan(y)) else math.inf
        if d > worst:
            worst, where = d, i
peak = max((abs(v) for v in a if not math.isnan(v)), default=0.0)
print(f"{sys.argv[3]}: DIFFERENT: max abs difference {worst:.3g} "
      f"({20 * math.log10(worst / peak) if worst > 0 and peak > 0 and math.isfinite(worst) else float('nan'):.1f} dB re the peak {peak:.3g}) "
      f"at frame {where // 2} channel {where % 2}; {count} of {len(a)} samples differ, the first at frame {first // 2}")
EOF
    fi
done
exit $status
