#!/usr/bin/env bash
# Runs every morvane-sim command that the README, CONTRIBUTING.md, the pages
# under doc/ and the manual pages show, and compares what it prints with the
# output they show, so that the documents cannot drift from the tool.
#
#   check-doc-examples.sh MORVANE_SIM FILE...
#
# A checked example is a transcript:
#
# - in a Markdown file, a fenced block (``` or ~~~) whose first non-blank
#   line begins with "$ morvane-sim";
# - in a manual page (a file ending in .1 to .9), an .EX/.EE block whose
#   first line begins with "$ morvane\-sim". The usual escapes are undone
#   first: \- \e \(aq \(dq \(ti \(ha \&. A line that begins with a dot
#   is a request there: write a gap as "\&...".
#
# In a transcript, each line beginning with "$ " is a command; the lines
# after it, up to the next command, are the output shown for it. A line
# "..." (indented or not) stands for any number of lines left out (none
# included). The shown
# lines must be the command's output, standard output and standard error
# together as they reach a terminal, in order and without gaps but at the
# "..." lines: the first shown line is the first line printed, and, unless
# the shown output ends with "...", the last shown line is the last line
# printed. Trailing blanks do not count, and output shown as nothing means
# the command prints nothing.
#
# The commands of one file run one after the other in a scratch directory of
# their own, so a later "$ head -8 trace.txt" reads the file that an earlier
# "--trace trace.txt" wrote. Allowed commands: morvane-sim (the given
# executable), head, tail and cat, with plain words only (no quotes, no
# redirection, no pipe), and the ending "; echo $?", which shows the exit
# status as a last line.
#
# In Markdown, an inline code span that holds a whole morvane-sim command
# (`morvane-sim --interrupt 20 --show -- 4 s 0 n`) must at least run: an
# option error (status 2) fails the check.
#
# Each FILE must hold at least one transcript. The status is 0 when every
# example matches, 1 otherwise; every mismatch is reported.
#
# A cross build runs morvane-sim through its emulator (MORVANE_SIM_EMULATOR,
# say wine), whose carriage returns are dropped.
set -uo pipefail

