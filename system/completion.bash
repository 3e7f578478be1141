# bash completion for morvane and morvane-sim: the options, and the key names
# in the places where a key code goes (the 1st, 3rd, 5th ... argument of
# morvane). The names come from the program's own list (--keys).
# shellcheck shell=bash

# The key names the program $1 takes: each key's name and its other names.
_morvane_key_names() {
  local program=$1
  if ! type -P "$program" >/dev/null 2>&1 && [ ! -x "$program" ]; then program=morvane; fi
  local line name others
  "$program" --keys 2>/dev/null | while IFS= read -r line; do
    [[ $line == "  "* ]] || continue  # a group's heading
    read -r name _ _ others <<<"$line"
    # shellcheck disable=SC2086 # one word each
    printf '%s\n' "$name" $others
  done
}

# The words of the list $1 that begin with $2, whatever the case of either.
_morvane_matching() {
  local word prefix=${2,,}
  for word in $1; do
    if [[ ${word,,} == "$prefix"* ]]; then printf '%s\n' "$word"; fi
  done
}

# Completes morvane's own arguments; $1 is the program that lists the key
# names, $2 the index in COMP_WORDS of morvane's first argument, $3 set when
# morvane's options may come (morvane itself, not morvane-sim).
_morvane_complete_arguments() {
  local program=$1 first=$2 options=$3
  local cur=${COMP_WORDS[COMP_CWORD]}
  local checkable=1  # the first argument may be the word check
  # A leading -- goes before the pairs.
  if [ "$COMP_CWORD" -gt "$first" ] && [ "${COMP_WORDS[first]}" = -- ]; then
    first=$((first + 1))
    options=""
    checkable=""
  fi
  # --keyboard WORD options go before the pairs; the WORD is the person's.
  # After one, only another or -- may come before the pairs.
  local offered='--help -h --version --keys --keyboards --keyboard --'
  if [ -n "$options" ]; then
    while [ "$COMP_CWORD" -gt "$first" ] && [ "${COMP_WORDS[first]}" = --keyboard ]; do
      if [ "$COMP_CWORD" -eq $((first + 1)) ]; then return; fi
      first=$((first + 2))
      offered='--keyboard --'
    done
  fi
  # check goes before the pairs it checks against.
  if [ -n "$checkable" ] && [ "$COMP_CWORD" -gt "$first" ] && [ "${COMP_WORDS[first],,}" = check ]; then
    first=$((first + 1))
    options=""
    checkable=""
  fi
  local position=$((COMP_CWORD - first))
  if [ "$position" -eq 0 ] && [ -n "$options" ] && [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$offered" -- "$cur")
    return
  fi
  # Odd arguments are codes or key names; the others are flag strings. The
  # first may be the word check.
  if [ $((position % 2)) -eq 0 ] && [[ -z $cur || $cur == [A-Za-z]* ]]; then
    local words
    words=$(_morvane_key_names "$program")
    if [ "$position" -eq 0 ] && [ -n "$checkable" ]; then words+=$'\ncheck'; fi
    mapfile -t COMPREPLY < <(_morvane_matching "$words" "$cur")
  fi
}

_morvane() {
  COMPREPLY=()
  _morvane_complete_arguments "${COMP_WORDS[0]}" 1 options
}

_morvane_sim() {
  COMPREPLY=()
  local cur=${COMP_WORDS[COMP_CWORD]}
  local i=1 word
  # morvane-sim's options come first, some with a value; they end at -- or
  # at the first other argument, where morvane's arguments begin.
  while [ "$i" -lt "$COMP_CWORD" ]; do
    word=${COMP_WORDS[i]}
    case $word in
      --) _morvane_complete_arguments "${COMP_WORDS[0]}" $((i + 1)) ""; return ;;
      --show) ;;
      --device | --count | --fail-read | --fail-write | --locks | --refuse-input | --interrupt | --stray | --trace | --plot | --layout | --press | --program)
        i=$((i + 1))
        if [ "$i" -eq "$COMP_CWORD" ]; then
          # File names for the files the run writes (the plot's end in .svg).
          if [ "$word" = --trace ]; then mapfile -t COMPREPLY < <(compgen -f -- "$cur"); fi
          if [ "$word" = --plot ]; then mapfile -t COMPREPLY < <(compgen -f -X '!*.svg' -- "$cur"; compgen -d -- "$cur"); fi
          return
        fi
        ;;
      --*) return ;;
      *) _morvane_complete_arguments "${COMP_WORDS[0]}" "$i" ""; return ;;
    esac
    i=$((i + 1))
  done
  if [[ $cur == -* ]]; then
    local options='--device --count --fail-read --fail-write --locks --refuse-input --interrupt --stray --trace --plot --layout --press --program --show --'
    if [ "$COMP_CWORD" -eq 1 ]; then options+=' --help -h --version --keys'; fi
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
  else
    _morvane_complete_arguments "${COMP_WORDS[0]}" "$COMP_CWORD" ""
  fi
}

complete -F _morvane morvane
complete -F _morvane_sim morvane-sim
