/*
 * Runs a modal form on a copy of one sample's fields and stores them back in the song if the
 * dialog is accepted. The entry function checks the slot number, builds the dialog from the song's
 * sample, and calls Result only after Run returns true. Inside the dialog, focus_ decides which
 * field gets keys and where the cursor stands, and the overrides share it with the field states.
 */
#include "editors/SampleAttributesDialog.h"

#include <array>
#include <string>

#include "editors/NumericField.h"
#include "editors/TextField.h"
#include "platform/RuntimeError.h"
#include "tui/DialogBoxes.h"
#include "tui/DialogControls.h"
#include "tui/Input.h"
#include "tui/ModalDialog.h"
#include "tui/ScreenPrimitives.h"

namespace tw {

namespace {

constexpr int kBoxAttr = 0x70;
constexpr int kNameLength = 22;
constexpr int kNameRow = 19, kNameCol = 35;
constexpr FieldPlace kNamePlace{kNameRow, kNameCol, kNameLength};
constexpr OkCancelButtons kButtons{32, 27, 40};

// Focus order: the name, the four numbers, then the buttons.
enum Focus : int { kName = 1, kLength, kVolume, kLoopStart, kLoopLength, kOk, kCancel };
// Equals kCancel, since the focus numbers run from 1 to 7; a new control has to change both.
constexpr int kFocusCount = 7;

struct NumberPlace {
  int row, col;
};
// Where each number's text starts, in the order length, volume word, loop start, loop length.
constexpr std::array<NumberPlace, 4> kNumberPlaces{{{23, 28}, {26, 28}, {23, 47}, {26, 47}}};

// Edits go to name_ and numbers_, so the song's sample stays as it was until the caller assigns
// Result.
class SampleDialog : public ModalDialog {
 public:
  SampleDialog(Tui& tui, const SampleInfo& sample, bool hex) : ModalDialog(tui, {kFocusCount, kCancel}), hex_(hex) {
    name_ = StartTextField(sample.name, kNameLength);
    // Same order as kNumberPlaces and the Focus values from kLength on, because one index serves
    // all three.
    numbers_ = {{{sample.length, 1}, {sample.volumeWord, 1}, {sample.loopStart, 1}, {sample.loopLength, 1}}};
  }

  SampleInfo Result(const SampleInfo& original) const {
    // Starting from the original keeps whatever the dialog has no field for.
    SampleInfo s = original;
    s.name = name_.text;
    s.length = numbers_[0].value;
    s.volumeWord = numbers_[1].value;
    s.loopStart = numbers_[2].value;
    s.loopLength = numbers_[3].value;
    return s;
  }

 private:
  void DrawLayout() override {
    DrawDialogBox(pc_, 17, 20, 32, 58, FrameStyle::kSingle, kBoxAttr, {.shadow = true});
    PutText(pc_, " Modify Sample Attributes ", 16, 25, kBoxAttr);
    PutText(pc_, "Sample Name:", 19, 21, kBoxAttr);
    DrawDialogBox(pc_, kNameRow, kNameCol, kNameRow, kNameCol + kNameLength - 1, FrameStyle::kSingle, kBoxAttr);
    DrawDialogBox(pc_, 23, 22, 23, 37, FrameStyle::kSingle, kBoxAttr);
    PutText(pc_, "Sample Length", 22, 23, kBoxAttr);
    DrawDialogBox(pc_, 26, 22, 26, 37, FrameStyle::kSingle, kBoxAttr);
    PutText(pc_, "Default Volume", 25, 23, kBoxAttr);
    DrawDialogBox(pc_, 23, 41, 23, 56, FrameStyle::kSingle, kBoxAttr);
    PutText(pc_, "Start of Loop", 22, 42, kBoxAttr);
    DrawDialogBox(pc_, 26, 41, 26, 56, FrameStyle::kSingle, kBoxAttr);
    PutText(pc_, "Length of Loop", 25, 42, kBoxAttr);
    // The frame lies one cell outside the box's columns 20 to 58, so this divider spans 19 to 59:
    // a tee, 39 line characters and a tee.
    PutText(pc_, "\xC3" + std::string(39, '\xC4') + "\xB4", 31, 19, kBoxAttr);
    DrawRestingButtons(pc_, kButtons, false);
  }

