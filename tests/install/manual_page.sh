#!/usr/bin/env bash
# The manual page renders without warnings and documents the start, the options, the
# environment and the files.
set -u
page=$1
command -v man >/dev/null || { echo "SKIP: man is not installed (scripts/setup.sh installs man-db)"; exit 77; }
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
MANPAGER=cat MANWIDTH=100 man --warnings -l -Tutf8 "$page" >"$out" 2>"$err"
rc=$?
[ $rc -eq 0 ] || { echo "FAIL: man -l exited with $rc"; cat "$err"; exit 1; }
if [ -s "$err" ]; then echo "FAIL: the page has formatting warnings:"; cat "$err"; exit 1; fi
# Bold and underlined text comes as overstrikes; compare the plain characters.
plain=$(sed -e 's/.\x08//g' "$out")
fail=0
for want in 'KESTRELON(1)' 'NAME' 'kestrelon - interactive system benchmark' 'SYNOPSIS' \
    '--macro FILE' '--help' 'ENVIRONMENT' 'KSDRIVES' 'C=/home/ana;D=/mnt/data;A=/media/stick' 'KSDB10' \
    'FILES' '$XDG_CONFIG_HOME/kestrelon/ks.ini' 'current directory' '--profile' \
    '$XDG_STATE_HOME/kestrelon/Output.Log' '$XDG_CACHE_HOME/kestrelon/x$$$ks00.exe' '--prepare' \
    'PREFIX/share/kestrelon/' 'PREFIX/lib/kestrelon/' 'x$$$ks99.dat' \
    'root directory of the tested' 'x$$$ks00.exe' 'x$$$ks03.met' 'X$$$KS01.met' 'X$$$KS05.met' \
    'X$$$KS00.XLM' 'x$$$ks00.dml' 'kestrlon.hlp' 'EXIT STATUS' 'KS_PrintResults' \
    'kestrelon run' 'kestrelon results compare' 'KESTRELON_DATABASE' 'spool.db'; do
    if ! grep -qF -- "$want" <<<"$plain"; then
        echo "FAIL: the rendered page lacks \"$want\""
        fail=1
    fi
done
[ $fail -eq 0 ] && echo "the manual page renders ($(wc -l <<<"$plain") lines)"
exit $fail
