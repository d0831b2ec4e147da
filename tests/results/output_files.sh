#!/usr/bin/env bash
# Where the exports and reports go: devices, FIFOs and descriptors are written in place and stay
# what they were, a path that cannot take a file is refused before any work, and a file system
# that fills up (or a file size limit) gives exit 1 with the reason and no partial file, for
# "run --csv", "run --json", "results export -o" and "results report -o" alike.
# Usage: output_files.sh KESTRELON SCHEMA
set -u
prog=$1
schema=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../common/check_env.sh"
mounted=""
trap '[ -n "$mounted" ] && umount "$mounted"; rm -rf "$work"' EXIT
store="$XDG_DATA_HOME/kestrelon/results.db"

"$prog" run sieve --set SIEVE=1 --set LOGOFF >/dev/null 2>&1 || fail "the stored run"
runs() { count "$store" 'SELECT COUNT(*) FROM runs'; }

# write WRITER PATH: the writer's command with its output at PATH (the runs' options in runopts)
runopts=(--set SIEVE=1 --set LOGOFF)
write() {
    case $1 in
    run-csv) "$prog" run sieve "${runopts[@]}" --csv "$2" ;;
    run-json) "$prog" run sieve "${runopts[@]}" --json "$2" ;;
    export) "$prog" results export last --json -o "$2" ;;
    report) "$prog" results report last -o "$2" ;;
    esac
}
# valid WRITER FILE: FILE holds what the writer writes, whole
valid() {
    python3 - "$1" "$2" "$schema" <<'PY'
import csv, json, sys
writer, path = sys.argv[1], sys.argv[2]
text = open(path, encoding="utf-8").read()
if writer == "run-csv":
    rows = list(csv.DictReader(text.splitlines()))
    assert len(rows) == 1 and rows[0]["test"] == "SIEVE", rows
elif writer == "report":
    assert text.startswith("<!DOCTYPE html>") and text.rstrip().endswith("</html>"), text[:80]
else:
    import jsonschema
    jsonschema.validate(json.loads(text), json.load(open(sys.argv[3])))
PY
}
writers="run-csv run-json export report"
# The null and the full device. As root, nodes of the check's own: a program that renamed a file
# over them must not take the machine's own devices with it.
null_dev=/dev/null full_dev=/dev/full
if [ "$(id -u)" = 0 ]; then
    mknod -m 666 "$work/null" c 1 3 && mknod -m 666 "$work/full-dev" c 1 7 || fail "mknod as root"
    null_dev=$work/null full_dev=$work/full-dev
fi

# ---- devices, FIFOs and descriptors: written where they are -----------------------------------------------
for w in $writers; do
    # A FIFO with a reader: the reader gets the whole output, the FIFO stays a FIFO.
    rm -f fifo got
    mkfifo fifo
    timeout 30 cat fifo >got & # (a FIFO renamed over leaves its reader waiting)
    reader=$!
    write "$w" fifo >/dev/null 2>err.txt || fail "$w into a FIFO: exit $?: $(cat err.txt)"
    wait "$reader"
    [ -p fifo ] || fail "$w replaced the FIFO"
    valid "$w" got || fail "$w into a FIFO: the reader did not get it whole"
    # /dev/fd/N of a redirection: the redirected file itself takes the output (no rename over it).
    rm -f redirected
    : >redirected
    inode=$(stat -c %i redirected)
    write "$w" /dev/fd/3 3>>redirected >/dev/null 2>err.txt || fail "$w into /dev/fd/3: exit $?: $(cat err.txt)"
    [ "$(stat -c %i redirected)" = "$inode" ] || fail "$w renamed a file over the one /dev/fd/3 leads to"
    valid "$w" redirected || fail "$w into /dev/fd/3: not whole"
    # A pipe of the shell (>(...)), and the null device: it stays one (a rename would have made it
    # a file, or failed for a user who may not replace it).
    write "$w" >(cat >piped) >/dev/null 2>err.txt || fail "$w into a process substitution: $(cat err.txt)"
    sleep 0.2
    valid "$w" piped || fail "$w into a process substitution: not whole"
    write "$w" "$null_dev" >/dev/null 2>err.txt || fail "$w into the null device: exit $?: $(cat err.txt)"
    [ -c "$null_dev" ] || fail "$w replaced the null device by a $(stat -c %F "$null_dev")"
    [ -c "$null_dev" ] || mknod -m 666 "$null_dev" c 1 3
