#!/usr/bin/env bash
# Runs a command and passes when it exits 0 and its output holds each given
# text exactly the given number of times.
# Usage: expect-log.sh TEXT COUNT [TEXT COUNT ...] -- COMMAND [ARGUMENT ...]
set -uo pipefail
expected=()
while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do
  expected+=("$1" "$2")
  shift 2
done
shift
output=$("$@" 2>&1)
status=$?
printf '%s\n' "$output"
if [ "$status" -ne 0 ]; then
  echo "expect-log: the command exited with $status" >&2
  exit 1
fi
for ((i = 0; i < ${#expected[@]}; i += 2)); do
  count=$(grep -cF -- "${expected[i]}" <<<"$output" || true)
  if [ "$count" -ne "${expected[i + 1]}" ]; then
    echo "expect-log: \"${expected[i]}\" is in the output $count times, not ${expected[i + 1]}" >&2
    exit 1
  fi
done
