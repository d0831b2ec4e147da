#!/usr/bin/env bash
# The installed program: `cmake --install` into a temporary prefix, the files it puts there, and
# unattended runs of the installed command as a user who cannot write the installation: the
# prepared program made in the user's cache (Disk Read and Application Load), the default log in
# the user's state directory, the profile in the user's configuration directory, and nothing
# written into the installed directories or read from the current one.
set -u
build=$1 programdir=$2 datadir=$3 cmake=${4:-cmake} sanitizers=${5:-}
fail() { echo "FAIL: $*"; [ -n "${work:-}" ] && [ -f "$work/err" ] && { echo "--- stderr"; cat "$work/err"; }; exit 1; }
[ -x "$programdir/kestrelon" ] || fail "the program $programdir/kestrelon has not been built"

work=$(mktemp -d /tmp/ksinstall.XXXXXX)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" --strip >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "cmake --install failed"; }
sleep 0.01
touch "$work/installed"
lib=$prefix/lib/kestrelon share=$prefix/share/kestrelon

# The command is a link into the program directory.
[ -L "$prefix/bin/kestrelon" ] || fail "bin/kestrelon is not a symbolic link"
[ "$(readlink -f "$prefix/bin/kestrelon")" = "$(readlink -f "$lib/kestrelon")" ] ||
    fail "bin/kestrelon leads to $(readlink -f "$prefix/bin/kestrelon"), not to $lib/kestrelon"
# The program directory holds the executables and the History, store and SVG modules only; the data directory
# every data file of the build.
[ "$(cd "$lib" && ls | sort | tr '\n' ' ')" = "kestrelon kestrelon-history.so kestrelon-store.so kestrelon-svg.so ks-load-program " ] ||
    fail "the program directory holds $(ls "$lib" | tr '\n' ' ')"
for f in "$lib/kestrelon" "$lib/kestrelon-history.so" "$lib/kestrelon-store.so" "$lib/kestrelon-svg.so" "$lib/ks-load-program"; do
    [ "${f%.so}" != "$f" ] || [ -x "$f" ] || fail "$f is not executable"
    readelf -S "$f" | grep -qE '\.(symtab|debug_info)' && fail "$f is not stripped"
