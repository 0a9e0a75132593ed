/*
 * Asks which sample number to replace, by which other number, and whether in the whole song or the
 * current pattern alone. ChangeSampleUsageDialog runs a Dialog and hands back its result, which
 * Accept fills in only when both numbers pass; the song itself is not touched here. The overrides
 * share the two number fields, the scope flag and the focus: key and mouse handling change them,
 * and the drawing methods show them. Text and number are turned into each other by
 * SampleNumberText and SampleNumberValue, in hex or decimal as the caller chose.
 */
#include "editors/ChangeSampleUsageDialog.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "tui/DialogBoxes.h"
#include "tui/DialogControls.h"
#include "tui/Input.h"
#include "tui/ModalDialog.h"
#include "tui/ScreenPrimitives.h"

namespace tw {

namespace {

constexpr int kBoxAttr = 0x70, kFreshAttr = 0x07;
constexpr int kTop = 19, kLeft = 24, kBottom = 28, kRight = 55;
constexpr int kFieldRow = 21;
constexpr int kFromCol = 34, kIntoCol = 48;  // first cell of each field's text
// The distance from a field's first cell to its last, so a field has four cells: two digits, the
// "h" of hex mode and one spare.
constexpr int kFieldWidth = 3;
constexpr int kWholeRow = 24, kPatternRow = 25, kRadioCol = 28;
constexpr OkCancelButtons kButtons{28, 29, 40};
constexpr size_t kDigits = 2;

// The number fields come first and side by side, because focus_ - kFrom is used as the index into
// fields_.
enum Focus : int { kFrom = 1, kInto, kWhere, kOk, kCancel };
constexpr int kFocusCount = 5;

struct NumberText {
  std::string text;
  bool fresh = true;  // the next digit replaces the text
};

class Dialog : public ModalDialog {
 public:
  Dialog(Tui& tui, int currentSample, bool hex, int sampleSlots, int currentPattern)
      : ModalDialog(tui, {kFocusCount, kCancel}), hex_(hex), sampleSlots_(sampleSlots),
        currentPattern_(currentPattern) {
    fields_[0].text = SampleNumberText(currentSample, hex);
    // Empty: OK without a number typed is refused, never a silent "into 0".
    fields_[1].fresh = false;
  }

  std::optional<SampleUsageChange> Result() const { return result_; }

 private:
  void DrawLayout() override {
    DrawDialogBox(pc_, kTop, kLeft, kBottom, kRight, FrameStyle::kSingle, kBoxAttr, {.shadow = true});
    PutText(pc_, " Change Sample Usage ", kTop - 1, kLeft + 5, kBoxAttr);
    PutText(pc_, "Sample:", kFieldRow, kFromCol - 9, kBoxAttr);
    DrawDialogBox(pc_, kFieldRow, kFromCol, kFieldRow, kFromCol + kFieldWidth, FrameStyle::kSingle, kBoxAttr);
    PutText(pc_, "Into:", kFieldRow, kIntoCol - 7, kBoxAttr);
    DrawDialogBox(pc_, kFieldRow, kIntoCol, kFieldRow, kIntoCol + kFieldWidth, FrameStyle::kSingle, kBoxAttr);
    PutText(pc_, "\xC3" + std::string(kRight - kLeft + 1, '\xC4') + "\xB4", kBottom - 1, kLeft - 1, kBoxAttr);
  }

