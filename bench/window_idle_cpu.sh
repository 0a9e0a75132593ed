#!/bin/sh
# CPU the idle window uses: runs tarnwick --window on the demo module in a
# virtual X display (Xvfb), lets it settle, then reads the CPU time of the
# whole process and of each of its threads over some seconds.
# Usage: bench/window_idle_cpu.sh [path/to/tarnwick] [seconds]
set -eu
bin=$(realpath "${1:-build/tarnwick}")
seconds=${2:-10}
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
xvfb=""
program=""
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
command -v Xvfb >/dev/null || { echo "Xvfb is not installed (apt-get install xvfb)"; exit 1; }
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
read -r number <"$work/display"
cp "$top/examples/demo.mod" "$work/"
printf '31,30,31\r\n112,127,7,120,0\r\n10,2,10,52,4,17\r\n' >"$work/TARNWICK.CFG"
(cd "$work" && DISPLAY=":$number" SDL_AUDIODRIVER=dummy exec "$bin" --window demo.mod </dev/null >/dev/null 2>&1) &
program=$!
sleep 3
hz=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "$1" 2>/dev/null || echo 0; }
before="$work/before"
: >"$before"
for t in /proc/$program/task/*; do echo "$(basename "$t") $(ticks "$t/stat")" >>"$before"; done
p0=$(ticks "/proc/$program/stat")
sleep "$seconds"
p1=$(ticks "/proc/$program/stat")
awk -v a="$p0" -v b="$p1" -v hz="$hz" -v s="$seconds" \
  'BEGIN { printf "whole process: %.2f s of CPU in %d s = %.3f%% of one core\n", (b - a) / hz, s, 100 * (b - a) / hz / s }'
for t in /proc/$program/task/*; do
  id=$(basename "$t")
  name=$(cat "$t/comm" 2>/dev/null || echo "?")
  t0=$(awk -v id="$id" '$1 == id { print $2 }' "$before")
  t1=$(ticks "$t/stat")
  awk -v a="${t0:-0}" -v b="$t1" -v hz="$hz" -v s="$seconds" -v n="$name" -v id="$id" \
    'BEGIN { printf "  thread %s (%s): %.3f%%\n", id, n, 100 * (b - a) / hz / s }'
done
