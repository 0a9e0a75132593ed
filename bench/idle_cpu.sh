#!/bin/sh
# CPU the idle main loop uses: runs tarnwick in an 80 x 50 tmux window on the
# demo module, lets it settle, then reads its CPU time over 10 seconds. The
# pane's command execs the program, so that whatever shell tmux starts it
# with (dash stays as a parent), the pane's process is the program; the tmux
# server is a private one, on a socket of its own.
# Usage: bench/idle_cpu.sh [path/to/tarnwick] [seconds]
set -eu
bin=$(realpath "${1:-build/tarnwick}")
seconds=${2:-10}
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
tmx() { tmux -L "tarnwick-idle-$$" "$@"; }
trap 'tmx kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$top/examples/demo.mod" "$work/"
printf '31,30,31\r\n112,127,7,120,0\r\n10,2,10,52,4,17\r\n' >"$work/TARNWICK.CFG"
tmx -f /dev/null new-session -d -s tarnwick-idle -x 80 -y 50 -c "$work" "exec env SDL_AUDIODRIVER=dummy '$bin' demo.mod"
sleep 3
pid=$(tmx list-panes -t tarnwick-idle -F '#{pane_pid}')
[ "$(cat "/proc/$pid/comm")" = "$(basename "$bin" | cut -c1-15)" ] || { echo "the pane runs $(cat "/proc/$pid/comm"), not the program" >&2; exit 1; }
# utime + stime of the whole process, and of its main thread (the main loop).
ticks() { awk '{print $14 + $15}' "$1"; }
hz=$(getconf CLK_TCK)
p0=$(ticks "/proc/$pid/stat"); m0=$(ticks "/proc/$pid/task/$pid/stat")
sleep "$seconds"
p1=$(ticks "/proc/$pid/stat"); m1=$(ticks "/proc/$pid/task/$pid/stat")
report() {
  awk -v a="$2" -v b="$3" -v hz="$hz" -v s="$seconds" -v what="$1" \
    'BEGIN { printf "%s: %.2f s of CPU in %d s = %.2f%% of one core\n", what, (b - a) / hz, s, 100 * (b - a) / hz / s }'
}
report "idle main loop (main thread)" "$m0" "$m1"
report "whole process (with the audio thread)" "$p0" "$p1"
