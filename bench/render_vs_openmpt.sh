#!/bin/sh
# Offline render speed of "tarnwick --render" and of "openmpt123 --render" on
# the same modules in the same run, in multiples of real time (audio seconds
# written per second of wall time; both 16-bit stereo at 48 kHz).
# Usage: bench/render_vs_openmpt.sh [build directory]   (default: build)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../build"}
bench="$build/bench/RenderSpeedBench"
[ -x "$bench" ] || { echo "no $bench: build the project first" >&2; exit 1; }
command -v openmpt123 >/dev/null || echo "openmpt123 is not installed: only tarnwick's figures follow" >&2
csv=$(mktemp)
trap 'rm -f "$csv"' EXIT
"$bench" --benchmark_format=csv --benchmark_min_time=0.5 >"$csv" 2>/dev/null
awk -F, '
  NR == 1 { for (i = 1; i <= NF; i++) { h = $i; gsub(/"/, "", h); col[h] = i }; next }
  {
    split($1, part, "/"); who = part[1]; gsub(/"/, "", who); name = part[2]; gsub(/"/, "", name)
    x[name, who] = $col["x_realtime"]; s[name, who] = $col["audio_s"]
    if (!(name in seen)) { seen[name] = 1; order[++n] = name }
  }
  END {
    printf "%-34s %22s %22s\n", "module", "tarnwick x realtime", "openmpt123 x realtime"
    for (i = 1; i <= n; i++) {
      m = order[i]
      printf "%-34s %12.0f (%5.0f s) %12.0f (%5.0f s)\n", m, x[m, "Tarnwick"], s[m, "Tarnwick"], x[m, "Openmpt123"], s[m, "Openmpt123"]
      if (x[m, "Openmpt123"] > 0 && x[m, "Tarnwick"] > 0) {
        tw += x[m, "Tarnwick"]; om += x[m, "Openmpt123"]; k++
        twS += s[m, "Tarnwick"]; twT += s[m, "Tarnwick"] / x[m, "Tarnwick"]
        omS += s[m, "Openmpt123"]; omT += s[m, "Openmpt123"] / x[m, "Openmpt123"]
      }
    }
    if (k) {
      printf "%-34s %12.0f %22.0f\n", "mean of the modules", tw / k, om / k
      printf "%-34s %12.0f (%5.0f s) %12.0f (%5.0f s)\n", "all audio / all time", twS / twT, twS, omS / omT, omS
    }
  }' "$csv"
