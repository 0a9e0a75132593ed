/*
 * Drives pane placement on a simulated PC: a song is set up and drawn, a pane is moved by mouse or
 * keyboard, and the resulting origin and screen cells are checked. PlacementRun starts the program
 * side in its constructor and leaves it in the given `place` function; the test then feeds input,
 * reads the screen through h(), and calls Finish to end the run and fetch the origin. Screen
 * positions count from 1, and a frame's corner lies one row above and one column left of the
 * pane's origin, so origin (10, 2) has its corner at (9, 1).
 */
#include "app/PanePlacement.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/Program.h"
#include "host/HeadlessHost.h"
#include "support/TempDir.h"
#include "tui/Input.h"
#include "tui/ScreenPrimitives.h"

namespace tw {
namespace {

constexpr uint8_t kShade = 0xB0;
constexpr uint8_t kDoubleTopLeft = 0xC9, kSingleBottomLeft = 0xC0, kSingleHorizontal = 0xC4;

// The main screen with an empty song and the given pane active; then `place`.
class PlacementRun {
 public:
  PlacementRun(int activePane, std::function<void(App&)> place) {
    // `place` is copied into the closure, but what it captured by reference must outlive the run.
    // The layout is stored after `place` returns, so layout_ means nothing before Finish.
    h_.Start([this, activePane, place](Pc& pc) {
      App app(pc);
      NewSong(app.song);
      app.view.activePane = static_cast<int16_t>(activePane);
      FullRedraw(app);
      place(app);
      layout_ = app.config.panes;
      return 0;
    });
    // Gives the program time to draw and reach `place` before the test sends its first input.
    h_.RunFor(0.05);
  }
  HeadlessHost& h() { return h_; }
  PaneOrigin Finish() {
    EXPECT_EQ(h_.Finish(5), 0) << h_.Failure();
    return layout_[pane_];
  }
  void SetPane(int pane) { pane_ = pane; }

