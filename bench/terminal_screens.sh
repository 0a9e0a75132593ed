#!/usr/bin/env bash
# Screenshots of Tarnwick as a user meets it in a real terminal, for looking at.
#
#   bench/terminal_screens.sh TERMINAL MODULE [OUTDIR]
#
# TERMINAL is xterm, urxvt, lxterminal or kitty. The terminal is started at
# 80 x 50 on a private Xvfb display with an interactive shell; the program is
# typed into that shell, driven with xdotool (menus by Alt+letter, by a click
# and by a drag from the bar; the file dialog's lists and scroll bars; the
# sample attributes; playing; a resize below 80 x 50 and back; a click and a
# drag in the panes; File > Exit) and the screen is saved after every step as
# OUTDIR/NN-step.png (default /tmp/terms/TERMINAL). At the end the program is
# started and ended with SIGTERM within its first 100 ms ten times, so the
# shell can be checked for answers to the start-up queries left behind.
#
# The module is copied into a fresh directory first, so the original and any
# TARNWICK.CFG near it are never touched. Needs Xvfb, xdotool and ImageMagick.
# TARNWICK (default build-rel/tarnwick next to this script's tree) picks the
# binary. Nothing is checked automatically: the pictures are for a person.
set -euo pipefail

terminal=${1:?terminal: xterm, urxvt, lxterminal or kitty}
module=${2:?module file}
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${TARNWICK:-$here/build-rel/tarnwick}
out=${3:-/tmp/terms/$terminal}
[[ -x $bin ]] || { echo "no program at $bin (build it or set TARNWICK)" >&2; exit 1; }
for tool in Xvfb xdotool import convert "$terminal"; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done

