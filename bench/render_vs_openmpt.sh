#!/bin/sh
# Offline render speed of "tarnwick --render" beside "xmp -d wav" and
# "openmpt123 --render" on the same modules in the same run, in multiples of
# real time (audio seconds written per second of wall time; all 16-bit stereo
# at 48 kHz). Tarnwick is timed twice: its render in the benchmark's own
# process ("in process") and as a whole process, as the peers always are
# (start-up and dynamic linking included). The last lines sum audio over time
# per column, over the same modules in every column: those every column
# rendered to the same length, within 10 % (the players' timing differs by
# a few per cent: Tarnwick's default player ends many songs some 8 % sooner
# than the peers, which agree with each other to 0.1 s). That leaves out a
# song Tarnwick repeats to its 600-s limit while the peers stop after one
# pass, and a module one of them refuses (the corpus's XM file under a .mod
# name, which Tarnwick does not play); the table marks what counts with "*".
# Then Tarnwick's ratio to xmp over those modules.
# Usage: bench/render_vs_openmpt.sh [build directory] [benchmark options...]   (default: build)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../build"}
[ $# -gt 0 ] && shift
bench="$build/bench/RenderSpeedBench"
[ -x "$bench" ] || { echo "no $bench: build the project first" >&2; exit 1; }
command -v xmp >/dev/null || echo "xmp is not installed: its column stays empty" >&2
command -v openmpt123 >/dev/null || echo "openmpt123 is not installed: its column stays empty" >&2
csv=$(mktemp)
trap 'rm -f "$csv"' EXIT
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$bench" --benchmark_format=csv --benchmark_min_time=0.5 "$@" >"$csv" 2>/dev/null
echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"
awk -F, -v limit=600 -v tolerance=10 '
  NR == 1 { for (i = 1; i <= NF; i++) { h = $i; gsub(/"/, "", h); col[h] = i }; next }
  {
    split($1, part, "/"); who = part[1]; gsub(/"/, "", who); name = part[2]; gsub(/"/, "", name)
    x[name, who] = $col["x_realtime"]; s[name, who] = $col["audio_s"]
    if (!(name in seen)) { seen[name] = 1; order[++n] = name }
  }
  END {
    split("Tarnwick TarnwickProcess Xmp Openmpt123", w, " ")
    # The columns with any figure (a peer not installed has none).
    for (i = 1; i <= n; i++) for (j = 1; j <= 4; j++) if (x[order[i], w[j]] > 0) present[j] = 1
    printf "%-34s %16s %16s %16s %16s\n", "module (x real time, audio s)", "tarnwick", "tarnwick process", "xmp", "openmpt123"
    for (i = 1; i <= n; i++) {
      m = order[i]
      # Counted when every present column rendered it, all to the same length,
      # and Tarnwick stopped before its limit.
      same = x[m, w[1]] > 0 && s[m, w[1]] < limit - 0.5
      for (j = 1; j <= 4; j++) {
        if (!present[j]) continue
        d = s[m, w[j]] - s[m, w[1]]; if (d < 0) d = -d
        tol = s[m, w[1]] * tolerance / 100; if (tol < 0.5) tol = 0.5
        if (!(x[m, w[j]] > 0) || d > tol) same = 0
      }
      printf "%-33s%s", m, same ? "*" : " "
      for (j = 1; j <= 4; j++) {
        if (x[m, w[j]] > 0) {
          printf " %8.0f (%5.0f)", x[m, w[j]], s[m, w[j]]
          if (same) { S[j] += s[m, w[j]]; T[j] += s[m, w[j]] / x[m, w[j]] }
        } else printf " %16s", "-"
      }
      printf "\n"
      counted += same
    }
    printf "%-34s", "* audio / time"
    for (j = 1; j <= 4; j++) if (T[j] > 0) printf " %8.0f (%5.0f)", S[j] / T[j], S[j]; else printf " %16s", "-"
    printf "\n"
    printf "counted: %d of %d modules (the same length in every column within %d %%, under the %d-s limit)\n", counted, n, tolerance, limit
    if (T[3] > 0 && T[1] > 0)
      printf "tarnwick / xmp over those: %.2f in process, %.2f as a process\n", (S[1] / T[1]) / (S[3] / T[3]), (S[2] / T[2]) / (S[3] / T[3])
  }' "$csv"
