#!/usr/bin/env bash
# Measures again the figures the README's recipes give: renders each recipe through the
# built LV2 bundle with lv2render (48 kHz, 512-sample blocks) and prints what the README
# states, measured the way it says.
#
#   bench/readme-figures.sh [--lv2render PATH] BUNDLE
#
# BUNDLE: the Vantrelle_Echo.lv2 folder, e.g.
#   build/release/Vantrelle_Echo_artefacts/Release/LV2/Vantrelle_Echo.lv2
# lv2render: --lv2render, else $LV2RENDER, else the one built beside BUNDLE (same build
# folder), else the first one built in this tree. Needs python3 (no modules beyond its own).
#
# - The plucked string (notes 45, 57, 69 with the recipe's settings; the reverb at its
#   default, off, and off with HighPass 20 Hz and LowPass 8 kHz): the time to fall 60 dB,
#   from the loudest to the end of the last window within 60 dB of it, the level being the
#   RMS of both channels over consecutive windows of 100 ms (and 20 ms); the pitch as the
#   period the waveform repeats at 0.1 to 0.6 s after the pluck (autocorrelation).
# - Tuning: note 69's strongest partial (Hann window, 0.1 to 1.1 s after the pluck) at the
#   default tone, with HighPass 20 Hz and LowPass 8 kHz, and with HighPass 20 Hz alone.
# - The ducked vocal echo: the echoes alone under a 1 s tone at -15 dBFS RMS, with and
#   without ducking, in 20 ms windows: the reduction while it sounds and after it stops.
# - Tempo sync: the first echo of a click with Sync Division 1/8 Dot at 100 BPM, and after a
#   change to 120 BPM.
set -euo pipefail

lv2render="${LV2RENDER:-}"
uri="${VANTRELLE_LV2_URI:-https://quorvane.com/plugins/Vantrelle_Echo}"
bundle=""

usage() {
    awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0" >&2
    exit 2
}

while [ $# -gt 0 ]; do
    case "$1" in
        --lv2render) lv2render="$2"; shift 2 ;;
        -h|--help) usage ;;
        -*) echo "readme-figures: unknown option $1" >&2; usage ;;
        *) [ -z "$bundle" ] || usage; bundle="$1"; shift ;;
    esac
done
[ -n "$bundle" ] || usage
if [ ! -f "$bundle/manifest.ttl" ]; then
    echo "readme-figures: $bundle is not an LV2 bundle (no manifest.ttl)" >&2
    exit 2
fi

. "$(dirname "$0")/find-lv2render.sh"
lv2render="$(find_lv2render "$bundle" readme-figures)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

render() {
    local in=$1 out=$2 tail=$3
    shift 3
    "$lv2render" --bundle "$bundle" --uri "$uri" --in "$in" --raw-channels 2 --rate 48000 \
        --out "$work/$out.f32" --tail "$tail" "$@" >/dev/null
}

# Inputs: a click at 0.1 s and another at 2.1 s (4 s), a 440 Hz tone at -15 dBFS RMS from
# 0.5 to 1.5 s. The string has no input: /dev/null is empty raw audio, the tail its length.
python3 - "$work" <<'EOF'
import array, math, sys
rate, work = 48000, sys.argv[1]
clicks = array.array('f', [0.0] * (2 * 4 * rate))
for t in (0.1, 2.1):
    clicks[2 * int(t * rate)] = clicks[2 * int(t * rate) + 1] = 1.0
