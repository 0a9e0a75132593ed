#pragma once
// What the text user interface works on: the emulated PC, whether a mouse
// driver is installed, and the little state the toolkit keeps between calls.
#include <string>

#include "platform/Pc.h"

namespace tw {

struct Tui {
  explicit Tui(Pc& p) : pc(p) {}
  Pc& pc;
  bool mousePresent = false;
  // Whether MouseCursor last showed the pointer (calls never nest in the driver).
  bool cursorShown = false;
  // What ShowStatusBox covered, kept until the box is closed.
  std::string statusBoxSave;
};

}  // namespace tw
