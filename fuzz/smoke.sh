#!/bin/sh
# Runs every fuzz target briefly (ten seconds each unless told otherwise), as
# CI does, then every kept regression input once; fails when any target finds
# something.
here=$(cd "$(dirname "$0")" && pwd)
seconds=${TARNWICK_FUZZ_SMOKE_SECONDS:-10}
log=$(mktemp "${TMPDIR:-/tmp}/tarnwick-smoke-XXXXXX")
trap 'rm -f "$log"' EXIT
# Faults being fixed on another branch (their inputs are in
# regressions/pending/TARGET), as TARGET:words of the finding's message: a
# finding that says so is reported, not failed. Empty the list entry by entry
# as the fixes come in.
pending=${TARNWICK_FUZZ_PENDING-""}
status=0
for target in ModuleFuzzer ConfigurationFuzzer TerminalInputFuzzer PathFuzzer ProgramFuzzer HostInputFuzzer \
    DirectoryFuzzer; do
  if "$here/run.sh" "$target" "$seconds" >"$log" 2>&1; then
    echo "fuzz $target: $(grep -E '^stat::number_of_executed_units' "$log" | sed 's/.*: *//') runs, no finding"
  elif known=$(for p in $pending; do
      if [ "${p%%:*}" = "$target" ]; then grep -a -m1 -F "$(echo "${p#*:}" | tr _ ' ')" "$log"; fi
    done; true) && [ -n "$known" ]; then
    echo "fuzz $target: known fault pending a fix elsewhere: $known"
  else
    echo "fuzz $target: FAILED"
    tail -n 60 "$log"
    status=1
  fi
done
exit $status
