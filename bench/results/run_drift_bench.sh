#!/usr/bin/env bash
# Verdicts against run-to-run drift, on this machine:
#  - PAIRS pairs of back-to-back identical runs of the 7 CPU tests (counts and repetition factors
#    fitted once, then the same for every run; pinned to one processor): how many of the 7 x PAIRS
#    comparisons come out better or worse;
#  - PAIRS pairs of a quiet run against a run whose processor is shared with a busy loop: in how
#    many pairs the busy run is called worse (a test worse and none better).
# Each is counted from the same runs with the verdicts of "kestrelon results compare" (the U test
# and the drift threshold), with the U test alone at p < 0.05, and with BEFORE=path/to/an/older/
# kestrelon also with that program's "results compare" on the same stores, side by side. The
# store starts with HISTORY quiet runs (a user's store holds earlier runs of the machine); the
# quiet runs go into it pair after pair, so each comparison sees the earlier runs a user's store
# would hold; each busy run goes into a copy of that store, so it is judged against the machine's
# quiet history and never becomes part of it.
# Usage: bench/results/run_drift_bench.sh BUILD_DIR [PAIRS] [CPU]
# KS_DRIFT_KEEP=1 keeps the store and the comparisons' JSON; KS_DRIFT_REPEAT, KS_DRIFT_FIT and
# KS_DRIFT_HISTORY set the repetitions (10), the fitting target in seconds (0.1) and the quiet
# runs stored first (3); KS_DRIFT_ANALYSE=DIR gives the figures of a kept directory again.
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
history=${KS_DRIFT_HISTORY:-3}
before=${BEFORE:-}

if [ -n "${KS_DRIFT_ANALYSE:-}" ]; then # the figures of a kept directory again
    work=$KS_DRIFT_ANALYSE
    KS_DRIFT_KEEP=1
else
# Fit once; every run after uses the same counts and repetition factors, so the runs are of the
# same work. They reach the runs through a profile, as the window's Save Options keeps them; the
# profile is the benchmark's own, so no user's ks.ini takes part.
export XDG_CONFIG_HOME=$work/config
"${prio[@]}" "$prog" run cpu --repeat 1 --fit "$fit" --pin "$cpu" --no-store --json "$work/fit.json" >/dev/null 2>&1 ||
    { echo "the fitting run failed" >&2; exit 1; }
fitted=$(python3 -c '
import json, sys
s = json.load(open(sys.argv[1]))["settings"]
keys = {"FLOATINGPOINT": "FloatingPoint", "INTEGER": "Integer", "DATAMOVEMENT": "DataMovement",
        "MEMORYACCESS": "MemoryAccess", "SIEVE": "Sieve", "CYCLES": "Cycles", "DHRYSTONE": "Dhrystone",
        "CPUSCORE": "CpuScore", "COMPOSITE": "Composite"}
k = s["inner_repetitions"]
with open(sys.argv[2], "w") as profile:
    profile.write("[Kestrelon]\nSieve=%d\nDhrystone=%d\n" % (s["sieve_count"], s["dhrystone_count"]))
    profile.write("[Kestrelon Tuning]\n" + "".join("%s=%d\n" % (keys[t], k[t]) for t in sorted(k) if t in keys))
print("SIEVE %d, DHRYSTONE %d; repetition factors %s" % (s["sieve_count"], s["dhrystone_count"],
      ", ".join("%s %d" % (t, k[t]) for t in s["selected"])))' "$work/fit.json" "$work/fitted.ini") ||
    { echo "the fitting run gave no counts" >&2; exit 1; }
echo "== $pairs pairs, ${prio[*]} kestrelon run cpu --repeat $repeat --pin $cpu --profile fitted.ini"
echo "fitted to $fit s: $fitted"

run() { # run LABEL STORE-OPTIONS...: one run into the store; prints its run id
    local label=$1
    shift
    "${prio[@]}" "$prog" run cpu --repeat "$repeat" --pin "$cpu" --profile "$work/fitted.ini" \
        --set LOGOFF --label "$label" "$@" --json "$work/$label.json" >/dev/null 2>&1 || echo "run $label failed" >&2
    python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["run_id"])' "$work/$label.json"
}
compare() { # compare BASE NEW NAME STORE-OPTIONS...
    "$prog" results compare "$1" "$2" "${@:4}" --json "$work/$3.cmp.json" >/dev/null 2>&1 ||
        echo "compare $3 failed" >&2
    if [ -n "$before" ]; then
        "$before" results compare "$1" "$2" "${@:4}" --json "$work/$3.before.cmp.json" >/dev/null 2>&1 ||
            echo "the older compare $3 failed" >&2
    fi
}
copy_store() { # the quiet store as it is now into busy.db
    python3 -c '
import sqlite3, sys
source, target = sqlite3.connect(sys.argv[1]), sqlite3.connect(sys.argv[2])
source.backup(target)' "$work/results.db" "$work/busy.db"
}

