#!/usr/bin/env bash
# Screenshots of every page of the main window under Xvfb, at 1280x1024 and 1920x1080.
# usage: scripts/ui_screenshot.sh [BUILD-DIRECTORY] [OUTPUT-DIRECTORY]
set -euo pipefail
build=${1:-build}
out=${2:-screenshots}
tour=$(realpath "$build/tests/ui/ui_page_tour")
mkdir -p "$out"
out=$(cd "$out" && pwd)
for size in 1280x1024 1920x1080; do
    display=":$((90 + RANDOM % 9))"
    Xvfb "$display" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    trap 'kill $xvfb 2>/dev/null || true' EXIT
    for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
    shots=$(mktemp -d)
    work=$(mktemp -d)
    (cd "$work" && DISPLAY=$display QT_QPA_PLATFORM=xcb KS_SHOT_DIR=$shots KSDRIVES="C=$work" \
        "$tour") | while read -r word page; do
        [ "$word" = PAGE ] || continue
        import -display "$display" -window root "$out/page-$page-$size.png"
        touch "$shots/page-$page.done"
    done
    kill $xvfb 2>/dev/null || true
    wait $xvfb 2>/dev/null || true
    trap - EXIT
    rm -rf "$shots" "$work"
done
ls "$out"
