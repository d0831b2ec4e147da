#!/usr/bin/env bash
# The real program's report of a run with a baseline, rendered in headless Chromium: the page is
# not blank, every section heading and both charts' titles are in its rendered text, and the file
# holds no script and no reference outside itself; and the report command's errors.
# usage: report.sh KESTRELON HISTORY_STORE
set -uo pipefail
kestrelon=$1
store_tool=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../common/check_env.sh"
trap 'rm -rf "$work"' EXIT

. "$here/chromium.sh"

"$store_tool" known "$work/results.db" || exit 1
db=(--database "$work/results.db")

"$kestrelon" results report a3 --baseline a2 -o "$work/report.html" "${db[@]}" 2>"$work/err" ||
    fail "report exited $? ($(cat "$work/err"))"
[ -s "$work/err" ] && fail "report wrote to standard error: $(cat "$work/err")"
[ -s "$work/report.html" ] || { fail "no report"; exit 1; }

# Self-contained: nothing to run, nothing to fetch.
grep -qi '<script' "$work/report.html" && fail "the report has a script"
grep -qiE 'https?:|file:|ftp:' "$work/report.html" && fail "the report names a URL: $(grep -oiE '.{20}(https?|file|ftp):.{20}' "$work/report.html" | head -1)"
grep -qiE '\b(src|href)=' "$work/report.html" && fail "the report refers to another file"
grep -qiE '@import|<link|<iframe|<object|<embed' "$work/report.html" && fail "the report loads something"
grep -qP 'url\((?!#)' "$work/report.html" && fail "the report's style refers outside the file"

chromium_headless pdf "$work/report.html" --no-pdf-header-footer --print-to-pdf="$work/report.pdf" ||
    fail "chromium could not print the report"
chromium_headless shot "$work/report.html" --window-size=1100,2400 --screenshot="$work/report.png" ||
    fail "chromium could not show the report"

text=$(pdftotext -enc UTF-8 "$work/report.pdf" - 2>/dev/null | tr -d '\f')
[ "${#text}" -gt 2000 ] || fail "the printed report holds almost no text (${#text} characters)"
for heading in "Kestrelon report" "Run" "Machine" "Settings" "Figures" "Comparison with the baseline" \
    "Every record" "Memory picture"; do
    grep -qx "$heading" <<<"$text" || fail "the printed report has no heading '$heading'"
done
for shown in "Change against the baseline" "Memory Access: time per step by range size" "L2 unified" \
    "Against the baseline a2000000: 1 better, 1 worse, 1 no difference, 2 not comparable, 1 too few" \
    "not comparable: not in the base run" "+9.80 %" "-16.67 %" "0.0122"; do
    # Table cells wrap: the words are looked for across lines.
    tr -s ' \n' '  ' <<<"$text" | grep -qF -- "$shown" || fail "the printed report does not show '$shown'"
done
pages=$(pdfinfo "$work/report.pdf" 2>/dev/null | awk '/^Pages:/ {print $2}')
[ "${pages:-0}" -ge 1 ] || fail "the printed report has no page"

# The screenshot is not blank: some of it is far from white.
mean=$(identify -format '%[fx:mean]' "$work/report.png" 2>/dev/null)
awk -v m="${mean:-1}" 'BEGIN { exit !(m < 0.98) }' || fail "the shown report is blank (mean $mean)"

# Errors: a usage error or a file that cannot take the report is 2, a run that cannot be had is 1,
# and nothing is left behind.
expect() {
    local want=$1 says=$2
    shift 2
    "$kestrelon" results "$@" "${db[@]}" >"$work/out" 2>"$work/err"
    local got=$?
    [ "$got" -eq "$want" ] || fail "results $* exited $got, not $want"
    grep -qF -- "$says" "$work/err" || fail "results $*: no '$says' in: $(cat "$work/err")"
}
expect 2 "report takes one RUN" report -o "$work/x.html"
expect 2 "report needs -o FILE" report a3
expect 2 "missing value after '--baseline'" report a3 -o "$work/x.html" --baseline
expect 2 "unknown option --colour" report a3 -o "$work/x.html" --colour
expect 1 "no run has the id ffff" report ffff -o "$work/x.html"
expect 1 "no run has the id eeee" report a3 --baseline eeee -o "$work/x.html"
expect 2 "cannot write $work/missing/x.html: No such file or directory" report a3 -o "$work/missing/x.html"
expect 2 "gui needs a display" gui
[ -e "$work/x.html" ] && fail "a failed report left a file"
[ -d "$work/missing" ] && fail "a failed report made a directory"
"$kestrelon" results report last -o "$work/last.html" "${db[@]}" 2>/dev/null || fail "report last failed"
grep -q "No baseline was given" "$work/last.html" || fail "a report without a baseline does not say so"
"$kestrelon" results --help | grep -q "^  report \\[RUN\\] " || fail "results --help does not name report"
"$kestrelon" results report --help | grep -q "^  --baseline RUN " || fail "results report --help lacks --baseline"

[ "$failures" -eq 0 ] && echo "all checks passed"
exit $((failures > 0))
