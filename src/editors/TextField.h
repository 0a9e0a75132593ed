#pragma once
// The one-line text field of the dialogs (sample name, song title): a cursor,
// and a selection flag under which the whole text is replaced by typing.
// Pure editing rules on the field's state, so they can be checked key by key.
#include <string>

#include "platform/Pc.h"
#include "tui/DialogControls.h"
#include "tui/Tui.h"

namespace tw {

// What a key did to a field.
enum class FieldKey {
  kUsed,     // an editing key, applied (possibly leaving the field as it was)
  kRefused,  // an editing key that cannot apply here: the dialog beeps
  kOther,    // not an editing key of the field: the dialog decides
};

struct TextField {
  std::string text;
  int cursor = 1;        // 1 .. text length + 1
  bool selected = true;  // the whole text counts as selected
};

// The field as a dialog opens it: cursor after the text, all of it selected.
TextField StartTextField(const std::string& text, int maxLength);

// Left, Right, Home, End, Del, Backspace and the printable characters 32-126.
FieldKey ApplyTextKey(TextField& field, const std::string& key, int maxLength);

// A click at this character position (1-based): the cursor goes there but not
// past the end, and the selection ends. False when nothing changed.
bool PlaceTextCursor(TextField& field, int position);

struct FieldPlace {
  int row, col, width;  // where the text starts, and its columns
};

// The field's text in its box: selected text in 07h, the rest blank in 70h.
void DrawTextField(Pc& pc, const TextField& field, const FieldPlace& place);

// The part of a dialog with a text field and OK / Cancel that has the focus
// (kOther: some other control of the dialog).
enum class DialogPart { kField, kOk, kCancel, kOther };

// Follows a held left button over the field and the buttons: a button shows
// held while the pointer is over it and takes the focus; a press in the field
// focuses it and puts its cursor there, ending the selection. After the
// release the buttons rest in the colours of the focus. Returns the button the
// button was released over when it was pressed over one (kNone otherwise).
ButtonHit FollowFieldAndButtons(Tui& tui, TextField& field, const FieldPlace& place,
                                const OkCancelButtons& buttons, DialogPart& focus);

}  // namespace tw
