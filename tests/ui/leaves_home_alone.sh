#!/usr/bin/env bash
# Runs a window test program with an empty home folder and no XDG folders of its own choosing,
# and fails when the program wrote anything there.
#   leaves_home_alone.sh TEST-PROGRAM
set -euo pipefail
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME HOME="$home" \
    QT_QPA_PLATFORM=offscreen "$1" >/dev/null
if [ -n "$(ls -A "$home")" ]; then
    echo "written into the home folder:"
    find "$home" -mindepth 1
    exit 1
fi
