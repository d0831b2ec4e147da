#!/usr/bin/env bash
# A store that fails never costs a run or its records: a read-only file system, a file of rubbish
# named as the store, a full file system, a store locked by another program. Each run completes with its pane text whole and one
# message, its records wait in the spool, and "results push" delivers them exactly once. A program
# installed without its store module says so and ends with status 1 instead of reporting success.
# The file systems are tmpfs mounts in a mount namespace of the script's own (as root, or as a
# user through a user namespace), so nothing outlives the script.
# Usage: store_faults.sh KESTRELON
set -u
if [ -z "${KS_IN_NAMESPACE:-}" ]; then
    if [ "$(id -u)" -eq 0 ]; then
        exec env KS_IN_NAMESPACE=1 unshare --mount --propagation private bash "$0" "$@"
    fi
    exec env KS_IN_NAMESPACE=1 unshare --user --map-root-user --mount --propagation private bash "$0" "$@"
fi
prog=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../common/check_env.sh"
cleanup() {
    umount "$work/ro" "$work/full" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
spool="$XDG_DATA_HOME/kestrelon/spool.db"

# run_faulty NAME STORE REPEAT: a run of Sieve against STORE; checks that it completed whole with
# one message naming the store and the reason.
run_faulty() {
    local name=$1 store=$2 repeat=$3 reason=$4
    KESTRELON_DATABASE=$store "$prog" run sieve --warmup 0 --repeat "$repeat" --set SIEVE=1 --set LOGOFF >"$name.out" 2>"$name.err"
    local rc=$?
    [ $rc -eq 0 ] || fail "$name: exit $rc"
    [ "$(grep -c 'Sieve: Did not run long enough' "$name.out")" -eq "$repeat" ] || fail "$name: the pane text is not whole"
    [ "$(grep -c 'could not be stored in' "$name.err")" -eq 1 ] || fail "$name: not one message: $(cat "$name.err")"
    grep -q "$store" "$name.err" || fail "$name: the message does not name the store"
    grep -qi "$reason" "$name.err" || fail "$name: the message does not say '$reason': $(cat "$name.err")"
    grep -q 'results push' "$name.err" || fail "$name: the message does not say how to send them later"
}

# ---- a read-only file system -------------------------------------------------------------------------
mkdir -p "$work/ro" "$work/full"
mount -t tmpfs -o size=8m tmpfs "$work/ro" || fail "cannot mount a tmpfs"
KESTRELON_DATABASE="$work/ro/results.db" "$prog" run sieve --set SIEVE=1 --set LOGOFF >/dev/null 2>&1 ||
    fail "the first run onto the tmpfs"
[ "$(count "$work/ro/results.db" 'SELECT COUNT(*) FROM records')" = 1 ] || fail "the first run is not stored"
mount -o remount,ro "$work/ro" || fail "cannot make the tmpfs read-only"
run_faulty readonly "$work/ro/results.db" 2 'read'
[ "$(count "$spool" 'SELECT COUNT(*) FROM records')" = 2 ] || fail "read-only: the spool does not hold the run"

# ---- a file of rubbish named results.db -------------------------------------------------------------------
head -c 20000 /dev/urandom >"$work/rubbish.db"
cp "$work/rubbish.db" "$work/rubbish.copy"
run_faulty rubbish "$work/rubbish.db" 3 'not a database'
cmp -s "$work/rubbish.db" "$work/rubbish.copy" || fail "rubbish: the file was changed"
[ "$(count "$spool" 'SELECT COUNT(*) FROM records')" = 5 ] || fail "rubbish: the spool does not hold the run"

# ---- a full file system ----------------------------------------------------------------------------------
mount -t tmpfs -o size=1m tmpfs "$work/full" || fail "cannot mount a small tmpfs"
KESTRELON_DATABASE="$work/full/results.db" "$prog" run sieve --set SIEVE=1 --set LOGOFF >/dev/null 2>&1 ||
    fail "the first run onto the small tmpfs"
dd if=/dev/zero of="$work/full/filler" bs=4k 2>/dev/null
run_faulty full "$work/full/results.db" 20 'full'
[ "$(count "$spool" 'SELECT COUNT(*) FROM records')" = 25 ] || fail "full: the spool does not hold the run"

# ---- a store that another program keeps locked past the busy timeout ------------------------------------
KESTRELON_DATABASE="$work/locked.db" "$prog" run sieve --set SIEVE=1 --set LOGOFF >/dev/null 2>&1 || fail "the locked store's first run"
python3 - "$work/locked.db" "$work/locked.ready" <<'PY' &
import sqlite3, sys, time, pathlib
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("BEGIN EXCLUSIVE")
pathlib.Path(sys.argv[2]).touch()
time.sleep(12)
PY
locker=$!
for _ in $(seq 1 100); do [ -e "$work/locked.ready" ] && break; sleep 0.05; done
run_faulty locked "$work/locked.db" 2 'locked'
kill $locker 2>/dev/null
wait $locker 2>/dev/null
[ "$(count "$spool" 'SELECT COUNT(*) FROM records')" = 27 ] || fail "locked: the spool does not hold the run"

# ---- push: every spooled record once, however often --------------------------------------------------------
target="$work/target.db"
"$prog" results push --all --database "$target" >push.out 2>&1 || fail "push: $(cat push.out)"
grep -q 'pushed 4 runs (27 records)' push.out || fail "push: $(cat push.out)"
"$prog" results push --all --database "$target" >push.out 2>&1 || fail "second push: $(cat push.out)"
[ "$(count "$target" 'SELECT COUNT(*) FROM records')" = 27 ] || fail "the target holds $(count "$target" 'SELECT COUNT(*) FROM records') records, not 27"
[ "$(count "$target" 'SELECT COUNT(DISTINCT run_id) FROM statistics')" = 4 ] || fail "the statistics were not pushed"
[ "$(count "$spool" 'SELECT COUNT(*) FROM runs')" = 0 ] || fail "the pushed runs stay in the spool"
# The read-only store, writable again, takes its own run once, next to the run it had.
mount -o remount,rw "$work/ro"
rm -f "$work/full/filler"
"$prog" results push --database "$work/ro/results.db" >push.out 2>&1 || fail "push to the store: $(cat push.out)"

# ---- an installation that lacks the store module -----------------------------------------------------------
mkdir -p "$work/broken/lib/kestrelon"
cp "$prog" "$work/broken/lib/kestrelon/kestrelon"
broken="$work/broken/lib/kestrelon/kestrelon"
"$broken" run sieve --warmup 0 --set SIEVE=1 --set LOGOFF --database "$work/unloaded.db" >unloaded.out 2>unloaded.err
rc=$?
[ $rc -eq 1 ] || fail "without the module: run exited $rc"
grep -q 'Sieve: Did not run long enough' unloaded.out || fail "without the module: the pane text is not whole"
grep -q "nothing of this run was kept: .*cannot load the results store's module" unloaded.err ||
    fail "without the module: $(cat unloaded.err)"
"$broken" results list --database "$target" >unloaded.out 2>unloaded.err
rc=$?
[ $rc -ne 0 ] && grep -q "cannot load the results store's module" unloaded.err ||
    fail "without the module: results list exited $rc: $(cat unloaded.err)"
finish
