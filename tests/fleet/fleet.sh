#!/usr/bin/env bash
# A lab of three hosts on one machine, benchmarked the way a lab is: each host is a network
# namespace on a private bridge with addresses of this check's own, with its own host name (a UTS
# namespace) and its own sshd (host keys and a client key made here); a private PostgreSQL listens
# on the bridge. The playbook runs from the controller over ssh: every host installs the package,
# runs sieve and dhrystone three times into the store and hands back its JSON. A second play with
# the same label, during which one host's link is cut, fails that host alone. Everything is torn
# down at the end.
#
# The hosts share the machine's file system, so each installs the package below a directory of
# its own (dpkg --root, the role's kestrelon_install_root) and runs it as nobody with a home of its
# own; their host names give them three fingerprints.
# usage: fleet.sh BUILD_DIR SOURCE_DIR CMAKE
set -u
build=$1 source=$2 cmake=${3:-cmake}
skip() {
    echo "SKIP: $*"
    exit 77
}
[ "$(id -u)" -eq 0 ] || skip "network namespaces and bridges need root"
for tool in ansible-playbook /usr/sbin/sshd ssh-keygen ip ss flock dpkg-deb unshare runuser psql; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/setup.sh installs it)"
done
pgbin=/usr/lib/postgresql/15/bin
[ -x "$pgbin/initdb" ] || skip "PostgreSQL 15 is not installed"

probe=ksf-probe-$$
ip netns add "$probe" 2>/dev/null || skip "the kernel refuses a network namespace"
ip netns del "$probe"

work=$(mktemp -d /tmp/ksfleet.XXXXXX)
chmod 755 "$work"
cd "$work" || exit 1
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
. "$source/tests/results/pg_cluster.sh"

# ---- names and addresses of this run's own ------------------------------------------------------------
# Each run claims a number from 1 to 250 by holding a lock on a file named by it for as long as it
# runs (fd 9; the lock ends with the process, even a killed one). The number names the run's
# namespaces, links and bridge, its /24 of 10.213.0.0/16 and its PostgreSQL ports, so two runs at
# once keep apart. Whatever bears the number of a claim that nobody holds is a killed run's and is
# removed first; a number whose subnet the machine already uses is passed over. Claims are taken
# and given back under one lock of the directory (fd 8), so a lock file can be removed safely.
claims=/run/kestrelon-fleet-check
tag='' claimed=0 player=''
ns_of() { echo "kslab$tag-h$1"; }
veth_of() { echo "kslab${tag}v$1"; }
# remove_lab N: the hosts, links and bridge of number N, and everything still running in the hosts.
remove_lab() {
    local i ns pids
    for i in 1 2 3; do
        ns=kslab$1-h$i
        if ip netns list | awk '{print $1}' | grep -qx -- "$ns"; then
            # Whatever still runs in the host: its sshd, a session, a run cut off from the store.
            pids=$(ip netns pids "$ns")
            [ -n "$pids" ] && kill $pids 2>/dev/null
            for _ in $(seq 1 50); do
                [ -z "$(ip netns pids "$ns")" ] && break
                sleep 0.1
            done
            pids=$(ip netns pids "$ns")
            [ -n "$pids" ] && kill -9 $pids 2>/dev/null
            ip netns del "$ns"
        fi
        ip link del "kslab${1}v$i" 2>/dev/null
    done
    ip link del "kslab${1}br" 2>/dev/null
    return 0
}
# The work directory a killed run named in its claim: what still runs with it on its command line (the
# play, its ssh connections) is ended, its PostgreSQL stopped and the directory removed.
remove_stale_work() {
    local stale p
    stale=$(cut -d' ' -f2 "$1" 2>/dev/null)
    case "$stale" in /tmp/ksfleet.?*) ;; *) return 0 ;; esac
    for p in /proc/[0-9]*; do
        { tr '\0' ' ' <"$p/cmdline"; } 2>/dev/null | grep -qF -- "$stale/" && kill -9 "${p#/proc/}" 2>/dev/null
    done
    [ -f "$stale/pg/data/postmaster.pid" ] &&
        runuser -u nobody -- "$pgbin/pg_ctl" -D "$stale/pg/data" -m immediate -w stop >/dev/null 2>&1
    rm -rf "$stale"
}
subnet_in_use() {
    ip -4 -o addr show | grep -qF " 10.213.$1." || ip -4 route show | grep -q "^10\.213\.$1\.[0-9]*/"
}
mkdir -p "$claims"
exec 8>>"$claims/.lock"
flock 8
first=$(($$ % 250))
for k in $(seq 0 249); do
    t=$(((first + k) % 250 + 1))
    exec 9>>"$claims/$t"
    if flock -n 9; then
        remove_lab "$t"
        remove_stale_work "$claims/$t"
        if ! subnet_in_use "$t"; then
            tag=$t
            break
        fi
        flock -u 9
    fi
    exec 9>&-
