// The three panes on the running program: what opening a module shows, and
// moving through them with the keys and the mouse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/Program.h"
#include "host/HeadlessHost.h"
#include "model/NoteTable.h"
#include "support/Corpus.h"
#include "support/ModuleBuilder.h"
#include "support/RunningProgram.h"

namespace tw {
namespace {

using test::ModuleBuilder;

constexpr int kRowArea = 10;  // first screen row of the Patterns pane's rows (default layout)

using Session = test::RunningProgram;

void StartWith(Session& s, const std::vector<uint8_t>& module) { s.StartOn("SONG.MOD", module); }

void Press(HeadlessHost& h, KeyCode code, int times = 1, bool shift = false) {
  for (int i = 0; i < times; ++i) h.Key(code, shift);
  // The keys are queued at once, so the running time grows with their number; the extra 0.2 s lets
  // the last redraw finish before a test reads the screen.
  h.RunFor(0.01 * times + 0.2);
}

// Keys that are refused: each beep lasts a clock tick, so they come slowly
// enough not to fill the keyboard buffer.
void PressRefused(HeadlessHost& h, KeyCode code, int times) {
  KeyEvent k;
  k.code = code;
  for (int i = 0; i < times; ++i) h.Key(k, 0.1);
  h.RunFor(0.1 * times + 0.2);
}

void Type(HeadlessHost& h, const std::string& text) {
  h.Type(text);
  h.RunFor(0.01 * static_cast<double>(text.size()) + 0.2);
}

// Skips the left frame column and returns the 46 interior characters, screen columns 2 to 47.
std::string Line(HeadlessHost& h, int line) { return h.Text(kRowArea + line).substr(1, 46); }

// The view line (0-36) the cursor bar is on, -1 when there is none.
int BarLine(HeadlessHost& h) {
  // Only the first interior column is looked at; attribute 112 there marks the bar in the default
  // colours.
  for (int line = 0; line < 37; ++line)
    if (h.Attr(kRowArea + line, 2) == 112) return line;
  return -1;
}

// Counts the refusal beeps heard since the start. The count is not reset, so tests take it before
// and after a key and compare. The band of 10 Hz to either side allows for a tone that is not
// exactly 550.
size_t Beeps550(HeadlessHost& h) {
  auto tones = h.Beeps();
  return static_cast<size_t>(std::count_if(tones.begin(), tones.end(), [](const HeardTone& t) {
    return t.frequency > 540 && t.frequency < 560;
  }));
}

// A module whose every row names itself: row r of pattern p plays sample
// (p + 1) with effect C and parameter r, channel 0 a note stepping through the table.
std::vector<uint8_t> CountingModule(int patterns) {
  ModuleBuilder b;
  b.SetSongLength(static_cast<uint8_t>(patterns));
  for (int p = 0; p < patterns; ++p) {
    b.SetOrder(p, static_cast<uint8_t>(p));
    // The parameter equals the row number, so a row drawn in the wrong place shows at once. The
    // notes repeat after 36 rows and could not tell row 0 from row 36.
    for (int r = 0; r < 64; ++r)
      b.SetCell(p, r, 0, test::kModPeriods[static_cast<size_t>(r) % 36], static_cast<uint8_t>(p + 1), 0xC,
                static_cast<uint8_t>(r));
  }
  // Samples 3, 6, 9 and so on get length 0, which gives the Instruments pane both empty and filled
  // entries.
  for (int s = 1; s <= 31; ++s) b.SetSample(s, "sample " + std::to_string(s), s % 3 == 0 ? 0 : 100, 0, 64, 0, 1);
  return b.Build();
}

std::string RowNumber(const std::string& line) { return line.substr(0, 2); }

TEST(PaneNavigation, OpeningAModuleShowsItsFirstThirtySevenRowsWithTheBarOnRowZero) {
  Session s;
  StartWith(s, CountingModule(3));
  HeadlessHost& h = s.host;
  for (int line = 0; line < 37; ++line) {
    char number[12];
    std::snprintf(number, sizeof number, "%02d", line);
    std::string l = Line(h, line);
    EXPECT_EQ(RowNumber(l), number);
    char effect[8];
    std::snprintf(effect, sizeof effect, "01 C%02X", line);
    // Two digits of row number, a separator, three characters of note and a space come first, so
    // the sample starts at index 7.
    EXPECT_EQ(l.substr(7, 6), effect);
  }
  // The literal is split because a hex escape takes in every hex digit that follows, and would
  // swallow the C.
  EXPECT_EQ(Line(h, 0).substr(2, 4), "\xB3" "C-1");
  EXPECT_EQ(h.Text(kRowArea + 37).substr(1, 46), std::string(46, '\xCD')) << "the frame's bottom line";
  EXPECT_EQ(BarLine(h), 0);
  for (int c = 2; c <= 47; ++c) EXPECT_EQ(h.Attr(kRowArea, c), 112);
  EXPECT_EQ(h.Attr(kRowArea + 1, 2), 7);
  EXPECT_EQ(h.Text(9).substr(0, 11), "\xC9[Patterns]");
  EXPECT_EQ(h.Text(9).substr(43, 2), " 0");
  // The other two panes, inactive.
  EXPECT_EQ(h.Text(9).substr(50, 14), "\xDA[Instruments]");
  EXPECT_EQ(h.Text(11).substr(51, 28), "\x10" "01. sample 1\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\x11");
  EXPECT_EQ(h.Attr(13, 55), 7) << "sample 3 is empty";
  EXPECT_EQ(h.Text(3).substr(15, 11), "\xDA[Sequence]");
  EXPECT_EQ(h.Text(4).substr(26, 11), "000 001 002");
  EXPECT_EQ(h.Text(6).substr(26, 11), "00  01  02 ");
}

TEST(PaneNavigation, DownFromRowThirtySixScrollsByOneLineAndPrintsOneNewLine) {
  Session s;
  StartWith(s, CountingModule(1));
  HeadlessHost& h = s.host;
  Press(h, KeyCode::Down, 36);
  ASSERT_EQ(BarLine(h), 36);
  // The screen before, by row 1..50 and column 1..80.
  std::vector<std::string> before;
  std::vector<uint8_t> beforeAttrs;
  for (int r = 1; r <= 50; ++r) {
    before.push_back(h.Text(r));
    for (int c = 1; c <= 80; ++c) beforeAttrs.push_back(h.Attr(r, c));
  }
  auto charBefore = [&](int r, int c) {
    // The cast keeps codes above 127 positive where char is signed; otherwise the frame characters
    // would never compare equal.
    return static_cast<uint8_t>(before[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)]);
  };
  auto attrBefore = [&](int r, int c) { return beforeAttrs[static_cast<size_t>((r - 1) * 80 + c - 1)]; };

