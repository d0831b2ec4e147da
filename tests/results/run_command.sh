#!/usr/bin/env bash
# "kestrelon run" as a user calls it: a run of repetitions to JSON on a machine without a display,
# the pane's text and the exports on the right streams, bad arguments, a failing test, a long
# repeat, C-locale numbers under a German locale, and compare's verdicts.
# Usage: run_command.sh KESTRELON SCHEMA
set -u
prog=$1
schema=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../common/check_env.sh"
trap 'rm -rf "$work"' EXIT
store="$XDG_DATA_HOME/kestrelon/results.db"

# ---- the run of the issue: 2 tests x 5, no display and no platform named ----------------------------
"$prog" run sieve dhrystone --repeat 5 --set SIEVE=20000 --set LOGOFF --json out.json >pane.txt 2>err.txt
rc=$?
[ $rc -eq 0 ] || fail "run ended with $rc: $(cat err.txt)"
python3 - "$schema" out.json pane.txt <<'PY' || fail "the JSON export"
import json, statistics, sys, re
import jsonschema
schema = json.load(open(sys.argv[1]))
run = json.load(open(sys.argv[2]))
pane = open(sys.argv[3]).read()
jsonschema.validate(run, schema)
# One warm-up of each test comes first (the default with --repeat 2 or more): recorded, marked,
# shown as such in the pane, and in no statistic.
warm = [r for r in run["records"] if r["warmup"]]
assert [(r["test"], r["repetition"]) for r in warm] == [("SIEVE", 1), ("DHRYSTONE", 1)], warm
assert [r["test"] for r in run["records"]][:7] == ["SIEVE"] * 6 + ["DHRYSTONE"], run["records"]
assert "\nWarm-up of Sieve: 1 execution, not in the figures" in pane
assert "\nWarm-up of Dhrystone: 1 execution, not in the figures" in pane
records = [r for r in run["records"] if not r["warmup"]]
assert len(records) == 10, len(records)
# Full precision: the times are not the pane's rounding.
assert any(abs(r["elapsed_s"] - round(r["elapsed_s"], 3)) > 1e-9 for r in records), "rounded times"
assert all(r["params"]["count"] == 20000 for r in records[:5])
for s in run["statistics"]:
    values = [r["value"] for r in records if r["test"] == s["test"]]
    assert s["n"] == 5
    assert abs(s["median"] - statistics.median(values)) <= 1e-12 * abs(s["median"])
    cv = statistics.stdev(values) / statistics.mean(values) * 100
    assert abs(s["cv_percent"] - cv) <= 1e-9 * cv, (s["cv_percent"], cv)
    # The pane's summary shows the same median.
    name = {"SIEVE": "Sieve", "DHRYSTONE": "Dhrystone"}[s["test"]]
    line = re.search(r"\n  %s: 5, ([^,]+)," % name, pane)
    assert line and line.group(1) == "%.6g" % s["median"], (line and line.group(1), s["median"])
    # Each record's text is a line of the pane.
    for r in records:
        assert "\n" + r["text"] + "\n" in pane, r["text"]
assert "Summary of the repetitions" in pane
print("json ok")
PY
[ "$(count "$store" 'SELECT COUNT(*) FROM records')" = 12 ] || fail "the store holds $(count "$store" 'SELECT COUNT(*) FROM records') records, not 12"
[ "$(count "$store" 'SELECT COUNT(*) FROM records WHERE warmup = 1')" = 2 ] || fail "the store does not mark the 2 warm-ups"
grep -q '^run .*: 12 records (2 warm-ups, in no figure above), 0 not ok$' err.txt || fail "the summary table does not tell the warm-ups: $(cat err.txt)"
grep -q '^| SIEVE *|   5 |' err.txt || fail "the summary table counts a warm-up"
grep -q '^| SIEVE ' err.txt || fail "no summary table on standard error"
[ "$(stat -c %a "$XDG_DATA_HOME/kestrelon")" = 700 ] || fail "the data directory is not private to the user"
"$prog" run sieve --set LOGOFF --database "$work/nowhere/results.db" >/dev/null 2>err.txt
grep -q "the directory $work/nowhere does not exist" err.txt || fail "a store in a missing directory: $(cat err.txt)"
[ -e "$work/nowhere" ] && fail "a missing directory of a named store was made"
[ "$(count "$XDG_DATA_HOME/kestrelon/spool.db" 'SELECT COUNT(*) FROM records')" = 1 ] || fail "a store in a missing directory: no spool"
grep -q 'Summary of the repetitions' err.txt && fail "pane text on standard error"

# ---- standard output carries only the export with "-" ---------------------------------------------------
"$prog" run sieve --set SIEVE=1 --set LOGOFF --json - 2>/dev/null | python3 -c 'import json,sys; json.load(sys.stdin)' ||
    fail "--json - is not JSON alone"
