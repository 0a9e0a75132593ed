#!/bin/sh
# Builds (when needed) and runs one fuzz target for the given number of seconds.
# Usage: fuzz/run.sh TARGET SECONDS [extra libFuzzer options]
# The corpus grows in BUILD/fuzz-corpus/TARGET (seeded afresh from fixtures and
# ../shared/mods on every run); crashes land in BUILD/fuzz-findings/TARGET.
set -e
[ $# -ge 2 ] || { echo "usage: $0 TARGET SECONDS [libFuzzer options]" >&2; exit 2; }
target=$1
seconds=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${TARNWICK_FUZZ_BUILD:-$root/build-fuzz}
# Every input writes a few files: on a disk that costs more than the input's
# run, so without a TMPDIR of the caller's the scratch files go to memory.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
mods=${TARNWICK_MODS_DIR:-$root/../shared/mods}

"$here/build.sh" "$target"

corpus=$build/fuzz-corpus/$target
findings=$build/fuzz-findings/$target
mkdir -p "$corpus" "$findings"
seeds=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-seeds-XXXXXX")
trap 'rm -rf "$seeds"' EXIT
"$build/fuzz/MakeFuzzSeeds" "$seeds"
set -- "$@" "$corpus" "$seeds/$target"
# Inputs that once found a fault, kept so it stays fixed.
if [ -d "$here/regressions/$target" ]; then set -- "$@" "$here/regressions/$target"; fi
if [ "$target" = ModuleFuzzer ] && [ -d "$mods" ]; then set -- "$@" "$mods"; fi

# Modules are cut to 32 K (the header, some patterns and the start of the
# samples: the rest adds time, not paths); a whole-program input carries a
# small module and its script.
case $target in
  ModuleFuzzer) maxlen=32768 ;;
  ProgramFuzzer) maxlen=16384 ;;
  *) maxlen=4096 ;;
esac
if [ -f "$here/$target.dict" ]; then set -- -dict="$here/$target.dict" "$@"; fi
timeout=30
[ "$target" = ProgramFuzzer ] && timeout=20
# Workers write their logs (fuzz-N.log) into the current directory.
cd "$findings"
# No allocation stacks for the module target: recording them costs it a tenth
# of every input. A finding there still names its fault and where it struck;
# for the allocation's and the free's stacks, run the saved input once with
# ASAN_OPTIONS=malloc_context_size=30. The other targets keep short stacks.
asan_stacks=5
[ "$target" = ModuleFuzzer ] && asan_stacks=0
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:malloc_context_size=$asan_stacks}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
"$build/fuzz/$target" -max_total_time="$seconds" -max_len=$maxlen -timeout=$timeout -rss_limit_mb=2048 -malloc_limit_mb=1024 \
  -print_final_stats=1 -artifact_prefix="$findings/" "$@"
