#!/usr/bin/env bash
# The History window's checks and the report over a private PostgreSQL 15 server instead of an
# SQLite file: the same runs give the same series, tables and verdicts.
# usage: postgres.sh HISTORY_TESTS KESTRELON HISTORY_STORE
set -uo pipefail
checks=$1
kestrelon=$2
store_tool=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../common/check_env.sh"
# shellcheck source=../results/pg_cluster.sh
. "$here/../results/pg_cluster.sh"
trap 'pg_remove; rm -rf "$work"' EXIT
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
