#!/bin/sh
# Runs every fuzz target briefly (ten seconds each unless told otherwise), as
# CI does; fails when any target finds a crash.
here=$(cd "$(dirname "$0")" && pwd)
seconds=${TARNWICK_FUZZ_SMOKE_SECONDS:-10}
log=$(mktemp "${TMPDIR:-/tmp}/tarnwick-smoke-XXXXXX")
trap 'rm -f "$log"' EXIT
status=0
for target in ModuleFuzzer ConfigurationFuzzer TerminalInputFuzzer PathFuzzer ProgramFuzzer; do
  if "$here/run.sh" "$target" "$seconds" >"$log" 2>&1; then
    echo "fuzz $target: $(grep -E '^stat::number_of_executed_units' "$log" | sed 's/.*: *//') runs, no finding"
  else
    echo "fuzz $target: FAILED"
    tail -n 60 "$log"
    status=1
  fi
done
exit $status
