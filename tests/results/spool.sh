#!/usr/bin/env bash
# The spool and push over SQLite stores: a push during a run leaves that run to its writer and
# takes it whole once it has ended, and a killed writer's run is pushed; each run goes to the store
# it was meant for; two pushes at once push once; a store and a spool that both fail are said and
# give exit 1; readers never make a store; labels and secrets in URLs are printed safely.
# Usage: spool.sh KESTRELON
set -u
prog=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../common/check_env.sh"
trap 'rm -rf "$work"' EXIT
spool="$XDG_DATA_HOME/kestrelon/spool.db"
# records_of FILE LABEL: the measured records of the runs with that label; all_records_of: with
# the warm-ups (a run of two or more repetitions warms up once)
records_of() {
    count "$1" "SELECT COUNT(*) FROM records JOIN runs USING (run_id) WHERE label = '$2' AND warmup = 0"
}
all_records_of() {
    count "$1" "SELECT COUNT(*) FROM records JOIN runs USING (run_id) WHERE label = '$2'"
}
# wait_for_records FILE LABEL N: until the file holds N records of the label (at most 30 s)
wait_for_records() {
    for _ in $(seq 1 600); do
        [ "$(records_of "$1" "$2" 2>/dev/null)" -ge "$3" ] 2>/dev/null && return 0
        sleep 0.05
    done
    return 1
}
# spool_run LABEL STORE: a short run whose store fails (its directory is missing), so it is spooled
spool_run() {
    "$prog" run sieve --set SIEVE=1 --set LOGOFF --label "$1" --database "$2" >/dev/null 2>&1
}

# ---- a push during a run takes nothing of it; the run arrives whole later --------------------------------
"$prog" run sieve --repeat 30 --set SIEVE=5000 --set LOGOFF --label live --database "$work/later/a.db" \
    >live.out 2>live.err &
runner=$!
wait_for_records "$spool" live 2 || fail "live: no record reached the spool"
mkdir "$work/later" # the run's own store could take it now
target="$work/later/a.db"
"$prog" results push --database "$target" >push.out 2>&1 || fail "push during the run: $(cat push.out)"
kill -0 $runner 2>/dev/null || fail "live: the run was over before the push"
grep -q '1 runs still being written (by process '"$runner"' on ' push.out || fail "live: push does not say it left the run: $(cat push.out)"
wait $runner || fail "live: exit $?: $(cat live.err)"
[ "$(records_of "$spool" live)" = 30 ] || fail "live: the spool holds $(records_of "$spool" live) records, not 30"
"$prog" results push --database "$target" >push.out 2>&1 || fail "push after the run: $(cat push.out)"
grep -q "pushed 1 runs ($(all_records_of "$target" live) records)" push.out || fail "live: $(cat push.out)"
[ "$(count "$target" "SELECT COUNT(*) FROM runs WHERE label = 'live' AND ended_utc IS NOT NULL")" = 1 ] ||
    fail "live: the pushed run has not ended"

# A writer killed in the middle leaves a run that push takes as it is.
"$prog" run sieve --repeat 30 --set SIEVE=5000 --set LOGOFF --label killed --database "$work/gone/k.db" >/dev/null 2>&1 &
runner=$!
wait_for_records "$spool" killed 2 || fail "killed: no record reached the spool"
kill -KILL $runner
wait $runner 2>/dev/null
kept=$(all_records_of "$spool" killed)
mkdir "$work/gone"
target="$work/gone/k.db"
"$prog" results push --database "$target" >push.out 2>&1 || fail "push of a killed run: $(cat push.out)"
grep -q "pushed 1 runs ($kept records)" push.out || fail "killed: $(cat push.out)"
[ "$(count "$target" "SELECT COUNT(*) FROM runs WHERE label = 'killed' AND ended_utc IS NULL")" = 1 ] ||
    fail "killed: the run is not in the target as a run that never ended"

# ---- each spooled run goes where it was meant to go ------------------------------------------------------------
spool_run toA "$work/a/a.db"
spool_run toB "$work/b/b.db"
spool_run toPg 'postgresql://bench:S3cr3t@/kdb?host=/nonexistent'
mkdir "$work/a" "$work/b" "$work/c"
[ "$(count "$spool" "SELECT destination FROM spooled_runs JOIN runs USING (run_id) WHERE label = 'toPg'")" = \
    'postgresql://bench@/kdb?host=/nonexistent' ] || fail "the spool does not keep the destination without its password"
# push args | exit status | the label that arrives, and where | what it says
while IFS='|' read -r args status label db said; do
    # shellcheck disable=SC2086
    "$prog" results push $args >push.out 2>&1
    rc=$?
    [ $rc -eq "$status" ] || fail "push $args: exit $rc: $(cat push.out)"
    grep -qF -- "$said" push.out || fail "push $args: does not say '$said': $(cat push.out)"
    [ "$label" = - ] || [ "$(records_of "$db" "$label")" = 1 ] || fail "push $args: $label did not arrive in $db"
