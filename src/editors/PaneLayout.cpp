/*
 * Draws the three panes as framed windows and keeps the active one on top with a double frame.
 * RedrawPanes paints each pane's contents through that pane's own drawing functions, then lets
 * MarkActivePane finish; DrawPaneWindows draws the framed windows without contents. Positions come
 * from config.panes, indexed by pane number, and sizes from PaneGeometryOf. An origin is the first
 * interior cell, so the frame lies one cell outside it.
 */
#include "editors/PaneLayout.h"

#include <algorithm>

#include "editors/InstrumentPane.h"
#include "editors/PatternPane.h"
#include "editors/SequencePane.h"
#include "platform/VideoMemory.h"
#include "tui/DialogBoxes.h"
#include "tui/Input.h"
#include "tui/ScreenPrimitives.h"

namespace tw {

PaneGeometry PaneGeometryOf(int pane) {
  switch (pane) {
    case kPatternsPane: return {37, 46, "Patterns"};
    case kInstrumentsPane: return {37, 28, "Instruments"};
    default: return {3, 47, "Sequence"};
  }
}

// Works out the first and last visible column and prints only what lies between. With col -3 and
// ten characters, first is 1 and last is 6, so six characters from index 4 on are printed. Text
// that is empty or wholly off the screen gives first above last and prints nothing. The 64-bit sum
// keeps a far-off column from overflowing.
void PutPaneText(Pc& pc, std::string_view text, int row, int col, int attr) {
  if (row < 1 || row > VideoMemory::kRows) return;
  int first = std::max(col, 1);
  int last = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(col) + static_cast<int64_t>(text.size()) - 1,
                                                VideoMemory::kColumns));
  if (first > last) return;
  PutText(pc, text.substr(static_cast<size_t>(first - col), static_cast<size_t>(last - first + 1)), row, first,
          attr);
}

// A count of zero or less also puts last below first and paints nothing.
void PaintPaneCells(Pc& pc, int count, int row, int col, int attr) {
  if (row < 1 || row > VideoMemory::kRows) return;
  int first = std::max(col, 1);
  int last = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(col) + count - 1, VideoMemory::kColumns));
  if (first > last) return;
  PaintCells(pc, last - first + 1, row, first, attr);
}

namespace {

constexpr int kPaneAttr = 15;

// Brings an out-of-range pane number to the nearest pane before it is used to index config.panes.
int ClampPane(int pane) { return std::clamp(pane, static_cast<int>(kPatternsPane), static_cast<int>(kSequencePane)); }

void PaneFrame(Pc& pc, const PaneOrigin& o, int pane, FrameStyle style) {
  PaneGeometry g = PaneGeometryOf(pane);
  DrawFrame(pc, o.originRow, o.originColumn, o.originRow + g.rows - 1, o.originColumn + g.cols - 1, style, kPaneAttr,
            g.title);
}

}  // namespace

void PaintEditMarks(Tui& tui, const ViewState& view, const Configuration& config) {
  PaintPatternEditMarks(tui, config.panes[kPatternsPane], view, config.colors.menuHighlight, config.colors.infoNormal);
}

void DrawPaneWindows(Tui& tui, const Configuration& config) {
  HidePointer(tui);
  for (int pane : {kPatternsPane, kInstrumentsPane, kSequencePane}) {
    const PaneOrigin& o = config.panes[pane];
    PaneGeometry g = PaneGeometryOf(pane);
    DrawDialogBox(tui.pc, o.originRow, o.originColumn, o.originRow + g.rows - 1, o.originColumn + g.cols - 1,
                  FrameStyle::kSingle, kPaneAttr, {.explode = true}, g.title);
  }
  ShowPointer(tui);
}

void RedrawPanes(Tui& tui, const Song& song, const ViewState& view, const Configuration& config) {
  HidePointer(tui);
  int active = ClampPane(view.activePane);
  // The inactive panes first, so that where panes overlap the active one is on top.
  for (int k = 0; k < 3; ++k) {
    // Pane numbers run from 1 to 3, and this formula reaches the active one last: with active 1
    // the order is 2, 3, 1.
    int pane = (active + k) % 3 + 1;
    const PaneOrigin& o = config.panes[pane];
    switch (pane) {
      case kPatternsPane:
        PaneFrame(tui.pc, o, pane, FrameStyle::kSingle);
        DrawChannelLabel(tui, o, song.layout.channels, view.firstChannel);
        DrawPatternRows(tui, song.patternRows, o, view.cursorRow, view.topRow, -1, -1, view.currentPattern);
        if (config.EditOn()) {
          // The marks only recolour cells, so they must follow the row text and its bar.
          PaintEditMarks(tui, view, config);
          DrawEditStatus(tui, o, view.octave, view.step);
        }
        break;
      case kInstrumentsPane:
        DrawInstrumentList(tui, o, song);
        ShowInstrumentDetail(tui, o, song, config.HexOn(), view.currentSample, -1);
        break;
      default:
        DrawSequenceFrame(tui, o);
        DrawSequenceEntries(tui, o, song, view.currentOrder);
        break;
    }
  }
  MarkActivePane(tui, song, view, config);
  ShowPointer(tui);
}

void MarkActivePane(Tui& tui, const Song& song, const ViewState& view, const Configuration& config) {
  HidePointer(tui);
  int pane = ClampPane(view.activePane);
  PaneFrame(tui.pc, config.panes[pane], pane, FrameStyle::kDouble);
  // The double line has covered the pattern number and the channels shown.
  if (pane == kPatternsPane) {
    DrawPatternNumber(tui, config.panes[pane], view.currentPattern);
    DrawChannelLabel(tui, config.panes[pane], song.layout.channels, view.firstChannel);
    if (config.EditOn()) DrawEditStatus(tui, config.panes[pane], view.octave, view.step);
  }
  ShowPointer(tui);
}

}  // namespace tw
