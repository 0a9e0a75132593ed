/*
 * Carries a dialog from the saved screen to the restored one, handling the mouse or one key per
 * pass until Close is called. Nothing clears closed_ again, so an object serves for one run.
 */
#include "tui/ModalDialog.h"

#include "tui/DialogBoxes.h"
#include "tui/DialogControls.h"
#include "tui/Input.h"
#include "tui/ScreenPrimitives.h"

namespace tw {

bool ModalDialog::Run() {
  HidePointer(tui_);
  // The pointer is hidden first so that it is not saved as part of the screen.
  SaveWholeScreen(pc_, saved_);
  DrawLayout();
  ShowPointer(tui_);
  while (!closed_) {
    Refresh();
    if (tui_.mousePresent && MouseButtons(tui_).left) {
      FollowMouse();
      // What the mouse changed is drawn before the next key is waited for.
      continue;
    }
    PlaceFocusCursor();
    std::string key = WaitKeyOrLeftPress(tui_);
    if (!key.empty()) HandleKey(key);
  }
  HidePointer(tui_);
  RestoreWholeScreen(pc_, saved_);
  PlaceCursor(pc_, 1, 1, false);
  ShowPointer(tui_);
  return accepted_;
}

void ModalDialog::Refresh() {
  HidePointer(tui_);
  DrawFields();
  ShowPointer(tui_);
}

void ModalDialog::HandleKey(const std::string& key) {
  // A move changes focus_ itself; the next pass redraws and places the cursor.
  switch (HandleCommonKey(key, focus_, ring_.count, ring_.cancel)) {
    case CommonKey::kAccept: Accept(); break;
    case CommonKey::kCancel: Close(false); break;
    case CommonKey::kMoved: break;
    case CommonKey::kNone:
      if (!ApplyFieldKey(key)) DialogBeep(pc_);
      break;
  }
}

}  // namespace tw
