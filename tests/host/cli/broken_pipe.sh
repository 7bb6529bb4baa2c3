#!/bin/bash
# The simulator writes its JUnit report, and then its timeline, into a pipe
# whose reader leaves after the first byte: the write fails with EPIPE and is
# told like any other write error (exit code 2, the reason and the run's
# summary on standard error) instead of the process dying of SIGPIPE without
# a word.
#   broken_pipe.sh <remaccess-host> <scratch folder>
set -u
host=$1
scratch=$2
rm -rf "$scratch" && mkdir -p "$scratch" || exit 1
# A report far larger than the pipe's buffer, so that the reader leaves
# while the write is still under way.
{
  echo "steps:"
  for _ in $(seq 3000); do echo "  - expect-marker: absent"; done
} >"$scratch/many.yaml"
mkfifo "$scratch/pipe" || exit 1
# The reader holds the pipe open from the start, so that the simulator's
# open finds it, and leaves after one byte.
exec 3<>"$scratch/pipe"
head -c 1 <&3 >/dev/null &
exec 3<&-
(cd "$scratch" && "$host" --quiet --junit pipe many.yaml) 2>"$scratch/err" >/dev/null
code=$?
wait

# code, what standard error must hold: fails the test otherwise.
expect() {
  if [ "$code" -ne 2 ]; then
    echo "exit code $code, expected 2"
    cat "$scratch/err"
    exit 1
  fi
  for expected in "$1" "passed: 1 scenarios passed, 0 failed; 3002 steps passed"; do
    if ! grep -qF "$expected" "$scratch/err"; then
      echo "standard error lacks \"$expected\":"
      cat "$scratch/err"
      exit 1
    fi
  done
}
expect "refused: cannot write pipe: Broken pipe"

# The timeline of 3000 steps, far more than the pipe holds.
(cd "$scratch" && "$host" many.yaml) 2>"$scratch/err" | head -c 1 >/dev/null
code=${PIPESTATUS[0]}
expect "refused: cannot write standard output"
