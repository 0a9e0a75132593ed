#pragma once
// The screen colours dialog: the seven colours on a palette of all combinations.
#include "model/Configuration.h"
#include "tui/Tui.h"

namespace tw {

// True when the user accepted (even without a change).
bool ScreenColoursDialog(Tui& tui, ColorScheme& colors);

}  // namespace tw
