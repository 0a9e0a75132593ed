#!/bin/sh
# CPU the idle window uses: runs tarnwick --window on the demo module in a
# virtual X display (Xvfb), lets it settle, then reads the CPU time of the
# whole process and of each of its threads over some seconds, with their
# wakeups. What is on the screen: the main screen (idle), the information
# panel's values blinking (blink: its high colour with the blink bit), or the
# song title dialog with its blinking cursor (dialog, opened with xdotool).
# Usage: bench/window_idle_cpu.sh [path/to/tarnwick] [seconds] [idle|blink|dialog]
set -eu
bin=$(realpath "${1:-build/tarnwick}")
seconds=${2:-10}
scene=${3:-idle}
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
high=31
[ "$scene" = blink ] && high=159
printf '31,30,%s\r\n112,127,7,120,0\r\n10,2,10,52,4,17\r\n' "$high" >"$work/TARNWICK.CFG"
(cd "$work" && DISPLAY=":$number" SDL_AUDIODRIVER=dummy exec "$bin" --window demo.mod </dev/null >/dev/null 2>&1) &
program=$!
sleep 3
if [ "$scene" = dialog ]; then
  command -v xdotool >/dev/null || { echo "xdotool is not installed (apt-get install xdotool)"; exit 1; }
  # Keys go to the window under the pointer (there is no window manager).
  DISPLAY=":$number" xdotool mousemove 800 500
  DISPLAY=":$number" xdotool keydown alt key e keyup alt
  sleep 0.5
  DISPLAY=":$number" xdotool key t
  sleep 2
  [ -n "${SHOT:-}" ] && DISPLAY=":$number" import -window root "$SHOT"
fi
# Nanoseconds on a processor (schedstat), and wakeups (context switches):
# an idle window uses far less than a clock tick of CPU in some seconds.
ns() { awk '{print $1}' "$1/schedstat" 2>/dev/null || echo 0; }
wakeups() { awk '/ctxt_switches/ { n += $2 } END { print n + 0 }' "$1/status" 2>/dev/null || echo 0; }
before="$work/before"
: >"$before"
for t in /proc/$program/task/*; do echo "$(basename "$t") $(ns "$t") $(wakeups "$t")" >>"$before"; done
sleep "$seconds"
: >"$work/rows"
for t in /proc/$program/task/*; do
  id=$(basename "$t")
  name=$(cat "$t/comm" 2>/dev/null || echo "?")
  # A thread started during the measurement counts from zero.
  was=$(awk -v id="$id" '$1 == id { print $2, $3 }' "$before")
  echo "$id $name ${was:-0 0} $(ns "$t") $(wakeups "$t")" >>"$work/rows"
done
awk -v s="$seconds" '
  { cpu = $5 - $3; wake = $6 - $4; total += cpu; totalWake += wake
    row[NR] = sprintf("  thread %s (%s): %.4f%%, %.1f wakeups/s", $1, $2, 100 * cpu / 1e9 / s, wake / s) }
  END { printf "whole process (its threads): %.2f ms of CPU in %d s = %.4f%% of one core, %.1f wakeups/s\n",
               total / 1e6, s, 100 * total / 1e9 / s, totalWake / s
        for (i = 1; i <= NR; ++i) print row[i] }' "$work/rows"
