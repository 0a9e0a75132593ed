#pragma once
// A message in a window of its own, for a program started from a desktop
// menu: there nobody sees standard error.
#include <string>

namespace tw {

// Shows the message with an OK button and waits for it; false when no
// window could be shown (no display).
bool ShowDesktopMessage(const std::string& title, const std::string& message);

}  // namespace tw
