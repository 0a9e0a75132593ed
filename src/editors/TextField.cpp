/*
 * Implements a single-line text field with a 1-based cursor and a selection that covers either the
 * whole text or nothing. Key and mouse functions change the state, and DrawTextField paints it,
 * with the selected text in its own colour. The cursor ranges from 1 to one past the last
 * character, and the edits rely on that for their string indexes. FollowFieldAndButtons adds the
 * field to the mouse handling of the OK and Cancel buttons.
 */
#include "editors/TextField.h"

#include <algorithm>

#include "tui/Input.h"
#include "tui/ScreenPrimitives.h"

namespace tw {

namespace {
constexpr int kFieldAttr = 0x70;
constexpr int kSelectedAttr = 0x07;

int Length(const TextField& f) { return static_cast<int>(f.text.size()); }
}  // namespace

// Starts with the cursor behind the text and everything selected, so that the first typed
// character can replace the old text. Text beyond maxLength is cut off.
TextField StartTextField(const std::string& text, int maxLength) {
  TextField f;
  f.text = text.substr(0, static_cast<size_t>(std::max(0, maxLength)));
  f.cursor = Length(f) + 1;
  f.selected = true;
  return f;
}

// Reports kUsed for a key the field handled, kRefused for one it knows but cannot carry out now,
// and kOther for one that is not its own. A movement key that has nowhere to go still counts as
// used and leaves the selection in place.
FieldKey ApplyTextKey(TextField& f, const std::string& key, int maxLength) {
  const int length = Length(f);
  if (keys::IsExtended(key, keys::kLeft)) {
    if (f.cursor > 1) {
      --f.cursor;
      f.selected = false;
    }
    return FieldKey::kUsed;
  }
  if (keys::IsExtended(key, keys::kRight)) {
    if (f.cursor <= length) {
      ++f.cursor;
      f.selected = false;
    }
    return FieldKey::kUsed;
  }
  if (keys::IsExtended(key, keys::kHome)) {
    if (f.cursor > 1) {
      f.cursor = 1;
      f.selected = false;
    }
    return FieldKey::kUsed;
  }
  if (keys::IsExtended(key, keys::kEnd)) {
    if (f.cursor <= length) {
      f.cursor = length + 1;
      f.selected = false;
    }
    return FieldKey::kUsed;
  }
  if (keys::IsExtended(key, keys::kDel)) {
    // The selection is the whole text, so Del removes it wherever the cursor is.
    if (f.selected && length > 0) {
      f.text.clear();
      f.cursor = 1;
      f.selected = false;
      return FieldKey::kUsed;
    }
    // Behind the last character there is nothing to delete; an empty field ends here too, selected
    // or not.
    if (f.cursor > length) return FieldKey::kRefused;
    f.text.erase(static_cast<size_t>(f.cursor - 1), 1);
    return FieldKey::kUsed;
  }
  if (key.size() != 1) return FieldKey::kOther;
  const unsigned char c = static_cast<unsigned char>(key[0]);
  if (c == keys::kBackspace) {
    if (f.cursor <= 1) return FieldKey::kRefused;
    // Backspace takes one character even from a selected text, unlike Del, and only drops the
    // selection.
    f.selected = false;
    f.text.erase(static_cast<size_t>(f.cursor - 2), 1);
    // The cursor follows the text: "kick" with the cursor at 5 becomes "kic" with the cursor at 4.
    --f.cursor;
    return FieldKey::kUsed;
  }
  // Printable ASCII only; control codes and bytes above 126 go back to the caller.
  if (c < 32 || c > 126) return FieldKey::kOther;
  if (length >= maxLength) return FieldKey::kRefused;
  if (f.selected) {
    f.text.assign(1, static_cast<char>(c));
    f.cursor = 2;
    f.selected = false;
  } else {
    f.text.insert(static_cast<size_t>(f.cursor - 1), 1, static_cast<char>(c));
    ++f.cursor;
  }
  return FieldKey::kUsed;
}

// Returns whether anything changed. Clicking at the cursor's own place still counts while the text
// is selected, because the selection is dropped.
bool PlaceTextCursor(TextField& f, int position) {
  int cursor = std::clamp(position, 1, Length(f) + 1);
  if (cursor == f.cursor && !f.selected) return false;
  f.cursor = cursor;
  f.selected = false;
  return true;
}

void DrawTextField(Pc& pc, const TextField& f, const FieldPlace& place) {
  std::string shown = f.text.substr(0, static_cast<size_t>(std::max(0, place.width)));
  int n = static_cast<int>(shown.size());
  if (f.selected) {
    PutText(pc, shown, place.row, place.col, kSelectedAttr);
    // The blanks after a selected text keep the field colour, so the highlight shows where the
    // text ends; they also wipe remains of a longer text.
    PutText(pc, std::string(static_cast<size_t>(place.width - n), ' '), place.row, place.col + n, kFieldAttr);
  } else {
    shown.resize(static_cast<size_t>(place.width), ' ');
    PutText(pc, shown, place.row, place.col, kFieldAttr);
  }
}

// The focus parameter goes both ways: the caller passes the part that has it, and the callbacks
// change it as the mouse reaches a button or the field. The return value is the button released,
// or kNone.
ButtonHit FollowFieldAndButtons(Tui& tui, TextField& field, const FieldPlace& place, const OkCancelButtons& buttons,
                                DialogPart& focus) {
  Pc& pc = tui.pc;
  return FollowOkCancel(
      tui, buttons, [&](ButtonHit hit) { focus = hit == ButtonHit::kOk ? DialogPart::kOk : DialogPart::kCancel; },
      [&] { return focus == DialogPart::kCancel; },
      [&](int row, int col) {
        if (row != place.row || col < place.col || col >= place.col + place.width) return;
        int before = field.cursor;
        bool wasSelected = field.selected;
        // Column 40 in a field starting at 35 is position 6; for the text "kick" it is clamped to
        // 5, just behind the last letter.
        PlaceTextCursor(field, col - place.col + 1);
        // Nothing visible has changed, so the repaint and cursor call are skipped.
        if (focus == DialogPart::kField && before == field.cursor && !wasSelected) return;
        focus = DialogPart::kField;
        // Losing the selection changes the colours, so the field is repainted; a plain cursor move
        // needs no repaint.
        if (wasSelected) {
          HidePointer(tui);
          DrawTextField(pc, field, place);
          ShowPointer(tui);
        }
        PlaceCursor(pc, place.row, place.col - 1 + field.cursor, true);
      });
}

}  // namespace tw
