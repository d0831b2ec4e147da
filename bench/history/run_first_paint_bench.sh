#!/usr/bin/env bash
# The History window's time to its first screen over 10,000 and over 1,000,000 records (runs of 50
# records on three machines: 200 and 20,000 runs), interleaved, pinned to one processor.
# usage: bench/history/run_first_paint_bench.sh [BUILD-DIRECTORY] [PAIRS] [PROCESSOR]
set -euo pipefail
build=${1:-build}
pairs=${2:-11}
cpu=${3:-13}
work=$(mktemp -d /tmp/ksfirstpaint.XXXXXX)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data" QT_QPA_PLATFORM=offscreen
"$build/tests/history/history_store" large "$work/10k.db" 200 50 3
"$build/tests/history/history_store" large "$work/1m.db" 20000 50 3
taskset -c "$cpu" "$build/bench/history/history_first_paint" "$work/10k.db" "$work/1m.db" "$pairs" 2>/dev/null
