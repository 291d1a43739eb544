#!/usr/bin/env bash
# Instructions per stereo frame (48 kHz, 256-sample blocks, white noise), counted exactly
# with callgrind: processBlock called directly at default and heavy settings, and, when
# Calf's plug-ins are installed, the LV2 bundle and the Calf Vintage Delay + Calf Reverb
# pair through lv2host. Each figure is the difference between a long and a short run
# divided by the frames between them, so start-up and set-up cancel out.
#
#   bench/instructions.sh [BUILD_DIR]      (default build/release; about a minute)
#
# BUILD_DIR needs the targets vantrelle_engine_bench and vantrelle_peer_bench (a
# Release build configured with -DVANTRELLE_BUILD_TESTS=ON). Needs valgrind.
set -euo pipefail

if [ $# -ge 1 ]; then
    build="$(cd "$1" && pwd)"
else
    build="$(cd "$(dirname "$0")/.." && pwd)/build/release"
fi
engine_bench="$build/bench/vantrelle_engine_bench"
peer_bench="$build/bench/vantrelle_peer_bench"
for program in "$engine_bench" "$peer_bench"; do
    if [ ! -x "$program" ]; then
        echo "instructions: no $program; build it with" >&2
        echo "  cmake --build $build --target vantrelle_engine_bench vantrelle_peer_bench" >&2
        exit 2
    fi
done
command -v valgrind >/dev/null || { echo "instructions: valgrind is not installed" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Total instructions of one run of the given command under callgrind.
count() {
    local out="$work/callgrind.out"
    rm -f "$out"
    DISPLAY=:nonexistent HOME="$work" valgrind --tool=callgrind --callgrind-out-file="$out" "$@" >/dev/null 2>"$work/valgrind.log" \
        || { cat "$work/valgrind.log" >&2; exit 2; }
    awk '/^(summary|totals):/ { print $2; exit }' "$out"
}

per_frame() { # instructions-long instructions-short frames-between
    awk -v a="$1" -v b="$2" -v f="$3" 'BEGIN { printf "%.0f", (a - b) / f }'
}

block=256
n=200 # processBlock calls in the short run; the long run makes twice as many
printf '%-40s %s\n' "instructions per stereo frame" ""
for heavy in 0 1; do
    label=$([ $heavy = 1 ] && echo heavy || echo default)
    short=$(VANTRELLE_BENCH_ITERATIONS=$n count "$engine_bench" --benchmark_filter="BM_ProcessBlock/heavy:$heavy")
    long=$(VANTRELLE_BENCH_ITERATIONS=$((2 * n)) count "$engine_bench" --benchmark_filter="BM_ProcessBlock/heavy:$heavy")
    printf '%-40s %s\n' "processBlock, $label" "$(per_frame "$long" "$short" $((n * block)))"
done

# Through lv2host: 1 s and 2 s of audio after 0.5 s of warm-up (187 blocks between them).
status=0
"$peer_bench" --only pair --rounds 1 --seconds 0.001 --warmup 0 >/dev/null || status=$?
if [ "$status" = 77 ]; then
    echo "(Calf's LV2 plug-ins are not installed, Debian package calf-plugins: LV2 figures skipped)"
    exit 0
fi
frames=$(( (96000 / block - 48000 / block) * block ))
for subject in ours heavy pair; do
    case $subject in
        ours) label="LV2 bundle through lv2host, default" ;;
        heavy) label="LV2 bundle through lv2host, heavy" ;;
        pair) label="Calf Vintage Delay + Calf Reverb" ;;
    esac
    short=$(count "$peer_bench" --only $subject --rounds 1 --seconds 1 --warmup 0.5)
    long=$(count "$peer_bench" --only $subject --rounds 1 --seconds 2 --warmup 0.5)
    per=$(per_frame "$long" "$short" $frames)
    printf '%-40s %s\n' "$label" "$per"
    eval "lv2_$subject=$per"
done
awk -v o="$lv2_ours" -v h="$lv2_heavy" -v p="$lv2_pair" 'BEGIN {
    printf "%-40s %.3f\n%-40s %.3f\n", "ratio LV2 default / pair", o / p, "ratio LV2 heavy / pair", h / p }'
