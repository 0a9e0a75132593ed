#pragma once
// The drawing routines every dialog and pane is built from: a framed box with a
// blank interior, a frame alone, the one-line status box and the refusal beep.
// Coordinates are the interior; the frame lies one cell outside it.
#include <string>

#include "tui/FrameStyle.h"
#include "tui/Tui.h"

namespace tw {

// How a box appears: growing from its centre, casting a shadow.
struct BoxEffects {
  bool explode = false;
  bool shadow = false;
};

// A style outside the frame table draws a border of blanks. A title that fits
// (two cells less than the width) stands in brackets on the top line.
void DrawDialogBox(Pc& pc, int top, int left, int bottom, int right, FrameStyle style, int attr,
                   BoxEffects effects = {}, const std::string& title = {});
void DrawFrame(Pc& pc, int top, int left, int bottom, int right, FrameStyle style, int attr,
               const std::string& title = {});
// A non-empty message shows the box in the middle of the screen (over rows
// 23-27) and presents it at once; the empty message restores what was there.
void ShowStatusBox(Tui& tui, const std::string& message);

// Closes whatever status box is open when it leaves scope, by error too, or
// at Close; with a message it shows that box first.
class StatusBoxScope {
 public:
  explicit StatusBoxScope(Tui& tui, const std::string& message = {}) : tui_(tui) {
    if (!message.empty()) ShowStatusBox(tui_, message);
  }
  ~StatusBoxScope() { Close(); }
  void Close() {
    if (open_) ShowStatusBox(tui_, "");
    open_ = false;
  }
  StatusBoxScope(const StatusBoxScope&) = delete;
  StatusBoxScope& operator=(const StatusBoxScope&) = delete;

 private:
  Tui& tui_;
  bool open_ = true;
};
// 550 Hz for half a clock tick, then 30000 Hz for half a tick.
void DialogBeep(Pc& pc);

}  // namespace tw
