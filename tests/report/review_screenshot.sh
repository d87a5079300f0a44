#!/usr/bin/env bash
# A person's check of the report: makes the page of a change to the sample archive (speech, a horn,
# a clipped clash, an off-centre hum, silence, very quiet noise) and photographs it in headless
# Chromium, in the light colours and, beside it, the dark ones.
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
sox -D -n -r 22050 -c 1 -b 16 hum.wav synth 0.6 sine 50 vol 0.3 dcshift 0.4
sox -D -n -r 22050 -c 1 -b 16 silence.wav trim 0 0.3
sox -D -n -r 22050 -c 1 -b 16 hiss.wav synth 0.6 whitenoise vol 0.008
# The new sounds come in another format than the entries they replace: warned, and meant.
for change in 3:speech 17:horn 40:clash 52:hum 88:silence 90:hiss; do
    "$cli" replace castle-modded.drs "${change%%:*}" "${change#*:}.wav" -q 2>/dev/null
done
"$cli" report castle-modded.drs --against castle.drs -o review.html -q

shoot() { # shoot SCHEME OUTPUT
    chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking \
        --disable-component-update --disable-sync --proxy-server=127.0.0.1:9 --host-resolver-rules="MAP * ~NOTFOUND" \
        --user-data-dir="$work/profile-$1" --hide-scrollbars --window-size=1000,1500 \
        --force-dark-mode="$([ "$1" = dark ] && echo true || echo false)" --blink-settings=preferredColorScheme="$([ "$1" = dark ] && echo 0 || echo 1)" \
        --screenshot="$2" "file://$work/review.html" 2>/dev/null
}
shoot light "$work/light.png"
shoot dark "$work/dark.png"
convert "$work/light.png" "$work/dark.png" +append -resize 75% "$output"
echo "screenshot: $output"
