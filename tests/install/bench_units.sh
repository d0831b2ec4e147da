#!/usr/bin/env bash
# The nightly schedule as installed: the user units and the idle check are in the prefix, nothing
# enables them, systemd reads both units without a complaint, and the idle check lets a run start
# only below its load average.
# usage: bench_units.sh BUILD CMAKE
set -u
build=$1 cmake=${2:-cmake}
work=$(mktemp -d /tmp/ksunits.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
DESTDIR="$work/root" "$cmake" --install "$build" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
prefix=$(find "$work/root" -type d -path '*/lib/systemd/user' | head -1)
prefix=${prefix%/lib/systemd/user}
[ -n "$prefix" ] || { fail "no systemd user units installed"; exit 1; }
for f in lib/systemd/user/kestrelon-bench@.service lib/systemd/user/kestrelon-bench@.timer \
    share/doc/kestrelon/bench.conf.example; do
    [ -f "$prefix/$f" ] || fail "$f is not installed"
done
idle=$prefix/libexec/kestrelon/kestrelon-idle
[ -x "$idle" ] || fail "the idle check is not installed as a program"
# Disabled until a user enables the timer: no unit is wanted by anything.
wants=$(find "$work/root" -name '*.wants' -o -name '*.requires' | head -1)
[ -z "$wants" ] || fail "the install enables a unit: $wants"

if command -v systemd-analyze >/dev/null; then
    # The units name the configured prefix; here they are checked against the installed copy.
    configured=$(sed -n 's#^ExecStart=\(.*\)/bin/kestrelon .*#\1#p' "$prefix/lib/systemd/user/kestrelon-bench@.service")
    mkdir -p "$work/verify"
    for u in service timer; do
        sed "s#$configured/#$prefix/#g" "$prefix/lib/systemd/user/kestrelon-bench@.$u" >"$work/verify/kestrelon-bench@night.$u"
    done
    systemd-analyze verify --man=no "$work/verify/kestrelon-bench@night.service" \
        "$work/verify/kestrelon-bench@night.timer" >"$work/verify.log" 2>&1 || fail "systemd refuses the units: $(cat "$work/verify.log")"
    [ -s "$work/verify.log" ] && fail "systemd complains of the units: $(cat "$work/verify.log")"
else
    echo "systemd-analyze is not installed: the units' syntax is not checked"
fi

# The idle check: at or below its largest load average it lets the run start, above it it says why.
cases=("0.20 0.30 0.40 1/100 1|0.5|0" "0.50 0.10 0.10 1/100 1|0.5|0" "1.70 0.30 0.40 1/100 1|0.5|1" \
    "0.20 0 0 1/1 1|abc|2" "0.20 0 0 1/1 1||2" "12.5 0 0 1/1 1|16|0")
for c in "${cases[@]}"; do
    IFS='|' read -r load max want <<<"$c"
    echo "$load" >"$work/loadavg"
    "$idle" "$max" "$work/loadavg" >"$work/idle.out" 2>&1
    got=$?
    [ "$got" -eq "$want" ] || fail "kestrelon-idle '$max' at load '$load' exited $got, not $want: $(cat "$work/idle.out")"
    [ "$want" -eq 1 ] && ! grep -q "not idle" "$work/idle.out" && fail "kestrelon-idle does not say the machine is busy"
done
[ "$failures" -eq 0 ] && echo "all checks passed"
exit $((failures > 0))
