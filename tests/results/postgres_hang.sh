#!/usr/bin/env bash
# A PostgreSQL server that does not answer, in a server of the script's own: a backend stopped
# with SIGSTOP and a table locked by another session each cost a run nothing (it ends, says that
# the store did not answer within the statement timeout, and its records wait in the spool), and
# a termination signal ends a run at once while its write hangs, its records kept in the spool.
# Usage: postgres_hang.sh KESTRELON
set -u
prog=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../common/check_env.sh"
. "$here/pg_cluster.sh"
stopped_backends=()
cleanup() {
    for pid in "${stopped_backends[@]}"; do kill -CONT "$pid" 2>/dev/null; done
    pg_remove
    rm -rf "$work"
}
trap cleanup EXIT
spool="$XDG_DATA_HOME/kestrelon/spool.db"
pg_begin
# The statement timeout of these runs, short so that the checks are quick.
export KESTRELON_STORE_TIMEOUT=2
spooled() {
    count "$spool" "SELECT COUNT(*) FROM records JOIN runs USING (run_id) WHERE label = '$1' AND warmup = 0"
}
stored() {
    pg_sql kestrelon "SELECT COUNT(*) FROM records JOIN runs USING (run_id) WHERE label = '$1'" 2>/dev/null
}
# The backend that serves the Kestrelon of the run (the only other client).
backend() {
    pg_sql kestrelon "SELECT pid FROM pg_stat_activity WHERE backend_type = 'client backend' AND pid <> pg_backend_pid() AND query NOT LIKE '%pg_sleep%' ORDER BY backend_start DESC LIMIT 1"
}
# start_run LABEL REPEAT: a run of Sieve into the server, in the background; waits for its first record.
start_run() {
    "$prog" run sieve --repeat "$2" --set SIEVE=5000 --set LOGOFF --label "$1" --database "$pg_url" >"$1.out" 2>"$1.err" &
    runner=$!
    for _ in $(seq 1 600); do
        [ "$(stored "$1")" -ge 1 ] 2>/dev/null && return 0
        sleep 0.05
    done
    fail "$1: no record reached the server"
}
# ended_within PID SECONDS: the process has ended within that time (its status in $rc).
ended_within() {
    local deadline=$((SECONDS + $2))
    while kill -0 "$1" 2>/dev/null && [ $SECONDS -lt "$deadline" ]; do sleep 0.05; done
    if kill -0 "$1" 2>/dev/null; then
        kill -KILL "$1"
        wait "$1" 2>/dev/null
        return 1
    fi
    wait "$1"
    rc=$?
    return 0
}

# ---- a stopped backend and a locked table: the run ends, its records in the spool -------------------------------
for case in stopped locked; do
    locker=
    if [ $case = locked ]; then
        # Another session holds the records table for longer than the statement timeout.
        pg_sql kestrelon "BEGIN; LOCK TABLE records IN ACCESS EXCLUSIVE MODE; SELECT pg_sleep(60); COMMIT" >/dev/null 2>&1 &
        locker=$!
        for _ in $(seq 1 200); do
            [ "$(pg_sql kestrelon "SELECT COUNT(*) FROM pg_locks WHERE mode = 'AccessExclusiveLock' AND relation = 'records'::regclass")" = 1 ] && break
            sleep 0.05
        done
        "$prog" run sieve --repeat 3 --set SIEVE=5000 --set LOGOFF --label $case --database "$pg_url" >$case.out 2>$case.err &
        runner=$!
    else
        start_run $case 10
        pid=$(backend)
        kill -STOP "$pid" && stopped_backends+=("$pid")
    fi
    ended_within $runner 60 || fail "$case: the run did not end within 60 s"
    [ "${rc:-1}" -eq 0 ] || fail "$case: exit ${rc:-}: $(cat $case.err)"
    [ "$(grep -c 'could not be stored' $case.err)" -eq 1 ] || fail "$case: not one message: $(cat $case.err)"
    grep -q 'the results store did not answer within 2 s' $case.err || fail "$case: the message does not say what happened: $(cat $case.err)"
    grep -qi 'syntax error' $case.err && fail "$case: a timeout told as a syntax error"
    want=3
    [ $case = stopped ] && want=10
    [ "$(spooled $case)" = $want ] || fail "$case: the spool holds $(spooled $case) records of the run, not $want"
    # The stopped backend goes on, finds its client gone and ends.
    for pid in "${stopped_backends[@]}"; do kill -CONT "$pid" 2>/dev/null; done
    [ -n "$locker" ] && { pg_sql kestrelon "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE query LIKE '%pg_sleep(60)%' AND pid <> pg_backend_pid()" >/dev/null; wait $locker 2>/dev/null; }
done

# ---- a termination signal while a write hangs: the process ends at once, the records in the spool --------------
export KESTRELON_STORE_TIMEOUT=60 # so that only the signal can end the write
start_run signalled 30
pid=$(backend)
kill -STOP "$pid" && stopped_backends+=("$pid")
sleep 1 # the next record's write now waits for the stopped backend
kill -TERM $runner
ended_within $runner 5 || fail "signalled: the run did not end within 5 s of SIGTERM"
[ "${rc:-0}" -ne 0 ] || fail "signalled: exit 0 after a signal"
[ "$(spooled signalled)" -ge 1 ] || fail "signalled: the spool does not hold the run"
grep -q 'Kestrelon ended before the results store answered' signalled.err || fail "signalled: $(cat signalled.err)"
finish
