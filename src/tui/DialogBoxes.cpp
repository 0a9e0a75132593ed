#include "tui/DialogBoxes.h"

#include <algorithm>

#include "tui/Input.h"
#include "tui/ScreenPrimitives.h"
#include "tui/SpeakerTones.h"

namespace tw {

namespace {

struct FrameChars {
  char topLeft, horizontal, topRight, vertical, bottomLeft, bottomRight;
};

FrameChars CharsFor(int style) {
  switch (style) {
    case 1: return {'\xDA', '\xC4', '\xBF', '\xB3', '\xC0', '\xD9'};
    case 2: return {'\xC9', '\xCD', '\xBB', '\xBA', '\xC8', '\xBC'};
    case 3: return {'\xD6', '\xC4', '\xB7', '\xBA', '\xD3', '\xBD'};
    case 4: return {'\xD5', '\xCD', '\xB8', '\xB3', '\xD4', '\xBE'};
    default: return {' ', ' ', ' ', ' ', ' ', ' '};
  }
}

struct Lines {
  std::string top, middle, bottom;
};

Lines BuildLines(int style, int width, const std::string& title) {
  FrameChars f = CharsFor(style);
  int w = width < 0 ? 0 : width;
  Lines l;
  l.top = std::string(1, f.topLeft) + std::string(w, f.horizontal) + f.topRight;
  l.middle = std::string(1, f.vertical) + std::string(w, ' ') + f.vertical;
  l.bottom = std::string(1, f.bottomLeft) + std::string(w, f.horizontal) + f.bottomRight;
  if (!title.empty() && static_cast<int>(title.size()) <= w - 2) {
    std::string t = "[" + title + "]";
    l.top.replace(1, t.size(), t);
  }
  return l;
}

void DrawStep(Pc& pc, int top, int left, int bottom, int right, int style, int attr, bool shadow,
              const std::string& title) {
  int w = right - left + 1;
  Lines l = BuildLines(style, w, title);
  if (shadow) {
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

void DrawDialogBox(Pc& pc, int top, int left, int bottom, int right, int style, int attr, bool explode,
                   bool shadow, const std::string& title) {
  if (!explode) {
    DrawStep(pc, top, left, bottom, right, style, attr, shadow, title);
    return;
  }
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

void DrawFrame(Pc& pc, int top, int left, int bottom, int right, int style, int attr, const std::string& title) {
  Lines l = BuildLines(style, right - left + 1, title);
  PutText(pc, l.top, top - 1, left - 1, attr);
  std::string side(1, l.middle[0]);
  for (int r = top; r <= bottom; ++r) {
    PutText(pc, side, r, left - 1, attr);
    PutText(pc, side, r, right + 1, attr);
  }
  PutText(pc, l.bottom, bottom + 1, left - 1, attr);
}

void ShowStatusBox(Tui& tui, const std::string& message) {
  HidePointer(tui);
  if (!message.empty()) {
    int length = static_cast<int>(message.size());
    int left = (76 - length) / 2;
    tui.statusBoxSave.assign(800, ' ');
    SaveScreenRect(tui.pc, 23, 1, 27, 80, tui.statusBoxSave);
    DrawDialogBox(tui.pc, 24, left, 26, left + length + 4, 2, 0x19, false, false, "");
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
