#!/usr/bin/env bash
# The same tests run by "kestrelon run" (which creates no window for tests that draw nothing) and
# by the window through an unattended macro, from the same profile and the same options: the pane's
# lines, the log, the records and the run's settings are the same, numbers and times aside. The
# profile holds values the window's controls change when they show them (a pause between tenths,
# a repeat off the list, flags other than 0 and 1, a drive in lower case, a diskette drive that is
# not A: or B:), so a run that took the profile as it stands would differ.
# Usage: run_both_ways.sh KESTRELON
set -u
prog=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT

profile() { # profile FILE LOG
    cat >"$1" <<EOF
[Kestrelon]
Sieve=1000
Dhrystone=20000
Deselect=3
UseCache=0
OutputResults=1
OutputErrors=1
OutputInformation=5
OutputHeader=1
LogAppend=0
LogWrite=1
LogOff=0
Disk=c:
Diskette=z:
LogFileName=$2
Pause=0.04
Repeat=25
EOF
}
profile "$work/window.ini" "$work/window.log"
profile "$work/run.ini" "$work/run.log"

# The options as --set gives them and as the macro sets them.
options=(SIEVE=2000 DHRYSTONE=30000 PAUSE=0.15 USERTIMEDCOMMAND=/bin/true OUTPUTERRORS=TRUE BYPASSCACHE)
tests=(sieve dhrystone integer diskread user)
{
    echo "/* the same run as kestrelon run */"
    for option in "${options[@]}"; do
        keyword=${option%%=*}
        if [[ $option == *=* ]]; then
            echo "call KS_SetOptions '$keyword', '${option#*=}'"
        else
            echo "call KS_SetOptions '$keyword'"
        fi
    done
    echo "call KS_SetOptions 'REPEAT', 2"
    for test in "${tests[@]}"; do
        echo "call KS_SelectTest '$(tr '[:lower:]' '[:upper:]' <<<"$test")', 'TRUE'"
    done
    echo "call KS_StartSelected"
    echo "call KS_StartCPU"
    echo "return 0"
} >"$work/run.ksm"

sets=()
for option in "${options[@]}"; do sets+=(--set "$option"); done
"$prog" --macro "$work/run.ksm" --profile "$work/window.ini" --database "$work/window.db" \
    >window.out 2>window.err || fail "the window's run ended with $?: $(cat window.err)"
"$prog" run "${tests[@]}" cpu-score --repeat 2 --warmup 0 "${sets[@]}" --profile "$work/run.ini" \
    --database "$work/run.db" >run.out 2>run.err || fail "kestrelon run ended with $?: $(cat run.err)"

python3 - "$work" <<'PY' || fail "the two ways differ"
import json, re, sqlite3, sys
work = sys.argv[1]

def masked(text):
    text = text.replace(work + "/window", "WORK/WAY").replace(work + "/run", "WORK/WAY")
    text = re.sub(r"(Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)", "DAY", text)
    return re.sub(r"[0-9]+(\.[0-9]+)?", "N", text)

def without_summaries(text):
    # The macro's runs each end with the summary of their repetitions, kestrelon run's session
    # with one summary of all of them: the lines of the tests are compared.
    return re.sub(r"\nSummary of the repetitions[^\n]*(\n  [^\n]*)*", "", text)

def pane(name):
    return masked(without_summaries(open(f"{work}/cwd/{name}").read()))

def log(name):
    text = open(f"{work}/{name}", encoding="latin-1", newline="").read()
    assert "\n" not in text.replace("\r\n", ""), "a line of the log does not end with CR LF"
    return masked(without_summaries(text.replace("\r\n", "\n")))

def store(name):
    db = sqlite3.connect(f"{work}/{name}")
    settings = [masked(json.dumps(json.loads(s), sort_keys=True)) for (s,) in
                db.execute("SELECT settings_json FROM runs ORDER BY started_utc")]
    records = [tuple(masked(str(v)) for v in row) for row in db.execute(
        "SELECT test, repetition, status, unit, better, too_short, params_json, text FROM records ORDER BY time_utc, seq")]
    return settings, records

def same(what, a, b):
    if a == b:
        return True
    al, bl = a.splitlines() if isinstance(a, str) else a, b.splitlines() if isinstance(b, str) else b
    for i, (x, y) in enumerate(zip(al, bl)):
        if x != y:
            print(f"{what}: first difference at {i}:\n  window: {x!r}\n  run:    {y!r}")
            break
    else:
        print(f"{what}: {len(al)} against {len(bl)} lines")
    return False

summary = open(f"{work}/cwd/run.out").read().split("\nSummary of the repetitions")
assert len(summary) == 2 and "\n  Kestrelon CPU: N, " in masked(summary[1]), summary
window_pane, run_pane = pane("window.out"), pane("run.out")
assert "Sieve: Test starting" in run_pane and "Kestrelon CPU" in run_pane, run_pane
ok = same("pane", window_pane, run_pane)
window_log, run_log = log("window.log"), log("run.log")
assert "Dhrystone" in run_log, run_log
ok = same("log", window_log, run_log) and ok
(ws, wr), (rs, rr) = store("window.db"), store("run.db")
assert len(rr) == 12, rr
ok = same("records", wr, rr) and ok
# The macro's two starts are two runs; kestrelon run keeps its passes in one.
ok = same("settings", ws[:1], rs) and ok
settings = json.loads(sqlite3.connect(f"{work}/run.db").execute("SELECT settings_json FROM runs").fetchone()[0])
assert settings["pause_s"] == 0.1 and settings["sieve_count"] == 2000 and settings["cache"] == "bypass", settings
sys.exit(0 if ok else 1)
PY
finish
