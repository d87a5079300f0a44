#!/usr/bin/env bash
# A person's check of the report: makes the page of a change to the sample archive (speech in
# place of one sound, a louder tone, a clipped one) and photographs it in headless Chromium, in
# the light colours and, beside it, the dark ones.
#   review_screenshot.sh ZUMEL_CLI SAMPLE_ARCHIVE OUTPUT.png
set -euo pipefail
cli=$1 sample=$2 output=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
output=$(realpath "$output") cli=$(realpath "$cli")
cp "$sample" "$work/castle.drs"
cp "$sample" "$work/castle-modded.drs"
cd "$work"
espeak-ng -w speech.wav "The castle gate opens."
sox -D -n -r 22050 -c 1 -b 16 horn.wav synth 0.8 sine 330 sine 495 vol 0.6 fade 0.05 0.8 0.2
sox -D -n -r 22050 -c 1 -b 16 clash.wav synth 0.4 square 180 vol 1.6 2>/dev/null
# The new sounds come in another format than the entries they replace: warned, and meant.
"$cli" replace castle-modded.drs 3 speech.wav -q 2>/dev/null
"$cli" replace castle-modded.drs 17 horn.wav -q 2>/dev/null
"$cli" replace castle-modded.drs 40 clash.wav -q 2>/dev/null
"$cli" report castle-modded.drs --against castle.drs -o review.html -q

shoot() { # shoot SCHEME OUTPUT
    chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking \
        --disable-component-update --disable-sync --proxy-server=127.0.0.1:9 --host-resolver-rules="MAP * ~NOTFOUND" \
        --user-data-dir="$work/profile-$1" --hide-scrollbars --window-size=1000,1250 \
        --force-dark-mode="$([ "$1" = dark ] && echo true || echo false)" --blink-settings=preferredColorScheme="$([ "$1" = dark ] && echo 0 || echo 1)" \
        --screenshot="$2" "file://$work/review.html" 2>/dev/null
}
shoot light "$work/light.png"
shoot dark "$work/dark.png"
convert "$work/light.png" "$work/dark.png" +append -resize 75% "$output"
echo "screenshot: $output"
