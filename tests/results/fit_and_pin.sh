#!/usr/bin/env bash
# "kestrelon run --fit --pin": counts fitted before the run and recorded in its settings, a run
# bound to one processor recorded in its stamp, the terminal's progress line in the status line's
# words, and bad values refused.
# Usage: fit_and_pin.sh KESTRELON
set -u
prog=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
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
for key in ("sieve_count", "dhrystone_count"):
    n = s[key]
    assert n > 0 and n & (n - 1) == 0, (key, n)   # found by doubling from 1
records = run["records"]
assert [r["test"] for r in records] == ["SIEVE"] * 2 + ["DHRYSTONE"] * 2, records
assert all(r["status"] == "ok" for r in records), records
assert all(r["params"]["count"] == s[r["test"].lower() + "_count"] for r in records), records
assert "Did not run long enough" not in pane, pane
# What the fitting changed is told on standard error.
assert "Counts fitted to at least 0.15 seconds per test:" in err and "Sieve: 500 -> %d" % s["sieve_count"] in err, err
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