 private:
  HeadlessHost h_;
  PaneLayout layout_{};
  // The tests that do not call SetPane place kPatternsPane, so this default has to be that pane's
  // index.
  int pane_ = 1;
};

// Waits for the left button, then drags as the mouse step would.
void DragOnPress(App& app, int pane) {
  // Nothing else ends this wait, so the test must press the button. The position read next is the
  // grab point: pressed at column 10 with the origin at 2, the pointer stays 8 columns to the
  // right.
  while (!MouseButtons(app.tui).left) {
  }
  int row = 0, col = 0;
  MouseGetPos(app.tui, row, col, MouseUnits::kCells);
  DragPane(app, pane, row, col);
}

TEST(PanePlacementTest, DraggingATitleStaysWithinThePaneRanges) {
  struct Case {
    const char* what;
    int pane, pressRow, pressCol, toRow, toCol, top, left;
  };
  // The origin follows the pointer's travel until it meets the pane's range. Sequence, pressed at
  // column 16 and dragged to 80, would go from column 17 to 81 and stops at 33.
  const Case cases[] = {
      {"Patterns to the top left corner", kPatternsPane, 9, 10, 1, 1, 3, 2},
      {"Patterns to the bottom right corner", kPatternsPane, 9, 10, 50, 80, 11, 34},
      {"Sequence all the way down", kSequencePane, 3, 20, 50, 20, 45, 17},
      {"Sequence right and up", kSequencePane, 3, 16, 1, 80, 3, 33},
      {"Instruments right and up a bit", kInstrumentsPane, 9, 60, 5, 80, 6, 52},
      {"Instruments far left", kInstrumentsPane, 9, 51, 9, 1, 10, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlacementRun run(c.pane, [&](App& app) { DragOnPress(app, c.pane); });
    run.SetPane(c.pane);
    run.h().MouseMove(c.pressRow, c.pressCol);
    run.h().MousePress(c.pressRow, c.pressCol);
    // A stop halfway makes the drag pass through more than one position; from (9, 10) to (50, 80)
    // it is (29, 45).
    run.h().MouseMove((c.pressRow + c.toRow) / 2, (c.pressCol + c.toCol) / 2);
    run.h().MouseMove(c.toRow, c.toCol);
    run.h().MouseRelease(c.toRow, c.toCol);
    PaneOrigin o = run.Finish();
    EXPECT_EQ(o.originRow, c.top);
    EXPECT_EQ(o.originColumn, c.left);
    // The pane is drawn at its new place, active, with a double frame.
    EXPECT_EQ(run.h().Char(c.top - 1, c.left - 1), kDoubleTopLeft);
  }
}

TEST(PanePlacementTest, DragShowsBothOutlinesOverTheFrozenDeskThenErasesTheOldPlace) {
  PlacementRun run(kPatternsPane, [](App& app) { DragOnPress(app, kPatternsPane); });
  run.h().MouseMove(9, 10);
  run.h().MousePress(9, 10);
  run.h().MouseMove(2, 9);  // the pointer is held to column 10: left 2
  // The button is still down, so these checks see the screen in the middle of the drag.
  run.h().RunFor(0.2);
  // The new place in yellow double lines, the old one in white single lines.
  EXPECT_EQ(run.h().Char(2, 1), kDoubleTopLeft);
  EXPECT_EQ(run.h().Attr(2, 1), 14);
  EXPECT_EQ(run.h().Char(47, 1), kSingleBottomLeft);
  EXPECT_EQ(run.h().Attr(47, 1), 15);
  EXPECT_EQ(run.h().Char(9, 20), kSingleHorizontal);
  // Moving on leaves no trace of the outline before.
  run.h().MouseMove(2, 15);
  run.h().RunFor(0.2);
  EXPECT_EQ(run.h().Char(2, 6), kDoubleTopLeft);
  EXPECT_NE(run.h().Char(2, 1), kDoubleTopLeft);
  EXPECT_NE(run.h().Attr(2, 1), 14);
  run.h().MouseRelease(2, 15);
  PaneOrigin o = run.Finish();
  EXPECT_EQ(o.originRow, 3);
  // The pointer went from column 10 to 15, so the origin goes from 2 to 7.
  EXPECT_EQ(o.originColumn, 7);
  // Where the old frame was and no pane is now: the desk fill in its colour.
  EXPECT_EQ(run.h().Char(47, 1), kShade);
  EXPECT_EQ(run.h().Attr(47, 1), 0x1F);
  // The frame spanned rows 9 to 47; moved up seven rows it ends at row 40, so row 42 is bare desk.
  EXPECT_EQ(run.h().Char(42, 3), kShade);
}

TEST(PanePlacementTest, PressAndReleaseWithoutMovingRedrawsInPlace) {
  PlacementRun run(kPatternsPane, [](App& app) {
    // If the pane were merely left alone, this text would survive, so its absence at the end
    // proves a redraw.
    PutText(app.pc, "JUNK", 47, 10, 0x4E);  // on the bottom frame line
    DragOnPress(app, kPatternsPane);
  });
  run.h().Click(9, 20);
  PaneOrigin o = run.Finish();
  EXPECT_EQ(o.originRow, 10);
  EXPECT_EQ(o.originColumn, 2);
  EXPECT_NE(run.h().Text(47).substr(9, 4), "JUNK");
  EXPECT_EQ(run.h().Char(9, 1), kDoubleTopLeft);
}

TEST(PanePlacementTest, KeyboardMovesSilentlyWithinTheRanges) {
  struct Case {
    const char* what;
    int pane;
    std::vector<std::pair<KeyCode, int>> keys;
    int top, left;
  };
  const Case cases[] = {
      {"Sequence down to 45", kSequencePane, {{KeyCode::Down, 50}}, 45, 17},
      {"Sequence up and left to the corner", kSequencePane, {{KeyCode::Up, 3}, {KeyCode::Left, 20}}, 3, 2},
      {"Instruments right stops at 52", kInstrumentsPane, {{KeyCode::Right, 3}, {KeyCode::Left, 2}, {KeyCode::Right, 5}},
       10, 52},
      {"Patterns to the far corner", kPatternsPane, {{KeyCode::Down, 5}, {KeyCode::Right, 40}}, 11, 34},
      {"other keys do nothing", kPatternsPane, {{KeyCode::Home, 2}, {KeyCode::Tab, 1}}, 10, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlacementRun run(c.pane, [](App& app) { KeyboardPlacement(app); });
    run.SetPane(c.pane);
    // More presses are sent than the range allows: Patterns needs 32 steps from column 2 to 34 and
    // gets 40.
    for (auto [key, times] : c.keys)
      for (int i = 0; i < times; ++i) run.h().Key(key);
    run.h().Key(KeyCode::Enter);
    PaneOrigin o = run.Finish();
    EXPECT_EQ(o.originRow, c.top);
    EXPECT_EQ(o.originColumn, c.left);
    EXPECT_TRUE(run.h().Beeps().empty());
  }
}

TEST(PanePlacementTest, EscapeKeepsThePlaceButErasesAndRedraws) {
  PlacementRun run(kPatternsPane, [](App& app) {
    PutText(app.pc, "JUNK", 47, 10, 0x4E);
    KeyboardPlacement(app);
  });
  run.h().Key(KeyCode::Up);
  run.h().Key(KeyCode::Right);
  run.h().Key(KeyCode::Right);
  run.h().RunFor(0.2);
  EXPECT_EQ(run.h().Char(8, 3), kDoubleTopLeft);  // the outline at (9, 4)
  EXPECT_EQ(run.h().Attr(8, 3), 14);
  run.h().Key(KeyCode::Escape);
  PaneOrigin o = run.Finish();
  EXPECT_EQ(o.originRow, 10);
  EXPECT_EQ(o.originColumn, 2);
  EXPECT_NE(run.h().Text(47).substr(9, 4), "JUNK");
  EXPECT_EQ(run.h().Char(9, 1), kDoubleTopLeft);
  // 15 is the finished frame's white and 14 the outline's yellow, which tells a redrawn pane from
  // a leftover outline.
  EXPECT_EQ(run.h().Attr(9, 1), 15);
  EXPECT_NE(run.h().Attr(8, 3), 14);  // no outline left behind
}

}  // namespace
}  // namespace tw
