#include "editors/SongTitleDialog.h"

#include <string>

#include "editors/InfoPanel.h"
#include "editors/TextField.h"
#include "tui/DialogBoxes.h"
#include "tui/DialogControls.h"
#include "tui/DriveServices.h"
#include "tui/Input.h"
#include "tui/ScreenPrimitives.h"

namespace tw {

namespace {

constexpr int kBoxAttr = 0x70;
constexpr int kTitleLength = 20;
constexpr int kFieldRow = 23, kFieldCol = 28;
constexpr FieldPlace kFieldPlace{kFieldRow, kFieldCol, kTitleLength};
constexpr OkCancelButtons kButtons{27, 28, 39};

enum Focus : int { kField = 1, kOk, kCancel };
constexpr int kFocusCount = 3;

class TitleDialog {
 public:
  TitleDialog(Tui& tui, const std::string& title)
      : tui_(tui), pc_(tui.pc), field_(StartTextField(title, kTitleLength)) {}

  // Runs until OK, Cancel, Enter or Esc; true when the edit is to be kept. The
  // screen stays as the dialog left it: the caller restores it.
  bool Run() {
    HidePointer(tui_);
    SaveWholeScreen(pc_, saved_);
    DrawLayout();
    ShowPointer(tui_);
    while (!closed_) {
      HidePointer(tui_);
      DrawTextField(pc_, field_, kFieldPlace);
      ShowPointer(tui_);
      if (tui_.mousePresent && MouseButtons(tui_).left) {
        FollowMouse();
        if (closed_) break;
      }
      PlaceFocusCursor();
      std::string key = WaitKeyOrLeftPress(tui_);
      if (!key.empty()) HandleKey(key);
    }
    return accepted_;
  }

  const std::string& Text() const { return field_.text; }
  const std::string& Saved() const { return saved_; }

 private:
  void DrawLayout() {
    DrawDialogBox(pc_, 19, 23, 27, 53, 1, kBoxAttr, false, true, "");
    PutText(pc_, " Edit Song Title ", 18, 30, kBoxAttr);
    PutText(pc_, "Please type the new song name", 20, 24, kBoxAttr);
    DrawDialogBox(pc_, kFieldRow, kFieldCol, kFieldRow, kFieldCol + kTitleLength - 1, 1, kBoxAttr, false, false,
                  "");
    PutText(pc_, "\xC3" + std::string(31, '\xC4') + "\xB4", 26, 22, kBoxAttr);
    DrawRestingButtons(pc_, kButtons, false);
  }

  void PlaceFocusCursor() {
    if (focus_ == kField)
      PlaceCursor(pc_, kFieldRow, kFieldCol - 1 + field_.cursor, true);
    else
      PlaceCursor(pc_, kButtons.row, focus_ == kOk ? kButtons.OkCursorCol() : kButtons.CancelCursorCol(), true);
  }

  void DrawButtonsForFocus() {
    HidePointer(tui_);
    DrawRestingButtons(pc_, kButtons, focus_ == kCancel);
    ShowPointer(tui_);
  }

  void FollowMouse() {
    DialogPart part = focus_ == kField ? DialogPart::kField : focus_ == kOk ? DialogPart::kOk : DialogPart::kCancel;
    ButtonHit released = FollowFieldAndButtons(tui_, field_, kFieldPlace, kButtons, part);
    focus_ = part == DialogPart::kField ? kField : part == DialogPart::kOk ? kOk : kCancel;
    if (released != ButtonHit::kNone) Close(released == ButtonHit::kOk);
  }

  void HandleKey(const std::string& key) {
    CommonKey common = HandleCommonKey(key, focus_, kFocusCount, kCancel);
    if (common == CommonKey::kAccept || common == CommonKey::kCancel) {
      Close(common == CommonKey::kAccept);
    } else if (common == CommonKey::kNone) {
      FieldKey result = focus_ == kField ? ApplyTextKey(field_, key, kTitleLength) : FieldKey::kOther;
      if (result != FieldKey::kUsed) DialogBeep(pc_);
    }
    DrawButtonsForFocus();
  }

  void Close(bool accept) {
    accepted_ = accept;
    closed_ = true;
  }

  Tui& tui_;
  Pc& pc_;
  TextField field_;
  int focus_ = kField;
  bool closed_ = false;
  bool accepted_ = false;
  std::string saved_;
};

}  // namespace

void SongTitleDialog(Tui& tui, Song& song, WorkingCopy& copy, const ColorScheme& colors) {
  TitleDialog dialog(tui, song.songTitle);
  std::string text = dialog.Run() ? dialog.Text() : song.songTitle;
  HidePointer(tui);
  RestoreWholeScreen(tui.pc, dialog.Saved());
  PlaceCursor(tui.pc, 1, 1, false);
  ShowPointer(tui);
  // The working copy always holds the title the song shows, accepted or not.
  std::string bytes = text.substr(0, kTitleLength);
  bytes.resize(kTitleLength, '\0');
  WriteTitle(copy, bytes);
  song.songTitle = TextBeforeNul(bytes);
  HidePointer(tui);
  ShowSongTitleValue(tui, song, colors);
  ShowPointer(tui);
}

}  // namespace tw
