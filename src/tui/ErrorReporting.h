#pragma once
// The program-wide error box and the error trap: the message for an error
// number, whether the program carries on or stops after it, and the one place
// a failing step is caught.
#include <exception>
#include <functional>
#include <string>

#include "platform/ErrorNumber.h"
#include "tui/Tui.h"

namespace tw {

enum class ErrorAction { Continue, Stop };

std::string ErrorMessage(ErrorNumber errorNumber);
ErrorAction ErrorActionFor(ErrorNumber errorNumber);
// The error number for a caught exception: a RuntimeError carries its own, a
// failed system call its errno's, a standard exception its kind's.
ErrorNumber ErrorNumberOf(const std::exception_ptr& error);

// Shows the red box, waits for Enter, Esc or a click on OK, restores the
// screen. A file name, when given, is shown under the message.
ErrorAction ShowErrorBox(Tui& tui, ErrorNumber errorNumber, const std::string& file = {});

// Clears the screen to grey on black with the cursor at the top left, as the
// program leaves it when it ends.
void ClearScreen(Pc& pc);

// Runs one step under the error trap. A ControlFlow passes through; any other
// failure shows its box (naming file when given). On "continue" the step is
// abandoned and false returned; on "stop" the screen is cleared and
// ProgramEnd{1} thrown.
bool TrapErrors(Tui& tui, const std::function<void()>& step, const std::string& file = {});

}  // namespace tw
