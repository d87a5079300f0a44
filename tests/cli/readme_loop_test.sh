#!/usr/bin/env bash
# The team's job that the README shows, run as it stands there on two changes that it gates. An
# entry made far quieter and late: fix repairs it, the gate passes, and the job leaves the review
# page, which says what fix did, and the patch. A jingle in a chime's slot, far longer than it:
# no repair mends a length, so the gate fails, and the job still leaves the page and the patch.
#   readme_loop_test.sh ZUMEL_CLI README SAMPLE_ARCHIVE
set -euo pipefail
cli=$(realpath "$1") readme=$(realpath "$2") sample=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir bin
ln -s "$cli" bin/zumel-cli
export PATH="$work/bin:$PATH"

# The job: the README's block that begins with #!/bin/sh.
awk '/^#!\/bin\/sh$/ { inside = 1 } inside && /^```$/ { exit } inside { print }' "$readme" > job.sh
grep -q 'zumel-cli fix' job.sh || { echo "the README's job has no fix"; exit 1; }

cp "$sample" original.drs
zumel-cli extract original.drs entries/ --only 17 -q
sox entries/017.wav late.wav vol 0.02 pad 0.3 0
zumel-cli replace original.drs 17 late.wav -o modded.drs -q
if zumel-cli check modded.drs --audio --against original.drs --strict > /dev/null; then
    echo "the change passes the gate before it is fixed"
    exit 1
fi

sh job.sh > job.log 2>&1 || { cat job.log; echo "the job failed"; exit 1; }
grep -q '^fixed 017: ' job.log || { cat job.log; echo "fix did not repair entry 017"; exit 1; }
zumel-cli check fixed.drs --audio --against original.drs --strict > /dev/null
grep -q 'What changed: another sound: .*; then fix: +[0-9.]* LU; 0\.[0-9]* s of leading silence trimmed' review.html ||
    { grep -o 'What changed: [^<]*' review.html; echo "the page does not say what fix did"; exit 1; }
[ -f patch/manifest.json ] && [ -f patch/017.wav ]

# A jingle four times as long as the chime it replaces: the gate fails, the page and patch are left.
rm -rf review.html patch fixed.drs
sox -n -r 44100 -b 16 jingle.wav synth 1.2 sine 660 vol 0.3
zumel-cli replace original.drs 17 jingle.wav --convert -o modded.drs -q
if sh job.sh > job.log 2>&1; then
    cat job.log
    echo "a change no repair mends passes the gate"
    exit 1
fi
grep -q 'status 1 under --strict' job.log || { cat job.log; echo "the gate does not say why it failed"; exit 1; }
[ -f review.html ] && [ -f patch/manifest.json ] && [ -f patch/017.wav ] || { echo "a red job leaves no page or patch"; exit 1; }
echo "the README's job gates, fixes, reviews and ships, and leaves the page and the patch when it fails"
