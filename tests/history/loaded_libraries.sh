#!/usr/bin/env bash
# Which libraries each kind of start maps, as the dynamic loader lists them (LD_DEBUG=files, every
# object it loads, dlopen'd ones too): the window with an empty macro, a command-line run and a
# comparison of two stored runs load none of Qt Charts, Qt OpenGL, Qt OpenGL Widgets, Qt Svg, the
# History and SVG modules or libpq; the first two, which store nothing, load no Qt SQL and no store
# module either, and only the macro loads the REXX interpreter. A comparison loads the store module
# and the SQLite driver, a run that stores its records the store module, a report Charts and the
# History module, and a run of the Metafiles test the SVG module and Qt Svg, so the check sees a
# module when one is loaded.
# usage: loaded_libraries.sh KESTRELON HISTORY_STORE
set -uo pipefail
kestrelon=$1
store_tool=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../common/check_env.sh"
export QT_QPA_PLATFORM=offscreen KSDRIVES="C=$work"
trap 'rm -rf "$work"' EXIT

"$store_tool" known "$work/results.db" || exit 1
printf '/* nothing */\n' >"$work/empty.ksm"

# loaded NAME COMMAND...: run the command with the loader's list of objects in $work/NAME.PID;
# print the names of the objects it loaded, one a line.
loaded() {
    local name=$1
    shift
    LD_DEBUG=files LD_DEBUG_OUTPUT="$work/$name" timeout -k 10 300 "$@" >"$work/$name.out" 2>&1 ||
        fail "$name: $* exited with $? ($(tail -3 "$work/$name.out"))"
    sed -nE 's/^ *[0-9]+:[[:space:]]+file=([^ ]+) +\[.*/\1/p' "$work/$name".[0-9]* | sed 's,.*/,,' | sort -u
}

# libpq comes with Qt's PostgreSQL driver, for a PostgreSQL store only.
late='libQt6Charts|libQt6OpenGL\.|libQt6OpenGLWidgets|kestrelon-history|libpq|libQt6Svg|kestrelon-svg'
# Qt SQL comes with the store's module, for a store only.
storeless="$late|libQt6Sql|kestrelon-store|libqsqlite"
# Regina comes with the first macro.
rexx='libregina'
# name ; command ; what it must not load ; what it must load
cases=(
    "window;$kestrelon --no-store --macro $work/empty.ksm;$storeless;libQt6Widgets libregina"
    "run;$kestrelon run sieve --set SIEVE=1000 --no-store;$storeless|$rexx;libQt6Gui"
    "stored;$kestrelon run sieve --set SIEVE=1000 --database $work/stored.db;$late|$rexx;kestrelon-store libQt6Sql libqsqlite"
    "metafile;$kestrelon run metafile --no-store;libQt6Charts|kestrelon-history|libpq;libQt6Svg kestrelon-svg"
    "compare;$kestrelon results compare a1 a2 --database $work/results.db;$late|$rexx;kestrelon-store libqsqlite"
    "report;$kestrelon results report a3 -o $work/report.html --database $work/results.db;libpq;libQt6Charts kestrelon-history"
)
for case in "${cases[@]}"; do
    IFS=';' read -r name command absent present <<<"$case"
    # shellcheck disable=SC2086 # the command's words
    objects=$(loaded "$name" $command)
    [ -n "$objects" ] || { fail "$name: the loader listed no objects"; continue; }
    unwanted=$(grep -E "$absent" <<<"$objects" | tr '\n' ' ')
    [ -z "$unwanted" ] || fail "$name loads $unwanted"
    for want in $present; do
        grep -q "^$want" <<<"$objects" || fail "$name does not load $want"
    done
    echo "$name: $(grep -c . <<<"$objects") objects${unwanted:+, of them $unwanted}"
done

[ "$failures" -eq 0 ] || exit 1
echo "PASS"
