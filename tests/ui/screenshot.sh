#!/usr/bin/env bash
# Starts the real editor on a virtual X display, opens an archive through the File menu as a
# person would, switches to the report view and saves a screenshot of the window; with a fourth
# argument, also opens Properties on the fourth sound and saves a screenshot of the dialog.
#   screenshot.sh ZUMEL ARCHIVE WINDOW.png [PROPERTIES.png]
# Run it under xvfb-run; it fails when a window or the opened archive does not show.
set -euo pipefail
zumel=$1 archive=$(realpath "$2") output=$3

config=$(mktemp -d)
XDG_CONFIG_HOME=$config QT_QPA_PLATFORM=xcb "$zumel" &
editor=$!
trap 'kill $editor 2>/dev/null || true; rm -rf "$config"' EXIT

# Prints the id of the window titled exactly $1, waiting up to ten seconds for it.
window_named() {
    local id
    for _ in $(seq 100); do
        id=$(xdotool search --name "^$1\$" 2>/dev/null | head -n 1) && [ -n "$id" ] && { echo "$id"; return; }
        sleep 0.1
    done
    echo "no window titled '$1' showed" >&2
    return 1
}

# Clicks at $2,$3 inside window $1.
click_at() {
    xdotool mousemove --window "$1" "$2" "$3"
    sleep 0.3
    xdotool click 1
}

window=$(window_named 'Zumel!')
xdotool windowfocus --sync "$window"

# File, Open: the dialog takes the typed path.
xdotool key alt+f
sleep 0.2
xdotool key o
xdotool windowfocus --sync "$(window_named Open)"
sleep 0.3
xdotool type --delay 5 "$archive"
xdotool key Return
window_named "Zumel - $(basename "$archive")" >/dev/null

# The report view: the last tool bar button. The first click may only close the file name
# completer that typing the path opened; a second one is harmless.
click_at "$window" 205 36
click_at "$window" 205 36
sleep 0.5
import -window "$window" "$output"
echo "screenshot: $output"

[ $# -ge 4 ] || exit 0
click_at "$window" 60 175  # the fourth sound
click_at "$window" 97 36   # Properties
properties=$(window_named Properties)
sleep 0.5
import -window "$properties" "$4"
echo "screenshot: $4"
