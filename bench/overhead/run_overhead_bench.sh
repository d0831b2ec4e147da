#!/usr/bin/env bash
# Kestrelon's own costs, side by side with what a user compares them with:
#  1. start to exit: "kestrelon run sieve --set SIEVE=1000 --no-store" (no window) and
#     "kestrelon --macro" of a macro that only returns (the whole main window), each against a
#     plain Qt Widgets program that shows a 900 x 700 window and quits (interleaved, medians of
#     the rounds' ratios);
#  2. the peak resident memory of the same two (medians, the ratio);
#  3. one result line from the runner's thread into the Results pane, the page shown and hidden,
#     and 2,000 lines of 1,000 characters into the shown pane (the real main window).
# Usage: bench/overhead/run_overhead_bench.sh [BUILD-DIRECTORY]   (PAIRS=21 by default; PIN=CPU
# runs everything on that processor; KESTRELON, MINIMAL and UI_BENCH name other executables;
# BASELINE names another kestrelon, for example an earlier build, run in the same interleaving,
# and BASELINE_UI_BENCH its user-interface benchmark)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
kestrelon=${KESTRELON:-$build/bin/kestrelon}
minimal=${MINIMAL:-$build/bench/overhead/minimal_window}
uibench=${UI_BENCH:-$build/bench/ui/ui_bench}
pairs=${PAIRS:-21}
for program in "$kestrelon" "$minimal" "$uibench"; do
    [[ -x $program ]] || { echo "not built: $program" >&2; exit 2; }
done
work=$(mktemp -d /tmp/ks-overhead-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/c" "$work/runtime"
chmod 700 "$work/runtime"
export KSDRIVES="C=$work/c" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config" \
    XDG_STATE_HOME="$work/state" XDG_DATA_HOME="$work/data"
unset DISPLAY WAYLAND_DISPLAY
pin=()
[[ -n ${PIN:-} ]] && pin=(taskset -c "$PIN")
cd "$work"

python3 - "$pairs" "$kestrelon" "$minimal" "$here/../macro/empty.ksm" "${BASELINE:-}" "${pin[@]}" <<'PY'
import os, statistics, sys, time

pairs = int(sys.argv[1])
kestrelon, minimal, macro, baseline = sys.argv[2:6]
pin = sys.argv[6:]

def run(args):
    """Wall time (ms) and peak resident memory (MiB) of one run."""
    before = time.perf_counter()
    argv = pin + args
    pid = os.posix_spawnp(argv[0], argv, os.environ,
                          file_actions=[(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
                                        (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)])
    _, status, usage = os.wait4(pid, 0)
    elapsed = (time.perf_counter() - before) * 1e3
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{args[0]} failed with {status}")
    return elapsed, usage.ru_maxrss / 1024.0

sieve = ["run", "sieve", "--set", "SIEVE=1000", "--no-store"]
subjects = {"kestrelon run sieve": [kestrelon] + sieve, "kestrelon --macro": [kestrelon, "--macro", macro],
            "minimal Qt window": [minimal]}
if baseline:
    subjects["baseline run sieve"] = [baseline] + sieve
    subjects["baseline --macro"] = [baseline, "--macro", macro]
times = {name: [] for name in subjects}
memory = {name: [] for name in subjects}
for args in subjects.values():  # warm the page cache
    run(args)
for i in range(pairs):
    order = list(subjects) if i % 2 == 0 else list(reversed(subjects))
    for name in order:
        t, m = run(subjects[name])
        times[name].append(t)
        memory[name].append(m)

q = "minimal Qt window"
print(f"== start to exit, {pairs} interleaved rounds")
for name in subjects:
    print(f"{name:20s} median {statistics.median(times[name]):6.1f} ms"
          f"  (min {min(times[name]):.1f}, max {max(times[name]):.1f})")
for name in subjects:
    if name != q:
        ratios = [a / b for a, b in zip(times[name], times[q])]
        print(f"{name} / {q}: {statistics.median(ratios):.2f}x (median of the pairs' ratios)")
print("== peak resident memory")
for name in subjects:
    print(f"{name:20s} median {statistics.median(memory[name]):6.1f} MiB")
for name in subjects:
    if name != q:
        ratios = [a / b for a, b in zip(memory[name], memory[q])]
        print(f"{name} / {q}: {statistics.median(ratios):.2f}x (median of the rounds' ratios)")
PY

echo "== result lines into the Results pane of the real main window"
"${pin[@]}" "$uibench" pane 2>/dev/null
if [[ -n ${BASELINE_UI_BENCH:-} ]]; then
    echo "== the same with BASELINE_UI_BENCH"
    "${pin[@]}" "$BASELINE_UI_BENCH" pane 2>/dev/null
fi
