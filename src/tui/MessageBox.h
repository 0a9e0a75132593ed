#pragma once
// One-line messages and questions in the status box: a message stays until a
// key or a click; a question takes Y or N (Esc counts as N) and refuses the
// rest with the dialog beep.
#include <string>

#include "tui/Tui.h"

namespace tw {

void ShowMessage(Tui& tui, const std::string& message);
bool AskYesNo(Tui& tui, const std::string& question);

}  // namespace tw
