#!/bin/sh
# Configures (once) and builds the named fuzz targets, or all of them, with the
# seed writer, in the fuzz build directory; runs started side by side take
# turns. Usage: fuzz/build.sh [TARGET ...]
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${TARNWICK_FUZZ_BUILD:-$root/build-fuzz}
[ $# -gt 0 ] || set -- $(sed -n 's/^set(TARNWICK_FUZZERS \(.*\))$/\1/p' "$here/CMakeLists.txt")
mkdir -p "$build"
(
  flock 9
  if [ ! -f "$build/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTARNWICK_FUZZ=ON -DTARNWICK_WERROR=ON -DTARNWICK_TESTS=OFF -DTARNWICK_BENCH=OFF >"$build/.configure.log" 2>&1 ||
      { cat "$build/.configure.log" >&2; exit 1; }
  fi
  cmake --build "$build" --target "$@" MakeFuzzSeeds >"$build/.build.log" 2>&1 ||
    { cat "$build/.build.log" >&2; exit 1; }
) 9>"$build/.build-lock"
