#pragma once
// The Patterns pane: 64 rows of the current pattern, 37 visible, with a cursor bar.
#include <cstdint>

#include "model/Configuration.h"
#include "model/ModuleFile.h"
#include "model/Song.h"
#include "tui/Tui.h"

namespace tw {

// Redraws what changed: previousCursorRow -1 asks for a full redraw; a top row
// one line away scrolls by one line; cursor rows outside 0..36 of the view draw no bar.
void DrawPatternRows(Tui& tui, const PatternRows& rows, const PaneOrigin& origin, int16_t cursorRow,
                     int16_t topRow, int16_t previousCursorRow, int16_t previousTopRow, int16_t patternNumber);
// The pattern number in the pane's top frame line.
void DrawPatternNumber(Tui& tui, const PaneOrigin& origin, int16_t patternNumber);

}  // namespace tw
