#!/usr/bin/env bash
# Checks that two builds of the LV2 bundle sound the same, bit for bit: renders the same
# fixed white noise (stereo, 48 kHz, 256-sample blocks) through each at default and at
# heavy settings with lv2render, and prints "identical" or the largest difference.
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

if [ -z "$lv2render" ]; then
    root="$(cd "$(dirname "$0")/.." && pwd)"
    # <build>/Vantrelle_Echo_artefacts/<config>/LV2/Vantrelle_Echo.lv2
    beside="$(cd "${bundles[0]}/../../../.." && pwd)/tools/lv2host/lv2render"
    for candidate in "$beside" "$root"/build/release/tools/lv2host/lv2render "$root"/build/debug/tools/lv2host/lv2render \
                     "$root"/build/*/tools/lv2host/lv2render; do
        if [ -x "$candidate" ]; then
            lv2render="$candidate"
            break
        fi
    done
fi
if [ -z "$lv2render" ] || [ ! -x "$lv2render" ]; then
    echo "compare-renders: no lv2render found; build the lv2render target or pass --lv2render PATH" >&2
    exit 2
fi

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

# Heavy: all four heads out and in the loop, feedback held at the SAFE limit, drive
# 12 dB, modulation on, the largest reverb with the longest decay, half wet, ducking on.
heavy=(EAH1=1 EAH2=1 EAH3=1 FBAH1=1 FBAH2=1 FBAH3=1 FBH1=60 FBH2=60 FBH3=60 FBH4=60 GFBL=120
       DRIVE=12 DMD=2 DMR=0.8 RSIZEF=1 RDC=20 RDW=50 RMD=1 DUCKD=50)

render() { # bundle out settings...
    local bundle="$1" out="$2"
    shift 2
    local sets=()
    for s in "$@"; do
        sets+=(--set "$s")
    done
    "$lv2render" --bundle "$bundle" --uri "$uri" --in "$work/noise.f32" --raw-channels 2 --rate 48000 \
        --block 256 --out "$out" ${sets[@]+"${sets[@]}"}
}

status=0
for setting in default heavy; do
    if [ "$setting" = heavy ]; then
        settings=("${heavy[@]}")
    else
        settings=()
    fi
    render "${bundles[0]}" "$work/a.f32" ${settings[@]+"${settings[@]}"} || exit 2
    render "${bundles[1]}" "$work/b.f32" ${settings[@]+"${settings[@]}"} || exit 2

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
