#!/usr/bin/env bash
# The History window's and the reports' benchmarks, and the report command end to end: the
# median wall time of the real program writing the report of a run of 1,000 records (against
# itself as its baseline), interleaved with the JSON export of the same run.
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
# Interleaved with the export of the same run to JSON (the same run read from the store, without
# charts): report, export, report, export, ...
report=()
export_=()
stamp() { date +%s%N; }
for _ in $(seq "$repetitions"); do
    start=$(stamp)
    "$build/bin/kestrelon" results report last --baseline last -o "$work/report.html" --database "$work/run.db"
    middle=$(stamp)
    "$build/bin/kestrelon" results export last --json -o "$work/run.json" --database "$work/run.db"
    end=$(stamp)
    report+=($(((middle - start) / 1000)))
    export_+=($(((end - middle) / 1000)))
done
median() { printf '%s\n' "$@" | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }
r=$(median "${report[@]}")
e=$(median "${export_[@]}")
awk -v r="$r" -v e="$e" -v n="$repetitions" 'BEGIN {
    printf "kestrelon results report of 1,000 records: median %.1f ms; results export --json of the same run: %.1f ms; ratio %.2f (%d interleaved pairs)\n", r / 1000, e / 1000, r / e, n }'
ls -l "$work/report.html" | awk '{ print "report size", $5, "bytes" }'
