#!/usr/bin/env bash
# Tests check-doc-examples.sh against a stand-in for morvane-sim whose output
# is known: one table row per document, with whether the check must pass
# and, when it must fail, a piece of what it must say.
#
#   check-doc-examples_test.sh
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The stand-in: "--trace FILE" writes two lines to FILE; "--exit N" ends with
# status N; "--err" writes a line to standard error between the others;
# "--bad" is an option error (status 2). It prints its arguments, then
# "line 1" to "line 4".
cat >"$work/fake-sim" <<'SIM'
#!/usr/bin/env bash
status=0
err=0
while [ $# -gt 0 ]; do
  case $1 in
    --trace) printf 'CVarnel\nOpenHalvorn -> 0\n' >"$2"; shift ;;
    --exit) status=$2; shift ;;
    --err) err=1 ;;
    --bad) echo "morvane-sim: unknown option '--bad'" >&2; exit 2 ;;
    --) shift; break ;;
  esac
  shift
done
echo "args: $*"
echo "line 1"
echo "line 2"
[ $err = 1 ] && echo "to standard error" >&2
echo "line 3"
echo "line 4"
exit "$status"
SIM
chmod +x "$work/fake-sim"

passed=0
failed=0

# NAME EXPECT(pass|fail) SAYS FILE-NAME; the document on standard input.
case_() {
  local name=$1 expect=$2 says=$3 file=$work/$4 output status
  cat >"$file"
  output=$(bash "$here/check-doc-examples.sh" "$work/fake-sim" "$file" 2>&1)
  status=$?
  local wrong=""
  if [ "$expect" = pass ] && [ $status -ne 0 ]; then
    wrong="the check failed on a document that matches"
  elif [ "$expect" = fail ] && [ $status -eq 0 ]; then
    wrong="the check passed a document that does not match"
  elif [ "$expect" = fail ] && [[ $output != *"$says"* ]]; then
    wrong="the check failed without saying '$says'"
  fi
  if [ -z "$wrong" ]; then
    passed=$((passed + 1))
    return
  fi
  echo "FAILED $name: $wrong:"
  printf '  | %s\n' "${output//$'\n'/$'\n'  | }"
  failed=$((failed + 1))
}

case_ "whole output shown" pass "" whole.md <<'DOC'
Text.

```
$ morvane-sim -- 4 s
args: 4 s
line 1
line 2
line 3
line 4
```
DOC

case_ "one line differs" fail 'whole.md:4: $ morvane-sim -- 4 s' whole.md <<'DOC'
Text.

```
$ morvane-sim -- 4 s
args: 4 s
line 1
line 2 changed
line 3
line 4
```
DOC

case_ "lines in another order" fail "FAILED" order.md <<'DOC'
```
$ morvane-sim -- 4 s
args: 4 s
line 2
line 1
...
```
DOC

case_ "last lines left out without a gap mark" fail "FAILED" short.md <<'DOC'
```
$ morvane-sim -- 4 s
args: 4 s
line 1
```
DOC

case_ "first lines left out without a gap mark" fail "FAILED" start.md <<'DOC'
```
$ morvane-sim -- 4 s
line 3
line 4
```
DOC

case_ "a shown line the tool never prints" fail "FAILED" extra.md <<'DOC'
```
$ morvane-sim -- 4 s
args: 4 s
...
line 5
```
DOC

case_ "gaps, indented gap marks, a gap at each end" pass "" gaps.md <<'DOC'
```
$ morvane-sim -- 4 s
args: 4 s
  ...
line 3
...
$ morvane-sim -- 5 n
...
line 2
line 3
...
$ morvane-sim -- 6 n
...
line 4
```
DOC

case_ "a gap that would have to reorder" fail "FAILED" gap-order.md <<'DOC'
```
$ morvane-sim -- 4 s
args: 4 s
...
line 3
...
line 2
...
```
DOC

case_ "standard error in its place" pass "" stderr.md <<'DOC'
```
$ morvane-sim --err -- 4 s
...
line 2
to standard error
line 3
line 4
```
DOC

case_ "exit status shown" pass "" status.md <<'DOC'
~~~
$ morvane-sim --exit 130 -- 4 s; echo $?
...
line 4
130
~~~
DOC

case_ "wrong exit status shown" fail "FAILED" status-wrong.md <<'DOC'
```
$ morvane-sim --exit 130 -- 4 s; echo $?
...
line 4
1
```
DOC

case_ "a trace file read by a later command, in another block" pass "" trace.md <<'DOC'
```
$ morvane-sim --trace trace.txt -- 4 s
...
```

Later:

```
$ morvane-sim -- 5 n
...
$ head -1 trace.txt
CVarnel
```
DOC

case_ "a trace line that differs" fail 'trace-wrong.md:4: $ head -2 trace.txt' trace-wrong.md <<'DOC'
```
$ morvane-sim --trace trace.txt -- 4 s
...
$ head -2 trace.txt
CVarnel
OpenHalvorn -> 1
```
DOC

case_ "a command that is not run" fail "not a command this check runs" other.md <<'DOC'
```
$ morvane-sim -- 4 s
...
$ morvane 4 s
```
DOC

case_ "shell syntax after the prompt" fail "only plain words" syntax.md <<'DOC'
```
$ morvane-sim -- 4 s > out.txt
```
DOC

case_ "no transcript at all" fail "no morvane-sim transcript" none.md <<'DOC'
```sh
morvane-sim -- 4 s
```
DOC

case_ "an inline command that runs" pass "" inline.md <<'DOC'
Try `morvane-sim --exit 1
-- 4 s` and see.

```
$ morvane-sim -- 4 s
...
```
DOC

case_ "an inline command with an option error" fail "is refused" inline-bad.md <<'DOC'
Try `morvane-sim --bad -- 4 s` and see.

```
$ morvane-sim -- 4 s
...
```
DOC

case_ "a fence inside a list item" pass "" list.md <<'DOC'
- A step:

  ```
  $ morvane-sim -- 4 s
  args: 4 s
  ...
  line 4
  ```
DOC

case_ "a manual page with escapes" pass "" page.1 <<'DOC'
.TH X 1
.SH EXAMPLES
.EX
$ morvane\-sim \-\-exit 1 \-\- 4 s; echo $?
args: 4 s
\&...
line 4
1
.EE
.PP
A block that is not a transcript:
.EX
morvane 4 s
.EE
DOC

case_ "a manual page whose output differs" fail "page-wrong.1:3" page-wrong.1 <<'DOC'
.TH X 1
.EX
$ morvane\-sim \-\- 4 s
args: 4 n
\&...
.EE
DOC

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
