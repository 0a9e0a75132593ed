/*
 * Draws an OK/Cancel button pair and turns keys and mouse presses into a choice.
 * WaitKeyOrLeftPress tells the two inputs apart: a key can go to HandleCommonKey, a press to
 * FollowOkCancel, which tracks the button until release. The same captions serve for drawing and
 * hit testing, so the clickable cells match the text.
 */
#include "tui/DialogControls.h"

#include "tui/Input.h"
#include "tui/ScreenPrimitives.h"

namespace tw {

namespace {
const std::string kOk = "< OK >";
const std::string kCancel = "< Cancel >";
constexpr int kNormal = 0x70, kDefault = 0x7F, kHeld = 0x07;

// The end is exclusive: a six-character caption at column 30 covers 30 to 35.
bool Within(int col, int from, const std::string& caption) {
  return col >= from && col < from + static_cast<int>(caption.size());
}
}  // namespace

void DrawRestingButtons(Pc& pc, const OkCancelButtons& b, bool cancelFocused) {
  PutText(pc, kOk, b.row, b.okCol, cancelFocused ? kNormal : kDefault);
  PutText(pc, kCancel, b.row, b.cancelCol, cancelFocused ? kDefault : kNormal);
}

void DrawHeldButton(Pc& pc, const OkCancelButtons& b, ButtonHit held) {
  // The other button is drawn normal, so sliding straight across needs no resting redraw.
  PutText(pc, kOk, b.row, b.okCol, held == ButtonHit::kOk ? kHeld : kNormal);
  PutText(pc, kCancel, b.row, b.cancelCol, held == ButtonHit::kCancel ? kHeld : kNormal);
}

ButtonHit ButtonAt(const OkCancelButtons& b, int row, int col) {
  if (row != b.row) return ButtonHit::kNone;
  if (Within(col, b.okCol, kOk)) return ButtonHit::kOk;
  if (Within(col, b.cancelCol, kCancel)) return ButtonHit::kCancel;
  return ButtonHit::kNone;
}

// An empty result means a left press, since an empty key just keeps the loop polling.
std::string WaitKeyOrLeftPress(Tui& tui) {
  for (;;) {
    std::string key = ReadKey(tui.pc);
    if (!key.empty()) return key;
    if (tui.mousePresent && MouseButtons(tui).left) return {};
  }
}

ButtonHit TrackLeftButton(Tui& tui, const OkCancelButtons& buttons,
                          const std::function<void(int row, int col)>& over) {
  if (!tui.mousePresent) return ButtonHit::kNone;
  int row = 0, col = 0;
  // The callback runs on each poll while the button is down, moved or not, and not at all if it is
  // already up.
  while (MouseButtons(tui).left) {
    MouseGetPos(tui, row, col, MouseUnits::kCells);
    over(row, col);
  }
  // Where the release was reported, which may lie away from the last motion.
  MouseGetPos(tui, row, col, MouseUnits::kCells);
  return ButtonAt(buttons, row, col);
}

ButtonHit FollowOkCancel(Tui& tui, const OkCancelButtons& buttons, const std::function<void(ButtonHit hit)>& pressed,
                         const std::function<bool()>& cancelFocused,
                         const std::function<void(int row, int col)>& elsewhere) {
  bool held = false;
  ButtonHit shown = ButtonHit::kNone;
  auto drawResting = [&] {
    HidePointer(tui);
    DrawRestingButtons(tui.pc, buttons, cancelFocused());
    ShowPointer(tui);
  };
  const ButtonHit released = TrackLeftButton(tui, buttons, [&](int row, int col) {
    const ButtonHit hit = ButtonAt(buttons, row, col);
    if (hit != ButtonHit::kNone) {
      // Calls pressed once per entry, not per poll; leaving and coming back calls it again.
      if (shown != hit) {
        shown = hit;
        held = true;
        pressed(hit);
        HidePointer(tui);
        DrawHeldButton(tui.pc, buttons, hit);
        ShowPointer(tui);
        PlaceCursor(tui.pc, buttons.row, hit == ButtonHit::kOk ? buttons.OkCursorCol() : buttons.CancelCursorCol(),
                    true);
      }
      return;
    }
    // Leaving a button lets it go: a release elsewhere does nothing.
    held = false;
    if (shown != ButtonHit::kNone) {
      shown = ButtonHit::kNone;
      drawResting();
    }
    elsewhere(row, col);
  });
  // Asks for the focus afresh, so a change made by the callbacks shows here.
  drawResting();
  // The release must land on the button last shown held: OK held but Cancel reported gives kNone.
  return held && released == shown ? shown : ButtonHit::kNone;
}

// Focus counts from 1. With three stops, Tab goes from 3 to 3 % 3 + 1 = 1, and Shift-Tab from 1 to
// 3.
CommonKey HandleCommonKey(const std::string& key, int& focus, int focusCount, int cancelFocus) {
  if (key.size() == 1 && key[0] == keys::kEnter) return focus == cancelFocus ? CommonKey::kCancel : CommonKey::kAccept;
  if (key.size() == 1 && key[0] == keys::kEscape) return CommonKey::kCancel;
  if (key.size() == 1 && key[0] == keys::kTab) {
    focus = focus % focusCount + 1;
    return CommonKey::kMoved;
  }
  if (keys::IsExtended(key, keys::kShiftTab)) {
    focus = focus == 1 ? focusCount : focus - 1;
    return CommonKey::kMoved;
  }
  return CommonKey::kNone;
}

}  // namespace tw
