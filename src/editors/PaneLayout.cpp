#include "editors/PaneLayout.h"

namespace tw {

PaneGeometry PaneGeometryOf(int pane) {
  switch (pane) {
    case kPatternsPane: return {37, 46, "Patterns"};
    case kInstrumentsPane: return {37, 28, "Instruments"};
    default: return {3, 47, "Sequence"};
  }
}

// The panes themselves are drawn by the pane modules; until they are in, the
// desk shows without them.
void DrawPaneWindows(Tui&, const Configuration&) {}
void RedrawPanes(Tui&, const Song&, const ViewState&, const Configuration&) {}
void MarkActivePane(Tui&, const Configuration&, int16_t, int16_t) {}

}  // namespace tw
