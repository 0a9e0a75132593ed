#!/bin/sh
# The running program's figures, for one build or two side by side in one
# run: idle CPU and wakeups per thread, start (exec) to first full frame on a
# pseudo-terminal with the card (SDL dummy and disk drivers) and without it
# (pin with taskset -c N to steady it), a live capture through the SDL disk driver while keys are
# sent every 10 ms (zero runs; note timing against the offline render), and
# --render speed against xmp and openmpt123 where they are installed: all of
# them writing 16-bit stereo at 48 kHz, summed over the modules every one of
# them rendered to the same length within 10 %, as render_vs_openmpt.sh
# counts them (so neither a song Tarnwick repeats to its 600-s limit nor a
# module one of them refuses counts).
# Needs sox (soxi reads each file's length), python3 and python3-numpy.
# Usage: bench/live_figures.sh NEW_BINARY [OLD_BINARY] [IDLE_SECONDS]
set -eu
# (The Python scripts run as /usr/bin/python3, their first line says.)
command -v soxi >/dev/null || { echo "live_figures.sh: soxi is not installed (apt-get install sox)" >&2; exit 1; }
/usr/bin/python3 -c 'import numpy' 2>/dev/null ||
  { echo "live_figures.sh: /usr/bin/python3 without numpy (apt-get install python3-numpy)" >&2; exit 1; }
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
  echo "== --render speed over the modules every program renders to the same length (audio s / wall s, 48 kHz)"
  who_all=""
  for who in $new $old xmp openmpt123; do
    case $who in
      xmp | openmpt123) command -v $who >/dev/null || continue ;;
    esac
    who_all="$who_all $who"
  done
  # One line per module and program: module, program, audio seconds, wall seconds.
  table="$work/render.txt"
  : >"$table"
  for m in "$mods"/*.mod; do
    for who in $who_all; do
      out="$work/r.wav"; rm -f "$out"
      case $who in
        xmp) t=$(rate xmp -q -f 48000 -d wav -o "$out" "$m") ;;
        openmpt123)
          cp "$m" "$work/m.mod"; rm -f "$work/m.mod.wav"
          t=$(rate openmpt123 --quiet --render --no-float --samplerate 48000 --force "$work/m.mod"); out="$work/m.mod.wav" ;;
        *) t=$(rate "$who" --render "$out" "$m") ;;
      esac
      a=$(soxi -D "$out" 2>/dev/null || echo 0)
      echo "$(basename "$m") $who $a $t" >>"$table"
      rm -f "$out"
    done
  done
  awk -v n_who="$(echo $who_all | wc -w)" -v limit=600 -v tolerance=10 '
    { key = $1; if (!(key in first)) { first[key] = $3; order[++n] = key }
      got[key] += ($3 > 0)
      if (!(key in lo) || $3 + 0 < lo[key]) lo[key] = $3 + 0
      if (!(key in hi) || $3 + 0 > hi[key]) hi[key] = $3 + 0
      line[key, ++k[key]] = $2 " " $3 " " $4 }
    END {
      for (i = 1; i <= n; i++) {
        m = order[i]; tol = hi[m] * tolerance / 100; if (tol < 0.5) tol = 0.5
        if (got[m] < n_who || hi[m] - lo[m] > tol || hi[m] >= limit - 0.5) { skipped++; continue }
        counted++
        for (j = 1; j <= k[m]; j++) { split(line[m, j], f, " "); A[f[1]] += f[2]; W[f[1]] += f[3]; if (!(f[1] in seen)) { seen[f[1]] = 1; who[++w] = f[1] } }
      }
      printf "  counted %d modules, left out %d (a length that differs by more than %d %%, the %d-s limit, or no file)\n", counted, skipped, tolerance, limit
      for (j = 1; j <= w; j++)
        printf "  %-40s %7.0f s of audio in %6.2f s: %6.0f x real time\n", who[j], A[who[j]], W[who[j]], (W[who[j]] > 0 ? A[who[j]] / W[who[j]] : 0)
    }' "$table"
fi
