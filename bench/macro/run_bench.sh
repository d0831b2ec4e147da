#!/usr/bin/env bash
# Benchmarks of the macro interface, on the real program without a display:
#  1. one KS_SelectTest call (interpreter -> function -> main window -> back), median per call;
#  2. "kestrelon --macro" of an empty macro, start to exit, median of RUNS runs (hyperfine when
#     installed, else a loop).
# Usage: bench/macro/run_bench.sh [path/to/kestrelon]   (RUNS=20 by default)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=${1:-$here/../../build/bin/kestrelon}
runs=${RUNS:-20}
work=$(mktemp -d /tmp/ks-macro-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/c"
export KSDRIVES="C=$work/c"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
cd "$work"

echo "== KS_SelectTest call"
"$program" --macro "$here/select_test_latency.ksm" | grep -E "median per call" || {
    echo "the latency macro failed" >&2
    exit 1
}

echo "== kestrelon --macro empty.ksm, start to exit ($runs runs)"
if command -v hyperfine >/dev/null 2>&1; then
    hyperfine --warmup 2 --runs "$runs" --export-json "$work/h.json" "$program --macro $here/empty.ksm" >/dev/null
    python3 -c "import json,sys; r=json.load(open(sys.argv[1]))['results'][0]; print('median %.1f ms (min %.1f, max %.1f)' % (r['median']*1e3, r['min']*1e3, r['max']*1e3))" "$work/h.json"
else
    "$program" --macro "$here/empty.ksm" >/dev/null # warm-up
    times=()
    for ((i = 0; i < runs; i++)); do
        start=$(date +%s%N)
        "$program" --macro "$here/empty.ksm" >/dev/null
        end=$(date +%s%N)
        times+=($(((end - start) / 1000)))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; printf "median %.1f ms (min %.1f, max %.1f)\n", m/1000, a[1]/1000, a[NR]/1000}'
fi
