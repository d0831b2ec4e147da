# What the checks' scripts share: a private working directory (named after the script), the
# program's results, profile, log, cache and drives in it, failing with a message, and counting rows
# of an SQLite store with Python's own sqlite3 module. The script removes $work when it ends.
work=$(mktemp -d "/tmp/ks-$(basename "$0" .sh).XXXXXX")
chmod 755 "$work"
# The run's results, profile, log and cache lie in the check's directory, not the user's.
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" XDG_CACHE_HOME="$work/cache"
export KSDRIVES="C=$work/drive" LC_ALL=C.UTF-8
mkdir -p "$work/drive" "$work/cwd"
cd "$work/cwd" || exit 1
# The program picks Qt's offscreen platform itself where there is no desktop.
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM KESTRELON_DATABASE
# A sanitizer build's own summary of suppressed leaks is not the program's text.
[ -n "${LSAN_OPTIONS:-}" ] && export LSAN_OPTIONS="$LSAN_OPTIONS:print_suppressions=0"
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
# count FILE SQL: the first column of the first row
count() {
    python3 - "$1" "$2" <<'PY'
import sqlite3, sys
try:
    print(sqlite3.connect(sys.argv[1]).execute(sys.argv[2]).fetchone()[0])
except Exception as e:
    print("error:", e)
PY
}
finish() {
    [ "$failures" -eq 0 ] && echo "all checks passed"
    exit $((failures > 0))
}
