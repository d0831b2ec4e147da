#!/usr/bin/env bash
# The results store's costs, side by side:
#  1. recording: "kestrelon run cpu --repeat 10" with the store (SQLite) and with --no-store,
#     interleaved in pairs; the ratio of the medians of the whole run's wall time, and per test
#     the ratio of the median measured times (recording must not reach inside them);
#  2. the insert rate into SQLite and into a private PostgreSQL 15 (store_bench);
#  3. "kestrelon results compare" of two runs of 1,000 records each: the median wall time.
# Usage: bench/results/run_results_bench.sh BUILD_DIR [PAIRS]
# KS_BENCH_CPU=N pins the recording runs to processor N (steadier figures on a shared machine).
set -u
build=$(cd "${1:?usage: run_results_bench.sh BUILD_DIR [PAIRS]}" && pwd)
pairs=${2:-5}
prog=$build/bin/kestrelon
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; }
. "$here/../../tests/results/lib.sh"
. "$here/../../tests/results/pg_cluster.sh"
trap 'pg_remove; rm -rf "$work"' EXIT

echo "== cost of recording: kestrelon run cpu --repeat 10, store on / off, $pairs interleaved pairs"
now() { date +%s.%N; }
for i in $(seq 1 "$pairs"); do
    for mode in on off; do
        flag=$([ $mode = off ] && echo --no-store)
        start=$(now)
        # shellcheck disable=SC2086
        ${KS_BENCH_CPU:+taskset -c "$KS_BENCH_CPU"} "$prog" run cpu --repeat 10 --set LOGOFF $flag \
            --json "$work/$mode-$i.json" >/dev/null 2>&1 || fail "run $mode $i"
        end=$(now)
        echo "$mode $(python3 -c "print($end - $start)")" >>"$work/walls.txt"
    done
done
python3 - "$work" "$pairs" <<'PY'
import json, statistics, sys
work, pairs = sys.argv[1], int(sys.argv[2])
walls = {"on": [], "off": []}
for line in open(work + "/walls.txt"):
    mode, t = line.split(); walls[mode].append(float(t))
on, off = statistics.median(walls["on"]), statistics.median(walls["off"])
ratios = [a / b for a, b in zip(walls["on"], walls["off"])]
print("whole run: median %.3f s with the store, %.3f s without: %.4fx (median of pair ratios %.4fx)"
      % (on, off, on / off, statistics.median(ratios)))
tests = {}
for mode in ("on", "off"):
    for i in range(1, pairs + 1):
        for r in json.load(open("%s/%s-%d.json" % (work, mode, i)))["records"]:
            tests.setdefault(r["test"], {"on": [], "off": []})[mode].append(r["elapsed_s"])
print("inside the timed intervals (median measured seconds, with / without the store):")
for test, v in tests.items():
    a, b = statistics.median(v["on"]), statistics.median(v["off"])
    print("  %-14s %.6f / %.6f = %.4fx" % (test, a, b, a / b))
PY

echo "== insert rate"
if pg_init; then
    export KS_BENCH_DATABASE=$pg_url
fi
"$build/bench/results/store_bench" --benchmark_counters_tabular=true 2>&1 | grep -E 'Each|Run|Benchmark'

echo "== results compare of two runs of 1,000 records"
export KESTRELON_DATABASE=$work/compare.db
for label in base new; do
    "$prog" run sieve dhrystone --repeat 100 --set SIEVE=1 --set DHRYSTONE=1 --set LOGOFF --label $label >/dev/null 2>&1
    for _ in 2 3 4 5; do
        "$prog" run sieve dhrystone --repeat 100 --set SIEVE=1 --set DHRYSTONE=1 --set LOGOFF --label $label >/dev/null 2>&1
    done
done
# Five runs of 200 make 1,000 records a side: merge each side's records into one run.
python3 - "$KESTRELON_DATABASE" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
for label in ("base", "new"):
    ids = [r[0] for r in db.execute("SELECT run_id FROM runs WHERE label = ? ORDER BY started_utc", (label,))]
    keep = ids[0]
    offset = db.execute("SELECT COUNT(*) FROM records WHERE run_id = ?", (keep,)).fetchone()[0]
    for other in ids[1:]:
        db.execute("UPDATE records SET run_id = ?, seq = seq + ? WHERE run_id = ?", (keep, offset, other))
        offset += 200
        db.execute("DELETE FROM statistics WHERE run_id = ?", (other,))
        db.execute("DELETE FROM runs WHERE run_id = ?", (other,))
    print(label, keep, db.execute("SELECT COUNT(*) FROM records WHERE run_id = ?", (keep,)).fetchone()[0], "records")
db.commit()
PY
base=$("$prog" results list | awk '/\[base\]/ {print $1}')
new=$("$prog" results list | awk '/\[new\]/ {print $1}')
for i in $(seq 1 15); do
    start=$(now)
    "$prog" results compare "$base" "$new" >"$work/compare.txt" || fail "compare"
    end=$(now)
    python3 -c "print($end - $start)" >>"$work/compare_times.txt"
done
cat "$work/compare.txt"
python3 -c "
import statistics
t = [float(x) for x in open('$work/compare_times.txt')]
print('compare wall time: median %.1f ms, min %.1f ms over %d runs' % (statistics.median(t) * 1000, min(t) * 1000, len(t)))"
