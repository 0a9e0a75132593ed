#include "app/PanePlacement.h"

#include <algorithm>
#include <string>

#include "editors/PaneLayout.h"
#include "tui/DialogBoxes.h"
#include "tui/Input.h"
#include "tui/ScreenPrimitives.h"

namespace tw {

namespace {

// The desk, which is what stays frozen while a pane's outline moves over it.
constexpr int kDeskTop = 2;
constexpr int kDeskBottom = 48;
constexpr int kOldPlaceAttr = 15;
constexpr int kNewPlaceAttr = 14;

void DrawOutline(Pc& pc, int pane, int top, int left, FrameStyle style, int attr) {
  PaneGeometry g = PaneGeometryOf(pane);
  DrawFrame(pc, top, left, top + g.rows - 1, left + g.cols - 1, style, attr, g.title);
}

// One placement from the single-line outline at the old place to the redraw
// at the new one; the frozen desk lives exactly as long as the object.
class Placement {
 public:
  Placement(App& app, int pane) : app_(app), pane_(pane), old_(app.config.panes[pane]) {
    HidePointer(app_.tui);
    DrawOutline(app_.pc, pane_, old_.originRow, old_.originColumn, FrameStyle::kSingle, kOldPlaceAttr);
    SaveScreenRect(app_.pc, kDeskTop, 1, kDeskBottom, 80, desk_);
    ShowPointer(app_.tui);
    app_.pc.Present();
  }
  Placement(const Placement&) = delete;
  Placement& operator=(const Placement&) = delete;

  const PaneOrigin& Old() const { return old_; }

  // The frozen desk with the double-line outline at (top, left) over it.
  void ShowAt(int top, int left) {
    HidePointer(app_.tui);
    Unfreeze();
    DrawOutline(app_.pc, pane_, top, left, FrameStyle::kDouble, kNewPlaceAttr);
    ShowPointer(app_.tui);
    app_.pc.Present();
  }

  void Unfreeze() {
    HidePointer(app_.tui);
    RestoreScreenRect(app_.pc, kDeskTop, 1, kDeskBottom, 80, desk_);
    ShowPointer(app_.tui);
  }

  // Erases the pane at its old place and draws all panes with this one at
  // (top, left), kept within the pane's ranges.
  void Finish(int top, int left) {
    desk_.clear();
    desk_.shrink_to_fit();
    PaneGeometry g = PaneGeometryOf(pane_);
    std::string fill(static_cast<size_t>(g.cols + 2), '\xB0');
    HidePointer(app_.tui);
    for (int row = old_.originRow - 1; row <= old_.originRow + g.rows; ++row)
      if (row >= kDeskTop && row <= kDeskBottom)
        PutPaneText(app_.pc, fill, row, old_.originColumn - 1, app_.config.colors.backgroundFill);
    ShowPointer(app_.tui);
    PaneRange range = PaneRangeOf(pane_);
    app_.config.panes[pane_] = {static_cast<int16_t>(std::clamp<int>(top, range.minTop, range.maxTop)),
                                static_cast<int16_t>(std::clamp<int>(left, range.minLeft, range.maxLeft))};
    RedrawPanes(app_.tui, app_.song, app_.view, app_.config);
    app_.pc.Present();
  }

 private:
  App& app_;
  int pane_;
  PaneOrigin old_;
  std::string desk_;
};

}  // namespace

void DragPane(App& app, int pane, int pointerRow, int pointerCol) {
  pane = std::clamp(pane, static_cast<int>(kPatternsPane), static_cast<int>(kSequencePane));
  Tui& tui = app.tui;
  PaneRange range = PaneRangeOf(pane);
  const int offset = pointerCol - app.config.panes[pane].originColumn;
  // With the pointer held inside these limits every place it can reach is legal.
  MouseLimits(tui, kDeskTop, offset + range.minLeft, range.maxTop - 1, offset + range.maxLeft);
  Placement placement(app, pane);
  int lastRow = pointerRow, lastCol = pointerCol;
  bool drawn = false;
  int drawnRow = 0, drawnCol = 0;
  for (;;) {
    if (!MouseButtons(tui).left) break;
    MouseGetPos(tui, lastRow, lastCol, MouseUnits::kCells);
    if (!drawn || lastRow != drawnRow || lastCol != drawnCol) {
      placement.ShowAt(lastRow + 1, lastCol - offset);
      drawn = true;
      drawnRow = lastRow;
      drawnCol = lastCol;
    }
  }
  MouseLimits(tui, 1, 1, 50, 80);
  placement.Finish(lastRow + 1, lastCol - offset);
}

void KeyboardPlacement(App& app) {
  const int pane = std::clamp<int>(app.view.activePane, kPatternsPane, kSequencePane);
  PaneRange range = PaneRangeOf(pane);
  Placement placement(app, pane);
  int top = placement.Old().originRow, left = placement.Old().originColumn;
  for (;;) {
    placement.ShowAt(top, left);
    std::string key = WaitKey(app.pc);
    if (key.size() == 1 && key[0] == keys::kEnter) break;
    if (key.size() == 1 && key[0] == keys::kEscape) {
      placement.Unfreeze();
      top = placement.Old().originRow;
      left = placement.Old().originColumn;
      break;
    }
    // Moves against a limit are silent here.
    if (keys::IsExtended(key, keys::kUp) && top > range.minTop) --top;
    else if (keys::IsExtended(key, keys::kDown) && top < range.maxTop) ++top;
    else if (keys::IsExtended(key, keys::kRight) && left < range.maxLeft) ++left;
    else if (keys::IsExtended(key, keys::kLeft) && left > range.minLeft) --left;
  }
  placement.Finish(top, left);
}

}  // namespace tw
