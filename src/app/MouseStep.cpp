#include <array>

#include "app/ChannelPaging.h"
#include "app/MainLoopSteps.h"
#include "app/PanePlacement.h"
#include "app/PatternEditing.h"
#include "app/SampleViewCommand.h"
#include "editors/InstrumentPane.h"
#include "editors/PaneLayout.h"
#include "editors/PatternPane.h"
#include "tui/Input.h"

namespace tw {

namespace {

// The pane's frame rectangle, which is what a press must land in.
bool InsidePane(const App& app, int pane, int row, int col) {
  const PaneOrigin& o = app.config.panes[pane];
  PaneGeometry g = PaneGeometryOf(pane);
  return row >= o.originRow - 1 && row <= o.originRow + g.rows && col >= o.originColumn - 1 &&
         col <= o.originColumn + g.cols;
}

// The active pane is tried first; the order of the other two is fixed per active pane.
std::array<int, 3> HitOrder(int active) {
  switch (active) {
    case kInstrumentsPane: return {kInstrumentsPane, kSequencePane, kPatternsPane};
    case kSequencePane: return {kSequencePane, kInstrumentsPane, kPatternsPane};
    default: return {kPatternsPane, kSequencePane, kInstrumentsPane};
  }
}

// Two clicks on one sample's line this close together (in clock ticks) are a double-click.
constexpr uint32_t kDoubleClickTicks = 9;

// Two clicks on one cell of a sample's line in the Instruments pane, close
// together, select that sample and show it. A single click leaves the
// selection alone, as it always has. False for a press elsewhere.
bool SampleLineClick(App& app, int row, int col) {
  const PaneOrigin& o = app.config.panes[kInstrumentsPane];
  const int sample = row - o.originRow;
  const PaneGeometry g = PaneGeometryOf(kInstrumentsPane);
  if (sample < 1 || sample > kSampleSlots || col < o.originColumn || col >= o.originColumn + g.cols) return false;
  while (MouseButtons(app.tui).left) {
  }
  const uint32_t now = app.pc.TickCount();
  const App::SampleClick& last = app.lastSampleClick;
  const bool twice = last.row == row && last.col == col && now - last.tick <= kDoubleClickTicks;
  if (!twice) {
    app.lastSampleClick = {static_cast<int16_t>(row), static_cast<int16_t>(col), now};
    return true;
  }
  app.lastSampleClick = {};
  if (sample != app.view.currentSample) {
    const int16_t old = app.view.currentSample;
    app.lastInstrumentPrevious = old;
    app.view.currentSample = static_cast<int16_t>(sample);
    ShowInstrumentDetail(app.tui, o, app.song, app.config.HexOn(), app.view.currentSample, old);
  }
  ShowSampleCommand(app);
  return true;
}

}  // namespace

bool MouseStep(App& app) {
  if (!MouseButtons(app.tui).left) return false;
  int row = 0, col = 0;
  MouseGetPos(app.tui, row, col, MouseUnits::kCells);
  if (row == 1) return true;
  int hit = 0;
  for (int pane : HitOrder(app.view.activePane)) {
    if (InsidePane(app, pane, row, col)) {
      hit = pane;
      break;
    }
  }
  if (hit == 0) return false;
  if (hit != app.view.activePane) {
    app.view.activePane = static_cast<int16_t>(hit);
    RedrawPanes(app.tui, app.song, app.view, app.config);
  }
  // The same press that activates a pane may page the Patterns pane's
  // channels by an arrow of its label, once for the press ...
  if (hit == kPatternsPane) {
    const int step =
        ChannelArrowAt(app.config.panes[hit], app.song.layout.channels, app.view.firstChannel, row, col);
    if (step != 0) {
      PageChannels(app, step);
      while (MouseButtons(app.tui).left) {
      }
      return false;
    }
  }
  // ... or, editing, place the cell cursor (a drag marks a block) ...
  if (hit == kPatternsPane && app.config.EditOn() && PatternEditPress(app, row, col)) return false;
  if (hit == kInstrumentsPane && SampleLineClick(app, row, col)) return false;
  // ... or start moving the pane by the rest of its top frame line.
  if (row == app.config.panes[hit].originRow - 1) DragPane(app, hit, row, col);
  return false;
}

}  // namespace tw
