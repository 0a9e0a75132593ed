#pragma once
// The Patterns pane: 64 rows of the current pattern, 37 visible, with a cursor bar.
#include <cstdint>
#include <string>

#include "model/Configuration.h"
#include "model/ModuleFile.h"
#include "model/Song.h"
#include "tui/Tui.h"

namespace tw {

// Redraws what changed: previousCursorRow -1 asks for a full redraw; a top row
// one line away scrolls by one line; cursor rows outside 0..36 of the view draw no bar.
void DrawPatternRows(Tui& tui, const PatternRows& rows, const PaneOrigin& origin, int16_t cursorRow,
                     int16_t topRow, int16_t previousCursorRow, int16_t previousTopRow, int16_t patternNumber);
// One channel's cell (column 0..3 of the page) on the bar's row drawn apart
// from the bar: the note a search found, told from the others of its row.
// Whatever next draws the bar's row (a move of the bar, a redraw) takes it away.
void MarkPatternCell(Tui& tui, const PaneOrigin& origin, int16_t cursorRow, int16_t topRow, int column);
// The pattern number in the pane's top frame line.
void DrawPatternNumber(Tui& tui, const PaneOrigin& origin, int16_t patternNumber);

// A module of more than four channels is shown four channels at a time. The
// pane's top frame line then says which, just after the title, between two
// arrows that page: "\x11 Ch 5-8 \x10" ("Ch 5-6" for a last page of two,
// "Ch 9" for one). Nothing is drawn for four channels or fewer.
std::string ChannelLabel(int channels, int firstChannel);
void DrawChannelLabel(Tui& tui, const PaneOrigin& origin, int channels, int firstChannel);
// Which arrow of that label the screen cell (row, col) holds: -1 the left
// one, +1 the right one, 0 neither (or no label drawn).
int ChannelArrowAt(const PaneOrigin& origin, int channels, int firstChannel, int row, int col);

// With Edit Patterns on. The colours of the visible lines painted again: the
// row bar, the block marked (from the mark to the cursor) in blockAttr and
// the cursor's field (the note's three characters, or one digit) in cursorAttr.
void PaintPatternEditMarks(Tui& tui, const PaneOrigin& origin, const ViewState& view, int cursorAttr, int blockAttr);
// "Oct 2 Step 1" on the pane's bottom frame line.
void DrawEditStatus(Tui& tui, const PaneOrigin& origin, int octave, int step);
// The channel (of the module) and column of a cell the screen column col
// lies in; false outside the four cells shown or past the last channel.
bool CellAtColumn(const PaneOrigin& origin, int channels, int firstChannel, int col, int& channel, int& column);

}  // namespace tw