  Press(h, KeyCode::Down);
  EXPECT_EQ(BarLine(h), 36);
  EXPECT_EQ(RowNumber(Line(h, 36)), "37");
  EXPECT_EQ(RowNumber(Line(h, 0)), "01");
  // Against the old screen moved up one line, only the new last line differs
  // in its characters, and only the line the bar left in its attributes.
  int changedChars = 0, changedAttrs = 0, changedOutside = 0;
  for (int r = 1; r <= 50; ++r)
    for (int c = 1; c <= 80; ++c) {
      bool inRows = r >= kRowArea && r < kRowArea + 37 && c >= 2 && c <= 47;
      // A row inside the pane is compared with the one that was below it, so screen row 10 with
      // old row 11. Everything outside the pane must stay where it was.
      int from = inRows && r < kRowArea + 36 ? r + 1 : r;
      if (!inRows) {
        changedOutside += h.Char(r, c) != charBefore(r, c) || h.Attr(r, c) != attrBefore(r, c);
        continue;
      }
      if (r == kRowArea + 36) continue;  // the new line
      changedChars += h.Char(r, c) != charBefore(from, c);
      changedAttrs += h.Attr(r, c) != attrBefore(from, c);
    }
  EXPECT_EQ(changedChars, 0);
  EXPECT_EQ(changedAttrs, 46) << "the old bar's line, now line 35";
  EXPECT_EQ(changedOutside, 0);
}

TEST(PaneNavigation, EndHomeAndPagesKeepTheWindowAroundTheCursor) {
  Session s;
  StartWith(s, CountingModule(1));
  HeadlessHost& h = s.host;
  Press(h, KeyCode::End);
  EXPECT_EQ(BarLine(h), 36);
  EXPECT_EQ(RowNumber(Line(h, 36)), "63");
  // With row 63 on the last of 37 lines, the top line is 63 - 36 = 27.
  EXPECT_EQ(RowNumber(Line(h, 0)), "27");
  Press(h, KeyCode::Home);
  EXPECT_EQ(BarLine(h), 0);
  EXPECT_EQ(RowNumber(Line(h, 0)), "00");

  Press(h, KeyCode::Down, 50);
  EXPECT_EQ(RowNumber(Line(h, BarLine(h))), "50");
  size_t beeps = Beeps550(h);
  // A page is 16 rows. From 50 that would be 66, so the cursor stops at 63 after 13 moves, and a
  // page cut short this way is not a refusal.
  Press(h, KeyCode::PageDown);
  EXPECT_EQ(RowNumber(Line(h, BarLine(h))), "63") << "PgDn stops at the last row";
  EXPECT_EQ(RowNumber(Line(h, 0)), "27");
  EXPECT_EQ(Beeps550(h), beeps) << "13 moves, no refusal";
  Press(h, KeyCode::PageUp);
  EXPECT_EQ(RowNumber(Line(h, BarLine(h))), "47");
  // Row 47 still lies within the shown rows 27 to 63, so the window does not move.
  EXPECT_EQ(RowNumber(Line(h, 0)), "27");
  Press(h, KeyCode::PageUp);
  Press(h, KeyCode::PageUp);
  EXPECT_EQ(RowNumber(Line(h, BarLine(h))), "15");
  EXPECT_EQ(RowNumber(Line(h, 0)), "15");
}

TEST(PaneNavigation, PageDownScrollsLineByLineRatherThanJumping) {
  Session s;
  StartWith(s, CountingModule(1));
  HeadlessHost& h = s.host;
  Press(h, KeyCode::End);
  // Moving up within the window must not scroll it: the bar reaches row 27 and the top line stays
  // 27.
  Press(h, KeyCode::Up, 36);
  ASSERT_EQ(RowNumber(Line(h, 0)), "27");
  Press(h, KeyCode::Home);
  Press(h, KeyCode::Down, 36);
  ASSERT_EQ(BarLine(h), 36);
  // Sent without running the host, so that the loop below sees the scrolling from its beginning.
  h.Key(KeyCode::PageDown);
  std::vector<int> tops;
  for (int i = 0; i < 100; ++i) {
    // The screen is sampled every 2 ms for 0.2 s in all. The step has to be shorter than the time
    // one scrolled line stays up, or top rows would be missing from the list.
    h.RunFor(0.002);
    int top = std::stoi(RowNumber(Line(h, 0)));
    // Records a top row only when it changes, so the list holds the sequence of scroll positions
    // and not their duration.
    if (tops.empty() || tops.back() != top) tops.push_back(top);
  }
  // Every top row from 0 to 16 was on the screen at some moment.
  std::vector<int> expected;
  // The cursor goes from row 36 to 52, and 52 - 36 = 16 is the last top row.
  for (int t = 0; t <= 16; ++t) expected.push_back(t);
  EXPECT_EQ(tops, expected);
}

TEST(PaneNavigation, RefusedMovesBeepAndChangeNothing) {
  Session s;
  StartWith(s, CountingModule(2));
  HeadlessHost& h = s.host;
  struct Refusal {
    KeyCode key;
    const char* what;
  };
  // Patterns pane at row 0 of pattern 0.
  for (Refusal r : {Refusal{KeyCode::Up, "Up on row 0"}, Refusal{KeyCode::Home, "Home on row 0"},
                    Refusal{KeyCode::PageUp, "PgUp on row 0"}}) {
    size_t beeps = Beeps550(h);
    Press(h, r.key);
    EXPECT_EQ(Beeps550(h), beeps + 1) << r.what;
    EXPECT_EQ(BarLine(h), 0) << r.what;
  }
  size_t beeps = Beeps550(h);
  Type(h, "-");
  EXPECT_EQ(Beeps550(h), beeps + 1) << "- on pattern 0";
  // This End is a real move from row 0 to 63; the keys in the loop then have nowhere left to go.
  Press(h, KeyCode::End);
  for (KeyCode k : {KeyCode::Down, KeyCode::End, KeyCode::PageDown}) {
    beeps = Beeps550(h);
    Press(h, k);
    EXPECT_EQ(Beeps550(h), beeps + 1);
    EXPECT_EQ(RowNumber(Line(h, BarLine(h))), "63");
  }
  // Keys no pane uses are ignored without a sound.
  beeps = Beeps550(h);
  Press(h, KeyCode::Left);
  Press(h, KeyCode::Insert);
  Type(h, "x");
  EXPECT_EQ(Beeps550(h), beeps);
}

TEST(PaneNavigation, PlusAndMinusStepThroughThePatternsAndBeepAtTheEnds) {
  Session s;
  StartWith(s, CountingModule(3));
  HeadlessHost& h = s.host;
  Press(h, KeyCode::Down, 5);
  Type(h, "+");
  EXPECT_EQ(h.Text(9).substr(43, 2), " 1");
  // Pattern p plays sample p + 1, so 02 in the sample column proves that the rows themselves
  // changed and not just the number in the frame.
  EXPECT_EQ(Line(h, 0).substr(6, 3), " 02") << "the rows of pattern 1";
  EXPECT_EQ(BarLine(h), 5) << "the cursor stays on its row";
  EXPECT_EQ(h.Text(25).find("Reading pattern..."), std::string::npos) << "the message is closed again";
  Type(h, "+");
  EXPECT_EQ(h.Text(9).substr(43, 2), " 2");
  size_t beeps = Beeps550(h);
  Type(h, "+");
  EXPECT_EQ(Beeps550(h), beeps + 1) << "+ on the last pattern";
  EXPECT_EQ(h.Text(9).substr(43, 2), " 2");
  EXPECT_EQ(Line(h, 0).substr(6, 3), " 03");
  // Two steps in one go, from pattern 2 back to 0.
  Type(h, "--");
  EXPECT_EQ(h.Text(9).substr(43, 2), " 0");
  EXPECT_EQ(Line(h, 0).substr(6, 3), " 01");
}

TEST(PaneNavigation, APatternThatCannotBeReadLeavesTheShownPatternAsItWas) {
  Session s;
  StartWith(s, CountingModule(3));
  HeadlessHost& h = s.host;
  // The failure stays in force until it is cleared below, so the read that "+" causes runs into
  // it.
  h.Inject([](Pc& pc) { pc.dos.SetReadFailure(ErrorNumber::kDeviceIoError); });
  Type(h, "+");
  bool boxShown = false;
  // Looks through the rows between the menu bar and the information panel, so the test does not
  // depend on where the box is placed.
  for (int r = 2; r <= 48; ++r) boxShown = boxShown || h.Text(r).find("Device I/O error") != std::string::npos;
  EXPECT_TRUE(boxShown) << "the error box reports the failed read";
  // Cleared before the box is closed, so that later reads work again.
  h.Inject([](Pc& pc) { pc.dos.SetReadFailure(std::nullopt); });
  Press(h, KeyCode::Enter);
  EXPECT_FALSE(h.Finished()) << h.Failure();
  // Number and rows are checked separately: a failed read must not leave the new number above the
  // old rows.
  EXPECT_EQ(h.Text(9).substr(43, 2), " 0");
  EXPECT_EQ(Line(h, 0).substr(6, 3), " 01") << "still the rows of pattern 0";
}

// Returns the pane whose top left corner is the double one: 1 Patterns, 2 Instruments, 3 Sequence.
// With no such corner the result is 0, with two it is -2, so a wrong number of active frames can
// never pass for a pane. The corners are looked up at their places in the default layout, so this
// does not work once a pane has been moved.
int ActiveFrame(HeadlessHost& h) {
  int active = 0, count = 0;
  if (h.Char(9, 1) == 0xC9) active = 1, ++count;
  if (h.Char(9, 51) == 0xC9) active = 2, ++count;
  if (h.Char(3, 16) == 0xC9) active = 3, ++count;
  return count == 1 ? active : -count;
}

TEST(PaneNavigation, TabAndShiftTabCycleTheActivePaneAndItsDoubleFrame) {
  Session s;
  StartWith(s, CountingModule(1));
  HeadlessHost& h = s.host;
  ASSERT_EQ(ActiveFrame(h), 1);
  std::vector<int> seen;
  for (int i = 0; i < 3; ++i) {
    Press(h, KeyCode::Tab);
    seen.push_back(ActiveFrame(h));
  }
  // Tab goes from Patterns to Instruments to Sequence and round again; Shift+Tab takes the
  // opposite way.
  EXPECT_EQ(seen, (std::vector<int>{2, 3, 1}));
  seen.clear();
  for (int i = 0; i < 3; ++i) {
    Press(h, KeyCode::Tab, 1, true);
    seen.push_back(ActiveFrame(h));
  }
  EXPECT_EQ(seen, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(h.Text(9).substr(43, 2), " 0") << "the pattern number in the double frame";
  EXPECT_EQ(BarLine(h), 0) << "the pane's contents are back after the redraws";
}

TEST(PaneNavigation, InstrumentsAndSequenceTakeTheirOwnKeys) {
  Session s;
  // Twelve positions are more than the nine the Sequence pane shows at once, so it has to scroll.
  StartWith(s, CountingModule(12));
  HeadlessHost& h = s.host;
  Press(h, KeyCode::Tab);  // Instruments
  // Sample n stands on screen row 10 + n: two moves from sample 1 reach sample 3 on row 13, and
  // sample 31 is on row 41.
  Press(h, KeyCode::Down, 2);
  EXPECT_EQ(h.Char(13, 52), 0x10);
  EXPECT_EQ(h.Char(11, 52), ' ');
  EXPECT_EQ(h.Text(44).substr(54, 22), "sample 3" + std::string(14, '\xFA'));
  // Sample 3 is one of those built with length 0.
  EXPECT_EQ(h.Text(45).substr(52, 13), "Length: 0    ");
  EXPECT_EQ(BarLine(h), 0) << "the Patterns pane did not move";
  size_t beeps = Beeps550(h);
  Press(h, KeyCode::Down, 28);
  EXPECT_EQ(h.Char(41, 52), 0x10);
  EXPECT_EQ(Beeps550(h), beeps) << "28 moves to sample 31";
  PressRefused(h, KeyCode::Down, 3);
  EXPECT_EQ(Beeps550(h), beeps + 3);
  EXPECT_EQ(h.Char(41, 52), 0x10);
  EXPECT_EQ(h.Char(40, 52), ' ');

  Press(h, KeyCode::Tab);  // Sequence
  Press(h, KeyCode::Right, 6);
  // Position 6 is kept in the fifth slot, so the first slot shows 6 - 4 = 2.
  EXPECT_EQ(h.Text(4).substr(26, 3), "002");
  // Slots are four columns apart starting at column 28, which puts the fifth at 28 + 16 = 44.
  EXPECT_EQ(h.Char(5, 17 + 11 + 16), 0x12) << "the current position in the fifth slot";
  Press(h, KeyCode::End);
  // At the end the window stops with the last position, 11, in the ninth slot, so the first one
  // shows 3.
  EXPECT_EQ(h.Text(4).substr(26, 35), "003 004 005 006 007 008 009 010 011");
  EXPECT_EQ(h.Char(5, 17 + 11 + 32), 0x12);
  beeps = Beeps550(h);
  Press(h, KeyCode::Right);
  Press(h, KeyCode::End);
  EXPECT_EQ(Beeps550(h), beeps + 2);
  Press(h, KeyCode::Home);
  EXPECT_EQ(h.Char(5, 28), 0x12);
  Press(h, KeyCode::Left);
  // Only Left adds a beep here, because Home had somewhere to go.
  EXPECT_EQ(Beeps550(h), beeps + 3);
}

TEST(PaneNavigation, AClickInAnotherPaneActivatesIt) {
  Session s;
  StartWith(s, CountingModule(1));
  HeadlessHost& h = s.host;
  h.Click(20, 60);  // inside the Instruments pane
  h.RunFor(0.2);
  EXPECT_EQ(ActiveFrame(h), 2);
  Press(h, KeyCode::Down);
  EXPECT_EQ(h.Char(12, 52), 0x10) << "the keys now go to the Instruments pane";
  // The frame belongs to the pane, so a press on it activates the pane just as one inside does.
  h.Click(47, 10);  // the Patterns pane's bottom frame line
  h.RunFor(0.2);
  EXPECT_EQ(ActiveFrame(h), 1);
  h.Click(5, 40);  // the Sequence pane
  h.RunFor(0.2);
  EXPECT_EQ(ActiveFrame(h), 3);
  // Column 49 lies between the right frame of Patterns at 48 and the left frame of Instruments at
  // 51.
  h.Click(20, 49);  // the desk between the panes
  h.RunFor(0.2);
  EXPECT_EQ(ActiveFrame(h), 3) << "a press outside every pane changes nothing";
  EXPECT_EQ(h.Char(12, 52), 0x10) << "and the redraws kept the selection";
}

TEST(PaneNavigation, APressOnTheMenuBarOpensTheMenusInsteadOfTouchingAPane) {
  Session s;
  StartWith(s, CountingModule(1));
  HeadlessHost& h = s.host;
  h.MouseMove(1, 17);
  h.MousePress(1, 17);  // "Play"
  // The button is still down here: the menu has to open on the press and not wait for the release.
  h.RunFor(0.3);
  bool open = false;
  for (int r = 2; r <= 8; ++r) open = open || h.Text(r).find("Entire Song") != std::string::npos;
  EXPECT_TRUE(open);
  h.MouseRelease(1, 17);
  h.RunFor(0.1);
  h.Type("\x1b");
  h.RunFor(0.3);
  EXPECT_EQ(ActiveFrame(h), 1);
}

TEST(PaneNavigation, APressOnAnInactivePanesTitleActivatesAndMovesIt) {
  Session s;
  StartWith(s, CountingModule(1));
  HeadlessHost& h = s.host;
  h.MouseMove(9, 60);
  h.MousePress(9, 60);  // the Instruments pane's top frame line
  // The drag goes 3 rows up and 10 columns left, so the corner at row 9, column 51 must end at row
  // 6, column 41, and the selection mark moves from row 11, column 52 to row 8, column 42.
  h.MouseMove(6, 50);
  h.MouseRelease(6, 50);
  h.RunFor(0.5);
  // Interior now at top 7, left 42: its frame is the active, double one.
  EXPECT_EQ(h.Char(6, 41), 0xC9);
  EXPECT_EQ(h.Text(6).substr(41, 13), "[Instruments]");
  EXPECT_EQ(h.Char(8, 42), 0x10) << "its contents came along";
  EXPECT_EQ(h.Char(9, 1), 0xDA) << "Patterns is no longer active";
}

TEST(PaneNavigation, HitTestTriesTheActivePaneFirstWherePanesOverlap) {
  Session s;
  // Instruments moved over the right part of the Patterns pane.
  s.dir.Write("TARNWICK.CFG", std::string("31,30,31\r\n112,127,7,120,0\r\n10,2,10,30,4,17\r\n"));
  s.StartOn("SONG.MOD", CountingModule(1));
  HeadlessHost& h = s.host;
  ASSERT_EQ(h.Char(9, 1), 0xC9);
  // Patterns reaches to column 48 and Instruments now begins at 29, so column 40 belongs to both.
  h.Click(30, 40);  // both panes: the active Patterns wins
  h.RunFor(0.2);
  EXPECT_EQ(h.Char(9, 1), 0xC9);
  EXPECT_EQ(h.Char(30, 40), '.') << "the Patterns pane stays on top";
  h.Click(30, 55);  // only Instruments
  h.RunFor(0.2);
  EXPECT_EQ(h.Char(9, 29), 0xC9);
  h.Click(30, 40);  // both panes: now the active Instruments wins and stays on top
  h.RunFor(0.2);
  EXPECT_EQ(h.Char(9, 29), 0xC9);
  // Row 30 holds sample 20. With the mark in column 30 and the text from 31, column 40 falls on
  // the last letter of "sample".
  EXPECT_EQ(h.Char(30, 40), 'e') << "the Instruments pane is drawn on top: \"sample 20\"";
  EXPECT_EQ(h.Char(9, 1), 0xDA);
}

// Real modules: every pattern as a person steps through it with "+" and End,
// compared with the bytes of the file.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& p) {
  // A file that cannot be opened gives an empty vector, not an exception.
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::string Hex(int v, int digits) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%0*X", digits, v);
  return buf;
}

// What row r of the given pattern must read, worked out from the file's bytes.
std::string ExpectedRow(const std::vector<uint8_t>& file, int pattern, int r) {
  // Bytes past the end count as 0, so a file cut short is expected to show empty cells there.
  auto at = [&](size_t o) -> uint8_t { return o < file.size() ? file[o] : 0; };
  char number[3];
  std::snprintf(number, sizeof number, "%02d", r);
  std::string text = number;
  for (int c = 0; c < 4; ++c) {
    // Header, then 1024 bytes a pattern, 16 a row and 4 a cell: pattern 1, row 2, channel 3 begins
    // at 1084 + 1024 + 32 + 12 = 2152.
    size_t o = 1084 + 1024 * static_cast<size_t>(pattern) + 16 * static_cast<size_t>(r) + 4 * static_cast<size_t>(c);
    int period = (at(o) & 0x0F) << 8 | at(o + 1);
    // The sample number is split over two bytes, its high half in the first and its low half in
    // the third: 0x10 and 0x2C give 0x12, sample 18.
    int sample = (at(o) & 0xF0) | at(o + 2) >> 4;
    // A period between two table entries is expected to show the name of the nearest one.
    const PeriodEntry& note = PeriodTableRow(NearestPeriodRow(period));
    text += std::string(note.display, 4) + " ";
    if (sample < 64) {
      char s[3];
      std::snprintf(s, sizeof s, "%02d", sample);
      text += s;
    } else {
      text += "??";
    }
    text += " " + Hex(at(o + 2) & 0x0F, 1) + Hex(at(o + 3), 2);
  }
  return text;
}

TEST(PaneNavigation, RealModulesShowEveryRowOfEveryPatternAsTheirBytesSay) {
  std::filesystem::path mods = TARNWICK_MODS_DIR;
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // With the error code a missing directory gives an empty list instead of an exception.
  for (const auto& e : std::filesystem::directory_iterator(mods, ec))
    if (e.path().extension() == ".mod") files.push_back(e.path());
  // The order of a directory listing is unspecified; sorting makes runs comparable.
  std::sort(files.begin(), files.end());
  TARNWICK_NEED_CORPUS(!files.empty(), "no .mod files in " << mods);
  int checked = 0;
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    std::vector<uint8_t> file = ReadBytes(path);
    Session s;
    StartWith(s, file);
    HeadlessHost& h = s.host;
    ASSERT_FALSE(h.Finished()) << h.Failure();
    // The size is tested first, so the signature is never read beyond the end of a short file.
    if (file.size() < 1084 || std::string(file.begin() + 1080, file.begin() + 1084) != "M.K.") {
      // Another format: refused with a message, leaving the new song.
      EXPECT_NE(h.Text(25).find("is an XM module, not a MOD."), std::string::npos) << h.Text(25);
      Type(h, "\r");
      EXPECT_NE(h.Text(49).find("NONAME.MOD"), std::string::npos) << h.Text(49);
      EXPECT_FALSE(h.Finished()) << h.Failure();
      continue;
    }
    const size_t length = std::min<size_t>(file[950], 128);
    int patterns = 0;
    // The number of patterns is the highest order entry plus one: orders 0, 2, 1 mean three
    // patterns. Only entries within the song length count.
    for (size_t i = 0; i < length; ++i) patterns = std::max(patterns, std::min<int>(file[952 + i], 127) + 1);
    for (int p = 0; p < patterns; ++p) {
      SCOPED_TRACE("pattern " + std::to_string(p));
      ASSERT_EQ(h.Text(9).substr(43, 2), (p < 10 ? " " : "") + std::to_string(p % 100));
      for (int line = 0; line < 37; ++line) ASSERT_EQ(Line(h, line), ExpectedRow(file, p, line)) << "row " << line;
      // The first window showed rows 0 to 36 and this one shows 27 to 63, so together they cover
      // all 64.
      Press(h, KeyCode::End);
      for (int line = 0; line < 37; ++line)
        ASSERT_EQ(Line(h, line), ExpectedRow(file, p, 27 + line)) << "row " << 27 + line;
      // "+" keeps the cursor's row, so without Home the next pattern would come up with the window
      // still at row 27.
      Press(h, KeyCode::Home);
      Type(h, "+");
    }
    ++checked;
  }
  // Files of another format are skipped above without counting, so a corpus made of those alone
  // fails here.
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace tw
