#!/usr/bin/env bash
# expect_exit.sh <expected-file> <command...>: runs the command and compares its exit status and
# the last line of its standard error with the expected file's two lines (status, then line).
set -u
expected=$1; shift
want_status=$(sed -n 1p "$expected")
want_line=$(sed -n 2p "$expected")
err=$(mktemp)
"$@" 2>"$err" >/dev/null
status=$?
last=$(grep -v '^$' "$err" | tail -n 1)
rm -f "$err"
if [ "$status" != "$want_status" ] || [ "$last" != "$want_line" ]; then
  echo "expected status $want_status and last line: $want_line"
  echo "got      status $status and last line: $last"
  exit 1
fi
echo "status $status, last line: $last"