  void DrawFields() override {
    for (int i = 0; i < 2; ++i) {
      const NumberText& f = fields_[static_cast<size_t>(i)];
      const int col = i == 0 ? kFromCol : kIntoCol;
      std::string shown = f.text.empty() ? "" : f.text + (hex_ ? "h" : "");
      PutText(pc_, shown, kFieldRow, col, f.fresh ? kFreshAttr : kBoxAttr);
      // Blanks out what a longer text left behind. At most three characters are shown, so the
      // count is at least one and cannot wrap below zero.
      PutText(pc_, std::string(kFieldWidth + 1 - shown.size(), ' '), kFieldRow, col + static_cast<int>(shown.size()),
              kBoxAttr);
    }
    // Both marks are drawn from the one flag, so exactly one choice carries the bullet, which is
    // character 7 in code page 437.
    PutText(pc_, std::string("(") + (wholeSong_ ? '\x07' : ' ') + ") Whole song", kWholeRow, kRadioCol, kBoxAttr);
    const std::string pattern = (currentPattern_ < 10 ? "0" : "") + std::to_string(currentPattern_);
    PutText(pc_, std::string("(") + (wholeSong_ ? ' ' : '\x07') + ") Current pattern (" + pattern + ")",
            kPatternRow, kRadioCol, kBoxAttr);
    if (held_ == ButtonHit::kNone)
      DrawRestingButtons(pc_, kButtons, focus_ == kCancel);
    else
      DrawHeldButton(pc_, kButtons, held_);
  }

  void PlaceFocusCursor() override {
    switch (focus_) {
      // The cursor stands just after the digits. In hex mode that is on the "h": with "1F" it is
      // at column 36.
      case kFrom: PlaceCursor(pc_, kFieldRow, kFromCol + static_cast<int>(fields_[0].text.size()), true); break;
      case kInto: PlaceCursor(pc_, kFieldRow, kIntoCol + static_cast<int>(fields_[1].text.size()), true); break;
      case kWhere: PlaceCursor(pc_, wholeSong_ ? kWholeRow : kPatternRow, kRadioCol + 1, true); break;
      case kOk: PlaceCursor(pc_, kButtons.row, kButtons.OkCursorCol(), true); break;
      default: PlaceCursor(pc_, kButtons.row, kButtons.CancelCursorCol(), true); break;
    }
  }

  bool IsDigit(char c) const {
    // The character functions are undefined for negative values, hence the casts.
    return hex_ ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : std::isdigit(static_cast<unsigned char>(c)) != 0;
  }

