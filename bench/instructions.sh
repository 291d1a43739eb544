#!/usr/bin/env bash
# Instructions per stereo frame (white noise; by default 48 kHz, 256-sample blocks), counted exactly
# with callgrind: processBlock called directly at default and heavy settings, and, when
# Calf's plug-ins are installed, the LV2 bundle and the Calf Vintage Delay + Calf Reverb
# pair through lv2host. Each figure is the difference between a long and a short run
# divided by the frames between them, so start-up and set-up cancel out.
#
#   bench/instructions.sh [--block N] [--rate HZ] [--bundle DIR] [BUILD_DIR]
#                                          (default build/release; about a minute)
#
# --block and --rate take 256 or 32, and 48000 or 96000 (the engine benchmark's cases);
# --bundle counts another build of the LV2 bundle (by default the one in BUILD_DIR).
#
# BUILD_DIR needs the targets vantrelle_engine_bench and vantrelle_peer_bench (a
# Release build configured with -DVANTRELLE_BUILD_TESTS=ON). Needs valgrind.
set -euo pipefail

block=256
rate=48000
build=""
bundle=()
while [ $# -gt 0 ]; do
    case "$1" in
        --block) block="$2"; shift 2 ;;
        --rate) rate="$2"; shift 2 ;;
        --bundle) bundle=(--bundle "$(cd "$2" && pwd)"); shift 2 ;;
        -*) echo "instructions: unknown option $1" >&2; exit 2 ;;
        *) build="$(cd "$1" && pwd)"; shift ;;
    esac
done
case "$block/$rate" in
    256/48000|32/48000|256/96000|32/96000) ;;
    *) echo "instructions: --block takes 256 or 32, --rate 48000 or 96000" >&2; exit 2 ;;
esac
if [ -z "$build" ]; then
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

n=$((200 * 256 / block)) # processBlock calls in the short run; the long run makes twice as many
printf '%-40s %s\n' "instructions per stereo frame, $rate Hz, $block-sample blocks" ""
for heavy in 0 1; do
    label=$([ $heavy = 1 ] && echo heavy || echo default)
    filter="BM_ProcessBlock/heavy:$heavy/block:$block/rate:$rate/"
    short=$(VANTRELLE_BENCH_ITERATIONS=$n count "$engine_bench" --benchmark_filter="$filter")
    long=$(VANTRELLE_BENCH_ITERATIONS=$((2 * n)) count "$engine_bench" --benchmark_filter="$filter")
    printf '%-40s %s\n' "processBlock, $label" "$(per_frame "$long" "$short" $((n * block)))"
done

# Through lv2host: 1 s and 2 s of audio after 0.5 s of warm-up.
status=0
"$peer_bench" --only pair --rounds 1 --seconds 0.001 --warmup 0 --block "$block" --rate "$rate" >/dev/null || status=$?
if [ "$status" = 77 ]; then
    echo "(Calf's LV2 plug-ins are not installed, Debian package calf-plugins: LV2 figures skipped)"
    exit 0
fi
frames=$(( (2 * rate / block - rate / block) * block ))
for subject in ours heavy pair; do
    case $subject in
        ours) label="LV2 bundle through lv2host, default" ;;
        heavy) label="LV2 bundle through lv2host, heavy" ;;
        pair) label="Calf Vintage Delay + Calf Reverb" ;;
    esac
    short=$(count "$peer_bench" --only $subject --rounds 1 --seconds 1 --warmup 0.5 --block "$block" --rate "$rate" "${bundle[@]}")
    long=$(count "$peer_bench" --only $subject --rounds 1 --seconds 2 --warmup 0.5 --block "$block" --rate "$rate" "${bundle[@]}")
    per=$(per_frame "$long" "$short" $frames)
    printf '%-40s %s\n' "$label" "$per"
    eval "lv2_$subject=$per"
done
awk -v o="$lv2_ours" -v h="$lv2_heavy" -v p="$lv2_pair" 'BEGIN {
    printf "%-40s %.3f\n%-40s %.3f\n", "ratio LV2 default / pair", o / p, "ratio LV2 heavy / pair", h / p }'