"$prog" run sieve --set SIEVE=1 --set LOGOFF --csv - 2>err.txt >csv.txt
head -1 csv.txt | grep -q '^run_id,test,repetition,status,value,' || fail "--csv - does not begin with its header"
[ "$(wc -l <csv.txt)" -eq 2 ] || fail "--csv - has $(wc -l <csv.txt) lines"
grep -q 'Sieve: Test starting' err.txt || fail "with --csv - the pane text is not on standard error"

# Tests are asked for and recorded under the same keywords.
names="floatingpoint Integer DATAMOVEMENT sieve cycles dhrystone metafile hanoi"
# shellcheck disable=SC2086
"$prog" run $names --set SIEVE=1 --set DHRYSTONE=1 --set LOGOFF --no-store --json kw.json >/dev/null 2>&1 ||
    fail "the keyword run"
got=$(python3 -c 'import json; print(" ".join(r["test"] for r in json.load(open("kw.json"))["records"]))')
[ "$got" = "$(tr '[:lower:]' '[:upper:]' <<<"$names")" ] || fail "asked for $names, recorded $got"

# A reader that goes away early costs neither the run nor its records.
before=$(count "$store" 'SELECT COUNT(*) FROM records')
"$prog" run sieve --warmup 0 --repeat 3 --set SIEVE=1 --set LOGOFF 2>/dev/null | head -c 10 >/dev/null
rc=${PIPESTATUS[0]}
[ "$rc" -eq 0 ] || fail "a closed standard output: exit $rc"
[ "$(count "$store" 'SELECT COUNT(*) FROM records')" = $((before + 3)) ] || fail "a closed standard output lost records"

# ---- bad arguments: exit 2 with the bad argument named --------------------------------------------------
while IFS='|' read -r args named; do
    # shellcheck disable=SC2086
    "$prog" run $args >out.txt 2>err.txt
    rc=$?
    [ $rc -eq 2 ] || fail "run $args: exit $rc, not 2"
    grep -qF -- "$named" err.txt || fail "run $args: the message does not name '$named': $(cat err.txt)"
    [ -s out.txt ] && fail "run $args: wrote to standard output"
done <<ROWS
nosuchtest|nosuchtest
sieve --repeat 0|'0'
sieve --repeat x|'x'
sieve --repeat 101|'101'
sieve --repeat|--repeat
sieve --warmup -1|'-1'
sieve --warmup 101|'101'
sieve --warmup|--warmup
sieve --set PAUSE=abc|abc
sieve --set PAUSE=1,5|PAUSE
sieve --set NOSUCH=1|NOSUCH
sieve --set SIEVE=-3|-3
sieve --json /nonexistent/dir/out.json|/nonexistent/dir/out.json
sieve --json $work|$work
sieve --database postgresql://h:99999/x|port
sieve --frobnicate|--frobnicate
|name at least one test
sieve --json - --csv -|standard output
ROWS
[ -e /nonexistent ] && fail "a file was made for a bad argument"

# ---- an unreachable server: the run completes, the records wait in the spool -------------------------------
"$prog" run sieve --set SIEVE=1 --set LOGOFF --database "postgresql://tester:hunter2@/kestrelon?host=$work/nosocket" \
    >out.txt 2>err.txt
rc=$?
[ $rc -eq 0 ] || fail "unreachable server: exit $rc"
grep -q 'Sieve: Did not run long enough' out.txt || fail "unreachable server: the pane text is not whole"
[ "$(grep -c 'could not be stored' err.txt)" -eq 1 ] || fail "unreachable server: not one message: $(cat err.txt)"
grep -q 'postgresql://tester:\*\*\*\*@' err.txt || fail "unreachable server: the URL is not shown masked"
grep -q 'hunter2' out.txt err.txt && fail "the password was printed"
grep -q 'PGPASSWORD or ~/.pgpass' err.txt || fail "no warning for a password in the URL"
[ "$(count "$XDG_DATA_HOME/kestrelon/spool.db" 'SELECT COUNT(*) FROM records')" = 2 ] || fail "the spool lacks the record"

# ---- a test that ends in error: exit 1, and its record says so -----------------------------------------
"$prog" run sieve excel --set SIEVE=1 --set LOGOFF --json err.json >out.txt 2>err.txt
rc=$?
[ $rc -eq 1 ] || fail "a failed test: exit $rc, not 1"
python3 -c 'import json; r=json.load(open("err.json"))["records"]; assert [x["status"] for x in r]==["ok","error"], r' ||
    fail "the failed test's record"

# ---- more repetitions than the page has: one run, counted on -------------------------------------------
"$prog" run sieve --repeat 23 --warmup 2 --set SIEVE=1 --set LOGOFF --json long.json >/dev/null 2>err.txt || fail "repeat 23"
python3 -c '
import json; run=json.load(open("long.json"))
assert [(r["repetition"], r["warmup"]) for r in run["records"]] == [(1, True), (2, True)] + [(n, False) for n in range(1, 24)], run["records"]
assert run["statistics"][0]["n"] == 23' || fail "repeat 23 is not one run of 23 repetitions"