open(work + '/clicks.f32', 'wb').write(clicks.tobytes())
amplitude = 10 ** (-15 / 20) * math.sqrt(2)
tone = array.array('f', [0.0] * (2 * rate // 2))
for i in range(rate):
    v = amplitude * math.sin(2 * math.pi * 440 * i / rate)
    tone.extend((v, v))
open(work + '/tone.f32', 'wb').write(tone.tobytes())
EOF

string=(--set OPMODE=2 --set FBH4=100 --set GFBL=120 --set GLIDE=10 --set WLH4=100 --set GWL=12)
for note in 45 57 69; do
    pluck=(--midi "$(printf '90%02x64' "$note")@4800" --midi "$(printf '80%02x00' "$note")@52800")
    render /dev/null "string-$note" 8 "${string[@]}" "${pluck[@]}"
    render /dev/null "string-$note-dry" 8 "${string[@]}" --set RDW=0 "${pluck[@]}"
    render /dev/null "string-$note-open" 25 "${string[@]}" --set RDW=0 --set HIPASS=20 --set LOWPASS=8000 "${pluck[@]}"
done
render /dev/null string-69-hp20 3 "${string[@]}" --set RDW=0 --set HIPASS=20 --midi 904564@4800 --midi 804500@52800

echoes=(--set GFBL=60 --set DUCKT=-30 --set GDL=-60 --set RDW=0)
render "$work/tone.f32" ducked 3 "${echoes[@]}" --set DUCKD=100
render "$work/tone.f32" unducked 3 "${echoes[@]}" --set DUCKD=0

render "$work/clicks.f32" tempo 0 --set SYNCDIV=2 --set RDW=0 --set GDL=-60 --tempo 100@0 --tempo 120@48000

python3 - "$work" <<'EOF'
import array, math, sys
rate, work = 48000, sys.argv[1]

def read(name):
    a = array.array('f')
    with open(f'{work}/{name}.f32', 'rb') as f:
        a.frombytes(f.read())
    return a[0::2], a[1::2]

def rms_windows(ch, ms):
    w = rate * ms // 1000
    return [math.sqrt(sum(x * x for c in ch for x in c[i * w:(i + 1) * w]) / (2 * w)) for i in range(len(ch[0]) // w)]

def db(x):
    return 20 * math.log10(x) if x > 0 else float('-inf')

def falls60(ch, ms):
    r = rms_windows(ch, ms)
    loudest = max(range(len(r)), key=r.__getitem__)
    last = max(i for i in range(len(r)) if r[i] >= r[loudest] * 1e-3)
    return (last + 1 - loudest) * ms / 1000

def mono(ch, t0, t1):
    return [(a + b) / 2 for a, b in zip(ch[0][int(t0 * rate):int(t1 * rate)], ch[1][int(t0 * rate):int(t1 * rate)])]

def period_pitch(ch, expected):
    x = mono(ch, 0.2, 0.7)
    p = rate / expected
    lo, hi = int(p * 0.92), int(p * 1.08) + 1
    n = len(x) - hi - 1
    def r(lag):
        a, b = x[:n], x[lag:lag + n]
        return sum(u * v for u, v in zip(a, b)) / math.sqrt(sum(u * u for u in a) * sum(v * v for v in b))
    values = {lag: r(lag) for lag in range(lo - 1, hi + 2)}
    best = max(range(lo, hi + 1), key=values.__getitem__)
    y0, y1, y2 = values[best - 1], values[best], values[best + 1]
    return rate / (best + 0.5 * (y0 - y2) / (y0 - 2 * y1 + y2))

def strongest_partial(ch, lo, hi):
    x = mono(ch, 0.2, 1.2)
    n = len(x)
    x = [v * (0.5 - 0.5 * math.cos(2 * math.pi * i / (n - 1))) for i, v in enumerate(x)]
    def power(f):
        k = 2 * math.cos(2 * math.pi * f / rate)
        s1 = s2 = 0.0
        for v in x:
            s1, s2 = v + k * s1 - s2, s1
        return s1 * s1 + s2 * s2 - k * s1 * s2
    coarse = max((lo + i for i in range(int(hi - lo) + 1)), key=power)
    return max((coarse - 1.5 + 0.05 * i for i in range(61)), key=power)

print('A plucked string from MIDI (falls 60 dB: 100 ms windows, 20 ms in brackets)')
print('note  pitch        reverb default   reverb off       HighPass 20 Hz, LowPass 8 kHz, reverb off')
for note, f in ((45, 110.0), (57, 220.0), (69, 440.0)):
    row = [read(f'string-{note}{v}') for v in ('', '-dry', '-open')]
    pitches = sorted(period_pitch(ch, f) for ch in row)
    pitch = f'{pitches[0]:.1f}' if round(pitches[0], 1) == round(pitches[-1], 1) else f'{pitches[0]:.1f}-{pitches[-1]:.1f}'
    cells = [f'{falls60(ch, 100):.1f} s ({falls60(ch, 20):.1f} s)' for ch in row]
    print(f'{note:4}  {pitch:11}  {cells[0]:15}  {cells[1]:15}  {cells[2]}')

print('\nTuning, note 69: strongest partial')
for name, label in (('string-69-dry', 'HighPass 80 Hz, LowPass 4.5 kHz'), ('string-69-open', 'HighPass 20 Hz, LowPass 8 kHz'),
                    ('string-69-hp20', 'HighPass 20 Hz, LowPass 4.5 kHz')):
    f = strongest_partial(read(name), 420, 460)
    print(f'  {label}: {f:.1f} Hz ({1200 * math.log2(f / 440):+.0f} cents)')

print('\nA ducked vocal echo (echoes alone, 20 ms windows; the tone stops at 1.5 s)')
on, off = rms_windows(read('ducked'), 20), rms_windows(read('unducked'), 20)
def mean_db(r, t0, t1):
    seg = r[round(t0 / 0.02):round(t1 / 0.02)]
    return db(math.sqrt(sum(v * v for v in seg) / len(seg)))
print(f'  while it sounds (1.1-1.5 s): {mean_db(on, 1.1, 1.5):.1f} dBFS ducked, {mean_db(off, 1.1, 1.5):.1f} dBFS without')
stop = round(1.5 / 0.02)
for after in (0.1, 0.25, 0.3, 0.35):
    i = stop + round(after / 0.02)
    print(f'  {after:.2f} s after it stops: {db(on[i]) - db(off[i]):+.1f} dB')
back = next(i for i in range(stop, len(on)) if abs(db(on[i]) - db(off[i])) < 0.1)
print(f'  back to within 0.1 dB {(back - stop) * 0.02:.2f} s after it stops')

print('\nTempo sync, 1/8 Dot (first echo of a click)')
left = read('tempo')[0]
for click, bpm in ((4800, 100), (100800, 120)):
    segment = left[click + 100:click + rate]
    peak = max(range(len(segment)), key=lambda k: abs(segment[k]))
    print(f'  at {bpm} BPM: {(peak + 100) / 48:.1f} ms ({peak + 100} samples)')
EOF
