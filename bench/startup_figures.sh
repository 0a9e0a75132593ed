#!/bin/sh
# Start (exec) to the first complete frame on a pseudo-terminal, the demo
# module and a 300 KB one, with the card (an audio device open: SDL's dummy
# and disk drivers) and without it. Given two builds, they run in turn
# (A B A B ...) so that the machine's drift touches both alike, with the
# ratio pair by pair. On a loaded machine, pin it: taskset -c N this-script.
# Usage: bench/startup_figures.sh NEW_BINARY [OLD_BINARY] [RUNS]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
new=$(realpath "$1")
old=${2:+$(realpath "$2")}
runs=${3:-11}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
demo="$here/../examples/demo.mod"
"$here/click_module.py" "$work/big.mod" 300
echo "== start to first complete frame; load average $(cut -d' ' -f1-3 /proc/loadavg); cpus $(taskset -pc $$ | sed 's/.*: //')"
for audio in dummy disk none; do
  printf 'demo module:   '; "$here/live_session.py" startup "$new" "$demo" "$runs" $audio $old
  printf '300 KB module: '; "$here/live_session.py" startup "$new" "$work/big.mod" "$runs" $audio $old
done
