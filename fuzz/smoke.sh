#!/bin/sh
# Runs every fuzz target briefly (ten seconds each unless told otherwise), as
# CI does, all side by side after one build, then every kept regression input
# once; fails when any target finds something.
here=$(cd "$(dirname "$0")" && pwd)
seconds=${TARNWICK_FUZZ_SMOKE_SECONDS:-10}
targets=$(sed -n 's/^set(TARNWICK_FUZZERS \(.*\))$/\1/p' "$here/CMakeLists.txt")
logs=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-smoke-XXXXXX")
trap 'rm -rf "$logs"' EXIT
# Faults being fixed on another branch (their inputs are in
# regressions/pending/TARGET), as TARGET:words of the finding's message: a
# finding that says so is reported, not failed. Empty the list entry by entry
# as the fixes come in.
pending=${TARNWICK_FUZZ_PENDING-""}
# shellcheck disable=SC2086
"$here/build.sh" $targets || { echo "fuzz: the build failed"; exit 1; }
for target in $targets; do
  "$here/run.sh" "$target" "$seconds" >"$logs/$target" 2>&1 &
  eval "pid_$target=$!"
done
status=0
for target in $targets; do
  log=$logs/$target
  if wait "$(eval echo "\$pid_$target")"; then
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
