#!/usr/bin/env bash
# What a running process costs while it idles, for the whole process: processor time (user
# plus system, all threads, from /proc/PID/stat) over a window, as a share of one core, and
# how often each thread woke up (voluntary context switches, from /proc/PID/task/*/status).
#
#   bench/idle-process.sh PID [SECONDS]      (SECONDS: 20 by default)
#
# Examples (see docs/PERFORMANCE.md): the standalone with its editor open, no audio
# device, on a virtual display; jalv holding the LV2 with a dummy JACK server.
set -euo pipefail

pid=${1:?usage: idle-process.sh PID [SECONDS]}
seconds=${2:-20}
ticks=$(getconf CLK_TCK)

cpu_ticks() { awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$pid/stat"; }

# tid name voluntary-switches processor-ns, one line per thread
switches() {
    for task in /proc/"$pid"/task/*; do
        [ -r "$task/status" ] || continue
        printf '%s %s %s %s\n' "${task##*/}" "$(tr ' ' '_' < "$task/comm")" \
            "$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$task/status")" "$(cut -d' ' -f1 "$task/schedstat")"
    done | sort -n
}

before_switches=$(switches)
before_cpu=$(cpu_ticks)
start=$(date +%s.%N)
sleep "$seconds"
after_cpu=$(cpu_ticks)
end=$(date +%s.%N)
after_switches=$(switches)

awk -v a="$before_cpu" -v b="$after_cpu" -v t="$ticks" -v s="$start" -v e="$end" -v p="$pid" \
    'BEGIN { printf "process %s over %.1f s: %.2f %% of one core\n", p, e - s, 100 * (b - a) / t / (e - s) }'

join <(echo "$before_switches") <(echo "$after_switches") |
    awk -v s="$start" -v e="$end" '{ total += $6 - $3; printf "  thread %s %s: %.2f %% of one core, %.1f wake-ups a second\n", $1, $2, ($7 - $4) / 1e7 / (e - s), ($6 - $3) / (e - s) }
                                   END { printf "  all threads: %.1f wake-ups a second\n", total / (e - s) }'
