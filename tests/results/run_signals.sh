#!/usr/bin/env bash
# "kestrelon run" ended by SIGTERM, SIGINT or SIGHUP at any moment, from its first milliseconds to
# the middle of a test and of a fitting: exit status 128 + the signal, a JSON export that is valid
# or none at all, and a log that holds every text of the pane (the halted test's last line too),
# in order, in either log mode.
# Usage: run_signals.sh KESTRELON SCHEMA
set -u
prog=$1
schema=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../common/check_env.sh"
trap 'rm -rf "$work"' EXIT
export XDG_STATE_HOME="$work/state" XDG_CONFIG_HOME="$work/config"

mkdir -p "$XDG_CONFIG_HOME/kestrelon"
python3 - "$prog" "$schema" "$XDG_STATE_HOME/kestrelon/Output.Log" "$XDG_CONFIG_HOME/kestrelon/ks.ini" <<'PY' || fail "signals"
import json, os, signal, subprocess, sys, time
import jsonschema

prog, schema_path, log, profile = sys.argv[1:5]
schema = json.load(open(schema_path))
long_run = ["run", "sieve", "--repeat", "10", "--set", "SIEVE=6000", "--no-store", "--json", "e.json"]
failures = []

def trial(name, args, delay, sig, mode="LogWrite", halted=False):
    for path in ("e.json", log):
        if os.path.exists(path):
            os.remove(path)
    # The log mode is the profile's, so that it holds from the first moment of the run.
    with open(profile, "w") as f:
        f.write("[Kestrelon]\nSieve=6000\n" + "".join(
            f"{key}={int(key == mode)}\n" for key in ("LogAppend", "LogWrite", "LogOff")))
    p = subprocess.Popen([prog] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    time.sleep(delay)
    p.send_signal(sig)
    try:
        out, err = p.communicate(timeout=20)
    except subprocess.TimeoutExpired:
        p.kill()
        out, err = p.communicate()
        failures.append(f"{name}: still running 20 s after the signal")
        return
    out, err = out.decode(), err.decode()
    row = f"{name}, {signal.Signals(sig).name} after {delay * 1000:.0f} ms"
    if p.returncode == -sig:
        # Ended by the signal itself before the program could catch it: nothing written yet.
        if os.path.exists("e.json") or os.path.exists(log) or out:
            failures.append(f"{row}: killed by the signal after it had written")
        return
    if p.returncode != 128 + sig:
        failures.append(f"{row}: exit {p.returncode}, not {128 + sig}: {err[-300:]}")
    if os.path.exists("e.json"):
        try:
            run = json.load(open("e.json"))
            jsonschema.validate(run, schema)
            assert run["run_id"] and run["machine"], "a run without its id or machine"
        except Exception as e:
            failures.append(f"{row}: the JSON written is no valid run: {e}")
    # Every text of the pane reached the log, in order: the log is the pane's text.
    if out.strip():
        text = open(log, encoding="utf-8").read().replace("\r\n", "\n") if os.path.exists(log) else ""
        if text.rstrip("\n") != out.rstrip("\n"):
            failures.append(f"{row}: the log is not the pane's text: log ends {text[-120:]!r}, pane ends {out[-120:]!r}")
    if halted and "was Halted" not in out:
        failures.append(f"{row}: the run was not halted: {out[-200:]!r}")

# The first milliseconds of a run, when nothing of it exists yet, and its middle.
for delay in (0, 0.005, 0.01, 0.02, 0.03, 0.045, 0.06, 0.1, 0.2):
    trial("an early signal", long_run, delay, signal.SIGTERM)
for sig in (signal.SIGINT, signal.SIGHUP):
    for delay in (0.03, 0.3):
        trial("an early signal", long_run, delay, sig)
# A signal in the middle of a test: the halted test's last line is in the log in both modes.
for mode in ("LogWrite", "LogAppend"):
    trial("a halted run (" + mode + ")", long_run, 0.35, signal.SIGTERM, mode, halted=True)
# A fitting ended by a signal runs nothing and writes no export that says nothing.
trial("an interrupted fitting", ["run", "sieve", "--fit", "3", "--no-store", "--json", "e.json"], 0.5,
      signal.SIGTERM)
for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
PY
finish
