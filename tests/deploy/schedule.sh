#!/usr/bin/env bash
# The Ansible role's nightly schedule played on this machine for the user nobody, as for a machine
# image being prepared (no systemd manager runs here): with the role's defaults nothing is enabled
# and no user lingers; with the schedule enabled the timer of the named bench configuration is
# enabled in the user's own units, as systemctl itself reports, and the user is marked as
# lingering; playing it again changes nothing. The machine's lingering users are a private copy
# (a mount namespace of the check's own), so nothing of the machine's is changed.
# usage: schedule.sh SOURCE SERVICE TIMER (the units as the package installs them)
set -u
source=$1 service=$2 timer=$3
skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "the play becomes the user nobody and needs root"
for tool in ansible-playbook systemctl unshare; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done
[ -d /var/lib/systemd ] || skip "/var/lib/systemd does not exist (systemd is not installed)"
if [ -z "${KS_SCHEDULE_PRIVATE:-}" ]; then
    KS_SCHEDULE_PRIVATE=1 exec unshare --mount --propagation private "$BASH" "$0" "$@" ||
        skip "the kernel refuses a mount namespace"
fi
mount -t tmpfs -o mode=755 tmpfs /var/lib/systemd || skip "no private /var/lib/systemd"

work=$(mktemp -d /tmp/ksschedule.XXXXXX)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

cat >"$work/schedule.yml" <<PLAY
- name: The role's schedule alone
  hosts: here
  gather_facts: false
  tasks:
    - name: The schedule
      ansible.builtin.include_role:
        name: kestrelon
        tasks_from: schedule
PLAY
cat >"$work/inventory.ini" <<INVENTORY
here ansible_connection=local ansible_python_interpreter=/usr/bin/python3

[all:vars]
ansible_become_method=su
ansible_become_flags='-s /bin/sh'
ansible_remote_tmp=$work/remote-tmp
kestrelon_user=nobody
kestrelon_schedule_offline=true
INVENTORY
: >"$work/ansible.cfg"
export ANSIBLE_HOME="$work/ansible" ANSIBLE_LOCAL_TEMP="$work/ansible/tmp" ANSIBLE_CONFIG="$work/ansible.cfg" \
    ANSIBLE_ROLES_PATH="$source/deploy/ansible/roles" ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=False LC_ALL=C.UTF-8

# play NAME HOME [ANSIBLE OPTION...]: the schedule played for nobody with that home; the recap's
# line in $work/NAME.recap.
play() {
    local name=$1 home=$2
    shift 2
    timeout -k 10 300 ansible-playbook -i "$work/inventory.ini" "$work/schedule.yml" -e "kestrelon_home=$home" "$@" \
        >"$work/$name.log" 2>&1 || fail "the $name play failed: $(tail -20 "$work/$name.log")"
    grep -E '^here +: ' "$work/$name.log" >"$work/$name.recap"
}
# user_home NAME: a home of nobody's with the package's units in its own unit directory, where
# systemd finds them as it finds those of /usr/lib/systemd/user.
user_home() {
    mkdir -p "$work/$1/.config/systemd/user"
    cp "$service" "$timer" "$work/$1/.config/systemd/user/"
    chown -R nobody "$work/$1"
    echo "$work/$1"
}
enabled() {
    runuser -u nobody -- env HOME="$1" XDG_RUNTIME_DIR="$work/run" SYSTEMD_OFFLINE=1 systemctl --user is-enabled "$2" 2>&1
}
linger=/var/lib/systemd/linger/nobody

home=$(user_home default)
play default "$home"
[ "$(enabled "$home" kestrelon-bench@nightly.timer)" = disabled ] ||
    fail "the role's defaults enable the timer: $(enabled "$home" kestrelon-bench@nightly.timer)"
[ -e "$linger" ] && fail "the role's defaults make the user linger"

home=$(user_home enabled)
play enabled "$home" -e kestrelon_schedule_enabled=true -e kestrelon_schedule_name=night
[ "$(enabled "$home" kestrelon-bench@night.timer)" = enabled ] ||
    fail "the timer of the bench configuration 'night' is not enabled: $(enabled "$home" kestrelon-bench@night.timer)"
[ "$(enabled "$home" kestrelon-bench@nightly.timer)" = disabled ] || fail "a timer of another name is enabled"
wanted="$home/.config/systemd/user/timers.target.wants/kestrelon-bench@night.timer"
[ -L "$wanted" ] || fail "the timers target does not want kestrelon-bench@night.timer"
[ "$(stat -c %U "$wanted" 2>/dev/null)" = nobody ] || fail "the user's unit link is not the user's own"
[ -f "$linger" ] || fail "the user is not marked as lingering"
grep -q 'changed=[1-9]' "$work/enabled.recap" || fail "enabling the schedule changed nothing: $(cat "$work/enabled.recap")"
grep -q 'failed=0' "$work/enabled.recap" || fail "the play has failed tasks: $(cat "$work/enabled.recap")"

play again "$home" -e kestrelon_schedule_enabled=true -e kestrelon_schedule_name=night
grep -q 'changed=0 ' "$work/again.recap" || fail "the second play changed something: $(cat "$work/again.recap")"

[ "$failures" -eq 0 ] && echo "all checks passed"
exit $((failures > 0))
