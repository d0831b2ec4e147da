#!/usr/bin/env bash
# Builds the Debian package from a copy of the source tree, so that the package build's files and
# the .deb, -dbgsym, .buildinfo and .changes it writes beside the tree land in OUT (default
# build-deb/) and not in the source tree or its parent. OUT/kestrelon.deb names the package just
# built, whatever its version: the lab's inventory installs it from there.
# With KS_DEB_KEEP=1 the copy and its package build directory are kept from one call to the next
# and only what changed is built again (the checks use this).
# Usage: scripts/make_deb.sh [OUT]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$top/build-deb}" && cd "${1:-$top/build-deb}" && pwd)
version=$(dpkg-parsechangelog -l "$top/debian/changelog" -S Version)
src=$out/kestrelon-$version
keep=${KS_DEB_KEEP:-0}
[ "$keep" = 1 ] || rm -rf "$src"
mkdir -p "$src"
# The tree's own files (tracked, and new ones that are not ignored), without any build directory.
if git -C "$top" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$top" && git ls-files -z --cached --others --exclude-standard |
        grep -zv -E '^(build[^/]*|obj-[^/]*)/' |
        while IFS= read -r -d '' f; do if [ -e "$f" ]; then printf '%s\0' "$f"; fi; done |
        tar --null -T - -cf -) | tar -xf - -C "$src"
else
    (cd "$top" && tar --exclude='./build*' --exclude='./obj-*' --exclude='./.git' -cf - .) | tar -xf - -C "$src"
fi
rm -f "$out"/kestrelon_"$version"_*.deb "$out"/kestrelon-dbgsym_"$version"_*.deb "$out/kestrelon.deb"
jobs=$(nproc)
cd "$src"
clean=()
# A kept tree builds again what changed: debhelper's stamp of the last build would have it skip
# the build and package the old programs.
[ "$keep" = 1 ] && clean=(--no-pre-clean) && rm -f debian/debhelper-build-stamp
DEB_BUILD_OPTIONS="parallel=$jobs ${DEB_BUILD_OPTIONS:-}" dpkg-buildpackage -b -us -uc "${clean[@]}"
deb=kestrelon_${version}_$(dpkg --print-architecture).deb
ln -s "$deb" "$out/kestrelon.deb"
echo "$out/$deb"
