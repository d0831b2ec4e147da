# Headless Chromium for the checks that look at a page as a browser shows it. Sourced by a script
# that has its working directory in $work.
#
# Qt and Chromium read fonts through fontconfig; a private configuration and cache give both the
# same fonts whatever state the system's font cache is in (the charts are laid out by Qt and
# drawn by the browser).
mkdir -p "$work/fc"
cat >"$work/fc/fonts.conf" <<FONTS
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts</dir>
  <cachedir>$work/fc/cache</cachedir>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
</fontconfig>
FONTS
export FONTCONFIG_FILE="$work/fc/fonts.conf"

# chromium_headless NAME PAGE OPTION...: Chromium with a profile of its own ($work/chromium-NAME),
# nothing fetched or synchronised, opens the file PAGE with the options (--print-to-pdf=...,
# --screenshot=...); its output goes to $work/chromium-NAME.log. False when it fails or takes
# longer than 90 seconds.
chromium_headless() {
    local name=$1 page=$2 sandbox=()
    shift 2
    [ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox) # Chromium refuses to run its sandbox as root
    timeout -k 5 90 chromium --headless "${sandbox[@]}" --disable-gpu \
        --no-first-run --disable-background-networking --disable-component-update --disable-sync \
        --user-data-dir="$work/chromium-$name" "$@" "file://$page" >"$work/chromium-$name.log" 2>&1
}