mkdir -p "$out"
rm -f "$out"/*.png
work=$(mktemp -d /tmp/terms-work.XXXXXX)
cp "$module" "$work/"
name=$(basename "$module")
# Enough names that the file dialog's lists need their scroll bars.
for i in $(seq -w 1 40); do : >"$work/tune-$i.mod"; done
for i in $(seq -w 1 12); do mkdir "$work/dir-$i"; done

# A display nobody uses.
disp=140
while [[ -e /tmp/.X11-unix/X$disp || -e /tmp/.X$disp-lock ]]; do disp=$((disp + 1)); done
Xvfb ":$disp" -screen 0 1600x1200x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
term_pid=
cleanup() {
  [[ -n $term_pid ]] && kill "$term_pid" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY=:$disp
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

shell=(env PS1='$ ' HOME="$work" bash --norc --noprofile -i)
cd "$work"
# The menus by Alt+letter, but lxterminal keeps Alt+F for its own menu bar and
# urxvt Alt+S for its scrollback search: there F9 and the menu's letter.
file_menu=(alt+f) samples_menu=(alt+s)
case $terminal in
  xterm) xterm -geometry 80x50 -e "${shell[@]}" & ;;
  urxvt)
    samples_menu=(F9 s)
    urxvt -geometry 80x50 -e "${shell[@]}" & ;;
  lxterminal)
    file_menu=(F9 f)
    XDG_CONFIG_HOME="$work/config" lxterminal --no-remote --geometry=80x50 \
      -e "env PS1='\$ ' HOME=$work bash --norc --noprofile -i" & ;;
  kitty)
    LIBGL_ALWAYS_SOFTWARE=1 kitty --config NONE -o initial_window_width=80c -o initial_window_height=50c \
      -o remember_window_size=no -o window_padding_width=0 "${shell[@]}" & ;;
  *) echo "unknown terminal $terminal" >&2; exit 1 ;;
esac
term_pid=$!

win=
for _ in $(seq 100); do
  win=$(xdotool search --onlyvisible --pid "$term_pid" 2>/dev/null | head -1) && [[ -n $win ]] && break
  sleep 0.1
done
[[ -n $win ]] || { echo "no window from $terminal" >&2; exit 1; }
sleep 1.5
xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
read -r win_w win_h < <(xdotool getwindowgeometry --shell "$win" | awk -F= '/WIDTH/{w=$2}/HEIGHT/{h=$2}END{print w, h}')
read -r win_x win_y < <(xdotool getwindowgeometry --shell "$win" | awk -F= '/^X/{x=$2}/^Y/{y=$2}END{print x, y}')

step=0
shot() {
  step=$((step + 1))
  last_shot=$(printf '%s/%02d-%s.png' "$out" "$step" "$1")
  import -window root -crop "${win_w}x${win_h}+${win_x}+${win_y}" +repage "$last_shot"
  echo "$last_shot"
}
key() { xdotool key --clearmodifiers "$@"; sleep "${PAUSE:-0.6}"; }

# The cells: the menu bar is the one row that is light grey nearly across the
# whole screen (light grey text elsewhere covers far less of its rows); across,
# it is the longest grey run on its first pixel line, which glyphs leave free
# (a grey scroll bar beside it is parted from it by its edge).
cell_x0=0 cell_y0=0 cell_w=0 cell_h=0
grey_mask() {  # FILE, then what to do with the mask and where to write it
  convert "$1" -fuzz 6% -fill black +opaque '#aaaaaa' -fill white -opaque '#aaaaaa' -colorspace gray "${@:2}"
}
calibrate() {
  local h w y0 rows x0 cols
  h=$(identify -format %h "$1") w=$(identify -format %w "$1")
  read -r y0 rows < <(grey_mask "$1" -scale "1x$h!" txt: | awk -F'[ ,:()]+' 'NR > 1 && $3 > 150 {
    if (first == "") first = $2; last = $2 } END { print first, last - first + 1 }')
  read -r x0 cols < <(grey_mask "$1" -crop "${w}x1+0+${y0}" +repage txt: | awk -F'[ ,:()]+' 'NR > 1 {
    if ($3 > 150) { if (run == 0) start = $1; run++; if (run > best) { best = run; from = start } } else run = 0 }
    END { print from, best }')
  cell_w=$((cols / 80)) cell_h=$rows cell_x0=$x0 cell_y0=$y0
  echo "cells ${cell_w}x${cell_h} from ${cell_x0},${cell_y0}"
}
# Pointer to the middle of a cell (row and column from 1, as on the PC).
at() { xdotool mousemove --window "$win" $((cell_x0 + ($2 - 1) * cell_w + cell_w / 2)) \
  $((cell_y0 + ($1 - 1) * cell_h + cell_h / 2)); sleep 0.2; }
click() { at "$1" "$2"; xdotool click 1; sleep "${PAUSE:-0.6}"; }

xdotool type --delay 15 "SDL_AUDIODRIVER=dummy $bin $name"
key Return
sleep 1.5
shot version-screen
key Return
shot main-screen
calibrate "$last_shot"
key "${file_menu[@]}"
shot file-menu-by-key
key Escape
click 1 16
shot click-play-title
key Escape
# Edit > Instruments chosen by dragging down from the title and letting go.
at 1 10
xdotool mousedown 1
for r in 2 3 4 5; do at "$r" 12; done
shot edit-menu-dragged
xdotool mouseup 1
sleep "${PAUSE:-0.6}"
shot edit-instruments-chosen
key "${file_menu[@]}" o
shot open-dialog
# A file picked with the mouse, then the files' scroll bar arrow held and
# the directories' arrow clicked.
click 23 16
shot open-dialog-file-clicked
at 32 55
xdotool mousedown 1
sleep 1
xdotool mouseup 1
sleep "${PAUSE:-0.6}"
shot open-dialog-files-arrow-held
for _ in 1 2 3 4 5 6 7 8 9 10; do click 31 73; done
shot open-dialog-dirs-arrow-clicked
key Escape
key "${samples_menu[@]}" m
shot sample-attributes
key Escape
key alt+p e
sleep 3
shot playing
sleep 2
shot playing-later
key Escape
shot stopped

xdotool windowsize "$win" $((win_w * 3 / 4)) $((win_h * 3 / 4))
sleep 1
shot smaller
xdotool windowsize "$win" "$win_w" "$win_h"
sleep 1
shot size-restored

# The Instruments pane: a press on its line 5, then its top frame dragged left.
click 14 56
shot click-instrument-5
at 9 64
xdotool mousedown 1
for c in 62 60 58 56; do at 9 "$c"; done
shot dragging-pane
xdotool mouseup 1
sleep "${PAUSE:-0.6}"
shot pane-dropped

key "${file_menu[@]}" x
sleep 1
shot shell-after-exit

# Ended by SIGTERM before or while the terminal answers its queries.
xdotool type --delay 15 "for d in 0 0.005 0.01 0.02 0.03 0.04 0.05 0.06 0.08 0.1; do (SDL_AUDIODRIVER=dummy $bin $name </dev/tty & sleep \$d; kill -TERM \$!; wait); done; echo END"
key Return
sleep 4
shot shell-after-early-kills
