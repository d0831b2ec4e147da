#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Kestrelon needs.
set -euo pipefail
packages=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-svg-dev libqt6svg6-dev qt6-qpa-plugins
    libgtest-dev libgmock-dev libbenchmark-dev
    regina-rexx libregina3-dev
    libcups2-dev cups cups-client cups-bsd
    xvfb xauth imagemagick x11-utils libxcb1-dev openbox
    desktop-file-utils man-db fonts-dejavu-core
    locales binutils python3 util-linux fio
    libqt6sql6-sqlite libqt6sql6-psql libpq-dev postgresql-15 python3-jsonschema jq
    qt6-charts-dev libqt6opengl6-dev chromium poppler-utils
    ansible-core openssh-server openssh-client iproute2 postgresql-client-15 systemd
    debhelper dpkg-dev devscripts lintian appstream fakeroot
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
