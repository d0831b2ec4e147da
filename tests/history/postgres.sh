#!/usr/bin/env bash
# The History window's checks and the report over a private PostgreSQL 15 server instead of an
# SQLite file: the same runs give the same series, tables and verdicts.
# usage: postgres.sh HISTORY_TESTS KESTRELON HISTORY_STORE
set -uo pipefail
checks=$1
kestrelon=$2
store_tool=$3
work=$(mktemp -d /tmp/kshistorypg.XXXXXX)
chmod 755 "$work"
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../results/pg_cluster.sh
. "$here/../results/pg_cluster.sh"
trap 'pg_remove; rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" XDG_CACHE_HOME="$work/cache"
unset DISPLAY WAYLAND_DISPLAY KESTRELON_DATABASE
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
pg_init || exit 1

KS_HISTORY_STORE=$pg_url QT_QPA_PLATFORM=offscreen "$checks" --gtest_filter='HistoryCheck.*' >"$work/checks.log" 2>&1 ||
    { cat "$work/checks.log"; fail "the window's checks failed over PostgreSQL"; }
"$kestrelon" results report a3 --baseline a2 -o "$work/report.html" --database "$pg_url" 2>"$work/err" ||
    fail "report over PostgreSQL exited $?: $(cat "$work/err")"
for shown in ">better<" ">worse<" "L3 16 MiB" "Baseline: a2000000"; do
    grep -qF "$shown" "$work/report.html" 2>/dev/null || fail "the report over PostgreSQL does not show '$shown'"
done

[ "$failures" -eq 0 ] && echo "all checks passed"
exit $((failures > 0))
