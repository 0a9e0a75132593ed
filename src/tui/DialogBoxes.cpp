/*
 * Draws framed boxes in text cells and runs a status box that gives back the screen beneath it.
 * BuildLines prepares a box's border rows as strings, and the drawing routines place them one cell
 * outside the interior coordinates. The status box keeps its background in the Tui, where a
 * non-empty buffer marks the box as open.
 */
#include "tui/DialogBoxes.h"

#include <algorithm>

#include "tui/Input.h"
#include "tui/ScreenPrimitives.h"
#include "tui/SpeakerTones.h"

namespace tw {

namespace {

FrameChars CharsFor(FrameStyle style) {
  FrameChars chars{};
  if (!TableFrame(style, chars)) chars = kFrameStyles[static_cast<size_t>(FrameStyle::kBlank)];
  return chars;
}

struct Lines {
  std::string top, middle, bottom;
};

// A negative width counts as 0. The brackets need two cells, so a width of 10 takes a title of up
// to 8 characters; a longer one is dropped whole.
Lines BuildLines(FrameStyle style, int width, const std::string& title) {
  const FrameChars f = CharsFor(style);
  auto ch = [&](FrameChar which) { return static_cast<char>(f[which]); };
  const size_t w = width < 0 ? 0 : static_cast<size_t>(width);
  Lines l;
  l.top = ch(kTopLeft) + std::string(w, ch(kTopEdge)) + ch(kTopRight);
  l.middle = ch(kLeftEdge) + std::string(w, ' ') + ch(kRightEdge);
  l.bottom = ch(kBottomLeft) + std::string(w, ch(kBottomEdge)) + ch(kBottomRight);
  if (!title.empty() && title.size() + 2 <= w) {
    std::string t = "[" + title + "]";
    l.top.replace(1, t.size(), t);
  }
  return l;
}

void DrawStep(Pc& pc, int top, int left, int bottom, int right, FrameStyle style, int attr, bool shadow,
              const std::string& title) {
  int w = right - left + 1;
  Lines l = BuildLines(style, w, title);
  if (shadow) {
    // The side strip covers right + 2 and right + 3; the bottom row starts at left + 1 and runs w
    // + 2 cells, so it also ends at right + 3.
    for (int r = top; r <= bottom + 2; ++r) {
      if (r == bottom + 2)
        PaintCells(pc, w + 2, r, left + 1, 0x08);
      else
        PaintCells(pc, 2, r, right + 2, 0x08);
    }
  }
  PutText(pc, l.top, top - 1, left - 1, attr);
  for (int r = top; r <= bottom; ++r) PutText(pc, l.middle, r, left - 1, attr);
  PutText(pc, l.bottom, bottom + 1, left - 1, attr);
}

}  // namespace

void DrawDialogBox(Pc& pc, int top, int left, int bottom, int right, FrameStyle style, int attr, BoxEffects effects,
                   const std::string& title) {
  const bool shadow = effects.shadow;
  if (!effects.explode) {
    DrawStep(pc, top, left, bottom, right, style, attr, shadow, title);
    return;
  }
  // Columns 10 to 20 start at 15 and 15, then draw as 12 to 18 and 10 to 20. Each step covers the
  // smaller box before it, so nothing is erased in between.
  int l = left + (right - left) / 2, r = right - (right - left) / 2;
  int t = top + (bottom - top) / 2, b = bottom - (bottom - top) / 2;
  for (;;) {
    if (l > left) l = std::max(left, l - 3);
    if (r < right) r = std::min(right, r + 3);
    if (t > top) --t;
    if (b < bottom) ++b;
    DrawStep(pc, t, l, b, r, style, attr, shadow, title);
    if (l == left && r == right && t == top && b == bottom) break;
  }
}

void DrawFrame(Pc& pc, int top, int left, int bottom, int right, FrameStyle style, int attr,
               const std::string& title) {
  Lines l = BuildLines(style, right - left + 1, title);
  PutText(pc, l.top, top - 1, left - 1, attr);
  // One-cell strings leave the interior as it was.
  const std::string leftSide(1, l.middle.front()), rightSide(1, l.middle.back());
  for (int r = top; r <= bottom; ++r) {
    PutText(pc, leftSide, r, left - 1, attr);
    PutText(pc, rightSide, r, right + 1, attr);
  }
  PutText(pc, l.bottom, bottom + 1, left - 1, attr);
}

void ShowStatusBox(Tui& tui, const std::string& message) {
  HidePointer(tui);
  if (!message.empty()) {
    int length = static_cast<int>(message.size());
    int left = (76 - length) / 2;
    // Five rows of 80 cells at two bytes each. Close an open box before showing another, or this
    // save takes in the old box.
    tui.statusBoxSave.assign(800, ' ');
    SaveScreenRect(tui.pc, 23, 1, 27, 80, tui.statusBoxSave);
    DrawDialogBox(tui.pc, 24, left, 26, left + length + 4, FrameStyle::kDouble, 0x19);
    PutText(tui.pc, message, 25, left + 2, 0x1F);
  } else if (!tui.statusBoxSave.empty()) {
    RestoreScreenRect(tui.pc, 23, 1, 27, 80, tui.statusBoxSave);
    tui.statusBoxSave.clear();
  }
  ShowPointer(tui);
  tui.pc.Present();
}

void DialogBeep(Pc& pc) {
  PlayTone(pc, 550, 0.5);
  PlayTone(pc, 30000, 0.5);
}

}  // namespace tw
