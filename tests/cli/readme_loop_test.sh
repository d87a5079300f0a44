#!/usr/bin/env bash
# The team's job that the README shows, run as it stands there on a change that it gates: an entry
# made far quieter and late. The first check fails, fix repairs the entry, the second check
# passes, and the job leaves the review page and the patch.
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
zumel-cli check modded.drs --audio --against original.drs --strict > /dev/null
grep -q 'What changed: ' review.html
[ -f patch/manifest.json ] && [ -f patch/017.wav ]
echo "the README's job gates, fixes, reviews and ships"
