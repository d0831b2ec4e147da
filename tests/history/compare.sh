#!/usr/bin/env bash
# "kestrelon results compare" over a store of known runs: the text and the JSON give each test's
# change with one sign and value, the JSON meets its schema, --fail-on-regression gives exit 3
# only for a comparable test worse by more than it allows, and usage errors give 2.
# usage: compare.sh KESTRELON HISTORY_STORE SCHEMA
set -uo pipefail
kestrelon=$1
store_tool=$2
schema=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../common/check_env.sh"
trap 'rm -rf "$work"' EXIT

"$store_tool" known "$work/results.db" || exit 1
db=(--database "$work/results.db")

# Base a2, new a3: Sieve 9.80 % better, Dhrystone 9.80 % worse, both beyond the default 5 %.
"$kestrelon" results compare a2 a3 "${db[@]}" >text.txt 2>err.txt || fail "compare exited $?: $(cat err.txt)"
"$kestrelon" results compare a2 a3 "${db[@]}" --json - >cmp.json 2>err.txt || fail "compare --json - exited $?"
python3 - "$schema" cmp.json text.txt <<'PY' || fail "the JSON and the text disagree or the JSON is not valid"
import json, re, sys, jsonschema
comparison = json.load(open(sys.argv[2]))
jsonschema.validate(comparison, json.load(open(sys.argv[1])))
assert comparison["summary"] == {"better": 1, "worse": 1, "no difference": 1, "not comparable": 2,
                                 "too few": 1}, comparison["summary"]
text = open(sys.argv[3]).read()
assert "summary: 1 better, 1 worse, 1 no difference, 2 not comparable, 1 too few" in text, text
for test in comparison["tests"]:
    row = re.search(r"^%s +\S+ +\S+ +(\S+)( %%)? +\S+ %% +(.*)$" % test["test"], text, re.M)
    assert row, (test["test"], text)
    shown, verdict = row.group(1), row.group(3)
    assert verdict.startswith(test["verdict"]), (test["test"], verdict)
    if test["change_percent"] is None:
        assert shown == "-", (test["test"], shown)
    else:
        # One sign and one value: the text's rounding of the JSON's number.
        assert shown == "%+.2f" % test["change_percent"], (test["test"], shown, test["change_percent"])
sieve = next(t for t in comparison["tests"] if t["test"] == "SIEVE")
assert sieve["verdict"] == "better" and sieve["change_percent"] > 0 and sieve["threshold_percent"] == 5
PY
grep -q '"base": "a2000000-0000-4000-8000-000000000002"' cmp.json || fail "the JSON names no base run"

"$kestrelon" results compare a2 a3 "${db[@]}" --json out.json >/dev/null 2>&1 || fail "compare --json FILE"
cmp -s out.json cmp.json || fail "--json FILE and --json - differ"

# --fail-on-regression: Dhrystone is 9.80 % worse.
for row in "5 3" "9.7 3" "9.9 0" "50 0"; do
    set -- $row
    "$kestrelon" results compare a2 a3 "${db[@]}" --fail-on-regression "$1" >/dev/null 2>err.txt
    status=$?
    [ "$status" -eq "$2" ] || fail "--fail-on-regression $1 exited $status, not $2"
    if [ "$2" -eq 3 ]; then
        grep -q 'DHRYSTONE is 9.80% worse' err.txt || fail "the regression is not named: $(cat err.txt)"
    fi
done
# A run against itself, and the other machine (whose tests have too few repetitions), are no
# regression.
"$kestrelon" results compare a3 a3 "${db[@]}" --fail-on-regression 0 >/dev/null 2>&1 || fail "a run against itself regressed"
"$kestrelon" results compare a2 b1 "${db[@]}" --fail-on-regression 0 >text.txt 2>&1 || fail "too few counted as a regression"
[ "$(grep '^differs:' text.txt | head -1 | cut -d' ' -f2)" = machine ] || fail "the machine is not named first: $(cat text.txt)"

# Usage errors and failures.
for args in "--fail-on-regression abc" "--fail-on-regression -1" "--json" "--fail-on-regression"; do
    # shellcheck disable=SC2086
    "$kestrelon" results compare a2 a3 "${db[@]}" $args >/dev/null 2>&1
    [ $? -eq 2 ] || fail "compare $args is no usage error"
done
"$kestrelon" results compare a2 nosuch "${db[@]}" --json - >out.txt 2>&1
[ $? -eq 1 ] || fail "an unknown run is no failure"

[ "$failures" -eq 0 ] && echo "all checks passed"
exit $((failures > 0))