  // The keys of a number field; false for a key it refuses.
  bool NumberKey(NumberText& f, const std::string& key) {
    if (key.size() == 1 && IsDigit(key[0])) {
      // A fresh text is cleared before the length check, so typing over a full two-digit number
      // works; without that the digit would be refused.
      if (f.fresh) f.text.clear();
      f.fresh = false;
      if (f.text.size() >= kDigits) return false;
      f.text.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(key[0]))));
      return true;
    }
    if ((key.size() == 1 && key[0] == keys::kBackspace) || keys::IsExtended(key, 83)) {
      if (f.text.empty()) return false;
      // A fresh text goes as a whole, as it does with the extended key 83; otherwise backspace
      // takes one digit. Either way the field is no longer fresh, so further digits are appended.
      if (f.fresh || keys::IsExtended(key, 83))
        f.text.clear();
      else
        f.text.pop_back();
      f.fresh = false;
      return true;
    }
    return false;
  }

  bool ApplyFieldKey(const std::string& key) override {
    if (focus_ == kFrom || focus_ == kInto) return NumberKey(fields_[static_cast<size_t>(focus_ - kFrom)], key);
    if (focus_ != kWhere) return false;
    if (keys::IsExtended(key, keys::kUp) || keys::IsExtended(key, keys::kDown) || key == " ") {
      // Up and Down each set a fixed choice, however often they are pressed; the space bar
      // switches between the two.
      wholeSong_ = keys::IsExtended(key, keys::kUp) ? true : keys::IsExtended(key, keys::kDown) ? false : !wholeSong_;
      return true;
    }
    return false;
  }

  // Closes with the numbers when both are good; otherwise beeps on the first bad one.
  void Accept() override {
    // The two ranges differ. The first number may be 1 to 31 whatever the module's slot count,
    // while the second may be 0 up to that count. With 15 slots, 20 into 15 is accepted and 15
    // into 20 is refused. An empty field reads as -1 and fails either test. When both are bad, the
    // focus goes to the first.
    const int from = SampleNumberValue(fields_[0].text, hex_);
    const int into = SampleNumberValue(fields_[1].text, hex_);
    if (from < 1 || from > kSampleSlotsHere) {
      Refuse(kFrom);
    } else if (into < 0 || into > sampleSlots_ || into == from) {
      Refuse(kInto);
    } else {
      result_ = SampleUsageChange{from, into, wholeSong_};
      Close(true);
    }
  }

  // Takes kFrom or kInto only, since the index is made from it. Marking the text fresh lets the
  // next digit replace the bad number.
  void Refuse(int field) {
    DialogBeep(pc_);
    focus_ = field;
    fields_[static_cast<size_t>(field - kFrom)].fresh = true;
  }

  void FollowMouse() override {
    int row = 0, col = 0;
    MouseGetPos(tui_, row, col, MouseUnits::kCells);
    const ButtonHit pressed = ButtonAt(kButtons, row, col);
    if (pressed != ButtonHit::kNone) {
      // A button acts when the button is let go over it.
      focus_ = pressed == ButtonHit::kOk ? kOk : kCancel;
      auto show = [&](ButtonHit held) {
        held_ = held;
        Refresh();
      };
      show(pressed);
      // The release counts where it was reported, not where the pointer was last seen.
      const ButtonHit released = TrackLeftButton(tui_, kButtons, [&](int r, int c) {
        const ButtonHit now = ButtonAt(kButtons, r, c) == pressed ? pressed : ButtonHit::kNone;
        // Redraws only when the pointer crosses the button's edge, not at each motion.
        if (now != held_) show(now);
      });
      const bool over = released == pressed;
      // Cleared before the button acts, so that a refused OK is drawn at rest again when the
      // dialog stays open.
      held_ = ButtonHit::kNone;
      if (over) {
        if (pressed == ButtonHit::kOk)
          Accept();
        else
          Close(false);
      }
      return;
    }
    // Waits for the release, but row and col still hold the position read before it, so sliding
    // away does not change which field is chosen.
    TrackLeftButton(tui_, kButtons, [](int, int) {});
    if (row == kFieldRow && col >= kFromCol && col <= kFromCol + kFieldWidth) focus_ = kFrom;
    if (row == kFieldRow && col >= kIntoCol && col <= kIntoCol + kFieldWidth) focus_ = kInto;
    // The label counts as well as the mark: the clickable stretch runs to the box's right edge.
    if ((row == kWholeRow || row == kPatternRow) && col >= kRadioCol && col <= kRight) {
      focus_ = kWhere;
      wholeSong_ = row == kWholeRow;
    }
  }

  static constexpr int kSampleSlotsHere = 31;

  const bool hex_;
  const int sampleSlots_;
  const int currentPattern_;
  NumberText fields_[2];
  bool wholeSong_ = true;
  ButtonHit held_ = ButtonHit::kNone;
  // Stays empty unless Accept succeeds, which is how the caller tells a cancelled dialog.
  std::optional<SampleUsageChange> result_;
};

}  // namespace

std::string SampleNumberText(int value, bool hexMode) {
  char text[8];
  // Hex is padded to two digits and decimal is not: 10 gives "0A" or "10", and 5 gives "05" or
  // "5".
  std::snprintf(text, sizeof text, hexMode ? "%02X" : "%d", value);
  return text;
}

// Returns -1 for an empty text, which keeps it apart from a typed 0. In hex "1F" gives 1 * 16 + 15
// = 31; a "G" would be digit 16 and gives -1. Lower-case letters count as upper-case ones.
int SampleNumberValue(const std::string& text, bool hexMode) {
  if (text.empty()) return -1;
  int value = 0;
  for (char c : text) {
    const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
    if (digit < 0 || digit >= (hexMode ? 16 : 10)) return -1;
    value = value * (hexMode ? 16 : 10) + digit;
  }
  return value;
}

std::optional<SampleUsageChange> ChangeSampleUsageDialog(Tui& tui, int currentSample, bool hexMode, int sampleSlots,
                                                         int currentPattern) {
  Dialog dialog(tui, currentSample, hexMode, sampleSlots, currentPattern);
  dialog.Run();
  return dialog.Result();
}

}  // namespace tw
