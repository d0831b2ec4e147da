#!/usr/bin/env bash
# The installed program: `cmake --install` into a temporary prefix, the files it puts there, and an
# unattended run of the installed command that reads its prepared files from the installed
# program directory (Disk Read and Application Load).
set -u
build=$1 programdir=$2 cmake=${3:-cmake}
fail() { echo "FAIL: $*"; [ -n "${work:-}" ] && [ -f "$work/err" ] && { echo "--- stderr"; cat "$work/err"; }; exit 1; }
[ -x "$programdir/kestrelon" ] || fail "the program $programdir/kestrelon has not been built"

work=$(mktemp -d /tmp/ksinstall.XXXXXX)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "cmake --install failed"; }
lib=$prefix/lib/kestrelon

# The command is a link into the program directory.
[ -L "$prefix/bin/kestrelon" ] || fail "bin/kestrelon is not a symbolic link"
[ "$(readlink -f "$prefix/bin/kestrelon")" = "$(readlink -f "$lib/kestrelon")" ] ||
    fail "bin/kestrelon leads to $(readlink -f "$prefix/bin/kestrelon"), not to $lib/kestrelon"
# The whole program directory, byte for byte (apart from what a run of the program leaves there).
count=0
while IFS= read -r -d '' f; do
    rel=${f#"$programdir"/}
    case "$rel" in Output.Log | 'x$$$ks99.dat') continue ;; esac
    cmp -s "$f" "$lib/$rel" || fail "the program directory's $rel is not installed unchanged"
    count=$((count + 1))
done < <(find "$programdir" -type f -print0)
for f in kestrelon kestrlon.hlp 'x$$$ks00.exe'; do
    [ -f "$lib/$f" ] || fail "$f is missing from the installed program directory"
done
[ -x "$lib/kestrelon" ] || fail "the installed program is not executable"
# Desktop entry, icons, manual page.
[ -f "$prefix/share/applications/kestrelon.desktop" ] || fail "no desktop entry"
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
echo "installed $count files of the program directory, the command link, desktop entry, icons, manual page"

# An unattended run of the installed command, away from the build tree.
mkdir -p "$work/drive" "$work/cwd"
cat >"$work/run.ksm" <<'MACRO'
/* Disk Read and Application Load from the installed program directory */
call KS_SetOptions 'LOGWRITEOVER'
call KS_SetOptions 'DISK', 'C:'
call KS_SelectTest 'DISKREAD', 'TRUE'
call KS_SelectTest 'APPLICATIONLOAD', 'TRUE'
call KS_StartSelected
MACRO
cd "$work/cwd" || fail "no working directory"
env -u DISPLAY -u WAYLAND_DISPLAY KSDRIVES="C=$work/drive" QT_QPA_PLATFORM=offscreen XDG_DATA_HOME="$work/data" \
    timeout -k 10 600 "$prefix/bin/kestrelon" --macro "$work/run.ksm" >"$work/out" 2>"$work/err"
rc=$?
[ $rc -eq 0 ] || { echo "--- stdout"; cat "$work/out"; fail "the installed program exited with $rc"; }
for name in 'Disk Read' 'Application Load'; do
    line=$(grep -E "^[0-9]{2}:[0-9]{2}:[0-9]{2} $name: " "$work/out" | grep -v ": Test starting" | head -1)
    [ -n "$line" ] || { cat "$work/out"; fail "no result line of $name"; }
    grep -qiE 'error|cannot|not found|halted|unable' <<<"$line" && { cat "$work/out"; fail "$name failed: $line"; }
    grep -qE '[0-9]+\.[0-9]+' <<<"$line" || { cat "$work/out"; fail "$name has no figure: $line"; }
    echo "$line"
done
# The program directory was found through the link: the default log lies beside the program.
[ -f "$lib/Output.Log" ] || fail "no Output.Log in the installed program directory"
grep -q "Application Load" "$lib/Output.Log" || fail "the log lacks the results"
[ ! -e "$prefix/bin/Output.Log" ] || fail "the log went beside the link, not the program"
[ ! -e "$work/drive/x\$\$\$ks99.dat" ] || fail "the disk test left its file behind"
echo "the installed program ran the macro with its installed prepared files"

# Installed for all users: a user who cannot write the program directory logs into the data
# directory of the desktop's base directories, made on first use; a log file the profile names
# is kept. As root the runs are made as "nobody" (the prefix is root's); otherwise the program
# directory is made read-only for the while.
home=$work/home
mkdir -p "$home/cwd" "$home/drive"
printf '/* a logged run */\ncall KS_SetOptions %s\ncall KS_SelectTest %s, %s\ncall KS_StartSelected\n' \
    "'LOGWRITEOVER'" "'SIEVE'" "'TRUE'" >"$home/logged.ksm"
if [ "$(id -u)" -eq 0 ]; then
    command -v runuser >/dev/null || { echo "SKIP: runuser is not installed"; exit 77; }
    chmod 755 "$work"
    chown -R nobody "$home"
    as=(runuser -u nobody --)
else
    chmod a-w "$lib"
    trap 'chmod u+w "$lib"; rm -rf "$work"' EXIT
    as=()
fi
run_logged() { # run_logged XDG_DATA_HOME-or-empty
    (cd "$home/cwd" && "${as[@]}" env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME ${1:+XDG_DATA_HOME=$1} \
        HOME="$home" KSDRIVES="C=$home/drive" QT_QPA_PLATFORM=offscreen KESTRELON_DATABASE=off \
        timeout -k 10 300 "$prefix/bin/kestrelon" --macro "$home/logged.ksm" >"$work/out" 2>"$work/err")
}
for data in "" "$home/data"; do
    rm -f "$home/cwd/ks.ini"
    expected=${data:-$home/.local/share}/kestrelon
    run_logged "$data" || fail "the logged run as an unprivileged user exited with $?"
    grep -q "^kestrelon:" "$work/err" && fail "the logged run complained"
    grep -q "Sieve: " "$expected/Output.Log" 2>/dev/null || fail "no log with the results in $expected"
    [ "$(stat -c %a "$expected")" = 700 ] || fail "$expected was made with mode $(stat -c %a "$expected")"
    echo "an unprivileged user's default log: ${expected#"$home"/}/Output.Log"
done
# A log file named in the profile stays the log file.
rm -rf "$home/.local"
printf '[Kestrelon]\nSieve=500\nLogFileName=%s\n' "$home/named.log" >"$home/cwd/ks.ini"
run_logged "" || fail "the run with a named log file exited with $?"
grep -q "Sieve: " "$home/named.log" 2>/dev/null || fail "the log file named in the profile was not written"
[ ! -e "$home/.local/share/kestrelon" ] || fail "the default log directory was made although the profile names a log"
echo "the log file named in the profile is kept"
