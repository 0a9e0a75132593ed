#!/bin/sh
# Offline render speed of "tarnwick --render --true" against the default
# player on the same modules and the same length of audio, in multiples of
# real time (audio seconds written per second of wall time; 16-bit stereo at
# the file's rate: 48 kHz for the default player, 44.1 kHz, the card's own,
# for true playback). Each render runs three times and the fastest counts.
# A module the program refuses (the corpus's XM file under a .mod name) is
# listed as refused and left out of the sums.
# Usage: bench/true_vs_default.sh [build directory] [modules directory]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../build"}
mods=${2:-"$here/../../shared/mods"}
bin="$build/tarnwick"
[ -x "$bin" ] || { echo "no $bin: build the project first" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Prints "wall_seconds audio_seconds" for the fastest of three renders, or
# "refused" when the program renders nothing.
measure() {
  best=""
  for _ in 1 2 3; do
    rm -f "$out/r.wav"
    start=$(date +%s.%N)
    "$bin" --render "$out/r.wav" "$@" 2>/dev/null || { echo refused; return; }
    end=$(date +%s.%N)
    wall=$(echo "$end - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$wall < $best" | bc -l)" = 1 ]; then best=$wall; fi
  done
  bytes=$(stat -c %s "$out/r.wav")
  # Frames a second from the header (bytes 24..27, little-endian), 4 bytes a frame.
  rate=$(od -An -tu4 -j24 -N4 "$out/r.wav" | tr -d ' ')
  echo "$best $(echo "($bytes - 44) / (4 * $rate)" | bc -l)"
}

printf "%-34s %20s %20s\n" module "default x realtime" "true x realtime"
for m in "$mods"/*.mod; do
  name=$(basename "$m")
  # The default player renders at most as much audio as true playback did,
  # so both pay start-up alike.
  set -- $(measure --true "$m")
  if [ "$1" = refused ]; then printf "%-34s %20s %20s\n" "$name" refused refused; continue; fi
  tw=$1; ta=$2
  set -- $(measure --seconds "$ta" "$m"); dw=$1; da=$2
  printf "%-34s %12.0f (%4.0f s) %12.0f (%4.0f s)\n" "$name" "$(echo "$da / $dw" | bc -l)" "$da" \
    "$(echo "$ta / $tw" | bc -l)" "$ta"
  echo "$da $dw $ta $tw" >>"$out/sum"
done
awk '{ da += $1; dw += $2; ta += $3; tw += $4 }
  END { printf "%-34s %12.0f (%4.0f s) %12.0f (%4.0f s)\n", "all audio / all time", da / dw, da, ta / tw, ta }' "$out/sum"