  void DrawFields() override {
    DrawTextField(pc_, name_, kNamePlace);
    for (size_t i = 0; i < numbers_.size(); ++i)
      PutText(pc_, NumericFieldText(numbers_[i].value, hex_), kNumberPlaces[i].row, kNumberPlaces[i].col,
              kBoxAttr);
    DrawRestingButtons(pc_, kButtons, focus_ == kCancel);
  }

  void PlaceFocusCursor() override {
    if (focus_ == kName) {
      // Cursors count from 1, hence the - 1: after a five-letter name the cursor is 6 and lands on
      // column 35 - 1 + 6 = 40.
      PlaceCursor(pc_, kNameRow, kNameCol - 1 + name_.cursor, true);
    } else if (focus_ == kOk) {
      PlaceCursor(pc_, kButtons.row, kButtons.OkCursorCol(), true);
    } else if (focus_ == kCancel) {
      PlaceCursor(pc_, kButtons.row, kButtons.CancelCursorCol(), true);
    } else {
      // For kVolume (3) the index is 3 - 2 = 1, the volume word at row 26, column 28.
      const NumericField& f = numbers_[static_cast<size_t>(focus_ - kLength)];
      const NumberPlace& p = kNumberPlaces[static_cast<size_t>(focus_ - kLength)];
      PlaceCursor(pc_, p.row, p.col - 1 + f.cursor, true);
    }
  }

  void FollowMouse() override {
    DialogPart part = focus_ == kName ? DialogPart::kField
                      : focus_ == kOk ? DialogPart::kOk
                      : focus_ == kCancel ? DialogPart::kCancel
                                          : DialogPart::kOther;
    // May change part. The number fields go in as kOther, and if that comes back focus_ stays on
    // the same number.
    ButtonHit released = FollowFieldAndButtons(tui_, name_, kNamePlace, kButtons, part);
    if (part == DialogPart::kField) focus_ = kName;
    if (part == DialogPart::kOk) focus_ = kOk;
    if (part == DialogPart::kCancel) focus_ = kCancel;
    if (released != ButtonHit::kNone) Close(released == ButtonHit::kOk);
  }

  bool ApplyFieldKey(const std::string& key) override {
    FieldKey result = FieldKey::kOther;
    if (focus_ == kName)
      result = ApplyTextKey(name_, key, kNameLength);
    else if (focus_ >= kLength && focus_ <= kLoopLength)
      result = ApplyNumericKey(numbers_[static_cast<size_t>(focus_ - kLength)], key, hex_);
    // A refused key returns false just like one that is no editing key.
    return result == FieldKey::kUsed;
  }

  const bool hex_;
  TextField name_;
  std::array<NumericField, 4> numbers_{};
};

}  // namespace

void SampleAttributesDialog(Tui& tui, Song& song, WorkingCopy& copy, bool hexMode, int16_t currentSample) {
  // Slots count from 1 and index the array directly, so this must come before the lookup; a bad
  // number leaves song and copy untouched.
  if (currentSample < 1 || currentSample > kSampleSlots) throw RuntimeError(ErrorNumber::kSubscriptOutOfRange, "no such sample");
  SampleInfo& sample = song.samples[static_cast<size_t>(currentSample)];
  SampleDialog dialog(tui, sample, hexMode);
  // sample is a reference, so this assignment changes the song itself.
  if (dialog.Run()) sample = dialog.Result(sample);
  // Whichever way it closed, the working copy gets the sample as the song holds it.
  WriteSampleRecord(copy, song.layout, currentSample, sample);
}

}  // namespace tw