done
# The export into the file standard output writes to is the only thing written there.
"$prog" run sieve --set SIEVE=1 --set LOGOFF --no-store --json /dev/stdout 2>/dev/null >stdout.json
valid run-json stdout.json || fail "run --json /dev/stdout is not the JSON alone"

# ---- paths that cannot be written: refused before the run, exit 2 -------------------------------------------
: >plain
python3 -c 'import socket,sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' sock
while IFS='|' read -r path reason; do
    for w in $writers; do
        before=$(runs)
        write "$w" "$path" >out.txt 2>err.txt
        rc=$?
        [ $rc -eq 2 ] || fail "$w to $path: exit $rc, not 2"
        grep -qF "cannot write $path: $reason" err.txt || fail "$w to $path: $(cat err.txt)"
        [ "$(runs)" = "$before" ] || fail "$w to $path: the run went ahead"
        grep -q 'Test starting' out.txt err.txt && fail "$w to $path: a test ran"
    done
done <<ROWS
plain/x.out|Not a directory
$work/missing/x.out|No such file or directory
$work|Is a directory
sock|No such device or address
ROWS
[ -S sock ] || fail "the socket was replaced"
if [ "$(id -u)" != 0 ]; then
    mkdir locked && chmod 500 locked
    write run-json locked/x.json >/dev/null 2>err.txt
    [ $? -eq 2 ] && grep -qF "cannot write locked/x.json: Permission denied" err.txt || fail "a locked directory: $(cat err.txt)"
fi

# ---- a full file system: exit 1 with the reason, nothing partial, an old file kept -----------------------------
# A small tmpfs filled to the last block where this may mount one, else a file size limit of 0
# (SIGXFSZ ignored, as a shell's ulimit -f gives; standard error goes out through a pipe). The
# runs keep no store, which would fill up too.
runopts+=(--no-store)
full="$work/full"
mkdir -p "$full"
if [ "$(id -u)" = 0 ] && mount -t tmpfs -o size=200k tmpfs "$full" 2>/dev/null; then
    mounted=$full
    reason="No space left on device"
    limit() { "$@"; }
else
    reason="File too large"
    limit() {
        (ulimit -f 0 && trap '' XFSZ && "$@" 2>&1 >/dev/null) | cat >&2
        return "${PIPESTATUS[0]}"
    }
fi
echo old >"$full/old.out"
[ -n "$mounted" ] && { dd if=/dev/zero of="$full/filler" bs=4k >/dev/null 2>&1; sync; }
for w in $writers; do
    for target in "$full/new.out" "$full/old.out"; do
        limit write "$w" "$target" >/dev/null 2>err.txt
        rc=$?
        [ $rc -eq 1 ] || fail "$w on a full file system: exit $rc, not 1"
        grep -qF "cannot write $target: $reason" err.txt || fail "$w on a full file system: $(cat err.txt)"
    done
    [ -e "$full/new.out" ] && fail "$w left a partial file of $(stat -c %s "$full/new.out") bytes"
    [ "$(cat "$full/old.out")" = old ] || fail "$w spoilt the file it could not replace"
    [ "$(find "$full" -name '*.tmp*' | wc -l)" = 0 ] || fail "$w left a temporary: $(ls "$full")"
    # A device that is always full.
    write "$w" "$full_dev" >/dev/null 2>err.txt
    rc=$?
    [ $rc -eq 1 ] && grep -qF "cannot write $full_dev: No space left on device" err.txt ||
        fail "$w into the full device: exit $rc: $(cat err.txt)"
    [ -c "$full_dev" ] || { fail "$w replaced the full device" && rm -f "$full_dev" && mknod -m 666 "$full_dev" c 1 7; }
done
finish