for i in $(seq 1 "$history"); do
    run "h$i" "${db[@]}" >/dev/null
done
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
import json, os, sys, statistics
work, pairs = sys.argv[1], int(sys.argv[2])
def load(name, side=""):
    return json.load(open(f"{work}/{name}{side}.cmp.json"))["tests"]
def u_alone(t):  # the U test alone, as compare judged before the drift threshold
    if t["p"] is None:
        return "too few or not comparable"
    if t["p"] < 0.05:
        return "better" if t["change_percent"] > 0 else "worse"
    return "no difference"
def figures(what, side, verdict):
    quiet = comparisons = 0
    for i in range(1, pairs + 1):
        for t in load(f"quiet{i}", side):
            comparisons += 1
            quiet += verdict(t) in ("better", "worse")
    called = most = worse = 0
    for i in range(1, pairs + 1):
        v = [verdict(t) for t in load(f"busy{i}", side)]
        worse += v.count("worse")
        called += v.count("worse") > 0 and v.count("better") == 0  # a test worse and none better
        most += v.count("worse") * 2 > len(v)
    print(f"{what}: identical pairs {quiet} of {comparisons} comparisons better or worse; busy pairs called "
          f"worse in {called} of {pairs} (most tests worse in {most}; {worse} of {7 * pairs} tests worse)")
sides = [("now", "")] + ([("before", ".before")] if os.path.exists(f"{work}/quiet1.before.cmp.json") else [])
for name, side in sides:
    figures(f"results compare ({name})", side, lambda t: t["verdict"])
figures("U test alone", "", u_alone)
for name, side in sides:
    for kind in ("quiet", "busy"):
        print(f"{kind} pairs ({name}), per test: change / threshold in percent, * better or worse")
        for i in range(1, pairs + 1):
            print(f"  {kind}{i}: " + " ".join(
                f"{t['test'][:5]} {t['change_percent']:+.0f}/{t['threshold_percent']:.0f}"
                f"{'*' if t['verdict'] in ('better', 'worse') else ''}" for t in load(f"{kind}{i}", side)))
slowdowns = [statistics.median(-t["change_percent"] for t in load(f"busy{i}") if t["change_percent"] is not None)
             for i in range(1, pairs + 1)]
print(f"busy run slower by a median of {statistics.median(slowdowns):.1f} % (median over tests, then pairs)")
lengths = {}
for i in range(1, pairs + 1):
    for r in json.load(open(f"{work}/q{i}-a.json"))["records"]:
        if r["status"] == "ok" and not r.get("warmup"):
            lengths.setdefault(r["test"], []).append(r["elapsed_s"])
print("seconds of one execution (median of the first quiet runs):",
      ", ".join(f"{k} {statistics.median(v):.3f}" for k, v in lengths.items()))
for name, side in sides:
    thresholds = {}
    for i in range(1, pairs + 1):
        for t in load(f"quiet{i}", side):
            thresholds.setdefault(t["test"], []).append(t["threshold_percent"])
    print(f"thresholds ({name}, median over pairs, percent):",
          ", ".join(f"{k} {statistics.median(v):.2f}" for k, v in thresholds.items()))
PY