# ---- numbers under a locale with a decimal comma -------------------------------------------------------------
if localedef -i de_DE -f UTF-8 "$work/locale/de_DE.UTF-8" 2>/dev/null || { mkdir -p "$work/locale" &&
    localedef -i de_DE -f UTF-8 "$work/locale/de_DE.UTF-8"; }; then
    LOCPATH="$work/locale" LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8 "$prog" run sieve --repeat 2 --warmup 0 --set SIEVE=1 \
        --set LOGOFF --csv de.csv --json de.json >/dev/null 2>de-err.txt || fail "German locale run"
    python3 - de.csv de.json <<'PY' || fail "numbers under a German locale are not in the C locale's form"
import csv, json, sys
rows = list(csv.DictReader(open(sys.argv[1], newline="")))
assert len(rows) == 2
for row in rows:
    float(row["value"]); float(row["elapsed_s"])
    assert "," not in row["value"]
json.load(open(sys.argv[2]))
PY
    grep -q '^| SIEVE .*[0-9],[0-9]' de-err.txt && fail "the summary table has a decimal comma"
else
    fail "localedef could not make a German locale"
fi

# ---- compare: a real difference, a run against itself, too few repetitions -------------------------------------
"$prog" run sieve --warmup 0 --repeat 5 --set SIEVE=1000 --set LOGOFF --label fast >/dev/null 2>&1 || fail "compare base run"
base=$("$prog" results list --last 1 | awk 'NR==2 {print $1}')
"$prog" run sieve --warmup 0 --repeat 5 --set SIEVE=8000 --set LOGOFF >/dev/null 2>&1 || fail "compare new run"
"$prog" results compare "${base:0:8}" last >cmp.txt 2>&1 || fail "compare: $(cat cmp.txt)"
grep -E '^SIEVE .*not comparable: count 1000 vs 8000$' cmp.txt >/dev/null ||
    fail "8000 against 1000 sieves is not named as not comparable: $(cat cmp.txt)"
grep -q '^differs: settings.sieve_count 1000 vs 8000$' cmp.txt || fail "the settings' difference is not named: $(cat cmp.txt)"
"$prog" results compare last last >cmp.txt 2>&1
grep -E '^SIEVE .*no difference \(p = 1.0000\)' cmp.txt >/dev/null || fail "a run against itself: $(cat cmp.txt)"
"$prog" run sieve --warmup 0 --repeat 3 --set SIEVE=8000 --set LOGOFF >/dev/null 2>&1
"$prog" results compare "${base:0:8}" last >cmp.txt 2>&1
grep -qE '^SIEVE .*too few$' cmp.txt && fail "three repetitions of another count are judged by their number: $(cat cmp.txt)"
"$prog" results compare last last >cmp.txt 2>&1
grep -qE '^SIEVE .* too few$' cmp.txt || fail "three repetitions: $(cat cmp.txt)"
"$prog" results list | grep -q 'fast' || fail "the label is not listed"
"$prog" results export "${base:0:13}" --json -o exported.json && python3 - "$schema" exported.json <<'PY' || fail "export of a stored run"
import json, sys, jsonschema
run = json.load(open(sys.argv[2])); jsonschema.validate(run, json.load(open(sys.argv[1])))
assert run["label"] == "fast" and len(run["records"]) == 5
PY
"$prog" results show nosuch >/dev/null 2>err.txt && fail "show of an unknown run succeeded"
grep -q 'nosuch' err.txt || fail "show of an unknown run does not name it"

# ---- the window records too: a macro's runs, each a run of the store ------------------------------------------
cat >two.ksm <<'MACRO'
call KS_SetOptions 'LOGOFF'
call KS_SetOptions 'SIEVE', '1'
call KS_SetOptions 'REPEAT', '2'
call KS_SelectTest 'SIEVE', 'TRUE'
call KS_StartSelected
call KS_StartSelected
MACRO
before=$(count "$store" 'SELECT COUNT(*) FROM runs')
"$prog" --macro "$work/cwd/two.ksm" >macro.out 2>macro.err || fail "the macro run: $(cat macro.err)"
[ "$(count "$store" 'SELECT COUNT(*) FROM runs')" = $((before + 2)) ] || fail "the macro's two runs are not in the store"
[ "$(grep -c 'Summary of the repetitions' macro.out)" = 2 ] || fail "the macro's runs have no summary each"
KESTRELON_DATABASE=off "$prog" --macro "$work/cwd/two.ksm" >/dev/null 2>&1 || fail "the macro run with the store off"
[ "$(count "$store" 'SELECT COUNT(*) FROM runs')" = $((before + 2)) ] || fail "KESTRELON_DATABASE=off recorded"
"$prog" --no-store --macro "$work/cwd/two.ksm" >/dev/null 2>&1 || fail "the macro run with --no-store"
[ "$(count "$store" 'SELECT COUNT(*) FROM runs')" = $((before + 2)) ] || fail "--no-store recorded"
finish
