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
. "$here/../common/check_env.sh"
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

# both_ways NAME SCORE "TESTS" OPTIONS...: the tests and then the score (cpu-score or composite)
# through the window's macro and through kestrelon run, repeat 2, from copies of one profile;
# their outputs, logs and stores are NAME-window.* and NAME-run.*.
both_ways() {
    local name=$1 score=$2 tests=($3)
    shift 3
    local options=("$@") sets=() option
    profile "$work/$name-window.ini" "$work/$name-window.log"
    profile "$work/$name-run.ini" "$work/$name-run.log"
    {
        echo "/* the same run as kestrelon run */"
        for option in "${options[@]}"; do
            if [[ $option == *=* ]]; then
                echo "call KS_SetOptions '${option%%=*}', $(sed "s/^/'/; s/,/', '/g; s/$/'/" <<<"${option#*=}")"
            else
                echo "call KS_SetOptions '$option'"
            fi
        done
        echo "call KS_SetOptions 'REPEAT', 2"
        for test in "${tests[@]}"; do
            echo "call KS_SelectTest '$(tr '[:lower:]' '[:upper:]' <<<"$test")', 'TRUE'"
        done
        echo "call KS_StartSelected"
        [ "$score" = cpu-score ] && echo "call KS_StartCPU" || echo "call KS_StartComposite"
        echo "return 0"
    } >"$work/$name.ksm"
    for option in "${options[@]}"; do sets+=(--set "$option"); done
    "$prog" --macro "$work/$name.ksm" --profile "$work/$name-window.ini" --database "$work/$name-window.db" \
        >"$name-window.out" 2>"$name-window.err" || fail "$name: the window's run ended with $?: $(cat "$name-window.err")"
    "$prog" run "${tests[@]}" "$score" --repeat 2 --warmup 0 "${sets[@]}" --profile "$work/$name-run.ini" \
        --database "$work/$name-run.db" >"$name-run.out" 2>"$name-run.err" ||
        fail "$name: kestrelon run ended with $?: $(cat "$name-run.err")"
}
# Tests that draw nothing (kestrelon run creates no window), and tests that draw (it creates the
# graphics window alone, placed and sized where the window's notebook would put it). The counts
# keep Sieve and Dhrystone far below the time they need, so that both ways say so however busy
# the machine is.
both_ways quiet cpu-score "sieve dhrystone integer diskread user" SIEVE=1 DHRYSTONE=30000 PAUSE=0.15 \
    USERTIMEDCOMMAND=/bin/true OUTPUTERRORS=TRUE BYPASSCACHE
both_ways drawing composite "textdisplay hanoi simplevector" HANOI=3,4 GRAPHICSPROP

python3 - "$work" <<'PY' || fail "the two ways differ"
import json, re, sqlite3, sys
work = sys.argv[1]

def masked(text):
    text = re.sub(re.escape(work) + r"/[a-z]+-(window|run)", "WORK/WAY", text)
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

def compare(name, score):
    summary = open(f"{work}/cwd/{name}-run.out").read().split("\nSummary of the repetitions")
    assert len(summary) == 2 and f"\n  {score}: N, " in masked(summary[1]), summary
    window_pane, run_pane = pane(f"{name}-window.out"), pane(f"{name}-run.out")
    assert f"{score}: Test starting" in run_pane, run_pane
    ok = same(f"{name} pane", window_pane, run_pane)
    ok = same(f"{name} log", log(f"{name}-window.log"), log(f"{name}-run.log")) and ok
    (ws, wr), (rs, rr) = store(f"{name}-window.db"), store(f"{name}-run.db")
    ok = same(f"{name} records", wr, rr) and ok
    # The macro's two starts are two runs; kestrelon run keeps its passes in one.
    ok = same(f"{name} settings", ws[:1], rs) and ok
    return ok, rr

ok, records = compare("quiet", "Kestrelon CPU")
assert len(records) == 12, records
settings = json.loads(sqlite3.connect(f"{work}/quiet-run.db").execute("SELECT settings_json FROM runs").fetchone()[0])
assert settings["pause_s"] == 0.1 and settings["sieve_count"] == 1 and settings["cache"] == "bypass", settings
drawn, records = compare("drawing", "Kestrelon Composite")
assert len(records) == 8 and all(r[2] == "ok" for r in records), records
sys.exit(0 if ok and drawn else 1)
PY
finish
