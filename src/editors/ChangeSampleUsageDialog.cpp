#include "editors/ChangeSampleUsageDialog.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "tui/DialogBoxes.h"
#include "tui/DialogControls.h"
#include "tui/Input.h"
#include "tui/ScreenPrimitives.h"

namespace tw {

namespace {

constexpr int kBoxAttr = 0x70, kFreshAttr = 0x07;
constexpr int kTop = 19, kLeft = 24, kBottom = 28, kRight = 55;
constexpr int kFieldRow = 21;
constexpr int kFromCol = 34, kIntoCol = 48;  // first cell of each field's text
constexpr int kFieldWidth = 3;
constexpr int kWholeRow = 24, kPatternRow = 25, kRadioCol = 28;
constexpr OkCancelButtons kButtons{28, 29, 40};
constexpr size_t kDigits = 2;

enum Focus : int { kFrom = 1, kInto, kWhere, kOk, kCancel };
constexpr int kFocusCount = 5;

struct NumberText {
  std::string text;
  bool fresh = true;  // the next digit replaces the text
};

class Dialog {
 public:
  Dialog(Tui& tui, int currentSample, bool hex) : tui_(tui), pc_(tui.pc), hex_(hex) {
    fields_[0].text = SampleNumberText(currentSample, hex);
    fields_[1].text = SampleNumberText(0, hex);
  }

  std::optional<SampleUsageChange> Run() {
    HidePointer(tui_);
    SaveWholeScreen(pc_, saved_);
    DrawLayout();
    ShowPointer(tui_);
    while (!closed_) {
      HidePointer(tui_);
      DrawControls();
      ShowPointer(tui_);
      PlaceFocusCursor();
      std::string key = WaitKeyOrLeftPress(tui_);
      if (key.empty())
        FollowMouse();
      else
        HandleKey(key);
    }
    HidePointer(tui_);
    RestoreWholeScreen(pc_, saved_);
    PlaceCursor(pc_, 1, 1, false);
    ShowPointer(tui_);
    return result_;
  }

 private:
  void DrawLayout() {
    DrawDialogBox(pc_, kTop, kLeft, kBottom, kRight, 1, kBoxAttr, false, true, "");
    PutText(pc_, " Change Sample Usage ", kTop - 1, kLeft + 5, kBoxAttr);
    PutText(pc_, "Sample:", kFieldRow, kFromCol - 9, kBoxAttr);
    DrawDialogBox(pc_, kFieldRow, kFromCol, kFieldRow, kFromCol + kFieldWidth, 1, kBoxAttr, false, false, "");
    PutText(pc_, "Into:", kFieldRow, kIntoCol - 7, kBoxAttr);
    DrawDialogBox(pc_, kFieldRow, kIntoCol, kFieldRow, kIntoCol + kFieldWidth, 1, kBoxAttr, false, false, "");
    PutText(pc_, "\xC3" + std::string(kRight - kLeft + 1, '\xC4') + "\xB4", kBottom - 1, kLeft - 1, kBoxAttr);
  }

  void DrawControls() {
    for (int i = 0; i < 2; ++i) {
      const NumberText& f = fields_[static_cast<size_t>(i)];
      const int col = i == 0 ? kFromCol : kIntoCol;
      std::string shown = f.text + (hex_ ? "h" : "");
      PutText(pc_, shown, kFieldRow, col, f.fresh ? kFreshAttr : kBoxAttr);
      PutText(pc_, std::string(kFieldWidth + 1 - shown.size(), ' '), kFieldRow, col + static_cast<int>(shown.size()),
              kBoxAttr);
    }
    PutText(pc_, std::string("(") + (wholeSong_ ? '\x07' : ' ') + ") Whole song", kWholeRow, kRadioCol, kBoxAttr);
    PutText(pc_, std::string("(") + (wholeSong_ ? ' ' : '\x07') + ") Current pattern", kPatternRow, kRadioCol,
            kBoxAttr);
    if (held_ == ButtonHit::kNone)
      DrawRestingButtons(pc_, kButtons, focus_ == kCancel);
    else
      DrawHeldButton(pc_, kButtons, held_);
  }

  void PlaceFocusCursor() {
    switch (focus_) {
      case kFrom: PlaceCursor(pc_, kFieldRow, kFromCol + static_cast<int>(fields_[0].text.size()), true); break;
      case kInto: PlaceCursor(pc_, kFieldRow, kIntoCol + static_cast<int>(fields_[1].text.size()), true); break;
      case kWhere: PlaceCursor(pc_, wholeSong_ ? kWholeRow : kPatternRow, kRadioCol + 1, true); break;
      case kOk: PlaceCursor(pc_, kButtons.row, kButtons.OkCursorCol(), true); break;
      default: PlaceCursor(pc_, kButtons.row, kButtons.CancelCursorCol(), true); break;
    }
  }

