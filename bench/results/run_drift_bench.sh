#!/usr/bin/env bash
# Verdicts against run-to-run drift, on this machine:
#  - PAIRS pairs of back-to-back identical runs of the 7 CPU tests (counts fitted once, then the
#    same counts for every run; pinned to one processor): how many of the 7 x PAIRS comparisons
#    come out better or worse;
#  - PAIRS pairs of a quiet run against a run whose processor is shared with a busy loop: in how
#    many pairs the busy run is called worse (most of its tests worse).
# Each is counted twice from the same runs: with the verdicts of "kestrelon results compare" (the
# U test and the drift threshold) and with the U test alone at p < 0.05 (what compare said before
# the threshold). The quiet runs go into one store, pair after pair, so each comparison sees the
# earlier runs a user's store would hold; each busy run goes into a copy of that store, so it is
# judged against the machine's quiet history and never becomes part of it.
# Usage: bench/results/run_drift_bench.sh BUILD_DIR [PAIRS] [CPU]
# KS_DRIFT_KEEP=1 keeps the store and the comparisons' JSON; KS_DRIFT_REPEAT and KS_DRIFT_FIT set
# the repetitions (10) and the fitting target in seconds (0.1); KS_DRIFT_ANALYSE=DIR gives the
# figures of a kept directory again.
set -u
build=$(cd "${1:?usage: run_drift_bench.sh BUILD_DIR [PAIRS] [CPU]}" && pwd)
pairs=${2:-10}
cpu=${3:-13}
prog=$build/bin/kestrelon
work=$(mktemp -d /tmp/ksdrift.XXXXXX)
busy=
cleanup() {
    [ -n "$busy" ] && kill "$busy" 2>/dev/null
    if [ -n "${KS_DRIFT_KEEP:-}" ]; then echo "kept $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT
export XDG_DATA_HOME=$work/data QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
unset KESTRELON_DATABASE DISPLAY WAYLAND_DISPLAY
db=(--database "$work/results.db")
busydb=(--database "$work/busy.db")
repeat=${KS_DRIFT_REPEAT:-10}
# The machine is shared: as root, the runs and the busy loop get a high priority, so that what
# shares the pinned processor is the busy loop and not whatever else runs there.
prio=()
[ "$(id -u)" -eq 0 ] && prio=(nice -n "${KS_DRIFT_NICE:--19}")
fit=${KS_DRIFT_FIT:-0.1}

if [ -n "${KS_DRIFT_ANALYSE:-}" ]; then # the figures of a kept directory again
    work=$KS_DRIFT_ANALYSE
    KS_DRIFT_KEEP=1
else
# Fit once; every run after uses the same counts, so the runs are of the same work.
"${prio[@]}" "$prog" run cpu --repeat 1 --fit "$fit" --pin "$cpu" --no-store --json "$work/fit.json" >/dev/null 2>&1 ||
    { echo "the fitting run failed" >&2; exit 1; }
read -r sieve dhrystone < <(python3 -c '
import json, sys
s = json.load(open(sys.argv[1]))["settings"]
print(s["sieve_count"], s["dhrystone_count"])' "$work/fit.json")
echo "== $pairs pairs, ${prio[*]} kestrelon run cpu --repeat $repeat --pin $cpu --set SIEVE=$sieve --set DHRYSTONE=$dhrystone"

run() { # run LABEL STORE-OPTIONS...: one run into the store; prints its run id
    local label=$1
    shift
    "${prio[@]}" "$prog" run cpu --repeat "$repeat" --pin "$cpu" --set "SIEVE=$sieve" --set "DHRYSTONE=$dhrystone" \
        --set LOGOFF --label "$label" "$@" --json "$work/$label.json" >/dev/null 2>&1 || echo "run $label failed" >&2
    python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["run_id"])' "$work/$label.json"
}
compare() { # compare BASE NEW NAME STORE-OPTIONS...
    "$prog" results compare "$1" "$2" "${@:4}" --json "$work/$3.cmp.json" >/dev/null 2>&1 ||
        echo "compare $3 failed" >&2
}
copy_store() { # the quiet store as it is now into busy.db
    python3 -c '
import sqlite3, sys
source, target = sqlite3.connect(sys.argv[1]), sqlite3.connect(sys.argv[2])
source.backup(target)' "$work/results.db" "$work/busy.db"
}

for i in $(seq 1 "$pairs"); do
    q1=$(run "q$i-a" "${db[@]}")
    q2=$(run "q$i-b" "${db[@]}")
    compare "$q1" "$q2" "quiet$i" "${db[@]}"
    rm -f "$work"/busy.db*
    copy_store
    "${prio[@]}" taskset -c "$cpu" sh -c 'while :; do :; done' &
    busy=$!
    b=$(run "busy$i" "${busydb[@]}")
    kill "$busy" 2>/dev/null
    wait "$busy" 2>/dev/null
    busy=
    compare "$q2" "$b" "busy$i" "${busydb[@]}"
done

echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
fi
python3 - "$work" "$pairs" <<'PY'
import json, sys, statistics
work, pairs = sys.argv[1], int(sys.argv[2])
def load(name):
    return json.load(open(f"{work}/{name}.cmp.json"))["tests"]
def old_verdict(t):  # the U test alone, as compare judged before
    if t["p"] is None:
        return "too few or not comparable"
    if t["p"] < 0.05:
        return "better" if t["change_percent"] > 0 else "worse"
    return "no difference"
quiet_new = quiet_old = comparisons = 0
thresholds = {}
for i in range(1, pairs + 1):
    for t in load(f"quiet{i}"):
        comparisons += 1
        quiet_new += t["verdict"] in ("better", "worse")
        quiet_old += old_verdict(t) in ("better", "worse")
        thresholds.setdefault(t["test"], []).append(t["threshold_percent"])
print(f"identical pairs: {quiet_new} of {comparisons} comparisons better or worse with the drift threshold "
      f"(U test alone: {quiet_old} of {comparisons})")
busy_new = busy_old = most_new = most_old = 0
worse_new = worse_old = 0
slowdowns = []
for i in range(1, pairs + 1):
    tests = load(f"busy{i}")
    new = [t["verdict"] for t in tests]
    old = [old_verdict(t) for t in tests]
    worse_new += new.count("worse")
    worse_old += old.count("worse")
    # Called worse: some test worse and none better.
    busy_new += new.count("worse") > 0 and new.count("better") == 0
    busy_old += old.count("worse") > 0 and old.count("better") == 0
    most_new += new.count("worse") * 2 > len(tests)
    most_old += old.count("worse") * 2 > len(tests)
    slowdowns.append(statistics.median(-t["change_percent"] for t in tests if t["change_percent"] is not None))
print(f"busy pairs: called worse (a test worse, none better) in {busy_new} of {pairs} pairs with the drift "
      f"threshold, most tests worse in {most_new}, {worse_new} of {7 * pairs} tests worse; U test alone: "
      f"{busy_old} of {pairs}, most in {most_old}, {worse_old} tests")
for name in ("quiet", "busy"):
    print(f"{name} pairs, per test: change / threshold in percent, * better or worse")
    for i in range(1, pairs + 1):
        print(f"  {name}{i}: " + " ".join(
            f"{t['test'][:5]} {t['change_percent']:+.0f}/{t['threshold_percent']:.0f}"
            f"{'*' if t['verdict'] in ('better', 'worse') else ''}" for t in load(f"{name}{i}")))
print(f"busy run slower by a median of {statistics.median(slowdowns):.1f} % (median over tests, then pairs)")
print("thresholds (median over pairs, percent):",
      ", ".join(f"{k} {statistics.median(v):.2f}" for k, v in thresholds.items()))
PY