done
count=0
while IFS= read -r -d '' f; do
    rel=${f#"$datadir"/}
    cmp -s "$f" "$share/$rel" || fail "the data file $rel is not installed unchanged"
    count=$((count + 1))
done < <(find "$datadir" -type f -print0)
for f in kestrlon.hlp 'X$$$KS00.XLM' 'x$$$ks00.dml' 'x$$$ks03.met' 'X$$$KS01.met' 'X$$$KS05.met'; do
    [ -f "$share/$f" ] || fail "$f is missing from share/kestrelon"
done
[ -e "$lib/x\$\$\$ks00.exe" ] || [ -e "$share/x\$\$\$ks00.exe" ] && fail "the prepared program is installed"
size=$(du -sk "$prefix" | cut -f1)
# A sanitizer build carries its instrumentation in the program, so only a plain build is held to
# the size of what users install.
[ -n "$sanitizers" ] || [ "$size" -lt 20480 ] || fail "the installation takes $size KiB"
# Desktop entry, metainfo, icons, manual page, completion.
[ -f "$prefix/share/applications/kestrelon.desktop" ] || fail "no desktop entry"
[ -f "$prefix/share/metainfo/org.kestrelon.kestrelon.metainfo.xml" ] || fail "no AppStream metainfo"
[ -f "$prefix/share/bash-completion/completions/kestrelon" ] || fail "no bash completion"
[ -f "$prefix/share/man/man1/kestrelon.1" ] || fail "no manual page"
[ -f "$prefix/share/icons/hicolor/scalable/apps/kestrelon.svg" ] || fail "no scalable icon"
for size in 16 32 48 64 128 256; do
    png=$prefix/share/icons/hicolor/${size}x${size}/apps/kestrelon.png
    [ -f "$png" ] || fail "no ${size}x${size} icon"
    [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "$png is not a PNG"
    width=$((16#$(od -An -tx1 -j16 -N4 "$png" | tr -d ' \n')))
    height=$((16#$(od -An -tx1 -j20 -N4 "$png" | tr -d ' \n')))
    [ "$width" -eq "$size" ] && [ "$height" -eq "$size" ] || fail "$png is ${width}x${height}"
done
echo "installed: the command link, 2 programs and the 3 modules, $count data files, desktop entry, metainfo, icons, manual page, completion; $size KiB"

# The runs are made by a user who cannot write the installation: "nobody" as root, else the user
# with the installed directories made read-only for the while.
home=$work/home
mkdir -p "$home/cwd" "$home/drive"
if [ "$(id -u)" -eq 0 ]; then
    command -v runuser >/dev/null || { echo "SKIP: runuser is not installed"; exit 77; }
    chmod 755 "$work"
    chown -R nobody "$home"
    as=(runuser -u nobody --)
    # A sanitizer build's leak checker reads its suppressions as the user who runs the program:
    # "nobody" gets a copy it can read, wherever the build's tree is.
    if [[ ${LSAN_OPTIONS:-} =~ suppressions=([^:]+) ]]; then
        cp "${BASH_REMATCH[1]}" "$work/lsan.supp" && chmod 644 "$work/lsan.supp" &&
            export LSAN_OPTIONS=${LSAN_OPTIONS/"${BASH_REMATCH[1]}"/$work/lsan.supp}
    fi
else
    chmod -R a-w "$prefix"
    trap 'chmod -R u+w "$prefix"; rm -rf "$work"' EXIT
    as=()
fi
# run MACRO [ARGS...]: the installed command in $home/cwd with only HOME naming the user's places.
run() {
    local macro=$1
    shift
    (cd "$home/cwd" && "${as[@]}" env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME -u XDG_CONFIG_HOME \
        -u XDG_STATE_HOME -u XDG_CACHE_HOME HOME="$home" KSDRIVES="C=$home/drive" QT_QPA_PLATFORM=offscreen \
        KESTRELON_DATABASE=off timeout -k 10 600 "$prefix/bin/kestrelon" "$@" --macro "$macro" >"$work/out" 2>"$work/err")
}
macro() { # macro NAME TEXT: a macro file the user can read
    printf '%s\n' "$2" >"$home/$1.ksm"
    chmod 644 "$home/$1.ksm"
}

# A ks.ini in the current directory is never read: its Sieve count and log do not count.
printf '[Kestrelon]\nSieve=20000\nLogFileName=%s\n' "$home/cwd/here.log" >"$home/cwd/ks.ini"
macro prepared "/* Disk Read and Application Load on the prepared program */
call KS_SetOptions 'LOGWRITEOVER'
call KS_SetOptions 'DISK', 'C:'
call KS_SelectTest 'DISKREAD', 'TRUE'
call KS_SelectTest 'APPLICATIONLOAD', 'TRUE'
call KS_StartSelected"
run "$home/prepared.ksm"
rc=$?
[ $rc -eq 0 ] || { echo "--- stdout"; cat "$work/out"; fail "the installed program exited with $rc"; }
for name in 'Disk Read' 'Application Load'; do
    line=$(grep -E "^[0-9]{2}:[0-9]{2}:[0-9]{2} $name: " "$work/out" | grep -v ": Test starting" | head -1)
    [ -n "$line" ] || { cat "$work/out"; fail "no result line of $name"; }
    grep -qiE 'error|cannot|not found|halted|unable' <<<"$line" && { cat "$work/out"; fail "$name failed: $line"; }
    grep -qE '[0-9]+\.[0-9]+' <<<"$line" || { cat "$work/out"; fail "$name has no figure: $line"; }
    echo "$line"
done
prepared=$home/.cache/kestrelon/x\$\$\$ks00.exe
[ "$(stat -c %s "$prepared" 2>/dev/null)" = 67108864 ] || fail "no prepared program of 64 MiB in the user's cache"
[ "$(cmp -n "$(stat -c %s "$lib/ks-load-program")" "$prepared" "$lib/ks-load-program" && echo same)" = same ] ||
    fail "the prepared program does not begin with the installed small program"
[ ! -e "$home/cwd/here.log" ] || fail "the profile in the current directory was read"
log=$home/.local/state/kestrelon/Output.Log
grep -q "Application Load" "$log" 2>/dev/null || fail "no default log with the results in ~/.local/state/kestrelon"
[ "$(stat -c %a "$home/.local/state/kestrelon")" = 700 ] || fail "the state directory was made with another mode"
[ -z "$(find "$prefix" -newer "$work/installed" -print -quit)" ] || fail "the run wrote into the installation"
[ ! -e "$home/drive/x\$\$\$ks99.dat" ] || fail "the disk test left its file behind"
echo "the prepared program was made in ~/.cache/kestrelon, the log written to ~/.local/state/kestrelon"

# The profile of the user's configuration directory is read; --profile names another.
mkdir -p "$home/.config/kestrelon"
printf '[Kestrelon]\nSieve=500\nLogFileName=%s\n' "$home/own.log" >"$home/.config/kestrelon/ks.ini"
printf '[Kestrelon]\nSieve=500\nLogFileName=%s\n' "$home/lab.log" >"$home/lab.ini"
[ "$(id -u)" -eq 0 ] && chown -R nobody "$home"
macro logged "/* a logged run */
call KS_SetOptions 'LOGWRITEOVER'
call KS_SelectTest 'SIEVE', 'TRUE'
call KS_StartSelected"
run "$home/logged.ksm" || fail "the run with the user's profile exited with $?"
grep -q "Sieve: " "$home/own.log" 2>/dev/null || fail "the log file of the user's profile was not written"
run "$home/logged.ksm" --profile "$home/lab.ini" || fail "the run with --profile exited with $?"
grep -q "Sieve: " "$home/lab.log" 2>/dev/null || fail "the log file of the profile named by --profile was not written"
echo "the user's profile and the one --profile names are read"

# The installed program finds its History module next to itself: a stored run's report.
store=$home/runs.db
(cd "$home/cwd" && "${as[@]}" env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" QT_QPA_PLATFORM=offscreen \
    timeout -k 10 300 "$prefix/bin/kestrelon" run sieve --set SIEVE=500 --database "$store" >"$work/out" 2>"$work/err") ||
    fail "kestrelon run sieve --database exited with $?"
(cd "$home/cwd" && "${as[@]}" env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" \
    timeout -k 10 300 "$prefix/bin/kestrelon" results report last -o "$home/report.html" --database "$store" \
    >"$work/out" 2>"$work/err") || fail "the installed program's report exited with $?"
grep -q '<h2>Every record</h2>' "$home/report.html" || fail "the report lacks its sections"
echo "the installed program's report was written with its History module"
