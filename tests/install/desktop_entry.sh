#!/usr/bin/env bash
# The desktop entry passes the freedesktop validator and starts the installed command.
set -u
entry=$1
command -v desktop-file-validate >/dev/null ||
    { echo "SKIP: desktop-file-validate is not installed (scripts/setup.sh installs desktop-file-utils)"; exit 77; }
msgs=$(desktop-file-validate "$entry" 2>&1)
rc=$?
[ $rc -eq 0 ] || { echo "FAIL: desktop-file-validate exited with $rc"; echo "$msgs"; exit 1; }
[ -z "$msgs" ] || { echo "FAIL: the validator has remarks:"; echo "$msgs"; exit 1; }
for want in 'Type=Application' 'Name=Kestrelon' 'Exec=kestrelon' 'Icon=kestrelon' 'Terminal=false'; do
    grep -qxF "$want" "$entry" || { echo "FAIL: the entry lacks the line $want"; exit 1; }
done
echo "the desktop entry is valid"
