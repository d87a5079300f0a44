#!/usr/bin/env bash
# Starts the real editor on a virtual X display, opens an archive through the File menu as a
# person would (keyboard only), switches to the report view and saves a screenshot.
#   screenshot.sh ZUMEL ARCHIVE OUTPUT.png
# Run it under xvfb-run; it fails when the window or the opened archive does not show.
set -euo pipefail
zumel=$1 archive=$(realpath "$2") output=$3

QT_QPA_PLATFORM=xcb "$zumel" &
editor=$!
trap 'kill $editor 2>/dev/null || true' EXIT

window=""
for _ in $(seq 100); do
    window=$(xdotool search --name '^Zumel!$' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "the main window did not show" >&2; exit 1; }
xdotool windowfocus --sync "$window"

# File, Open: the dialog takes the typed path.
xdotool key alt+f
sleep 0.2
xdotool key o
for _ in $(seq 100); do
    xdotool search --name '^Open$' >/dev/null 2>&1 && break
    sleep 0.1
done
dialog=$(xdotool search --name '^Open$' | head -n 1)
xdotool windowfocus --sync "$dialog"
sleep 0.3
xdotool type --delay 5 "$archive"
xdotool key Return

expected="Zumel - $(basename "$archive")"
for _ in $(seq 100); do
    [ "$(xdotool getwindowname "$window")" = "$expected" ] && break
    sleep 0.1
done
[ "$(xdotool getwindowname "$window")" = "$expected" ] || { echo "the archive did not open" >&2; exit 1; }

# The report view: the last button of the tool bar, clicked at its place in the window. The first
# click may only close the file name completer that typing the path opened; a second one is harmless.
xdotool mousemove --window "$window" "${REPORT_BUTTON_X:-205}" "${REPORT_BUTTON_Y:-36}"
for _ in 1 2; do
    sleep 0.3
    xdotool click 1
done
sleep 0.5
import -window "$window" "$output"
echo "screenshot: $output"

# With a fourth argument: select the fourth sound, open its Properties from the tool bar and save
# a screenshot of the dialog too.
[ $# -ge 4 ] || exit 0
xdotool mousemove --window "$window" 60 "${FOURTH_ROW_Y:-175}"
sleep 0.2
xdotool click 1
xdotool mousemove --window "$window" "${PROPERTIES_BUTTON_X:-97}" "${PROPERTIES_BUTTON_Y:-36}"
sleep 0.2
xdotool click 1
properties=""
for _ in $(seq 100); do
    properties=$(xdotool search --name '^Properties$' 2>/dev/null | head -n 1) && [ -n "$properties" ] && break
    sleep 0.1
done
[ -n "$properties" ] || { echo "the Properties dialog did not show" >&2; exit 1; }
sleep 0.5
import -window "$properties" "$4"
echo "screenshot: $4"
