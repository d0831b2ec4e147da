#!/usr/bin/env bash
# The History window's and the reports' benchmarks, and the report command end to end: the
# median wall time of the real program writing the report of a run of 1,000 records (against
# itself as its baseline), over several runs.
# usage: bench/history/run_history_bench.sh [BUILD-DIRECTORY] [REPETITIONS]
set -euo pipefail
build=${1:-build}
repetitions=${2:-15}
work=$(mktemp -d /tmp/kshistorybench.XXXXXX)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data"
unset DISPLAY WAYLAND_DISPLAY
"$build/bench/history/history_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null
"$build/tests/history/history_store" large "$work/run.db" 1 1000 1
times=()
for _ in $(seq "$repetitions"); do
    start=$(date +%s%N)
    "$build/bin/kestrelon" results report last --baseline last -o "$work/report.html" --database "$work/run.db"
    end=$(date +%s%N)
    times+=($(((end - start) / 1000)))
done
printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END {
    printf "kestrelon results report of 1,000 records: median %.1f ms, min %.1f ms, max %.1f ms over %d runs\n",
        t[int((NR + 1) / 2)] / 1000, t[1] / 1000, t[NR] / 1000, NR }'
ls -l "$work/report.html" | awk '{ print "report size", $5, "bytes" }'
