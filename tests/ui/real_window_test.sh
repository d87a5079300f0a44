#!/usr/bin/env bash
# The real editor in a real window on a virtual X display: started with an archive, it shows a
# window titled after the archive, and the window's picture is not blank. Every wait is for
# something to show, bounded; none relies on a fixed time being long enough.
#   real_window_test.sh ZUMEL ARCHIVE     (under xvfb-run)
set -euo pipefail
zumel=$1 archive=$2
config=$(mktemp -d)
trap 'kill $editor 2>/dev/null || true; rm -rf "$config"' EXIT
XDG_CONFIG_HOME=$config QT_QPA_PLATFORM=xcb "$zumel" "$archive" &
editor=$!

title="Zumel - $(basename "$archive")"
window=$(timeout 20 xdotool search --sync --name "^$title\$" | head -n 1) || true
[ -n "$window" ] || { echo "no window titled '$title' showed"; exit 1; }

# A window maps before it paints: look again until its picture holds more than one shade.
for _ in $(seq 100); do
    spread=$(import -window "$window" png:- 2>/dev/null | convert - -colorspace gray -format '%[fx:standard_deviation]' info: 2>/dev/null) || spread=0
    if awk -v s="$spread" 'BEGIN { exit !(s > 0.05) }'; then
        echo "the window '$title' shows (grey spread $spread)"
        exit 0
    fi
    sleep 0.1
done
echo "the window '$title' stayed blank"
exit 1