if [ $# -lt 2 ]; then
  echo "usage: check-doc-examples.sh MORVANE_SIM FILE..." >&2
  exit 2
fi
sim=$(realpath "$1")
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
emulator=()
[ -n "${MORVANE_SIM_EMULATOR:-}" ] && read -ra emulator <<<"${MORVANE_SIM_EMULATOR//;/ }"

failures=0
examples=0

fail() {
  echo "FAILED $*"
  failures=$((failures + 1))
}

# Transcripts of the current file: the line of each and its text.
block_lines=()
block_texts=()
inline_commands=()

add_block() {  # LINE TEXT: keeps TEXT when its first non-blank line is a morvane-sim command
  local first
  first=$(printf '%s\n' "$2" | grep -m1 -v '^[[:space:]]*$' || true)
  if [[ $first == '$ morvane-sim'* ]]; then
    block_lines+=("$1")
    block_texts+=("$2")
  fi
}

read_markdown() {
  local file=$1 lines line in_block=0 fence="" indent=0 start=0 body="" prose="" i n
  mapfile -t lines <"$file"
  n=${#lines[@]}
  for ((i = 0; i < n; i++)); do
    line=${lines[i]%$'\r'}
    if ((in_block == 0)); then
      if [[ $line =~ ^([[:space:]]*)(\`\`\`+|~~~+) ]]; then
        in_block=1
        indent=${#BASH_REMATCH[1]}
        fence=${BASH_REMATCH[2]}
        start=$((i + 1))
        body=""
      else
        prose+="$line "
      fi
    elif [[ $line =~ ^[[:space:]]*(\`\`\`+|~~~+)[[:space:]]*$ ]] && [[ ${BASH_REMATCH[1]:0:1} == "${fence:0:1}" ]] &&
      ((${#BASH_REMATCH[1]} >= ${#fence})); then
      in_block=0
      add_block "$start" "$body"
    else
      # A fence inside a list item is indented: so is its text.
      local lead=${line%%[! ]*}
      ((${#lead} > indent)) && lead=${lead:0:indent}
      body+="${line:${#lead}}"$'\n'
    fi
  done
  ((in_block == 0)) || add_block "$start" "$body"
  local rest=$prose
  while [[ $rest =~ \`(morvane-sim [^\`]*)\` ]]; do
    inline_commands+=("${BASH_REMATCH[1]}")
    rest=${rest#*"\`${BASH_REMATCH[1]}\`"}
  done
}

read_man() {
  local file=$1 lines line in_block=0 start=0 body="" i n
  mapfile -t lines <"$file"
  n=${#lines[@]}
  for ((i = 0; i < n; i++)); do
    line=${lines[i]%$'\r'}
    if [[ $line == .EX* ]]; then
      in_block=1
      start=$((i + 1))
      body=""
    elif [[ $line == .EE* ]]; then
      in_block=0
      add_block "$start" "$body"
    elif ((in_block)); then
      [[ $line == [.\']* ]] && continue  # a request, not text
      line=${line//\\-/-}
      line=${line//\\(aq/\'}
      line=${line//\\(dq/\"}
      line=${line//\\(ti/\~}
      line=${line//\\(ha/^}
      line=${line//\\&/}
      line=${line//\\e/\\}
      body+="$line"$'\n'
    fi
  done
}

# Runs COMMAND in the scratch directory; its output goes to $work/actual.
# Returns 1, having said why, when the command is not allowed.
run_command() {
  local command=$1 where=$2 show_status=0 words status
  if [[ $command == *'; echo $?' ]]; then
    show_status=1
    command=${command%'; echo $?'}
  fi
  if [[ $command =~ [\'\"\`\$\|\&\;\<\>\(\)\*\?\\] ]]; then
    fail "$where: only plain words may follow the prompt: $ $1"
    return 1
  fi
  read -ra words <<<"$command"
  case ${words[0]:-} in
    morvane-sim) (cd "$work/scratch" && "${emulator[@]}" "$sim" "${words[@]:1}") >"$work/raw" 2>&1 ;;
    head | tail | cat) (cd "$work/scratch" && "${words[@]}") >"$work/raw" 2>&1 ;;
    *)
      fail "$where: not a command this check runs: $ $1"
      return 1
      ;;
  esac
  status=$?
  ((show_status)) && echo "$status" >>"$work/raw"
  sed -e 's/\r$//' -e 's/[[:space:]]*$//' "$work/raw" >"$work/actual"
  return 0
}

# Whether the lines of $work/actual are the shown lines of $work/shown, with
# "..." standing for any run of lines.
output_matches() {
  local shown actual segments=() segment="" line
  mapfile -t shown <"$work/shown"
  mapfile -t actual <"$work/actual"
  # Split the shown lines at the "..." lines; a segment is a newline-joined
  # run of lines that must stand together.
  local open_start=0 open_end=0 count=0
  for line in "${shown[@]}"; do
    if [[ $line =~ ^[[:space:]]*\.\.\.$ ]]; then
      ((count == 0)) && open_start=1
      segments+=("$segment")
      segment=""
      open_end=1
    else
      segment+="$line"$'\n'
      open_end=0
    fi
    count=$((count + 1))
  done
  segments+=("$segment")

  # Try each segment at the first place it fits; that is enough for runs of
  # fixed lines between gaps. The first segment is anchored at the start
  # unless the output shown begins with "...", the last at the end unless it
  # ends with "...".
  local pos=0 k nseg=${#segments[@]} seglen j found
  local -a seg
  for ((k = 0; k < nseg; k++)); do
    segment=${segments[k]}
    mapfile -t seg <<<"${segment%$'\n'}"
    [ -z "$segment" ] && seg=()
    seglen=${#seg[@]}
    if ((k == nseg - 1 && !open_end)); then
      # The last segment must end the output.
      j=$((${#actual[@]} - seglen))
      ((j < pos)) && return 1
      ((k == 0 && !open_start && j != 0)) && return 1
      lines_equal "$j" "${seg[@]}" || return 1
      return 0
    fi
    if ((k == 0 && !open_start)); then
      lines_equal 0 "${seg[@]}" || return 1
      pos=$seglen
      continue
    fi
    found=0
    for ((j = pos; j + seglen <= ${#actual[@]}; j++)); do
      if lines_equal "$j" "${seg[@]}"; then
        found=1
        break
      fi
    done
    ((found)) || return 1
    pos=$((j + seglen))
  done
  return 0
}

lines_equal() {  # AT LINE...: whether actual[AT...] are the given lines
  local at=$1 i
  shift
  local -a want=("$@")
  ((at + ${#want[@]} <= ${#actual[@]})) || return 1
  for ((i = 0; i < ${#want[@]}; i++)); do
    [[ ${actual[at + i]} == "${want[i]}" ]] || return 1
  done
  return 0
}

check_block() {  # FILE LINE TEXT
  local file=$1 at=$2 text=$3 lines line i n command="" command_at=0
  mapfile -t lines <<<"${text%$'\n'}"
  n=${#lines[@]}
  : >"$work/shown"
  for ((i = 0; i <= n; i++)); do
    line=${lines[i]:-}
    if ((i == n)) || [[ $line == '$ '* ]]; then
      if [ -n "$command" ]; then
        check_command "$file:$command_at" "$command"
      fi
      ((i == n)) && break
      command=${line#'$ '}
      command_at=$((at + i + 1))
      : >"$work/shown"
    else
      # Blank lines at the end of a transcript are layout, not output.
      printf '%s\n' "$line" | sed 's/[[:space:]]*$//' >>"$work/shown"
    fi
  done
}

check_command() {  # WHERE COMMAND; the shown output is in $work/shown
  local where=$1 command=$2
  examples=$((examples + 1))
  # Blank lines that end the shown output are the block's layout.
  sed -i -e ':a' -e '/^\n*$/{$d;N;ba' -e '}' "$work/shown"
  run_command "$command" "$where" || return
  if ! output_matches; then
    fail "$where: $ $command"
    echo "  shown (\"...\" skips lines):"
    sed 's/^/    | /' "$work/shown"
    echo "  printed:"
    sed 's/^/    | /' "$work/actual"
  fi
}

for file in "$@"; do
  block_lines=()
  block_texts=()
  inline_commands=()
  case $file in
    *.[1-9]) read_man "$file" ;;
    *) read_markdown "$file" ;;
  esac
  if [ ${#block_lines[@]} -eq 0 ]; then
    fail "$file: no morvane-sim transcript"
    continue
  fi
  rm -rf "$work/scratch"
  mkdir "$work/scratch"
  for ((b = 0; b < ${#block_lines[@]}; b++)); do
    check_block "$file" "${block_lines[b]}" "${block_texts[b]}"
  done
  for command in "${inline_commands[@]}"; do
    examples=$((examples + 1))
    read -ra words <<<"$command"
    (cd "$work/scratch" && "${emulator[@]}" "$sim" "${words[@]:1}") >"$work/raw" 2>&1
    if [ $? -eq 2 ]; then
      fail "$file: the inline command \`$command\` is refused:"
      sed 's/^/    | /' "$work/raw"
    fi
  done
done

echo "$examples examples in $# files: $([ $failures -eq 0 ] && echo ok || echo "$failures FAILED")"
[ $failures -eq 0 ]
