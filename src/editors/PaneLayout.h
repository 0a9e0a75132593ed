#pragma once
// The three panes as a whole: their windows, the full repaint with the active
// pane drawn last, and the double frame of the active pane.
#include <cstdint>
#include <string>
#include <string_view>

#include "model/Configuration.h"
#include "model/Song.h"
#include "tui/Tui.h"

namespace tw {

// Interior size of each pane (rows, columns) and its title.
struct PaneGeometry {
  int rows, cols;
  const char* title;
};
PaneGeometry PaneGeometryOf(int pane);

// PutText and PaintCells kept inside the screen's 80 x 50 cells: a pane placed
// partly off the screen loses the cells outside instead of wrapping them onto
// the next row.
void PutPaneText(Pc& pc, std::string_view text, int row, int col, int attr);
void PaintPaneCells(Pc& pc, int count, int row, int col, int attr);

// With Edit Patterns on: the cell cursor in the highlight colour and the
// block marked, over the Patterns pane's lines (see PaintPatternEditMarks).
void PaintEditMarks(Tui& tui, const ViewState& view, const Configuration& config);

void DrawPaneWindows(Tui& tui, const Configuration& config);
void RedrawPanes(Tui& tui, const Song& song, const ViewState& view, const Configuration& config);
// The active pane's double frame, with what the Patterns pane's frame says.
void MarkActivePane(Tui& tui, const Song& song, const ViewState& view, const Configuration& config);

}  // namespace tw
