#!/usr/bin/env bash
# Close-to-exit and signal-to-exit times of the real program for each kind of test.
# usage: bench/ui/close_to_exit.sh BUILD-DIRECTORY [RUNS] [KIND...]
set -euo pipefail
build=${1:-build}
runs=${2:-5}
shift $(( $# > 2 ? 2 : $# ))
exec "$build/bench/ui/close_to_exit" "$build/bin/kestrelon" "$runs" "$@"