done <<EOF
--database $work/c/c.db|0|-|-|3 runs meant for other stores stay in the spool
--database $work/a/a.db|0|toA|$work/a/a.db|pushed 1 runs (1 records) to $work/a/a.db
|1|toB|$work/b/b.db|cannot push 1 runs to postgresql://bench@/kdb?host=/nonexistent
--all --database $work/c/c.db|0|toPg|$work/c/c.db|pushed 1 runs (1 records) to $work/c/c.db
EOF
[ -e "$work/c/c.db" ] && [ "$(records_of "$work/c/c.db" toA)" != 0 ] && fail "a run meant for a.db reached c.db"
[ "$(records_of "$work/a/a.db" toB)" = 0 ] || fail "a run meant for b.db reached a.db"

# ---- two pushes at once: one pushes, the other finds nothing left -----------------------------------------------
for i in 1 2 3; do spool_run "twice$i" "$work/d/d.db"; done
mkdir "$work/d"
"$prog" results push >push1.out 2>&1 &
first=$!
"$prog" results push >push2.out 2>&1 || fail "the second push: exit $?: $(cat push2.out)"
wait $first || fail "the first push: exit $?: $(cat push1.out)"
[ "$(cat push1.out push2.out | grep -c 'pushed 3 runs (')" = 1 ] || fail "two pushes: $(cat push1.out push2.out)"
[ "$(cat push1.out push2.out | grep -c 'nothing left to push')" = 1 ] || fail "two pushes: $(cat push1.out push2.out)"
[ "$(count "$work/d/d.db" 'SELECT COUNT(*) || " " || COUNT(DISTINCT run_id || "/" || seq) FROM records')" = "3 3" ] ||
    fail "two pushes: d.db does not hold each record once"

# ---- readers never make a store ---------------------------------------------------------------------------------
spool_run shown "$work/d/d.db"
"$prog" results push >/dev/null 2>&1
while IFS='|' read -r args; do
    # shellcheck disable=SC2086
    QT_QPA_PLATFORM=offscreen timeout 60 "$prog" results $args --database "$work/typo.db" >out.txt 2>err.txt
    rc=$?
    [ $rc -eq 1 ] || fail "results $args on a missing store: exit $rc"
    [ "$(cat err.txt)" = "kestrelon results: no results store at $work/typo.db" ] ||
        fail "results $args on a missing store: $(cat err.txt)"
    [ -e "$work/typo.db" ] && { fail "results $args made the missing store"; rm -f "$work/typo.db"; }
done <<'EOF'
list
show last
compare last last
export last --json
report last -o report.html
gui
EOF
"$prog" results list >/dev/null 2>err.txt && fail "list of the default store that was never made succeeded"
grep -qF "no results store at $XDG_DATA_HOME/kestrelon/results.db" err.txt || fail "list of the default store: $(cat err.txt)"

# ---- labels and URLs are shown safely ---------------------------------------------------------------------------
"$prog" run sieve --set SIEVE=1 --set LOGOFF --label $'evil\e[2J\nnext\tline' --database "$work/d/d.db" >/dev/null 2>&1
for args in "list" "show last"; do
    # shellcheck disable=SC2086
    "$prog" results $args --database "$work/d/d.db" >out.txt 2>&1 || fail "results $args: $(cat out.txt)"
    grep -q $'\e' out.txt && fail "results $args prints an escape character"
    grep -qF 'evil\x1b[2J\nnext\tline' out.txt || fail "results $args does not show the label escaped: $(cat out.txt)"
done
# command | the secret that must not be printed (each is refused)
while IFS='|' read -r args secret; do
    # shellcheck disable=SC2086
    "$prog" $args >out.txt 2>&1 && fail "$args: exit 0"
    grep -qF "$secret" out.txt && fail "$args: the secret is printed: $(cat out.txt)"
done <<'EOF'
run sieve --database postgresql://bench:S3cr3t/Tail@localhost/db|S3cr3t
run sieve --database mysql://u:pw0rd@h/db|pw0rd
results list --database mysql://u:pw0rd@h/db|pw0rd
results list --database https://T0ken@example.org/x|T0ken
results list --database postgresql://u:S3cr3t@h:99999/db|S3cr3t
run sieve --databse=postgresql://u:S3cr3t@h/db|S3cr3t
results list --databse=postgresql://u:S3cr3t@h/db|S3cr3t
EOF

# ---- a store and a spool that both fail: said in one line, exit 1 ---------------------------------------------------
mkdir -p "$work/blocked"
touch "$work/blocked/kestrelon" # the data directory is a file: no spool can be made
XDG_DATA_HOME="$work/blocked" "$prog" run sieve --repeat 2 --set SIEVE=1 --set LOGOFF --database "$work/nowhere/x.db" \
    --json lost.json >lost.out 2>lost.err
rc=$?
[ $rc -eq 1 ] || fail "nothing kept: exit $rc"
[ "$(grep -c 'kestrelon: ' lost.err)" = 1 ] || fail "nothing kept: not one line: $(cat lost.err)"
grep -q "kestrelon: nothing of this run was kept: the results could not be stored in $work/nowhere/x.db: .*, nor kept in the spool $work/blocked/kestrelon/spool.db: " lost.err ||
    fail "nothing kept: $(cat lost.err)"
[ "$(jq '[.records[] | select(.warmup | not)] | length' lost.json)" = 2 ] || fail "nothing kept: the JSON export lacks the records"
finish
