#!/usr/bin/env bash
# The AppStream metainfo passes appstreamcli's validator without a remark, even a pedantic one,
# and names the desktop entry and the command it describes.
set -u
metainfo=$1 entry=$2
command -v appstreamcli >/dev/null ||
    { echo "SKIP: appstreamcli is not installed (scripts/setup.sh installs appstream)"; exit 77; }
msgs=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1)
rc=$?
[ $rc -eq 0 ] || { echo "FAIL: appstreamcli validate exited with $rc"; echo "$msgs"; exit 1; }
grep -qE '^[EWIP]:' <<<"$msgs" && { echo "FAIL: the validator has remarks:"; echo "$msgs"; exit 1; }
grep -qF "<launchable type=\"desktop-id\">$(basename "$entry")</launchable>" "$metainfo" ||
    { echo "FAIL: the metainfo does not name the desktop entry $(basename "$entry")"; exit 1; }
grep -qF '<binary>kestrelon</binary>' "$metainfo" || { echo "FAIL: the metainfo does not name the command"; exit 1; }
echo "the AppStream metainfo is valid"
