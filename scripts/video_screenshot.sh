#!/usr/bin/env bash
# Takes a screenshot of a virtual X display while the video tests run in real windows.
# Usage: scripts/video_screenshot.sh [BUILD_DIR] [OUTPUT.png] [SECONDS_BEFORE_SHOT] [TEST NAME]
# (TEST NAME as on the Video page, for example "Filled Vectors"; all eight by default)
set -euo pipefail
build=${1:-build}
out=${2:-video_screenshot.png}
delay=${3:-3}
test=${4:-}
bench="$build/bench/video/video_page_bench"
if [ ! -x "$bench" ]; then
    echo "video_screenshot: $bench not found; build first (cmake --build $build --target video_page_bench)" >&2
    exit 1
fi
for tool in xvfb-run import; do
    command -v "$tool" >/dev/null || { echo "video_screenshot: $tool missing; run scripts/setup.sh" >&2; exit 1; }
done
out=$(realpath -m "$out")
# The page is run many times over so that a test is drawing when the shot is taken.
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash -c '
    QT_QPA_PLATFORM=xcb "$1" 400 ${4:+"$4"} >/dev/null 2>&1 &
    pid=$!
    sleep "$3"
    import -window root "$2"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
' video_screenshot "$bench" "$out" "$delay" ${test:+"$test"}
echo "video_screenshot: $out"