done
if [ -n "$tag" ]; then
    claimed=1
    echo "$$ $work" >"$claims/$tag"
    # The privilege separation directory of the hosts' sshd; a run that made it leaves a mark, and the
    # last run to end removes it.
    if [ ! -d /run/sshd ]; then
        mkdir -p /run/sshd && : >"$claims/.made-run-sshd"
    fi
fi
flock -u 8
[ -n "$tag" ] || { echo "FAIL: every number of the lab's names and subnets is in use"; rm -rf "$work"; exit 1; }
net=10.213.$tag
bridge=kslab${tag}br

# release_claim: the claim given back, and /run/sshd removed when a run made it and no other run holds a claim.
release_claim() {
    local f others=0
    [ "$claimed" -eq 1 ] || return 0
    flock 8
    for f in "$claims"/*; do
        [ "$f" = "$claims/$tag" ] && continue
        flock -n "$f" true 2>/dev/null || others=1
    done
    if [ "$others" -eq 0 ] && [ -f "$claims/.made-run-sshd" ]; then
        rmdir /run/sshd 2>/dev/null
        rm -f "$claims/.made-run-sshd"
    fi
    rm -f "$claims/$tag"
    exec 9>&-
    flock -u 8
    claimed=0
}
# teardown: the lab and the store gone; the claim is held until the check ends, so that no other run
# takes the number while this one still looks for its leftovers.
teardown() {
    # A play still going is ended first; what it started in the hosts ends with them.
    [ -n "$player" ] && kill "$player" 2>/dev/null && wait "$player" 2>/dev/null
    player=''
    [ "$claimed" -eq 1 ] && remove_lab "$tag"
    pg_remove
    return 0
}
# KSFLEET_KEEP=DIR keeps the plays' logs there. A signal ends the check through the same teardown.
trap 'teardown; release_claim; [ -n "${KSFLEET_KEEP:-}" ] && cp "$work"/*.log "$KSFLEET_KEEP"/; rm -rf "$work"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

echo "the check's work is in $work"
# ---- the package: the build installed into a staging directory, made a .deb --------------------------
DESTDIR="$work/stage" "$cmake" --install "$build" --prefix /usr >install.log 2>&1 || { cat install.log; exit 1; }
# The hosts need no debugging information; without it the package is a tenth of the size.
find "$work/stage" -type f -perm -u+x -exec sh -c 'head -c 4 "$1" | grep -q ELF && strip --strip-debug "$1"' _ {} \;
mkdir -p "$work/stage/DEBIAN"
cat >"$work/stage/DEBIAN/control" <<EOF
Package: kestrelon
Version: 0.0~fleetcheck
Architecture: $(dpkg --print-architecture)
Maintainer: Kestrelon's fleet check <nobody@invalid>
Description: Kestrelon, as the fleet check builds it
EOF
dpkg-deb --root-owner-group -Zgzip -z1 --build "$work/stage" "$work/kestrelon.deb" >/dev/null ||
    { echo "FAIL: no package"; exit 1; }
rm -rf "$work/stage"

# ---- the bridge, the hosts and their sshd ------------------------------------------------------------
ip link add "$bridge" type bridge && ip addr add "$net.1/24" dev "$bridge" && ip link set "$bridge" up ||
    { echo "FAIL: no bridge"; exit 1; }
ssh-keygen -q -t ed25519 -N '' -f "$work/client_key" -C fleet-check || exit 1
: >"$work/known_hosts"
: >"$work/ssh_config" # no ssh configuration of the machine's or the user's
mkdir -p "$work/remote-tmp" "$work/fetched"
chmod 1777 "$work/remote-tmp"
for i in 1 2 3; do
    ns=$(ns_of "$i") veth=$(veth_of "$i") h=$work/hosts/kslab-$i
    mkdir -p "$h/ssh" "$h/root" "$h/home"
    chown nobody "$h/home"
    ip netns add "$ns" && ip link add "$veth" type veth peer name eth0 netns "$ns" &&
        ip link set "$veth" master "$bridge" up &&
        ip -n "$ns" addr add "$net.1$i/24" dev eth0 && ip -n "$ns" link set eth0 up && ip -n "$ns" link set lo up ||
        { echo "FAIL: host $i has no network"; exit 1; }
    ssh-keygen -q -t ed25519 -N '' -f "$h/ssh/host_key" -C "kslab-$i" || exit 1
    echo "$net.1$i $(cut -d' ' -f1,2 "$h/ssh/host_key.pub")" >>"$work/known_hosts"
    cat >"$h/ssh/sshd_config" <<EOF
ListenAddress $net.1$i
Port 22
HostKey $h/ssh/host_key
PidFile $h/ssh/sshd.pid
AuthorizedKeysFile $work/client_key.pub
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PrintMotd no
Subsystem sftp internal-sftp
EOF
    # The daemons keep no descriptor of the claim's locks, so that a killed run's claim ends with it.
    ip netns exec "$ns" unshare --uts sh -c "hostname kslab-$i && exec /usr/sbin/sshd -f '$h/ssh/sshd_config' -E '$h/ssh/sshd.log'" 8>&- 9>&- ||
        { cat "$h/ssh/sshd.log"; echo "FAIL: host $i's sshd did not start"; exit 1; }
done

# ---- the store: a private PostgreSQL on the bridge; its owner makes the schema, the hosts write rows --------
mkdir -p "$pgdir" "$pgsock"
chown nobody "$pgdir" "$pgsock"
chmod 700 "$pgdir"
pg_as "$pgbin/initdb" -D "$pgdir/data" -U kestrelon --auth=trust -E UTF8 --no-instructions >initdb.log 2>&1 ||
    { cat initdb.log; exit 1; }
pg_as sh -c "printf 'local all all trust\nhost kestrelon bench $net.0/24 scram-sha-256\n' >'$pgdir/data/pg_hba.conf'"
# The port: the first of this run's own (40000 + its number + a multiple of 250) that nothing
# listens on, and the next one when the server still finds it taken.
pgport=''
for k in $(seq 0 19); do
    port=$((40000 + tag + 250 * k))
    [ -n "$(ss -Htln "sport = :$port")" ] && continue
    if pg_as "$pgbin/pg_ctl" -D "$pgdir/data" -l "$pgdir/server.log" -w -t 60 \
        -o "-c listen_addresses=$net.1 -p $port -k $pgsock -c unix_socket_permissions=0777 -c fsync=off" start >/dev/null 8>&- 9>&-; then
        pgport=$port
        break
    fi
    grep -q 'could not bind\|Address already in use' "$pgdir/server.log" || break
done
[ -n "$pgport" ] || { cat "$pgdir/server.log"; exit 1; }
pgsql() { psql -X -q -t -A -h "$pgsock" -p "$pgport" -U kestrelon -d "$1" -c "$2"; }
owner_url="postgresql://kestrelon@/kestrelon?host=$pgsock&port=$pgport"
password=$(head -c 18 /dev/urandom | base64 | tr '+/' 'xy')
pgsql postgres "CREATE DATABASE kestrelon" >/dev/null && pgsql kestrelon "CREATE ROLE bench LOGIN PASSWORD '$password'" >/dev/null ||
    fail "no database"
export XDG_DATA_HOME="$work/controller" LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM KESTRELON_DATABASE PGPASSWORD
"$build/bin/kestrelon" results list --database "$owner_url" >/dev/null 2>list.err || fail "the owner could not make the schema: $(cat list.err)"
pgsql kestrelon "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO bench" >/dev/null

# ---- the playbook from the controller --------------------------------------------------------------------
cat >"$work/inventory.ini" <<EOF
[lab]
kslab-1 ansible_host=$net.11
kslab-2 ansible_host=$net.12
kslab-3 ansible_host=$net.13 kestrelon_fit=1.5

[lab:vars]
ansible_user=root
ansible_ssh_private_key_file=$work/client_key
ansible_ssh_common_args='-F $work/ssh_config -o UserKnownHostsFile=$work/known_hosts -o StrictHostKeyChecking=yes -o ConnectTimeout=5 -o ServerAliveInterval=2 -o ServerAliveCountMax=2'
ansible_python_interpreter=/usr/bin/python3
ansible_remote_tmp=$work/remote-tmp
ansible_become_method=su
ansible_become_flags='-s /bin/sh'
kestrelon_deb=$work/kestrelon.deb
kestrelon_install_root=$work/hosts/{{ inventory_hostname }}/root
kestrelon_user=nobody
kestrelon_home=$work/hosts/{{ inventory_hostname }}/home
kestrelon_groups=["sieve", "dhrystone"]
kestrelon_repeat=3
kestrelon_fit=0.05
kestrelon_run_options=["--set", "LOGOFF"]
kestrelon_database_url=postgresql://bench@$net.1:$pgport/kestrelon
kestrelon_fetch_dir=$work/fetched
EOF
# No ansible.cfg of the machine's or the user's: only the settings above.
: >"$work/ansible.cfg"
printf 'kestrelon_database_password: "%s"\n' "$password" >"$work/secrets.yml"
chmod 600 "$work/secrets.yml"
export ANSIBLE_HOME="$work/ansible" ANSIBLE_LOCAL_TEMP="$work/ansible/tmp" ANSIBLE_SSH_CONTROL_PATH_DIR="$work/ansible/cp" \
    ANSIBLE_HOST_KEY_CHECKING=True ANSIBLE_NOCOLOR=1 ANSIBLE_FORCE_COLOR=0 ANSIBLE_RETRY_FILES_ENABLED=False \
    ANSIBLE_CONFIG="$work/ansible.cfg" ANSIBLE_ROLES_PATH="$source/deploy/ansible/roles"
# A sanitizer build's options reach the hosts' runs too (ssh passes no environment).
python3 - >"$work/run_environment.json" <<'PY'
import json, os
keep = {k: os.environ[k] for k in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS") if k in os.environ}
print(json.dumps({"kestrelon_run_environment": keep}))
PY
# Started in the background: the job is then timeout itself, which passes the teardown's signal on.
# It keeps no descriptor of the claim's locks, as the daemons.
play() {
    exec 8>&- 9>&-
    exec timeout -k 10 600 ansible-playbook -i "$work/inventory.ini" "$source/deploy/ansible/bench.yml" --forks 3 \
        -e @"$work/secrets.yml" -e @"$work/run_environment.json" -e kestrelon_label=fleet-night "$@"
}
# The label's measured records (a fitted run's warm-ups are records too, marked as such).
label_sql() { pgsql kestrelon "SELECT $1 FROM records JOIN runs USING (run_id) WHERE label = 'fleet-night' AND warmup = 0"; }

started=$SECONDS
play >play1.log 2>&1 &
player=$!
wait $player
rc=$?
player=''
echo "the first play took $((SECONDS - started)) s"
[ $rc -eq 0 ] || { fail "the first play exited $rc: $(tail -60 play1.log)"; exit 1; }
[ "$(pgsql kestrelon 'SELECT COUNT(*) FROM machines')" = 3 ] || fail "the store holds $(pgsql kestrelon 'SELECT COUNT(*) FROM machines') machines, not 3"
[ "$(pgsql kestrelon "SELECT string_agg(host_name, ' ' ORDER BY host_name) FROM machines")" = "kslab-1 kslab-2 kslab-3" ] ||
    fail "the machines are $(pgsql kestrelon "SELECT string_agg(host_name, ' ') FROM machines")"
[ "$(label_sql 'COUNT(DISTINCT run_id)')" = 3 ] || fail "the store holds $(label_sql 'COUNT(DISTINCT run_id)') runs of the label, not 3"
[ "$(label_sql 'COUNT(*)')" = 18 ] || fail "the store holds $(label_sql 'COUNT(*)') records of the label, not 18"
for i in 1 2 3; do
    h=$work/hosts/kslab-$i
    [ -x "$h/root/usr/bin/kestrelon" ] || fail "kslab-$i has no installed program"
    [ "$(stat -c '%a %U' "$h/home/.pgpass" 2>/dev/null)" = "600 nobody" ] || fail "kslab-$i's ~/.pgpass is not the user's alone"
    [ "$(ls "$work/fetched/kslab-$i"/fleet-night-*.json 2>/dev/null | wc -l)" -eq 1 ] || fail "kslab-$i's JSON was not fetched"
done
# The fetched JSON is each host's own run, as the store holds it.
for f in "$work"/fetched/kslab-*/fleet-night-*.json; do
    id=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["run_id"])' "$f" 2>/dev/null)
    [ "$(pgsql kestrelon "SELECT COUNT(*) FROM records WHERE run_id = '$id' AND warmup = 0")" = 6 ] || fail "$f is no run of the store"
