#!/usr/bin/env bash
# The shell completions offer what zumel-cli has. bash's is run and asked what it offers for
# command lines typed in a folder of a few files; every option that a command's help lists must be
# among them. zsh's and fish's are read by their own shells.
#   completion_test.sh ZUMEL_CLI COMPLETIONS_FOLDER
set -euo pipefail
cli=$(realpath "$1") completions=$2
zsh -n "$completions/_zumel-cli"
fish --no-execute "$completions/zumel-cli.fish"

# shellcheck source=/dev/null
source "$completions/zumel-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir sounds
touch sounds.drs door.wav

# What bash offers for `zumel-cli WORDS...`, the last word being the one typed so far, sorted.
offers() {
    COMP_WORDS=(zumel-cli "$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _zumel_cli
    ((${#COMPREPLY[@]} == 0)) || printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}
failed=0
expect() {
    [ "$2" = "$3" ] || { echo "$1: offered [$2], wanted [$3]"; failed=1; }
}
expect "a command" "$(offers li)" "list "
expect "every command" "$(offers '')" "--help --version check convert diff extract import list play replace report "
expect "an archive" "$(offers list s)" "sounds sounds.drs "
expect "an option" "$(offers list --j)" "--json "
expect "the file of -o" "$(offers replace sounds.drs 3 door.wav -o d)" "door.wav "
expect "a folder" "$(offers extract sounds.drs s)" "sounds "
expect "an entry number" "$(offers replace sounds.drs '')" ""
expect "the file after an entry number" "$(offers replace sounds.drs 3 --strict d)" "door.wav "
expect "the list of --only" "$(offers extract sounds.drs sounds --only '')" ""
expect "the entries to play" "$(offers play sounds.drs 3 '')" ""
expect "nothing after the last argument" "$(offers check sounds.drs '')" ""
expect "the page to write" "$(offers report sounds.drs -o d)" "door.wav "
expect "the archive before" "$(offers report sounds.drs --against s)" "sounds sounds.drs "

for command in list extract replace import check convert diff play report; do
    offered=" $(offers "$command" -) "
    help=$("$cli" "$command" --help)
    for option in $(grep -oE '^  (-[a-z],)?--[a-z-]+' <<<"$help" | sed 's/^ *//; s/,/ /'); do
        [[ $offered == *" $option "* ]] || { echo "$command: $option is not offered"; failed=1; }
    done
done
exit $failed
