#!/usr/bin/env bash
# Runs a check on the X display under slow_wm, the window manager that maps windows late.
# usage: under_slow_wm.sh SLOW-WM DELAY-MS CHECK [ARGUMENTS...]
set -euo pipefail
wm=$1
delay=$2
shift 2
coproc WM { exec "$wm" "$delay"; }
wm_pid=$WM_PID
read -r -t 10 ready <&"${WM[0]}" || true
if [ "${ready:-}" != ready ]; then
    echo "the window manager did not start" >&2
    exit 1
fi
status=0
"$@" || status=$?
kill "$wm_pid" 2>/dev/null || true
wait "$wm_pid" 2>/dev/null || true
exit $status