done
grep -qF -- "$password" play1.log && fail "the play printed the store's password"
grep -rqF -- "$password" "$work"/hosts/*/home/.config && fail "the store's password is in a configuration file"

# ---- the same label again, one host cut off in the middle of the play -------------------------------
started=$SECONDS
play >play2.log 2>&1 &
player=$!
cut=0
for _ in $(seq 1 600); do
    for pid in $(ip netns pids "$(ns_of 3)"); do
        if { tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null | grep -q 'kestrelon run '; then
            ip link set "$(veth_of 3)" down
            cut=1
            break 2
        fi
    done
    sleep 0.1
done
[ $cut -eq 1 ] || fail "kslab-3's run never started in the second play"
wait $player
rc=$?
player=''
echo "the second play took $((SECONDS - started)) s"
[ $rc -ne 0 ] || fail "the second play succeeded with a host cut off"
recap() { grep -E "^$1 +:" play2.log; }
# Ansible reports the host it lost either as unreachable or as failed to connect to.
recap kslab-3 | grep -qE 'unreachable=1|failed=1' &&
    grep -qE 'fatal: \[kslab-3\]: (UNREACHABLE|FAILED)! .*(Failed to connect|Connection timed out|timed out)' play2.log ||
    fail "kslab-3 is not reported as cut off: $(recap kslab-3); $(grep 'fatal: \[kslab-3\]' play2.log)"
for i in 1 2; do
    recap "kslab-$i" | grep -qE 'unreachable=0 +failed=0' || fail "kslab-$i did not go on: $(recap "kslab-$i")"
    [ "$(ls "$work/fetched/kslab-$i"/fleet-night-*.json | wc -l)" -eq 2 ] || fail "kslab-$i's second JSON was not fetched"
done
# Two plays of one label: five runs, each record once.
[ "$(label_sql 'COUNT(DISTINCT run_id)')" = 5 ] || fail "after the second play the label has $(label_sql 'COUNT(DISTINCT run_id)') runs, not 5"
[ "$(label_sql "COUNT(*) || ' ' || COUNT(DISTINCT run_id || '/' || seq)")" = "30 30" ] ||
    fail "the label's records are $(label_sql "COUNT(*) || ' ' || COUNT(DISTINCT run_id || '/' || seq)"), not 30 distinct"

# ---- the fleet's page names the three machines -----------------------------------------------------------
"$build/bin/kestrelon" results report --fleet --label fleet-night -o "$work/fleet.html" --database "$owner_url" 2>report.err ||
    fail "report --fleet: $(cat report.err)"
for i in 1 2 3; do
    grep -q "<th>kslab-$i</th>" "$work/fleet.html" || fail "the fleet page does not name kslab-$i"
done
grep -q '3 machines' "$work/fleet.html" || fail "the fleet page does not count 3 machines"

# ---- nothing is left running ----------------------------------------------------------------------------
teardown
for i in 1 2 3; do
    ip netns list | grep -qw "$(ns_of "$i")" && fail "host $i's namespace is left"
    ip link show "$(veth_of "$i")" >/dev/null 2>&1 && fail "host $i's link is left"
    pid=$(cat "$work/hosts/kslab-$i/ssh/sshd.pid" 2>/dev/null)
    [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && fail "host $i's sshd still runs"
done
ip link show "$bridge" >/dev/null 2>&1 && fail "the bridge is left"
[ -f "$pgdir/data/postmaster.pid" ] && fail "the store still runs"
[ "$failures" -eq 0 ] && echo "all checks passed"
exit $((failures > 0))
