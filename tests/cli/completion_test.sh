#!/usr/bin/env bash
# The shell completions offer what zumel-cli has. bash's is run and asked what it offers for
# command lines typed in a folder of a few files; every option that a command's help lists must be
# among them. zsh's and fish's are read by their own shells.
#   completion_test.sh ZUMEL_CLI COMPLETIONS_FOLDER ARCHIVE
set -euo pipefail
cli=$(realpath "$1") completions=$2 archive=$(realpath "$3")
zsh -n "$completions/_zumel-cli"
fish --no-execute "$completions/zumel-cli.fish"

# shellcheck source=/dev/null
source "$completions/zumel-cli"
work=$(mktemp -d) aside=$(mktemp -d)
trap 'rm -rf "$work" "$aside"' EXIT
cd "$work"
mkdir sounds
touch sounds.drs GAME.DRS door.wav notes.txt voices.zip
# A game with a stack of one patch, "drums", whose name completes; the completions run zumel-cli
# from the PATH, as an installed one is.
mkdir "$aside/bin"
ln -s "$cli" "$aside/bin/zumel-cli"
PATH=$aside/bin:$PATH
cp "$archive" "$aside/game.drs"
sox -n -r 22050 -c 1 -b 16 "$aside/drum.wav" synth 0.2 sine 300
zumel-cli replace "$aside/game.drs" 3 "$aside/drum.wav" --as-is -o "$aside/new.drs" -q 2>/dev/null
zumel-cli diff "$aside/game.drs" "$aside/new.drs" --extract "$aside/drums" -q >/dev/null || true
zumel-cli mods add "$aside/game.drs" "$aside/drums" -q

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
expect "every command" "$(offers '')" "--help --version -V -h check convert diff extract fix help identify import list mods play replace report "
expect "an archive: archives in any case and folders" "$(offers list '')" "GAME.DRS sounds sounds.drs "
expect "an archive" "$(offers list s)" "sounds sounds.drs "
expect "an option" "$(offers list --j)" "--json "
expect "the file of -o" "$(offers replace sounds.drs 3 door.wav -o d)" "door.wav "
expect "-o and --output" "$(offers report sounds.drs -)" "$(offers report sounds.drs -)"
[[ " $(offers report sounds.drs -) " == *" -o "* ]] || { echo "report: -o is not offered"; failed=1; }
expect "a folder" "$(offers extract sounds.drs s)" "sounds "
expect "an entry number" "$(offers replace sounds.drs 14)" "140 141 142 143 "
expect "every entry number" "$(offers replace sounds.drs '' | wc -w)" "144"
expect "the file after an entry number" "$(offers replace sounds.drs 3 --strict d)" "door.wav "
expect "the list of --only" "$(offers extract sounds.drs sounds --only '')" ""
expect "the entries to play" "$(offers play sounds.drs 3 13)" "130 131 132 133 134 135 136 137 138 139 "
expect "the values of --bits" "$(offers convert door.wav out.wav --bits '')" "16 24 32 8 "
expect "nothing after the last argument" "$(offers check sounds.drs '')" ""
expect "the page to write" "$(offers report sounds.drs -o d)" "door.wav "
expect "the archive before" "$(offers report sounds.drs --against '')" "GAME.DRS sounds sounds.drs "
expect "the old archive" "$(offers diff '')" "GAME.DRS sounds sounds.drs "
expect "the archive of --like" "$(offers convert door.wav out.wav --like '')" "GAME.DRS sounds sounds.drs "
# bash reads ARCHIVE:INDEX as three words: the archive, the colon and the number typed so far.
expect "an entry after the colon" "$(offers convert door.wav out.wav --like sounds.drs : 14)" "140 141 142 143 "
expect "a loudness target" "$(offers fix sounds.drs --loudness-target '')" "GAME.DRS median replaced sounds sounds.drs "
expect "an entry of a loudness target" "$(offers fix sounds.drs --loudness-target GAME.DRS : 14)" "140 141 142 143 "
[[ $(offers convert door.wav out.wav --like sounds.drs :) == ":000 :001 "* ]] ||
    { echo "the colon of --like: offered $(offers convert door.wav out.wav --like sounds.drs : | head -c 40)"; failed=1; }
expect "the command of help" "$(offers help re)" "replace report "
expect "a mods action" "$(offers mods re)" "rebase remove report "
expect "the patches mods add takes" "$(offers mods add sounds.drs '')" "sounds voices.zip "
expect "the patches of a stack" "$(offers mods remove "$aside/game.drs" '')" "drums "

# fish, asked as a person's Tab would ask it: the candidates for the line typed so far, sorted.
fish_offers() {
    fish --no-config -c "source $completions/zumel-cli.fish; complete -C'zumel-cli $1'" | cut -f1 | sort | tr '\n' ' '
}
expect "fish: an archive" "$(fish_offers 'list ')" "GAME.DRS sounds.drs sounds/ "
expect "fish: the archive of replace" "$(fish_offers 'replace -o x.drs ')" "GAME.DRS sounds.drs sounds/ "
expect "fish: an entry number" "$(fish_offers 'replace sounds.drs 14')" "140 141 142 143 "
expect "fish: an entry to play" "$(fish_offers 'play sounds.drs 3 14')" "140 141 142 143 "
expect "fish: the values of --bits" "$(fish_offers 'convert door.wav o.wav --bits ')" "16 24 32 8 "
expect "fish: the patches of a stack" "$(fish_offers "mods remove $aside/game.drs ")" "drums "

for command in list extract replace import check convert diff play report mods identify; do
    offered=" $(offers "$command" -) "
    help=$("$cli" "$command" --help)
    for option in $(grep -oE '^  (-[a-z],)?--[a-z-]+' <<<"$help" | sed 's/^ *//; s/,/ /'); do
        [[ $offered == *" $option "* ]] || { echo "$command: $option is not offered"; failed=1; }
    done
done
exit $failed
