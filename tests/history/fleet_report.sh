#!/usr/bin/env bash
# The real program's fleet page over two nights of three machines, rendered in headless Chromium:
# every machine, test and section is in its printed text, lab-c is named as slower than its
# history, the page holds no script and no reference outside itself; and the option errors.
# usage: fleet_report.sh KESTRELON HISTORY_STORE
set -uo pipefail
kestrelon=$1
store_tool=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../common/check_env.sh"
trap 'rm -rf "$work"' EXIT
. "$here/chromium.sh"

"$store_tool" fleet "$work/fleet.db" || exit 1
db=(--database "$work/fleet.db")
"$kestrelon" results report --fleet --label night-2 -o "$work/fleet.html" "${db[@]}" 2>"$work/err" ||
    fail "report --fleet exited $? ($(cat "$work/err"))"
[ -s "$work/err" ] && fail "report --fleet wrote to standard error: $(cat "$work/err")"
[ -s "$work/fleet.html" ] || { fail "no fleet page"; exit 1; }

grep -qi '<script' "$work/fleet.html" && fail "the page has a script"
grep -qiE 'https?:|file:|ftp:' "$work/fleet.html" && fail "the page names a URL"
grep -qiE '\b(src|href)=' "$work/fleet.html" && fail "the page refers to another file"
grep -qiE '@import|<link|<iframe|<object|<embed' "$work/fleet.html" && fail "the page loads something"
[ "$(grep -o '<svg' "$work/fleet.html" | wc -l)" -eq 3 ] || fail "the page does not draw one spread per test"

chromium_headless pdf "$work/fleet.html" --no-pdf-header-footer --print-to-pdf="$work/fleet.pdf" ||
    fail "chromium could not print the page"
text=$(pdftotext -layout -enc UTF-8 "$work/fleet.pdf" - 2>/dev/null | tr -d '\f')
for shown in "Kestrelon fleet" "3 machines, runs labelled \"night-2\"" Figures Machines "Spread across the fleet" \
    "Slower than their history" lab-a lab-b lab-c SIEVE DHRYSTONE HANOI "(1/3)" "(3/3)" "(1/1)" "20.0 %"; do
    grep -qF -- "$shown" <<<"$text" || fail "the printed page does not show '$shown'"
done
# lab-c is the one slowed machine: its line in the last table.
slowed=$(sed -n '/Slower than their history/,$p' <<<"$text" | grep -cE '^ *lab-[abc] ')
[ "$slowed" -eq 1 ] && grep -qE '^ *lab-c +SIEVE' <<<"$(sed -n '/Slower than their history/,$p' <<<"$text")" ||
    fail "the slower machines are not lab-c alone: $(sed -n '/Slower than their history/,$p' <<<"$text")"

expect() {
    local want=$1 says=$2
    shift 2
    "$kestrelon" results "$@" "${db[@]}" >"$work/out" 2>"$work/err"
    local got=$?
    [ "$got" -eq "$want" ] || fail "results $* exited $got, not $want"
    grep -qF -- "$says" "$work/err" || fail "results $*: no '$says' in: $(cat "$work/err")"
}
expect 2 "--label or --since, not both" report --fleet --label night-2 --since 2026-12-01 -o "$work/x.html"
expect 2 "--since takes a date" report --fleet --since yesterday -o "$work/x.html"
expect 2 "report --fleet takes no RUN" report --fleet last -o "$work/x.html"
expect 2 "report --fleet needs -o FILE" report --fleet
expect 2 "--label belongs to report --fleet" report last --label night-2 -o "$work/x.html"
expect 2 "cannot write $work/missing/x.html: No such file or directory" report --fleet -o "$work/missing/x.html"
[ -e "$work/x.html" ] && fail "a failed fleet report left a file"
"$kestrelon" results report --fleet --label nobody -o "$work/none.html" "${db[@]}" || fail "an empty fleet failed"
grep -q "holds no run of runs labelled" "$work/none.html" || fail "an empty fleet does not say so"
"$kestrelon" results report --help | grep -q -- "^  --fleet " || fail "the help does not name report --fleet"

[ "$failures" -eq 0 ] && echo "all checks passed"
exit $((failures > 0))
