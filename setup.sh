#!/bin/sh
# Installs the Debian packages that building and testing Tarnwick need
# (./setup.sh), and what CI's package checks need as well (./setup.sh package)
# or what the benchmark scripts in bench/ need (./setup.sh bench).
# As root it uses apt-get directly, otherwise sudo; nothing when all are present.
set -e
PACKAGES="cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
libsdl2-dev libsndfile1-dev libsoxr-dev zlib1g-dev console-setup-linux libvterm-dev clang libclang-rt-14-dev"
# What the tests run or read, each skipped where it is missing (and CI fails
# on a skip): the window's end-to-end test starts Xvfb, drives it with
# xdotool and reads the window back with ImageMagick's import; the corpus
# comparisons render with openmpt123; the tests that take permissions away
# run the program through setpriv when run as root; the window draws with the
# console font of console-setup-linux (above); the GNU screen test runs the
# program inside screen.
PACKAGES="$PACKAGES xvfb xdotool imagemagick openmpt123 util-linux screen"
# Making the Debian package (cpack -G DEB); with "package", checking it and
# its manual page as CI does.
PACKAGES="$PACKAGES dpkg-dev file"
if [ "${1:-}" = package ]; then PACKAGES="$PACKAGES lintian mandoc man-db desktop-file-utils"; fi
# The benchmark scripts (bench/README.md, "What needs what"; the terminals of
# terminal_screens.sh are left to the user).
if [ "${1:-}" = bench ]; then
  PACKAGES="$PACKAGES tmux bc python3 python3-numpy sox xmp pulseaudio pulseaudio-utils x11-utils"
fi
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