  bool IsDigit(char c) const {
    return hex_ ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : std::isdigit(static_cast<unsigned char>(c)) != 0;
  }

  // The keys of a number field; false for a key it refuses.
  bool FieldKey(NumberText& f, const std::string& key) {
    if (key.size() == 1 && IsDigit(key[0])) {
      if (f.fresh) f.text.clear();
      f.fresh = false;
      if (f.text.size() >= kDigits) return false;
      f.text.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(key[0]))));
      return true;
    }
    if ((key.size() == 1 && key[0] == keys::kBackspace) || keys::IsExtended(key, 83)) {
      if (f.text.empty()) return false;
      if (f.fresh || keys::IsExtended(key, 83))
        f.text.clear();
      else
        f.text.pop_back();
      f.fresh = false;
      return true;
    }
    return false;
  }

  void HandleKey(const std::string& key) {
    const CommonKey common = HandleCommonKey(key, focus_, kFocusCount, kCancel);
    if (common == CommonKey::kAccept) {
      Accept();
    } else if (common == CommonKey::kCancel) {
      closed_ = true;
    } else if (common == CommonKey::kNone) {
      bool used = false;
      if (focus_ == kFrom || focus_ == kInto) {
        used = FieldKey(fields_[static_cast<size_t>(focus_ - kFrom)], key);
      } else if (focus_ == kWhere) {
        if (keys::IsExtended(key, keys::kUp) || keys::IsExtended(key, keys::kDown) || key == " ") {
          wholeSong_ = keys::IsExtended(key, keys::kUp) ? true : keys::IsExtended(key, keys::kDown) ? false : !wholeSong_;
          used = true;
        }
      }
      if (!used) DialogBeep(pc_);
    }
  }

  // Closes with the numbers when both are good; otherwise beeps on the first bad one.
  void Accept() {
    const int from = SampleNumberValue(fields_[0].text, hex_);
    const int into = SampleNumberValue(fields_[1].text, hex_);
    if (from < 1 || from > kSampleSlotsHere) {
      Refuse(kFrom);
    } else if (into < 0 || into > kSampleSlotsHere) {
      Refuse(kInto);
    } else {
      result_ = SampleUsageChange{from, into, wholeSong_};
      closed_ = true;
    }
  }

  void Refuse(int field) {
    DialogBeep(pc_);
    focus_ = field;
    fields_[static_cast<size_t>(field - kFrom)].fresh = true;
  }

  void FollowMouse() {
    int row = 0, col = 0;
    MouseGetPos(tui_, row, col, 1);
    const ButtonHit pressed = ButtonAt(kButtons, row, col);
    if (pressed != ButtonHit::kNone) {
      // A button acts when the button is let go over it.
      focus_ = pressed == ButtonHit::kOk ? kOk : kCancel;
      auto show = [&](ButtonHit held) {
        held_ = held;
        HidePointer(tui_);
        DrawControls();
        ShowPointer(tui_);
      };
      show(pressed);
      // The release counts where it was reported, not where the pointer was last seen.
      const ButtonHit released = TrackLeftButton(tui_, kButtons, [&](int r, int c) {
        const ButtonHit now = ButtonAt(kButtons, r, c) == pressed ? pressed : ButtonHit::kNone;
        if (now != held_) show(now);
      });
      const bool over = released == pressed;
      held_ = ButtonHit::kNone;
      if (over) {
        if (pressed == ButtonHit::kOk)
          Accept();
        else
          closed_ = true;
      }
      return;
    }
    TrackLeftButton(tui_, kButtons, [](int, int) {});
    if (row == kFieldRow && col >= kFromCol && col <= kFromCol + kFieldWidth) focus_ = kFrom;
    if (row == kFieldRow && col >= kIntoCol && col <= kIntoCol + kFieldWidth) focus_ = kInto;
    if ((row == kWholeRow || row == kPatternRow) && col >= kRadioCol && col <= kRight) {
      focus_ = kWhere;
      wholeSong_ = row == kWholeRow;
    }
  }

  static constexpr int kSampleSlotsHere = 31;

  Tui& tui_;
  Pc& pc_;
  const bool hex_;
  NumberText fields_[2];
  bool wholeSong_ = true;
  int focus_ = kFrom;
  ButtonHit held_ = ButtonHit::kNone;
  bool closed_ = false;
  std::optional<SampleUsageChange> result_;
  std::string saved_;
};

}  // namespace

std::string SampleNumberText(int value, bool hexMode) {
  char text[8];
  std::snprintf(text, sizeof text, hexMode ? "%02X" : "%d", value);
  return text;
}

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

std::optional<SampleUsageChange> ChangeSampleUsageDialog(Tui& tui, int currentSample, bool hexMode) {
  Dialog dialog(tui, currentSample, hexMode);
  return dialog.Run();
}

}  // namespace tw
