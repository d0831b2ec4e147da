#!/usr/bin/env bash
# Two of Kestrelon's own costs inside a measurement, each against what a user would compare it
# with, side by side in one run (interleaved pairs, medians, the ratio):
#  1. the Memory Access walk against a plain C++ loop doing the same walk over the same arrays;
#  2. Bitmap (Scale)'s stretched copies against QPainter drawing the same stretched picture with
#     the same raster operation.
# Usage: bench/run_walk_stretch.sh [build directory]   (PAIRS=9, CPU=2 by default; CPU= pins
# both programs to that processor with taskset, CPU=none leaves them free)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
pairs=${PAIRS:-9}
cpu=${CPU:-2}
pin=()
if [ "$cpu" != none ] && command -v taskset >/dev/null 2>&1; then
    pin=(taskset -c "$cpu")
fi
for program in "$build/bench/cpu/walk_bench" "$build/bench/video/stretch_bench"; do
    if [ ! -x "$program" ]; then
        echo "$program is missing: build with -DKS_BUILD_BENCH=ON first" >&2
        exit 1
    fi
done

echo "== Memory Access walk vs a plain C++ loop (aim: ratio at most 1.1)"
"${pin[@]}" "$build/bench/cpu/walk_bench" "$pairs"
echo "== Bitmap (Scale) stretched copies vs QPainter (aim: ratio at most 1.0)"
QT_QPA_PLATFORM=offscreen "${pin[@]}" "$build/bench/video/stretch_bench" "$pairs" 2>/dev/null
