#include "editors/PatternPane.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

#include "platform/Pc.h"
#include "support/ModuleBuilder.h"
#include "support/TempDir.h"
#include "support/BareScreen.h"

namespace tw {
namespace {

constexpr PaneOrigin kOrigin{10, 2};

using Screen = test::BareScreen;

// Rows whose text says which entry they are, so a line shows where it came from.
PatternRows NumberedRows(char tag = 'a') {
  PatternRows rows;
  for (size_t r = 0; r < rows.size(); ++r) {
    rows[r] = std::string(46, tag);
    rows[r].replace(0, 2, (r < 10 ? "0" : "") + std::to_string(r));
  }
  return rows;
}

void ExpectWindow(const Screen& s, const PatternRows& rows, int topRow) {
  for (int line = 0; line < 37; ++line)
    ASSERT_EQ(s.Text(10 + line, 2, 46), rows[static_cast<size_t>(topRow + line)]) << "line " << line << " top " << topRow;
}

int BarLine(const Screen& s) {
  int found = -1;
  for (int line = 0; line < 37; ++line) {
    int a = s.Attr(10 + line, 2);
    if (a == 112) {
      EXPECT_EQ(found, -1) << "two cursor bars";
      found = line;
      for (int c = 2; c < 48; ++c) EXPECT_EQ(s.Attr(10 + line, c), 112);
      EXPECT_EQ(s.Attr(10 + line, 48), 0x07) << "bar wider than the row";
    } else {
      EXPECT_EQ(a, 7) << "line " << line;
    }
  }
  return found;
}

TEST(PatternPane, FullRedrawShowsThirtySevenRowsTheBarAndThePatternNumber) {
  Screen s;
  PatternRows rows = NumberedRows();
  DrawPatternRows(s.tui, rows, kOrigin, 20, 10, -1, 5, 5);
  ExpectWindow(s, rows, 10);
  EXPECT_EQ(BarLine(s), 10);
  EXPECT_EQ(s.Text(9, 44, 2), " 5");
  EXPECT_EQ(s.Attr(9, 44), 15);
  EXPECT_EQ(s.Text(47, 2, 46), std::string(46, ' ')) << "nothing below the row area";

  DrawPatternRows(s.tui, rows, kOrigin, 64, 0, -1, -1, 42);  // the player's first drawing
  ExpectWindow(s, rows, 0);
  EXPECT_EQ(BarLine(s), -1);
  EXPECT_EQ(s.Text(9, 44, 2), "42");
  DrawPatternRows(s.tui, rows, kOrigin, 0, 0, -1, -1, 127);
  EXPECT_EQ(s.Text(9, 44, 2), "27");
}

// After the first drawing the rows change behind the screen's back: lines that
// are reprinted show the new text, lines only moved keep the old.
struct MoveCase {
  int16_t fromCursor, fromTop, toCursor, toTop;
  int reprintedLine;  // -1 none, 99 all
};

void PrintTo(const MoveCase& c, std::ostream* os) {
  *os << "row" << c.fromCursor << "top" << c.fromTop << "_to_row" << c.toCursor << "top" << c.toTop;
}

class PatternMove : public testing::TestWithParam<MoveCase> {};

TEST_P(PatternMove, RewritesOnlyWhatTheMoveNeeds) {
  const MoveCase& m = GetParam();
  Screen s;
  PatternRows before = NumberedRows('a'), after = NumberedRows('b');
  DrawPatternRows(s.tui, before, kOrigin, m.fromCursor, m.fromTop, -1, -1, 1);
  DrawPatternRows(s.tui, after, kOrigin, m.toCursor, m.toTop, m.fromCursor, m.fromTop, 1);
  for (int line = 0; line < 37; ++line) {
    bool reprinted = m.reprintedLine == 99 || line == m.reprintedLine;
    const PatternRows& expected = reprinted ? after : before;
    EXPECT_EQ(s.Text(10 + line, 2, 46), expected[static_cast<size_t>(m.toTop + line)]) << "line " << line;
  }
  EXPECT_EQ(BarLine(s), m.toCursor - m.toTop);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, PatternMove,
    testing::Values(MoveCase{5, 0, 6, 0, -1},     // inside the window: the bar alone moves
                    MoveCase{6, 0, 5, 0, -1},
                    MoveCase{36, 0, 37, 1, 36},   // one line down: scroll, print the last line
                    MoveCase{27, 27, 26, 26, 0},  // one line up: scroll, print the first line
                    MoveCase{63, 27, 0, 0, 99},   // Home: a jump repaints every line
                    MoveCase{0, 0, 63, 27, 99},   // End
                    MoveCase{10, 2, 10, 4, 99}));

TEST(PatternPane, MovedPaneDrawsAtItsOriginAndClipsAtTheScreenEdge) {
  Screen s;
  PatternRows rows = NumberedRows();
  DrawPatternRows(s.tui, rows, PaneOrigin{3, 34}, 0, 0, -1, -1, 3);
  EXPECT_EQ(s.Text(3, 34, 46), rows[0]);
  EXPECT_EQ(s.Text(2, 76, 2), " 3");
  // A hand-edited origin past the right and bottom edges: what lies outside is
  // dropped, not wrapped onto the next row.
  Screen t;
  DrawPatternRows(t.tui, rows, PaneOrigin{30, 60}, 1, 0, -1, -1, 3);
  EXPECT_EQ(t.Text(30, 60, 21), rows[0].substr(0, 21));
  EXPECT_EQ(t.Text(31, 1, 59), std::string(59, ' '));
  EXPECT_EQ(t.Text(50, 60, 21), rows[20].substr(0, 21));
  EXPECT_EQ(t.Attr(31, 60), 112);
  DrawPatternRows(t.tui, rows, PaneOrigin{30, 60}, 37, 1, 36, 0, 3);  // scroll with the bottom cut off
  EXPECT_EQ(t.Text(30, 60, 21), rows[1].substr(0, 21));
  EXPECT_EQ(t.Text(50, 60, 21), rows[21].substr(0, 21));
}

TEST(LoadPatternRows, ReadsAnyPatternAndZeroFillsWhatTheFileLacks) {
  test::TempDir dir;
  test::ModuleBuilder b;
  b.SetSongLength(2).SetOrder(0, 0).SetOrder(1, 40);
  b.SetCell(40, 0, 0, 428, 1, 0xC, 0x20).SetCell(40, 63, 3, 151, 12, 0xF, 0x06);
  // Cut in the middle of pattern 40, after its row 0.
  b.Truncate(1084 + 1024 * 40 + 16);
  dir.Write("TARNWICK.$$$", b.Build());
  VirtualClock clock;
  Pc pc(clock);
  pc.dos.ChangeDirectory(dir.Path());
  WorkingCopy copy(pc.dos, "TARNWICK.$$$");
  PatternRows rows;
  const std::string empty = "\xB3... 00 000";
  LoadPatternRows(copy, kStandardLayout, 40, rows, 0);  // offset 42044, beyond 32767
  EXPECT_EQ(rows[0], "00\xB3" "C-2 01 C20" + empty + empty + empty);
  EXPECT_EQ(rows[63], "63" + empty + empty + empty + empty) << "the cut-off part reads as zero bytes";
  LoadPatternRows(copy, kStandardLayout, 100, rows, 0);  // wholly beyond the end
  for (const std::string& row : rows) ASSERT_EQ(row.size(), 46u);
  EXPECT_EQ(rows[9], "09" + empty + empty + empty + empty);
}

TEST(LoadPatternRows, PatternThirtyOneAndAboveComeFromTheirOwnOffset) {
  test::TempDir dir;
  test::ModuleBuilder b;
  b.SetSongLength(1).SetOrder(0, 127);
  for (int p : {31, 32, 127}) b.SetCell(p, 5, 1, 214, static_cast<uint8_t>(p % 32), 0, 0);
  dir.Write("TARNWICK.$$$", b.Build());
  VirtualClock clock;
  Pc pc(clock);
  pc.dos.ChangeDirectory(dir.Path());
  WorkingCopy copy(pc.dos, "TARNWICK.$$$");
  PatternRows rows;
  for (int p : {31, 32, 127}) {
    LoadPatternRows(copy, kStandardLayout, static_cast<int16_t>(p), rows, 0);
    std::string sample = (p % 32 < 10 ? "0" : "") + std::to_string(p % 32);
    EXPECT_EQ(rows[5].substr(13, 11), "\xB3" "C-3 " + sample + " 000") << "pattern " << p;
  }
}

}  // namespace
}  // namespace tw
