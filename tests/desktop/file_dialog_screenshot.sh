#!/usr/bin/env bash
# A person's check of the MIME package: installs the build into a temporary folder, starts the
# editor on a virtual X display with that folder's data first in XDG_DATA_DIRS, opens File, Open
# on a folder holding an archive, shows the dialog's details and saves a screenshot, in which
# the archive should show our type's comment and icon. Run it under xvfb-run:
#   file_dialog_screenshot.sh BUILD OUTPUT.png
set -euo pipefail
build=$1 output=$2
root=$(mktemp -d)
trap 'kill $editor 2>/dev/null || true; rm -rf "$root"' EXIT
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
update-mime-database "$root/usr/share/mime" 2>/dev/null
mkdir "$root/sounds" "$root/runtime"
chmod 700 "$root/runtime"
cp "$build/samples/sample.drs" "$root/sounds/castle.drs"
cp "$build/samples/sample.drs" "$root/sounds/village.drs"

# The open dialog starts in the temporary folder. A desktop's platform theme shows file icons
# from the icon theme, as the desktops our users run do; the bare X display has none.
XDG_CONFIG_HOME="$root/config" XDG_RUNTIME_DIR="$root/runtime" XDG_CURRENT_DESKTOP=GNOME QT_QPA_PLATFORM=xcb XDG_DATA_DIRS="$root/usr/share:/usr/share" TMPDIR="$root/sounds" "$root/usr/bin/zumel" &
editor=$!
window=$(timeout 20 xdotool search --sync --name '^Zumel!$' | head -n 1)
xdotool windowfocus --sync "$window"
sleep 1
xdotool key ctrl+o
dialog=$(timeout 20 xdotool search --sync --name '^Open$' | head -n 1)
xdotool windowsize "$dialog" 760 420
sleep 1
# A double click on the border after the Type column fits it to the comments it shows.
xdotool mousemove --window "$dialog" 467 50 click --repeat 2 --delay 80 1
sleep 0.5
import -window "$dialog" "$output"
