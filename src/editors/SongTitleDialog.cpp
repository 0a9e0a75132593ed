/*
 * Lets the user edit the song title in a modal dialog and then brings the song, the working copy
 * and the information panel into agreement. The dialog works on its own text field, which is read
 * back only if Run reports acceptance. After that both outcomes take the same path: the title is
 * cut or padded to 20 bytes, written out, stored in the song and shown.
 */
#include "editors/SongTitleDialog.h"

#include <string>

#include "editors/InfoPanel.h"
#include "editors/TextField.h"
#include "tui/DialogBoxes.h"
#include "tui/DialogControls.h"
#include "tui/DriveServices.h"
#include "tui/Input.h"
#include "tui/ModalDialog.h"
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

// Connects one text field and two buttons to ModalDialog. The field holds a copy of the title, so
// cancelling leaves the song's text as it was when the dialog opened.
class TitleDialog : public ModalDialog {
 public:
  TitleDialog(Tui& tui, const std::string& title)
      : ModalDialog(tui, {kFocusCount, kCancel}), field_(StartTextField(title, kTitleLength)) {}

  const std::string& Text() const { return field_.text; }

 private:
  void DrawLayout() override {
    DrawDialogBox(pc_, 19, 23, 27, 53, FrameStyle::kSingle, kBoxAttr, {.shadow = true});
    PutText(pc_, " Edit Song Title ", 18, 30, kBoxAttr);
    PutText(pc_, "Please type the new song name", 20, 24, kBoxAttr);
    DrawDialogBox(pc_, kFieldRow, kFieldCol, kFieldRow, kFieldCol + kTitleLength - 1, FrameStyle::kSingle, kBoxAttr);
    // The rule spans columns 22 to 54, which puts its end pieces on the side lines of the frame
    // around columns 23 to 53.
    PutText(pc_, "\xC3" + std::string(31, '\xC4') + "\xB4", 26, 22, kBoxAttr);
    DrawRestingButtons(pc_, kButtons, false);
  }

  void DrawFields() override {
    DrawTextField(pc_, field_, kFieldPlace);
    // Drawn again with the fields because the highlighted button depends on the focus.
    DrawRestingButtons(pc_, kButtons, focus_ == kCancel);
  }

  void PlaceFocusCursor() override {
    if (focus_ == kField)
      PlaceCursor(pc_, kFieldRow, kFieldCol - 1 + field_.cursor, true);
    else
      PlaceCursor(pc_, kButtons.row, focus_ == kOk ? kButtons.OkCursorCol() : kButtons.CancelCursorCol(), true);
  }

  void FollowMouse() override {
    DialogPart part = focus_ == kField ? DialogPart::kField : focus_ == kOk ? DialogPart::kOk : DialogPart::kCancel;
    ButtonHit released = FollowFieldAndButtons(tui_, field_, kFieldPlace, kButtons, part);
    // The three parts match the three focus values one to one, so the result can be mapped back
    // without a case for an unchanged focus.
    focus_ = part == DialogPart::kField ? kField : part == DialogPart::kOk ? kOk : kCancel;
    if (released != ButtonHit::kNone) Close(released == ButtonHit::kOk);
  }

  bool ApplyFieldKey(const std::string& key) override {
    // With a button focused the test stops at the first half, so typed characters cannot alter the
    // title unseen.
    return focus_ == kField && ApplyTextKey(field_, key, kTitleLength) == FieldKey::kUsed;
  }

  TextField field_;
};

}  // namespace

void SongTitleDialog(Tui& tui, Song& song, WorkingCopy& copy, const ColorScheme& colors) {
  TitleDialog dialog(tui, song.songTitle);
  std::string text = dialog.Run() ? dialog.Text() : song.songTitle;
  // The working copy always holds the title the song shows, accepted or not.
  std::string bytes = text.substr(0, kTitleLength);
  // The title field has a fixed width: "demo" becomes four characters and 16 zero bytes, which
  // overwrite the rest of a longer old title.
  bytes.resize(kTitleLength, '\0');
  WriteTitle(copy, bytes);
  // Taken from the padded bytes, so the song holds the same text as the working copy, without the
  // padding and at most 20 characters long.
  song.songTitle = TextBeforeNul(bytes);
  HidePointer(tui);
  ShowSongTitleValue(tui, song, colors);
  ShowPointer(tui);
}

}  // namespace tw
