#!/usr/bin/env bash
# Screenshots of the History window (its trend, comparison and memory pages) under Xvfb, at scale
# factors 1 and 2, over a store of 60 runs on two machines.
# usage: scripts/history_screenshot.sh [BUILD-DIRECTORY] [OUTPUT-DIRECTORY]
set -euo pipefail
build=${1:-build}
out=${2:-screenshots}
tour=$(realpath "$build/tests/history/history_tour")
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d /tmp/kshistoryshot.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$build/tests/history/history_store" large "$work/results.db" 60 43 2
for scale in 1 2; do
    size=$([ "$scale" = 1 ] && echo 1280x1024 || echo 2560x2048)
    display=":$((90 + RANDOM % 9))"
    Xvfb "$display" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
    for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
    shots=$(mktemp -d "$work/shots.XXXXXX")
    DISPLAY=$display QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale KS_SHOT_DIR=$shots XDG_DATA_HOME="$work/data" \
        "$tour" "$work/results.db" | while read -r word name; do
        [ "$word" = SHOT ] || continue
        import -display "$display" -window root "$out/history-$name-x$scale.png"
        touch "$shots/$name.done"
    done
    kill $xvfb 2>/dev/null || true
    wait $xvfb 2>/dev/null || true
    trap 'rm -rf "$work"' EXIT
done
ls "$out"/history-*
