#!/bin/sh
# What a listener hears live against the offline render of the same song,
# all in one run: Play > Entire Song on a pseudo-terminal while a key is sent
# every 10 ms, captured (a) through the SDL disk driver (which paces itself
# by sleeping, a few per cent off real time) and (b) through a private
# PulseAudio server with a null sink, which a real-time clock paces, its
# monitor recorded; each capture against `tarnwick --render`: runs of 4+
# exact-zero frames inside music, and note starts aligned by
# cross-correlation (sd and largest live-less-offline difference, ms; a
# module of clicks is timed note by note, music in 100 ms stretches). Then
# idle CPU and wakeups per thread with the SDL dummy driver and without audio.
# Needs pulseaudio and pulseaudio-utils (Debian) for the real-time rows.
# Usage: bench/live_vs_render.sh BINARY[:OLD_BINARY] [CAPTURE_SECONDS] [IDLE_SECONDS] [MODULE...]
# (with OLD_BINARY, each capture is made with both in turn, side by side)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bins=$(realpath "${1%%:*}")
case $1 in *:*) bins="$bins $(realpath "${1#*:}")" ;; esac
secs=${2:-20}
idle=${3:-30}
[ $# -gt 3 ] && shift 3 || set --
work=$(mktemp -d)
pulse_pid=
cleanup() {
  [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
"$here/click_module.py" "$work/click.mod"
mods=${TARNWICK_MODS_DIR:-"$here/../../shared/mods"}
if [ $# -eq 0 ]; then
  set -- "$work/click.mod" "$here/../examples/demo.mod"
  for m in tecno-winn.mod gardien-go.mod; do [ -f "$mods/$m" ] && set -- "$@" "$mods/$m"; done
fi

# A PulseAudio server of our own: its own runtime directory, no other module
# than the native protocol and a float sink at the device's rate.
if command -v pulseaudio >/dev/null && command -v parec >/dev/null; then
  mkdir -p "$work/pulse"
  cat >"$work/pulse/default.pa" <<PA
load-module module-native-protocol-unix socket=$work/pulse/native
load-module module-null-sink sink_name=capture rate=48000 channels=2 format=float32le
set-default-sink capture
PA
  HOME=$work/pulse XDG_RUNTIME_DIR=$work/pulse PULSE_RUNTIME_PATH=$work/pulse \
    pulseaudio -n -F "$work/pulse/default.pa" --exit-idle-time=-1 --daemonize=no \
    --log-target=file:"$work/pulse/log" </dev/null >/dev/null 2>&1 &
  pulse_pid=$!
  export PULSE_SERVER=unix:$work/pulse/native HOME=$work/pulse
  for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  pactl info >/dev/null 2>&1 || { echo "pulseaudio did not start"; pulse_pid=; }
else
  echo "(no pulseaudio/parec: only the disk driver is captured)"
fi

rows=$work/rows
: >"$rows"
for m in "$@"; do
  name=$(basename "$m" .mod)
  set -- $bins
  "$1" --render "$work/$name.wav" --seconds "$((secs + 5))" "$m" 2>/dev/null
  for bin in $bins; do
    who=new; [ "$bin" = "$1" ] || who=old
    "$here/live_session.py" capture "$bin" "$m" "$work/$name.disk.f32" "$secs" disk >/dev/null
    "$here/compare_audio.py" "$work/$name.disk.f32" "$work/$name.wav" --row "$name, $who, disk driver" >>"$rows"
    if [ -n "$pulse_pid" ]; then
      "$here/live_session.py" capture "$bin" "$m" "$work/$name.pulse.f32" "$secs" pulse >/dev/null
      "$here/compare_audio.py" "$work/$name.pulse.f32" "$work/$name.wav" --row "$name, $who, pulse" >>"$rows"
      # The same with 40 ms of buffering in the server (SDL asks for one
      # period, 5 ms): where the figures above come from the transport (the
      # audio thread woken too late on a busy machine), these are clean.
      PULSE_LATENCY_MSEC=80 "$here/live_session.py" capture "$bin" "$m" "$work/$name.pulse80.f32" "$secs" pulse >/dev/null
      "$here/compare_audio.py" "$work/$name.pulse80.f32" "$work/$name.wav" --row "$name, $who, pulse, 80 ms in server" >>"$rows"
    fi
    rm -f "$work/$name".*.f32
  done
done
: >"$work/idle"
for bin in $bins; do
  "$here/live_session.py" idle "$bin" "$here/../examples/demo.mod" "$idle" dummy >>"$work/idle"
  "$here/live_session.py" idle "$bin" "$here/../examples/demo.mod" "$idle" none >>"$work/idle"
done

who=new
for bin in $bins; do echo "== $who: $bin"; who=old; done
echo "== live ($secs s captured, a key every 10 ms) against --render"
printf '%-40s %5s %6s  %6s %7s %6s\n' "module, binary, path" "zero" "span s" "sd ms" "max ms" "<=1ms"
echo "(zero: runs of 4+ exact-zero frames inside music; sd, max: note starts live less offline, aligned)"
cat "$rows"
echo "== idle on the main screen, $idle s (new first)"
cat "$work/idle"
