#pragma once
// The three panes as a whole: their windows, the full repaint with the active
// pane drawn last, and the double frame of the active pane.
#include <cstdint>

#include "app/Configuration.h"
#include "app/Song.h"
#include "tui/Tui.h"

namespace tw {

// Interior size of each pane (rows, columns) and its title.
struct PaneGeometry {
  int rows, cols;
  const char* title;
};
PaneGeometry PaneGeometryOf(int pane);

void DrawPaneWindows(Tui& tui, const Configuration& config);
void RedrawPanes(Tui& tui, const Song& song, const ViewState& view, const Configuration& config);
void MarkActivePane(Tui& tui, const Configuration& config, int16_t activePane, int16_t currentPattern);

}  // namespace tw
