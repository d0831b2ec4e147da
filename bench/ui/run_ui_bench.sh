#!/usr/bin/env bash
# Runs the user-interface benchmarks on Qt's offscreen platform and prints the medians.
# usage: bench/ui/run_ui_bench.sh BUILD-DIRECTORY [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-15}
bench="$build/bench/ui/ui_bench"
export QT_QPA_PLATFORM=offscreen
startups=(); mains=(); memory=()
for _ in $(seq "$runs"); do
    # From just before the process is started to the idle window, process loading included.
    launched=$(date +%s%N)
    out=$("$bench" startup)
    idle=$(awk '/^idle_at_realtime_ns/ {print $2}' <<<"$out")
    startups+=("$(awk -v us="$(( (idle - launched) / 1000 ))" 'BEGIN {printf "%.1f", us / 1000}')")
    mains+=("$(awk '/^main_to_idle/ {print $2}' <<<"$out")")
    memory+=("$(awk '/^resident_at_idle/ {print $2}' <<<"$out")")
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
echo "start to idle window: median $(median "${startups[@]}") ms over $runs runs (min $(printf '%s\n' "${startups[@]}" | sort -g | head -1), max $(printf '%s\n' "${startups[@]}" | sort -g | tail -1))"
echo "  of which from main() to idle: median $(median "${mains[@]}") ms"
echo "resident memory at idle: median $(median "${memory[@]}") MB"
echo "main-thread timer during a run of all CPU tests:"
"$bench" responsive
echo "the CPU tests x 10 with the status line shown and hidden, interleaved pairs:"
"$bench" progress 5
