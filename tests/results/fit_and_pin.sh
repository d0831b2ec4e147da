#!/usr/bin/env bash
# "kestrelon run --fit --pin": counts fitted before the run and recorded in its settings, a run
# bound to one processor recorded in its stamp, the terminal's progress line in the status line's
# words, and bad values refused.
# Usage: fit_and_pin.sh KESTRELON
set -u
prog=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../common/check_env.sh"
trap 'rm -rf "$work"' EXIT
cpu=$(python3 -c 'import os; print(max(os.sched_getaffinity(0)))')

"$prog" run sieve dhrystone --fit 0.15 --pin "$cpu" --repeat 2 --set LOGOFF --json out.json >pane.txt 2>err.txt
rc=$?
[ $rc -eq 0 ] || fail "run ended with $rc: $(cat err.txt)"
python3 - out.json pane.txt err.txt "$cpu" <<'PY' || fail "the fitted and pinned run"
import json, sys
run = json.load(open(sys.argv[1]))
pane, err, cpu = open(sys.argv[2]).read(), open(sys.argv[3]).read(), int(sys.argv[4])
s, m = run["settings"], run["machine"]
assert s["fitted_to_s"] == 0.15, s
assert s["pinned_processor"] == cpu and m["pinned_processor"] == cpu, (s, m)
assert "pinned_governor" in m, m
series = {m * 10 ** e for m in (1, 2, 5) for e in range(10)}
for key in ("sieve_count", "dhrystone_count"):
    assert s[key] in series, (key, s[key])   # rounded to the 1-2-5 series
records = [r for r in run["records"] if not r["warmup"]]
assert [r["test"] for r in records] == ["SIEVE"] * 2 + ["DHRYSTONE"] * 2, records
assert all(r["status"] == "ok" for r in run["records"]), records
for r in records:
    k = r["params"]["inner_repetitions"]
    assert r["params"]["count"] == s[r["test"].lower() + "_count"], r
    assert k in series and s["inner_repetitions"][r["test"]] == k, (r, s)
    # The fitted repetitions last about the target: the fitting aims above it (the exact bound, on a
    # model machine, is the engine's fitting check; here other programs may slow the probes).
    assert r["elapsed_s"] >= 0.15 / 2, r
assert "Did not run long enough" not in pane, pane
# What the fitting changed is told on standard error, and only the run's tests are fitted.
assert "Fitted to at least 0.15 seconds per execution:" in err, err
assert "Sieve: count 500 -> %d" % s["sieve_count"] in err, err
assert "Save Options keeps the fitted values" in err and "Floating Point" not in err, err
PY

# Without a terminal there is no progress line; on one (script gives the run a terminal), the
# status line's words, and the line is cleared before the pane's text.
if command -v script >/dev/null; then
    script -qec "$prog run floatingpoint --repeat 3 --set PAUSE=1.2 --no-store" /dev/null >tty.txt 2>&1
    grep -q $'kestrelon: Test 1 of 1: Floating Point, repetition [23] of 3, elapsed 0:0[0-9]' tty.txt ||
        fail "no progress line on a terminal: $(tr '\r\033' '|~' <tty.txt | head -c 2000)"
fi
grep -q 'kestrelon: Test' err.txt && fail "a progress line without a terminal"

for args in "--fit abc" "--fit 0" "--fit 61" "--fit" "--pin x" "--pin -1" "--pin 99999" "--pin"; do
    # shellcheck disable=SC2086
    "$prog" run sieve $args --no-store >/dev/null 2>bad.txt
    rc=$?
    [ $rc -eq 2 ] || fail "'$args' ended with $rc"
    grep -q "^kestrelon: .*--${args:2:3}" bad.txt || fail "'$args' said: $(cat bad.txt)"
done
finish
