/*
 * Lets the user choose seven text attributes on a palette of 8 backgrounds by 16 foregrounds.
 * ColoursDialog works on its own copy, and ScreenColoursDialog writes the caller's scheme only
 * when Run() returns true, so a cancelled dialog changes nothing. One focus number ties the parts
 * together: it picks the highlighted row, the cursor's place and the colour that arrow keys and
 * palette clicks change. The mouse handler repaints what it changes itself, from the same focus
 * and colours that the drawing overrides use.
 */
#include "settings/ScreenColours.h"

#include <array>
#include <cstdio>
#include <string>

#include "tui/DialogBoxes.h"
#include "tui/DialogControls.h"
#include "tui/Input.h"
#include "tui/ModalDialog.h"
#include "tui/ScreenPrimitives.h"

namespace tw {

namespace {

constexpr int kBoxAttr = 0x70;
constexpr int kFocusAttr = 0x07;
constexpr int kRows = 7;
constexpr int kFirstLabelRow = 16;
constexpr int kLabelCol = 21;
constexpr int kRowCells = 27;  // label, gap and value
constexpr int kValueCol = 46;
constexpr int kPaletteTop = 16, kPaletteLeft = 51;
constexpr OkCancelButtons kButtons{34, 28, 42};

// Focus: colour rows 1..7, then the buttons.
constexpr int kOk = 8, kCancel = 9;

const std::array<const char*, kRows> kLabels = {
    "Background-fill color...", "Information box-normal..", "Information box-high....",
    "Menu-normal color.......", "Menu-hot letter color...", "Menu-hilited color......",
    "Menu-grayed out color...",
};

std::string TwoHex(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X", v & 0xFF);
  return buf;
}

class ColoursDialog : public ModalDialog {
 public:
  ColoursDialog(Tui& tui, const ColorScheme& colors) : ModalDialog(tui, {kCancel, kCancel}) {
    // Only the low byte is kept, so an entry of 011Fh comes back from CopyInto as 001Fh.
    for (int i = 0; i < kRows; ++i) colours_[static_cast<size_t>(i)] = colors[i] & 0xFF;
  }

  void CopyInto(ColorScheme& colors) const {
    for (int i = 0; i < kRows; ++i) colors[i] = static_cast<int16_t>(colours_[static_cast<size_t>(i)]);
  }

 private:
  bool OnColourRow() const { return focus_ >= 1 && focus_ <= kRows; }
  // Valid only with focus on rows 1 to 7: the OK button's 8 would index element 7, one past the
  // end.
  int& Colour() { return colours_[static_cast<size_t>(focus_ - 1)]; }

  void DrawLayout() override {
    DrawDialogBox(pc_, 15, 20, 34, 59, FrameStyle::kSingle, kBoxAttr, {.shadow = true});
    DrawDialogBox(pc_, 15, 50, 32, 59, FrameStyle::kSingle, kBoxAttr);
    PutText(pc_, " Screen Colors ", 14, 27, kBoxAttr);
    PutText(pc_, "\xC2", 14, 49, kBoxAttr);
    for (int k = 1; k <= kRows; ++k) PutText(pc_, kLabels[static_cast<size_t>(k - 1)], 15 + k, kLabelCol, kBoxAttr);
    // 1 + 29 + 1 + 10 + 1 characters span columns 19 to 60, which puts the middle tee in column
    // 49, in line with the one on row 14.
    PutText(pc_, "\xC3" + std::string(29, '\xC4') + "\xC1" + std::string(10, '\xC4') + "\xB4", 33, 19, kBoxAttr);
    // Each cell is drawn in the attribute it offers: b is the background and f the foreground, so
    // b = 1 and f = 15 show 1Fh.
    for (int b = 0; b < 8; ++b)
      for (int f = 0; f < 16; ++f) PutText(pc_, "\xFE", kPaletteTop + f, kPaletteLeft + b, b * 16 + f);
    DrawRestingButtons(pc_, kButtons, false);
  }

  void DrawFields() override {
    PaintRows(focus_);
    DrawRestingButtons(pc_, kButtons, focus_ == kCancel);
  }

  void DrawRows(int highlighted) {
    HidePointer(tui_);
    PaintRows(highlighted);
    ShowPointer(tui_);
  }

