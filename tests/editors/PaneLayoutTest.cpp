#include "editors/PaneLayout.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

#include "platform/Pc.h"
#include "tui/ScreenPrimitives.h"
#include "support/BareScreen.h"

namespace tw {
namespace {

using Screen = test::BareScreen;

// The fillers are as wide as their fields, 46 columns for a pattern row and 22 for a sample name,
// so a cell inside them shows its letter whatever the column. Samples are filled from index 1.
Song FilledSong() {
  Song song;
  NewSong(song);
  for (auto& r : song.patternRows) r = std::string(46, 'P');
  for (size_t s = 1; s < song.samples.size(); ++s) song.samples[s].name = std::string(22, 'I');
  song.songLength = 12;
  return song;
}

TEST(PaneLayout, WindowsOpenAsEmptyBoxesAtTheirOrigins) {
  Screen s;
  // Covers rows 2 to 49 with a shade in another colour, so that cells a window clears differ from
  // those it leaves alone.
  PutText(s.pc, std::string(80 * 48, '\xB0'), 2, 1, 0x1F);
  Configuration config;
  DrawPaneWindows(s.tui, config);
  EXPECT_EQ(s.Text(9, 1, 11), "\xDA[Patterns]");
  EXPECT_EQ(s.Text(47, 1, 48), "\xC0" + std::string(46, '\xC4') + "\xD9");
  EXPECT_EQ(s.Text(9, 51, 14), "\xDA[Instruments]");
  EXPECT_EQ(s.Text(3, 16, 11), "\xDA[Sequence]");
  EXPECT_EQ(s.Text(7, 64, 1), "\xD9");
  for (int r : {10, 30, 46}) {
    EXPECT_EQ(s.Text(r, 2, 46), std::string(46, ' '));
    EXPECT_EQ(s.Text(r, 52, 28), std::string(28, ' '));
  }
  EXPECT_EQ(s.Attr(20, 20), 15);
  EXPECT_EQ(s.Text(5, 17, 47), std::string(47, ' '));
  // The desk around the panes is untouched.
  EXPECT_EQ(s.Char(8, 10), '\xB0');
  // Columns 49 and 50 are the gap between the Patterns frame, which ends at 48, and the
  // Instruments frame, which starts at 51.
  EXPECT_EQ(s.Char(20, 49), '\xB0');
  EXPECT_EQ(s.Char(20, 50), '\xB0');
  EXPECT_EQ(s.Char(48, 1), '\xB0');
}

TEST(PaneLayout, RedrawFillsAllPanesAndDoublesTheActiveFrame) {
  Screen s;
  Configuration config;
  Song song = FilledSong();
  ViewState view;
  view.currentPattern = 7;
  view.cursorRow = 3;
  view.currentSample = 2;
  DrawPaneWindows(s.tui, config);
  RedrawPanes(s.tui, song, view, config);
  EXPECT_EQ(s.Text(9, 1, 11), "\xC9[Patterns]");
  EXPECT_EQ(s.Text(9, 44, 2), " 7") << "the pattern number survives the double line";
  EXPECT_EQ(s.Char(47, 48), '\xBC');
  EXPECT_EQ(s.Text(9, 51, 14), "\xDA[Instruments]");
  EXPECT_EQ(s.Text(3, 16, 11), "\xDA[Sequence]");
  EXPECT_EQ(s.Text(10, 2, 46), std::string(46, 'P'));
  // Cursor row 3 counts from the pane's first line, 10, so the bar (112 is 70h) lies on screen row
  // 13. The sample marker below is on row 10 + 2 = 12.
  EXPECT_EQ(s.Attr(13, 2), 112);
  EXPECT_EQ(s.Text(12, 52, 1), "\x10");
  EXPECT_EQ(s.Text(4, 27, 3), "000");

  view.activePane = kSequencePane;
  MarkActivePane(s.tui, song, view, config);
  EXPECT_EQ(s.Text(3, 16, 11), "\xC9[Sequence]");
  view.activePane = kPatternsPane;
  view.currentPattern = 42;
  // No RedrawPanes comes between, so the new number 42 has to be written by this call.
  MarkActivePane(s.tui, song, view, config);
  EXPECT_EQ(s.Text(9, 44, 2), "42");
}

// Three panes laid over each other: each overlap shows whichever was drawn later.
struct OrderCase {
  int16_t active;
  char patternsOverInstruments, patternsOverSequence, instrumentsOverSequence;
};

// Names the case in test output; googletest finds it by argument-dependent lookup, so it must stay
// in the namespace of OrderCase.
void PrintTo(const OrderCase& c, std::ostream* os) { *os << "active" << c.active; }

class RedrawOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(RedrawOrder, DrawsTheActivePaneLast) {
  const OrderCase& c = GetParam();
  Screen s;
  Configuration config;
  // With these origins each cell probed below lies in just two panes: (30,40) is above no Sequence
  // line, (21,22) is left of Instruments, and (21,55) is right of Patterns.
  config.panes[kPatternsPane] = {10, 2};
  config.panes[kInstrumentsPane] = {10, 30};
  config.panes[kSequencePane] = {20, 20};
  Song song = FilledSong();
  ViewState view;
  view.activePane = c.active;
  RedrawPanes(s.tui, song, view, config);
  EXPECT_EQ(s.Char(30, 40), c.patternsOverInstruments);
  EXPECT_EQ(s.Char(21, 22), c.patternsOverSequence);  // the sequence's blank marker line
  EXPECT_EQ(s.Char(21, 55), c.instrumentsOverSequence);
  // The active pane's frame is whole and doubled.
  const PaneOrigin& o = config.panes[c.active];
  PaneGeometry g = PaneGeometryOf(c.active);
  // An origin is the first cell inside the frame, so the corners lie one cell outside the text:
  // for Patterns at {10, 2} the upper left one is at (9,1).
  EXPECT_EQ(s.Char(o.originRow - 1, o.originColumn - 1), '\xC9');
  EXPECT_EQ(s.Char(o.originRow + g.rows, o.originColumn + g.cols), '\xBC');
  for (int r = o.originRow; r < o.originRow + g.rows; ++r) EXPECT_EQ(s.Char(r, o.originColumn - 1), '\xBA');
}

// Drawing starts with the pane after the active one and wraps round. With Instruments active,
// Sequence comes first, then Patterns, then Instruments, which gives I, P and I.
INSTANTIATE_TEST_SUITE_P(Orders, RedrawOrder,
                         testing::Values(OrderCase{kPatternsPane, 'P', 'P', ' '},  // 2, 3, 1
                                         OrderCase{kInstrumentsPane, 'I', 'P', 'I'},  // 3, 1, 2
                                         OrderCase{kSequencePane, 'I', ' ', ' '}));   // 1, 2, 3

TEST(PaneLayout, PanesPartlyOffTheScreenAreClipped) {
  Screen s;
  PutText(s.pc, std::string(80 * 50, '.'), 1, 1, 7);
  Configuration config;
  config.panes[kPatternsPane] = {3, 34};
  config.panes[kInstrumentsPane] = {40, 70};
  config.panes[kSequencePane] = {49, 60};
  Song song = FilledSong();
  ViewState view;
  view.activePane = kInstrumentsPane;
  RedrawPanes(s.tui, song, view, config);
  // From column 70 only 11 of the pane's 28 columns fit, so 6 letters of the name remain. The
  // literal is split because "\x1001" would be read as one long hex escape.
  EXPECT_EQ(s.Text(41, 70, 11), "\x10" "01. IIIIII");
  EXPECT_EQ(s.Text(43, 70, 11), " 03. IIIIII");
  // The pane's text lines stop at the screen's edge instead of running on
  // into the next row (columns 1-17 are left of the frame's side, which the
  // frame drawing itself places).
  for (int r = 41; r <= 47; ++r) EXPECT_EQ(s.Text(r, 1, 17), std::string(17, '.')) << "row " << r;
  EXPECT_EQ(s.Text(49, 62, 6), "Order:");
}

}  // namespace
}  // namespace tw
