#!/usr/bin/env bash
# The Debian package: built by scripts/make_deb.sh (dpkg-buildpackage -b), under 3 MB with a
# -dbgsym package, stripped, the manual page compressed, the dlopen'd parts declared, lintian
# without an error or a warning; installed with dpkg into a root of the check's own, where an
# unprivileged user runs `kestrelon run sieve` and Application Load with nothing written into
# the installation. The package build is kept in OUT, so a later run builds only what changed.
# Usage: debian_package.sh SOURCE OUT
set -u
source=$1 out=$2
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
for tool in dpkg-buildpackage dh dpkg-checkbuilddeps lintian; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/setup.sh installs the packaging tools)"
done
missing=$(cd "$source" && dpkg-checkbuilddeps 2>&1) || skip "the package's build dependencies are missing: $missing"

mkdir -p "$out"
flags=""
command -v ccache >/dev/null && flags="-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
KS_DEB_KEEP=1 KS_DEB_CMAKE_FLAGS="$flags" "$source/scripts/make_deb.sh" "$out" >"$out/build.log" 2>&1 ||
    { tail -40 "$out/build.log"; fail "the package build failed (the whole log: $out/build.log)"; }
version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
arch=$(dpkg --print-architecture)
deb=$out/kestrelon_${version}_$arch.deb
[ -f "$deb" ] || fail "no $deb"
[ -f "$out/kestrelon-dbgsym_${version}_$arch.deb" ] || fail "no -dbgsym package"
size=$(stat -c %s "$deb")
[ "$size" -lt 3145728 ] || fail "the package is $size bytes"
echo "kestrelon_${version}_$arch.deb: $size bytes"
# The lab's example inventory installs the package that make deb built last, by its version-free name.
[ "$(readlink "$out/kestrelon.deb")" = "kestrelon_${version}_$arch.deb" ] || fail "kestrelon.deb does not name the package just built"
inventory=$(sed -n 's/^kestrelon_deb=//p' "$source/deploy/ansible/inventory.example.ini")
[ "$(realpath -m "${inventory//\{\{ playbook_dir \}\}/$source/deploy/ansible}")" = "$(realpath -m "$source/build-deb/kestrelon.deb")" ] ||
    fail "the example inventory's package $inventory is not where make deb leaves it"

# What dpkg is told: the dlopen'd drivers and the printing library, which dpkg-shlibdeps cannot see.
depends=$(dpkg-deb -f "$deb" Depends) recommends=$(dpkg-deb -f "$deb" Recommends)
grep -qE '(^|, )libqt6sql6-sqlite($|,| )' <<<"$depends" || fail "Depends lacks libqt6sql6-sqlite: $depends"
for want in libqt6sql6-psql libcups2; do
    grep -qE "(^|, )$want(\$|,| )" <<<"$recommends" || fail "Recommends lacks $want: $recommends"
done
# One contact for the package: the control data's maintainer, the copyright's and the metainfo's.
maintainer=$(dpkg-deb -f "$deb" Maintainer)
packaged() { dpkg-deb --fsys-tarfile "$deb" | tar -xOf - "$1"; }
packaged ./usr/share/doc/kestrelon/copyright | grep -qxF "Upstream-Contact: $maintainer" ||
    fail "the copyright's contact is not the maintainer $maintainer"
metainfo=$(packaged ./usr/share/metainfo/org.kestrelon.kestrelon.metainfo.xml)
address=${maintainer##*<} name=${maintainer% <*}
grep -qF "<developer_name>$name</developer_name>" <<<"$metainfo" && grep -qF "<update_contact>${address%>}</update_contact>" <<<"$metainfo" ||
    fail "the metainfo's developer and contact are not the maintainer $maintainer"
contents=$(dpkg-deb -c "$deb")
for want in ./usr/bin/kestrelon ./usr/lib/kestrelon/kestrelon ./usr/lib/kestrelon/kestrelon-history.so ./usr/lib/kestrelon/kestrelon-store.so ./usr/lib/kestrelon/kestrelon-svg.so ./usr/lib/kestrelon/ks-load-program \
    ./usr/share/kestrelon/kestrlon.hlp ./usr/share/man/man1/kestrelon.1.gz ./usr/share/doc/kestrelon/copyright \
    ./usr/share/doc/kestrelon/changelog.gz ./usr/share/metainfo/org.kestrelon.kestrelon.metainfo.xml \
    ./usr/share/bash-completion/completions/kestrelon ./usr/share/applications/kestrelon.desktop; do
    grep -qF " $want" <<<"$contents" || fail "the package lacks $want"
done
grep -qF 'ks00.exe' <<<"$contents" && fail "the package ships the prepared program"

# lintian: no error and no warning; the remaining informational and pedantic tags are shown.
tags=$(lintian --info --pedantic "$out/kestrelon_${version}_$arch.changes" 2>&1 | grep -E '^[EWIPX]: ')
echo "lintian: $(grep -c . <<<"$tags") tags"
[ -n "$tags" ] && echo "$tags"
grep -qE '^[EW]: ' <<<"$tags" && fail "lintian reports errors or warnings"

# Installed with dpkg into a root of the check's own; the libraries it depends on are the machine's.
root=$(mktemp -d /tmp/ksdebroot.XXXXXX)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg --root="$root" --force-not-root --force-depends --log=/dev/null -i "$deb" >"$root/dpkg.log" 2>&1 ||
    { cat "$root/dpkg.log"; fail "dpkg could not install the package"; }
dpkg --root="$root" -s kestrelon 2>/dev/null | grep -qx 'Status: install ok installed' || fail "dpkg does not hold it installed"
[ "$(readlink -f "$root/usr/bin/kestrelon")" = "$root/usr/lib/kestrelon/kestrelon" ] || fail "usr/bin/kestrelon leads elsewhere"
# Every dependency is one this machine has (apt would install the package here).
unmet=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed -E 's/^ *//; s/ .*//' | while read -r p; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
done)
[ -z "$unmet" ] || fail "the machine lacks dependencies: $unmet"

home=$root/home
mkdir -p "$home/drive"
if [ "$(id -u)" -eq 0 ]; then
    command -v runuser >/dev/null || skip "runuser is not installed"
    chmod 755 "$root"
    chown -R nobody "$home"
    as=(runuser -u nobody --)
else
    chmod -R a-w "$root/usr"
    trap 'chmod -R u+w "$root/usr"; rm -rf "$root"' EXIT
    as=()
fi
touch "$root/installed"
(cd "$home" && "${as[@]}" env -i PATH=/usr/bin:/bin HOME="$home" KSDRIVES="C=$home/drive" \
    timeout -k 10 300 "$root/usr/bin/kestrelon" run sieve applicationload --no-store >"$root/out" 2>"$root/err")
rc=$?
[ $rc -eq 0 ] || { cat "$root/out" "$root/err"; fail "kestrelon run sieve applicationload exited with $rc"; }
# The summary table names both tests, each with one execution and its median.
for name in SIEVE APPLICATIONLOAD; do
    grep -qE "^\| $name +\| +1 \| +[0-9]+\.[0-9]+ " "$root/err" "$root/out" ||
        { cat "$root/out" "$root/err"; fail "no figure of $name"; }
done
grep -qE ' Application Load: Time [0-9]+\.[0-9]{3}' "$root/out" || { cat "$root/out"; fail "Application Load has no time"; }
[ "$(stat -c %s "$home/.cache/kestrelon/x\$\$\$ks00.exe" 2>/dev/null)" = 67108864 ] ||
    fail "the prepared program was not made in the user's cache"
[ -z "$(find "$root/usr" -newer "$root/installed" -print -quit)" ] || fail "the run wrote into the installation"
echo "installed into $root and ran as $( [ ${#as[@]} -gt 0 ] && echo nobody || id -un):"
grep -hE '^\| (SIEVE|APPLICATIONLOAD) ' "$root/err" "$root/out"
