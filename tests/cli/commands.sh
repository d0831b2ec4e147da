#!/usr/bin/env bash
# The run list in JSON and CSV, --quiet in runs and unattended macros, and the bash completion
# written from the table of options.
set -u
prog=$(realpath "$1") completion=$(realpath "$2")
source "$(dirname "$0")/../common/check_env.sh"
trap 'rm -rf "$work"' EXIT
db="$work/list.db"

# Two runs in a store of their own, one with a label.
"$prog" run sieve --set SIEVE=1 --set LOGOFF --database "$db" >/dev/null 2>&1 || fail "the first run"
"$prog" run sieve dhrystone --set SIEVE=1 --set DHRYSTONE=1 --set LOGOFF --label 'a, "quoted" label' \
    --database "$db" >/dev/null 2>&1 || fail "the second run"

"$prog" results list --json --database "$db" >list.json 2>err.txt || fail "list --json: $(cat err.txt)"
python3 - list.json "$(hostname)" <<'PY' || fail "list --json: $(cat list.json)"
import json, sys
runs = json.load(open(sys.argv[1]))
assert isinstance(runs, list) and len(runs) == 2, runs
for run in runs:
    assert sorted(run) == ["id", "label", "machine", "records", "started", "tests"], run
    assert run["machine"] == sys.argv[2], run
newest, oldest = runs
assert newest["label"] == 'a, "quoted" label' and oldest["label"] == "", runs
assert sorted(newest["tests"]) == ["DHRYSTONE", "SIEVE"] and oldest["tests"] == ["SIEVE"], runs
assert newest["records"] == 2 and oldest["records"] == 1, runs
assert newest["started"] >= oldest["started"], runs
PY
"$prog" results list --csv --database "$db" >list.csv 2>err.txt || fail "list --csv: $(cat err.txt)"
python3 - list.csv list.json <<'PY' || fail "list --csv disagrees with --json: $(cat list.csv)"
import csv, json, sys
rows = list(csv.reader(open(sys.argv[1], newline="")))
assert rows[0] == ["id", "started", "machine", "label", "tests", "records"], rows[0]
runs = json.load(open(sys.argv[2]))
assert len(rows) == 3, rows
for row, run in zip(rows[1:], runs):
    assert row == [run["id"], run["started"], run["machine"], run["label"], " ".join(run["tests"]),
                   str(run["records"])], (row, run)
PY
"$prog" results list --json --csv --database "$db" >/dev/null 2>err.txt
[ $? -eq 2 ] || fail "list --json --csv is accepted"

# --quiet: the pane's text reaches neither output; the table of figures still does.
"$prog" run sieve --set SIEVE=1 --set LOGOFF --no-store >loud.out 2>loud.err || fail "a run"
grep -q 'Sieve' loud.out || fail "a run without --quiet wrote no pane text: $(cat loud.out)"
"$prog" run sieve --set SIEVE=1 --set LOGOFF --no-store --quiet >quiet.out 2>quiet.err || fail "a quiet run"
[ -s quiet.out ] && fail "a quiet run wrote to standard output: $(cat quiet.out)"
grep -q "| SIEVE" quiet.err || fail "a quiet run has no summary table: $(cat quiet.err)"
grep -q 'Sieve: Test starting' quiet.err && fail "a quiet run wrote pane text to standard error"
printf "call KS_OutputMessage 'macro says hello'\n" >hello.ksm
"$prog" --macro hello.ksm --no-store >macro.out 2>macro.err || fail "the macro: $(cat macro.err)"
grep -q 'macro says hello' macro.out || fail "the macro's text is missing: $(cat macro.out)"
"$prog" --macro hello.ksm --no-store --quiet >macro.out 2>macro.err || fail "the quiet macro: $(cat macro.err)"
[ -s macro.out ] && fail "a quiet macro wrote to standard output: $(cat macro.out)"
"$prog" --quiet >/dev/null 2>err.txt
[ $? -eq 2 ] || fail "--quiet without --macro opened the window"

# The completion: what each partial command line offers.
complete_words() {
    bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _kestrelon; echo " ${COMPREPLY[*]} "' \
        _ "$completion" "$@"
}
check_completion() { # words... :: wanted... :: unwanted...
    local words=() wanted=() unwanted=() part=0 word
    for word in "$@"; do
        if [ "$word" = "::" ]; then part=$((part + 1)); continue; fi
        case $part in 0) words+=("$word") ;; 1) wanted+=("$word") ;; *) unwanted+=("$word") ;; esac
    done
    local offered
    offered=$(complete_words "${words[@]}")
    for word in "${wanted[@]}"; do
        [[ $offered == *" $word "* ]] || fail "'${words[*]}' does not offer $word (offers:$offered)"
    done
    for word in "${unwanted[@]}"; do
        [[ $offered == *" $word "* ]] && fail "'${words[*]}' offers $word"
    done
}
touch "$work/cwd/mine.ksm"
check_completion kestrelon '' :: run results :: --repeat
check_completion kestrelon --m :: --macro :: --repeat
check_completion kestrelon --macro mi :: mine.ksm :: --macro
check_completion kestrelon run --re :: --repeat :: --macro
check_completion kestrelon run sie :: sieve :: simplevector
check_completion kestrelon run SI :: sieve simplevector ::
check_completion kestrelon run --repeat '' :: :: mine.ksm sieve
check_completion kestrelon run --json mi :: mine.ksm ::
check_completion kestrelon results '' :: list show export push compare gui report :: run
check_completion kestrelon results list -- :: --json --csv --machine --last :: --repeat --baseline
check_completion kestrelon results report last - :: --baseline --output -o :: --json
finish
