#!/usr/bin/env bash
# Runs the user-interface benchmarks on Qt's offscreen platform and prints the medians.
# usage: bench/ui/run_ui_bench.sh BUILD-DIRECTORY [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-15}
bench="$build/bench/ui/ui_bench"
export QT_QPA_PLATFORM=offscreen
startups=(); memory=()
for _ in $(seq "$runs"); do
    out=$("$bench" startup)
    startups+=("$(awk '/^startup_to_idle/ {print $2}' <<<"$out")")
    memory+=("$(awk '/^resident_at_idle/ {print $2}' <<<"$out")")
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
echo "start to idle window: median $(median "${startups[@]}") ms over $runs runs (min $(printf '%s\n' "${startups[@]}" | sort -g | head -1), max $(printf '%s\n' "${startups[@]}" | sort -g | tail -1))"
echo "resident memory at idle: median $(median "${memory[@]}") MB"
echo "main-thread timer during a run of all CPU tests:"
"$bench" responsive
