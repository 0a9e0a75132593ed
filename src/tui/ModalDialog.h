#pragma once
// The run loop every modal dialog shares: the screen is saved and the layout
// drawn, then, until the dialog closes, the fields are redrawn, a held left
// button is followed, the cursor is placed on the focus and the next key is
// handled; the screen comes back as it was. A dialog supplies its drawing,
// its mouse and its field keys.
#include <string>

#include "tui/Tui.h"

namespace tw {

// The focus runs 1..count; Enter on the cancel focus cancels.
struct FocusRing {
  int count;
  int cancel;
};

class ModalDialog {
 public:
  ModalDialog(const ModalDialog&) = delete;
  ModalDialog& operator=(const ModalDialog&) = delete;

  // Runs until Close; true when the dialog was accepted.
  bool Run();

 protected:
  ModalDialog(Tui& tui, FocusRing ring) : tui_(tui), pc_(tui.pc), ring_(ring) {}
  virtual ~ModalDialog() = default;

  // Once, after the screen is saved, with the pointer hidden.
  virtual void DrawLayout() = 0;
  // Every pass, with the pointer hidden.
  virtual void DrawFields() = 0;
  virtual void PlaceFocusCursor() = 0;
  // The left button is down: follow it until it is let go.
  virtual void FollowMouse() = 0;
  // The default: Enter accepts (Accept) or cancels, Esc cancels, Tab and
  // Shift+Tab move the focus round the ring, any other key goes to ApplyFieldKey
  // and beeps when refused there.
  virtual void HandleKey(const std::string& key);
  virtual bool ApplyFieldKey(const std::string&) { return false; }
  // Enter or OK; a dialog that checks its fields first refuses here.
  virtual void Accept() { Close(true); }
  // Each pass's redraw: the fields with the pointer hidden.
  virtual void Refresh();

  void Close(bool accept) {
    accepted_ = accept;
    closed_ = true;
  }
  bool Closed() const { return closed_; }

  Tui& tui_;
  Pc& pc_;
  const FocusRing ring_;
  int focus_ = 1;

 private:
  bool closed_ = false;
  bool accepted_ = false;
  std::string saved_;
};

}  // namespace tw
