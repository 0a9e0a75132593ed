#!/bin/sh
# The running program's figures, for one build or two side by side in one
# run: idle CPU and wakeups per thread, start (exec) to first full frame on a
# pseudo-terminal with the card (SDL dummy and disk drivers) and without it
# (pin with taskset -c N to steady it), a live capture through the SDL disk driver while keys are
# sent every 10 ms (zero runs; note timing against the offline render), and
# --render speed against xmp and openmpt123 where they are installed.
# Usage: bench/live_figures.sh NEW_BINARY [OLD_BINARY] [IDLE_SECONDS]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
new=$(realpath "$1")
old=${2:+$(realpath "$2")}
idle=${3:-30}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
demo="$here/../examples/demo.mod"
"$here/click_module.py" "$work/click.mod"
"$here/click_module.py" "$work/big.mod" 300
mods=${TARNWICK_MODS_DIR:-"$here/../../shared/mods"}

"$here/startup_figures.sh" "$new" $old

for bin in $new $old; do
  echo "== $bin"
  "$here/live_session.py" idle "$bin" "$demo" "$idle" dummy
  "$here/live_session.py" idle "$bin" "$demo" "$idle" none
  for m in demo click; do
    src=$demo; [ $m = click ] && src="$work/click.mod"
    "$bin" --render "$work/$m.wav" "$src" 2>/dev/null
    secs=$(soxi -D "$work/$m.wav" 2>/dev/null || echo 30)
    "$here/live_session.py" capture "$bin" "$src" "$work/$m.f32" "$(echo "$secs" | awk '{print ($1 > 40 ? 40 : $1 + 2)}')" >/dev/null
    echo "live capture, $m module:"
    "$here/compare_audio.py" "$work/$m.f32" "$work/$m.wav" | sed 's/^/  /'
  done
done

# Audio seconds written per wall second, over the corpus.
rate() {  # command... ; prints wall seconds
  s=$(date +%s.%N); "$@" >/dev/null 2>&1 || true; e=$(date +%s.%N)
  echo "$s $e" | awk '{print $2 - $1}'
}
if [ -d "$mods" ]; then
  echo "== --render speed over $(ls "$mods"/*.mod | wc -l) modules (audio s / wall s)"
  for who in $new $old xmp openmpt123; do
    case $who in
      xmp) command -v xmp >/dev/null || continue ;;
      openmpt123) command -v openmpt123 >/dev/null || continue ;;
    esac
    audio=0; wall=0
    for m in "$mods"/*.mod; do
      out="$work/r.wav"; rm -f "$out"
      case $who in
        xmp) t=$(rate xmp -q -d wav -o "$out" "$m") ;;
        openmpt123) cp "$m" "$work/m.mod"; t=$(rate openmpt123 --quiet --render "$work/m.mod"); out="$work/m.mod.wav" ;;
        *) t=$(rate "$who" --render "$out" "$m") ;;
      esac
      a=$(soxi -D "$out" 2>/dev/null || echo 0)
      audio=$(echo "$audio $a" | awk '{print $1 + $2}'); wall=$(echo "$wall $t" | awk '{print $1 + $2}')
      rm -f "$out"
    done
    echo "$who $audio $wall" | awk '{printf "  %-40s %7.0f s of audio in %6.2f s: %6.0f x real time\n", $1, $2, $3, $2 / $3}'
  done
fi