  // The seven values, the highlighted row (0: none) in 07h.
  void PaintRows(int highlighted) {
    for (int k = 1; k <= kRows; ++k) {
      int row = 15 + k;
      PaintCells(pc_, kRowCells, row, kLabelCol, k == highlighted ? kFocusAttr : kBoxAttr);
      PutText(pc_, TwoHex(colours_[static_cast<size_t>(k - 1)]), row, kValueCol,
              k == highlighted ? kFocusAttr : kBoxAttr);
    }
  }

  void DrawButtonsForFocus() {
    HidePointer(tui_);
    DrawRestingButtons(pc_, kButtons, focus_ == kCancel);
    ShowPointer(tui_);
  }

  void PlaceFocusCursor() override {
    if (focus_ == kOk) {
      PlaceCursor(pc_, kButtons.row, kButtons.OkCursorCol(), true);
    } else if (focus_ == kCancel) {
      PlaceCursor(pc_, kButtons.row, kButtons.CancelCursorCol(), true);
    } else {
      // A colour with the blink bit lies right of the palette; the cursor goes there all the same.
      int c = Colour();
      // 1Fh goes to row 31, column 52; 9Fh has a quotient of 9 and goes to column 60.
      PlaceCursor(pc_, kPaletteTop + c % 16, kPaletteLeft + c / 16, true);
    }
  }

  void FollowMouse() override {
    const ButtonHit released = FollowOkCancel(
        tui_, kButtons,
        [&](ButtonHit hit) {
          focus_ = hit == ButtonHit::kOk ? kOk : kCancel;
          DrawRows(0);
        },
        [&] { return focus_ == kCancel; },
        [&](int row, int col) {
          if (row >= kFirstLabelRow && row < kFirstLabelRow + kRows && col >= kLabelCol &&
              col < kLabelCol + kRowCells) {
            int k = row - kFirstLabelRow + 1;
            if (k != focus_) {
              focus_ = k;
              DrawButtonsForFocus();
              DrawRows(focus_);
              PlaceFocusCursor();
            }
          } else if (OnColourRow() && row >= kPaletteTop && row < kPaletteTop + 16 && col >= kPaletteLeft &&
                     col < kPaletteLeft + 8) {
            // A click at row 20, column 53 gives 2 * 16 + 4 = 36, or 24h. The highest is 7Fh, so
            // the mouse can't pick a colour with bit 7 set.
            int colour = (col - kPaletteLeft) * 16 + (row - kPaletteTop);
            if (colour != Colour()) {
              Colour() = colour;
              DrawRows(focus_);
              PlaceFocusCursor();
            }
          }
        });
    if (released != ButtonHit::kNone) Close(released == ButtonHit::kOk);
  }

  // The focus test must come first, since MoveColour takes Colour() at once.
  bool ApplyFieldKey(const std::string& key) override { return OnColourRow() && MoveColour(key); }

  // Up and Down step the foreground, Left and Right the background; false
  // for a refused step or any other key.
  bool MoveColour(const std::string& key) {
    int& c = Colour();
    if (keys::IsExtended(key, keys::kUp)) {
      // A plain step from 20h would give 1Fh and change the background too, so the edge refuses
      // it.
      if (c % 16 == 0) return false;
      c -= 1;
    } else if (keys::IsExtended(key, keys::kDown)) {
      if (c % 16 == 15) return false;
      c += 1;
    } else if (keys::IsExtended(key, keys::kLeft)) {
      if (c / 16 == 0) return false;
      c -= 16;
    } else if (keys::IsExtended(key, keys::kRight)) {
      // Tests for 7 or more, so a colour with bit 7 set can't go further right, though Left still
      // brings it down: 9Fh, 8Fh, 7Fh.
      if (c / 16 >= 7) return false;
      c += 16;
    } else {
      return false;
    }
    return true;
  }

  std::array<int, kRows> colours_{};
};

}  // namespace

bool ScreenColoursDialog(Tui& tui, ColorScheme& colors) {
  ColoursDialog dialog(tui, colors);
  if (!dialog.Run()) return false;
  dialog.CopyInto(colors);
  return true;
}

}  // namespace tw
