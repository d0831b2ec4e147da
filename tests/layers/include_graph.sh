#!/bin/bash
# The program's folders form one straight line of layers: a file includes headers of its own
# folder and of the folders below it, never of a folder above it, and never another folder's
# private header (a name ending in _private.h or _internal.h). Every folder that holds program
# code has a place in the line, so a new folder has to be given one here.
#
# Usage: include_graph.sh SOURCE_DIR        (exit 0 when the graph is a straight line)
#        include_graph.sh --self-test       (the rules against known good and bad trees)
set -u

# The layers from the bottom up. The parts of platform/ are one layer; the workload folders stand
# side by side (none includes another) over the prepared files that the disk and application
# tests share.
LAYERS=(platform shell resources engine workloads/prepared workloads runner results settings macro ui history cli .)
# Folders with no program code in them.
IGNORED='^(tests|bench|build|docs|packaging|scripts|debian|deploy|\.ci|\.git)(/|$)'

rank_of() { # folder -> its rank, or nothing (a layer named with two parts comes first)
    local top=${1%%/*} two i
    two=$(echo "$1" | cut -d/ -f1-2)
    [ "$1" = . ] && top=.
    for i in "${!LAYERS[@]}"; do
        if [ "${LAYERS[$i]}" = "$two" ]; then
            echo "$i"
            return
        fi
    done
    for i in "${!LAYERS[@]}"; do
        if [ "${LAYERS[$i]}" = "$top" ]; then
            echo "$i"
            return
        fi
    done
}

# unit: the folder a rule compares (a workload's own folder, platform as a whole, else the folder)
unit_of() {
    case $1 in
    platform | platform/*) echo platform ;;
    workloads/*) echo "$1" | cut -d/ -f1-2 ;;
    *) echo "$1" ;;
    esac
}

check_tree() { # source dir -> prints every back edge, returns 1 if any
    local root=$1 bad=0 file dir inc target rank trank unit tunit
    while IFS= read -r file; do
        dir=$(dirname "${file#"$root"/}")
        [[ $dir =~ $IGNORED ]] && continue
        rank=$(rank_of "$dir")
        if [ -z "$rank" ]; then
            echo "$file: folder '$dir' has no place in the layers"
            bad=1
            continue
        fi
        unit=$(unit_of "$dir")
        while IFS= read -r inc; do
            target=$(dirname "$inc")
            [ "$target" = . ] && continue # a generated header found through the include path
            trank=$(rank_of "$target")
            tunit=$(unit_of "$target")
            if [ -z "$trank" ]; then
                [ -e "$root/$inc" ] || continue # a generated header such as results/build_info.h
                echo "$file: includes $inc, of a folder with no place in the layers"
                bad=1
            elif [ "$tunit" != "$unit" ] && { [ "$trank" -gt "$rank" ] || { [ "$trank" = "$rank" ] && [ "$rank" != 0 ]; }; }; then
                echo "$file: includes $inc, which lies in a layer above or beside its own"
                bad=1
            elif [ "$tunit" != "$unit" ] && [[ $inc =~ _(private|internal)\.h$ ]]; then
                echo "$file: includes $inc, a private header of another folder"
                bad=1
            fi
        done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
    done < <(find "$root" \( -name '*.cpp' -o -name '*.h' \) -not -path '*/build*/*' | sort)
    return $bad
}

self_test() {
    local tree status=0
    tree=$(mktemp -d)
    trap 'rm -rf "$tree"' RETURN
    mkdir -p "$tree"/{platform/os,platform/win,engine,workloads/cpu,workloads/video,ui,macro,runner}
    echo '#include "platform/os.h"' >"$tree/platform/win/a.cpp"
    echo '#include "platform/os/os_internal.h"' >"$tree/platform/win/b.cpp"
    echo '#include "platform/win.h"' >"$tree/engine/e.cpp"
    echo '#include "engine/engine.h"' >"$tree/workloads/cpu/c.cpp"
    mkdir -p "$tree/workloads/prepared"
    echo '#include "engine/engine.h"' >"$tree/workloads/prepared/p.cpp"
    echo '#include "workloads/prepared/prepared.h"' >"$tree/workloads/video/v.cpp"
    echo '#include "workloads/cpu/cpu.h"' >"$tree/runner/r.cpp"
    printf '#include "macro/macro.h"\n#include "ui/ui_private.h"\n' >"$tree/ui/u.cpp"
    if ! check_tree "$tree" >/dev/null; then
        echo "self-test: a straight tree was refused"
        check_tree "$tree"
        status=1
    fi
    # Each bad edge alone must be found.
    local cases=(
        'engine/bad.cpp|#include "runner/runner.h"'
        'macro/bad.cpp|#include "ui/ui.h"'
        'workloads/video/bad.cpp|#include "workloads/cpu/cpu.h"'
        'workloads/prepared/bad.cpp|#include "workloads/cpu/cpu.h"'
        'ui/bad.cpp|#include "macro/macro_private.h"'
        'newfolder/bad.cpp|#include "engine/engine.h"'
    )
    local row file text
    for row in "${cases[@]}"; do
        file=${row%%|*}
        text=${row#*|}
        mkdir -p "$tree/$(dirname "$file")"
        echo "$text" >"$tree/$file"
        if check_tree "$tree" >/dev/null; then
            echo "self-test: $file with '$text' was let through"
            status=1
        fi
        rm -f "$tree/$file"
    done
    return $status
}

if [ "${1:-}" = --self-test ]; then
    self_test
    exit $?
fi
check_tree "${1:?usage: include_graph.sh SOURCE_DIR}"
