#!/usr/bin/env bash
# Records in a real PostgreSQL 15 server of the script's own: a run lands there; eight processes
# that write 200 records each at once, to the server and to one SQLite file, leave all 1,600 and
# none twice; a wrong password and a server stopped in the middle of a run cost nothing: the run
# completes, the records wait in the spool, and "results push" delivers them exactly once.
# Usage: postgres.sh KESTRELON
set -u
prog=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../common/check_env.sh"
. "$here/pg_cluster.sh"
trap 'pg_remove; rm -rf "$work"' EXIT
spool="$XDG_DATA_HOME/kestrelon/spool.db"
pg_begin

# ---- a run lands in the server ------------------------------------------------------------------------
"$prog" run sieve --warmup 0 --repeat 3 --set SIEVE=1 --set LOGOFF --database "$pg_url" >/dev/null 2>err.txt || fail "run: $(cat err.txt)"
[ "$(pg_sql kestrelon 'SELECT COUNT(*) FROM records')" = 3 ] || fail "the server holds $(pg_sql kestrelon 'SELECT COUNT(*) FROM records') records"
[ "$(pg_sql kestrelon 'SELECT version FROM schema_version')" = 4 ] || fail "no schema version"
# A lab's writers get the rights to rows, not to the schema.
pg_sql kestrelon "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO guarded" >/dev/null
[ "$(pg_sql kestrelon "SELECT n FROM statistics WHERE test = 'SIEVE'")" = 3 ] || fail "no statistics"
KESTRELON_DATABASE="$pg_url" "$prog" results show last >show.txt 2>&1 || fail "show from the server: $(cat show.txt)"
grep -q '^SIEVE ' show.txt || fail "show from the server has no records"

# ---- eight writers at once, to each store ------------------------------------------------------------------
for target in "$pg_url" "$work/shared.db"; do
    pids=()
    for i in 1 2 3 4 5 6 7 8; do
        "$prog" run sieve dhrystone --warmup 0 --repeat 100 --set SIEVE=1 --set DHRYSTONE=1 --set LOGOFF --label "writer $i" \
            --database "$target" >/dev/null 2>"writer$i.err" &
        pids+=($!)
    done
    for i in "${!pids[@]}"; do
        wait "${pids[$i]}" || fail "writer $((i + 1)) to $target: $(cat "writer$((i + 1)).err")"
    done
    grep -l 'could not be stored' writer*.err && fail "a writer to $target could not store"
    sql="SELECT COUNT(*) || ' ' || COUNT(DISTINCT run_id || '/' || seq) FROM records r JOIN runs USING (run_id) WHERE label LIKE 'writer %'"
    if [ "$target" = "$pg_url" ]; then got=$(pg_sql kestrelon "$sql"); else got=$(count "$target" "$sql"); fi
    [ "$got" = "1600 1600" ] || fail "$target holds '$got' records of the writers, not 1600 distinct"
    per="SELECT COUNT(*) FROM (SELECT run_id FROM records GROUP BY run_id HAVING COUNT(*) = 200) AS full_runs"
    if [ "$target" = "$pg_url" ]; then got=$(pg_sql kestrelon "$per"); else got=$(count "$target" "$per"); fi
    [ "$got" = 8 ] || fail "$target: $got runs of 200 records, not 8"
done

# ---- a wrong password -------------------------------------------------------------------------------------
PGPASSWORD=wrong-password "$prog" run sieve --warmup 0 --repeat 2 --set SIEVE=1 --set LOGOFF --database "$guarded_url" \
    >out.txt 2>err.txt
rc=$?
[ $rc -eq 0 ] || fail "wrong password: exit $rc"
[ "$(grep -c 'Sieve: Did not run long enough' out.txt)" -eq 2 ] || fail "wrong password: the pane text is not whole"
[ "$(grep -c 'could not be stored' err.txt)" -eq 1 ] || fail "wrong password: not one message: $(cat err.txt)"
grep -q 'password authentication failed' err.txt || fail "wrong password: the reason is not said: $(cat err.txt)"
grep -q 'wrong-password' out.txt err.txt && fail "the password was printed"
[ "$(count "$spool" 'SELECT COUNT(*) FROM records')" = 2 ] || fail "wrong password: the spool does not hold the run"

# ---- the server stopped in the middle of a run -----------------------------------------------------------------
"$prog" run sieve --warmup 0 --repeat 10 --set SIEVE=8000 --set LOGOFF --label stopped --database "$pg_url" >stop.out 2>stop.err &
runner=$!
for _ in $(seq 1 600); do
    n=$(pg_sql kestrelon "SELECT COUNT(*) FROM records JOIN runs USING (run_id) WHERE label = 'stopped'" 2>/dev/null)
    [ "${n:-0}" -ge 1 ] && break
    sleep 0.05
done
[ "${n:-0}" -ge 1 ] || fail "stopped server: no record arrived before the stop"
[ "${n:-0}" -lt 10 ] || fail "stopped server: the run was over before the stop"
pg_stop immediate
wait $runner
rc=$?
[ $rc -eq 0 ] || fail "stopped server: exit $rc"
[ "$(grep -c 'Sieve: 8000 iterations' stop.out)" -eq 10 ] || fail "stopped server: the pane text is not whole"
[ "$(grep -c 'could not be stored' stop.err)" -eq 1 ] || fail "stopped server: not one message: $(cat stop.err)"
[ "$(count "$spool" "SELECT COUNT(*) FROM records JOIN runs USING (run_id) WHERE label = 'stopped'")" = 10 ] ||
    fail "stopped server: the spool does not hold the whole run"

# ---- push, with the password from ~/.pgpass: each record once -------------------------------------------------
pg_start || fail "the server did not start again"
printf '*:*:*:guarded:right-password\n' >"$HOME/.pgpass"
chmod 600 "$HOME/.pgpass"
"$prog" results push --database "$guarded_url" >push.out 2>&1 || fail "push: $(cat push.out)"
grep -q 'pushed 2 runs (12 records)' push.out || fail "push: $(cat push.out)"
"$prog" results push --database "$guarded_url" >push.out 2>&1 || fail "second push: $(cat push.out)"
[ "$(pg_sql kestrelon "SELECT COUNT(*) FROM records JOIN runs USING (run_id) WHERE label = 'stopped'")" = 10 ] ||
    fail "the stopped run is not in the server exactly once"
[ "$(pg_sql kestrelon "SELECT COUNT(*) FROM records")" = $((3 + 1600 + 2 + 10)) ] ||
    fail "the server holds $(pg_sql kestrelon 'SELECT COUNT(*) FROM records') records"
finish
