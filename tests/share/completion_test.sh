#!/usr/bin/env bash
# The bash completion of quelfin-convert as bash-completion loads it on first use, answering lines
# split as bash splits them (at blanks, "=" a word of its own).
#
#   completion_test.sh FILE        the completion FILE, loaded from a data folder of its own
#   completion_test.sh --installed the one the system's bash-completion finds
set -u
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ "${1:?usage: completion_test.sh FILE|--installed}" != --installed ]; then
    mkdir -p "$work/data/bash-completion/completions"
    cp "$1" "$work/data/bash-completion/completions/quelfin-convert"
    export XDG_DATA_DIRS=$work/data
fi
export BASH_COMPLETION_USER_DIR=$work/none
. /usr/share/bash-completion/bash_completion || exit 1

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

__load_completion quelfin-convert || fail "bash-completion finds no completion for quelfin-convert"
[ "$(complete -p quelfin-convert 2>&1)" = "complete -F _quelfin_convert quelfin-convert" ] ||
    fail "loaded: $(complete -p quelfin-convert 2>&1)"

# The sorted candidates for the end of a command line.
answers() {
    COMP_LINE=$1
    COMP_POINT=${#1}
    read -ra COMP_WORDS <<<"${1//=/ = }"
    [[ $1 == *' ' ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _quelfin_convert quelfin-convert "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd ' '
}

mkdir "$work/docs" "$work/docs/sub"
touch "$work/docs/memo.txt" "$work/docs/memo out.txt" "$work/docs/--odd.txt"
cd "$work/docs" || exit 1
# line | candidates
while IFS='|' read -r line want; do
    got=$(answers "$line")
    [ "$got" = "$want" ] || fail "'$line': '$got', not '$want'"
done <<'CASES'
quelfin-convert --ka|--kana --kana=
quelfin-convert --tabs-to-spaces --tab|--tab-width= --tabs-to-commas --tabs-to-spaces
quelfin-convert --kana=to-h|to-hiragana
quelfin-convert --case=|lower upper
quelfin-convert --case=x|
quelfin-convert --width=|
quelfin-convert --case |--odd.txt memo out.txt memo.txt sub
quelfin-convert me|memo out.txt memo.txt
quelfin-convert --case=upper -o me|memo out.txt memo.txt
quelfin-convert -o --|--odd.txt
quelfin-convert -- --|--odd.txt
quelfin-convert -o -- --c|--case --case= --commas-to-tabs
CASES

if [ "$failures" -gt 0 ]; then
    echo "completion_test: $failures failures" >&2
    exit 1
fi
echo "completion_test: all answers right"
