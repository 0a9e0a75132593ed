#pragma once
// The program-wide error box: the message for an error number and whether the
// program carries on or stops after it.
#include <exception>
#include <string>

#include "tui/Tui.h"

namespace tw {

enum class ErrorAction { Continue, Stop };

std::string ErrorMessage(int errorNumber);
ErrorAction ErrorActionFor(int errorNumber);
// The error number for a caught exception (RuntimeError carries its own).
int ErrorNumberOf(const std::exception_ptr& error);

// Shows the red box, waits for Enter, Esc or a click on OK, restores the
// screen. A file name, when given, is shown under the message.
ErrorAction ShowErrorBox(Tui& tui, int errorNumber, const std::string& file = {});

}  // namespace tw
