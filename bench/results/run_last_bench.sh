#!/bin/bash
# "results compare BASE last" over a store of many runs, whole process, two builds side by side:
# interleaved pairs (A B A B ...), the median of each and the median of the pairs' ratios.
#   run_last_bench.sh BEFORE_KESTRELON AFTER_KESTRELON HISTORY_STORE_TOOL [RUNS] [PAIRS]
# Each build gets a store of its own, made by history_store with RUNS runs of three records; the
# older build's copy is taken back to schema version 3 (without the index runs_newest) with the
# sqlite3 tool, as an older build refuses a newer schema.
set -euo pipefail
before=$1 after=$2 maker=$3 runs=${4:-14000} pairs=${5:-21}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$maker" large "$dir/before.db" "$runs" 3 1
cp "$dir/before.db" "$dir/after.db"
sqlite3 "$dir/before.db" "DROP INDEX IF EXISTS runs_newest; UPDATE schema_version SET version = 3;"
export QT_QPA_PLATFORM=offscreen
base=00000001-0000-4000-8000-000000000001
# Each build opens its store once first, so that a migration is not timed.
"$before" results list --last 1 --database "$dir/before.db" >/dev/null
"$after" results list --last 1 --database "$dir/after.db" >/dev/null
ms() { # the command's wall time in milliseconds
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    echo $(((end - start) / 1000))
}
a=() b=() r=()
for ((i = 0; i < pairs; ++i)); do
    x=$(ms "$before" results compare "$base" last --database "$dir/before.db")
    y=$(ms "$after" results compare "$base" last --database "$dir/after.db")
    a+=("$x") b+=("$y") r+=("$(awk -v x="$x" -v y="$y" 'BEGIN { printf "%.4f", y / x }')")
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo "runs: $runs, pairs: $pairs"
echo "before: median $(awk -v u="$(median "${a[@]}")" 'BEGIN { printf "%.1f", u / 1000 }') ms"
echo "after:  median $(awk -v u="$(median "${b[@]}")" 'BEGIN { printf "%.1f", u / 1000 }') ms"
echo "after/before: median ratio $(median "${r[@]}")"
