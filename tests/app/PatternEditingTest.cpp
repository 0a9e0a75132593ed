// Edit > Edit Patterns on the running program: the cell cursor as drawn, its
// paging through more than four channels, notes and digits typed into the
// working copy, blocks by keys and the mouse, the sequence, and Undo of each.
// Every working copy is compared byte for byte with the module the builder
// makes of the same music.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/Program.h"
#include "host/HeadlessHost.h"
#include "support/ModuleBuilder.h"
#include "support/RunningProgram.h"

namespace tw {
namespace {

using test::ModuleBuilder;
using test::NotePeriod;
using Session = test::RunningProgram;

constexpr int kRowArea = 10;        // first screen row of the pane's lines (default layout)
constexpr int kBottomFrame = 47;    // its bottom frame line
constexpr int kCursorAttr = 7;      // the default scheme's highlight colour
constexpr int kBlockAttr = 30;
// Screen column of a cell's note (k: the cell's place on the page).
int NoteColumn(int k) { return 5 + 11 * k; }

void Press(HeadlessHost& h, KeyCode code, int times = 1, bool shift = false, bool ctrl = false) {
  for (int i = 0; i < times; ++i) h.Key(code, shift, ctrl);
  h.RunFor(0.02 * times + 0.3);
}

void Type(HeadlessHost& h, const std::string& text) {
  for (char c : text) {
    h.Type(std::string(1, c));
    h.RunFor(0.05);
  }
  h.RunFor(0.3);
}

void Ctrl(HeadlessHost& h, char letter) {
  h.Key(KeyEvent{.code = KeyCode::Char, .ch = static_cast<char32_t>(letter), .ctrl = true});
  h.RunFor(0.3);
}

std::vector<uint8_t> Copy(Session& s) { return s.dir.Read("TARNWICK.$$$"); }

// Where two modules first differ, for the failure message.
std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    if (a[i] != b[i]) return "byte " + std::to_string(i) + ": " + std::to_string(a[i]) + " vs " + std::to_string(b[i]);
  return "sizes " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
}
#define EXPECT_MODULE(actual, expected) \
  do { \
    const std::vector<uint8_t> a_ = (actual), b_ = (expected); \
    EXPECT_TRUE(a_ == b_) << FirstDifference(a_, b_); \
  } while (0)

ModuleBuilder Song(int channels = 4) {
  ModuleBuilder b;
  b.SetChannels(channels);
  if (channels != 4) b.SetSignature(std::to_string(channels) + "CHN");
  b.SetSample(1, "piano", 200, 0, 64, 0, 0).SetSample(3, "bass", 100, 0, 48, 0, 0);
  b.SetSongLength(2).SetOrder(0, 0).SetOrder(1, 1);
  b.SetCell(1, 0, 0, NotePeriod("G-1"), 3, 0, 0);
  return b;
}

struct Editing {
  Session s;
  HeadlessHost& h = s.host;
  explicit Editing(int channels = 4) {
    s.StartOn("SONG.MOD", Song(channels).Build());
    s.Menu("ee");  // Edit > Edit Patterns
  }
};

TEST(PatternEditing, CursorDrawnAndMovedThroughColumnsAndPages) {
  Editing e(8);
  HeadlessHost& h = e.h;
  ASSERT_FALSE(h.Finished()) << h.Failure();
  EXPECT_EQ(h.Text(kBottomFrame).substr(3, 13), " Oct 2 Step 1") << h.Text(kBottomFrame);
  // The note's three characters on the bar, in the highlight colour.
  for (int col = NoteColumn(0); col < NoteColumn(0) + 3; ++col) EXPECT_EQ(h.Attr(kRowArea, col), kCursorAttr);
  EXPECT_EQ(h.Attr(kRowArea, NoteColumn(0) + 4), 112);
  // Right: the sample's tens digit, then its units, the effect, the parameter's two digits, the next channel.
  const int columns[] = {NoteColumn(0) + 4, NoteColumn(0) + 5, NoteColumn(0) + 7, NoteColumn(0) + 8,
                         NoteColumn(0) + 9, NoteColumn(1)};
  for (int col : columns) {
    Press(h, KeyCode::Right);
    EXPECT_EQ(h.Attr(kRowArea, col), kCursorAttr) << col;
    EXPECT_EQ(h.Attr(kRowArea, col - 1), 112) << col;
  }
  // Past the fourth channel the page follows: channels 5-8, the cursor on channel 5.
  Press(h, KeyCode::Right, 18);
  EXPECT_NE(h.Text(kRowArea - 1).find("Ch 5-8"), std::string::npos) << h.Text(kRowArea - 1);
  EXPECT_EQ(h.Attr(kRowArea, NoteColumn(0)), kCursorAttr);
  Press(h, KeyCode::Left);
  EXPECT_NE(h.Text(kRowArea - 1).find("Ch 1-4"), std::string::npos);
  EXPECT_EQ(h.Attr(kRowArea, NoteColumn(3) + 9), kCursorAttr);
  // Off again: no cursor, no status; Right pages as it always did.
  e.s.Menu("ee");
  EXPECT_EQ(h.Attr(kRowArea, NoteColumn(3) + 9), 112);
  EXPECT_EQ(h.Text(kBottomFrame).find("Oct"), std::string::npos);
  Press(h, KeyCode::Right);
  EXPECT_NE(h.Text(kRowArea - 1).find("Ch 5-8"), std::string::npos);
}

TEST(PatternEditing, NotesAndDigitsGoIntoTheCopyAndUndoTakesEachBack) {
  Editing e;
  HeadlessHost& h = e.h;
  // Sample 3 in the Instruments pane, then back to the Patterns pane.
  Press(h, KeyCode::Tab);
  Press(h, KeyCode::Down, 2);
  Press(h, KeyCode::Tab, 2);
  Type(h, "zq");                // C-2, C-3: rows 0 and 1
  Press(h, KeyCode::F1);        // octave 1
  Type(h, "m");                 // B-1 on row 2
  Press(h, KeyCode::F3);        // step 0
  Press(h, KeyCode::Right, 3);  // the effect column of row 3
  Type(h, "c40");               // step 0: each digit over the last in the effect column
  ModuleBuilder expected = Song();
  expected.SetCell(0, 0, 0, NotePeriod("C-2"), 3, 0, 0).SetCell(0, 1, 0, NotePeriod("C-3"), 3, 0, 0);
  expected.SetCell(0, 2, 0, NotePeriod("B-1"), 3, 0, 0);
  // With step 0 each digit lands on the effect column: the last one, 0, stays.
  expected.SetCell(0, 3, 0, 0, 0, 0, 0);
  EXPECT_EQ(h.Text(kRowArea + 0).substr(4, 6), "C-2 03");
  EXPECT_EQ(h.Text(kRowArea + 2).substr(4, 6), "B-1 03");
  EXPECT_MODULE(Copy(e.s), expected.Build());
  // Parameter digits.
  Press(h, KeyCode::Right);
  Type(h, "4");
  Press(h, KeyCode::Right);
  Type(h, "f");
  expected.SetCell(0, 3, 0, 0, 0, 0, 0x4F);
  EXPECT_MODULE(Copy(e.s), expected.Build());
  EXPECT_EQ(h.Text(kRowArea + 3).substr(10, 4), " 04F");
  // Each step undone in turn.
  Ctrl(h, 'u');
  expected.SetCell(0, 3, 0, 0, 0, 0, 0x40);
  EXPECT_MODULE(Copy(e.s), expected.Build());
  // The parameter's 4, then the effect's 0, 4 and C, then the note on row 2.
  for (int i = 0; i < 5; ++i) Ctrl(h, 'u');
  expected.SetCell(0, 3, 0, 0, 0, 0, 0).SetCell(0, 2, 0, 0, 0, 0, 0);
  EXPECT_MODULE(Copy(e.s), expected.Build());
  Ctrl(h, 'y');
  expected.SetCell(0, 2, 0, NotePeriod("B-1"), 3, 0, 0);
  EXPECT_MODULE(Copy(e.s), expected.Build());
  EXPECT_FALSE(h.Finished()) << h.Failure();
}

TEST(PatternEditing, RowsDelBackspaceAndRefusedNotes) {
  Editing e;
  HeadlessHost& h = e.h;
  Type(h, "zxc");  // C-2 D-2 E-2 on rows 0..2 with sample 1; cursor on row 3
  Press(h, KeyCode::Up, 2);
  Press(h, KeyCode::Insert);                   // row 1 of channel 0 pushed down
  ModuleBuilder expected = Song();
  expected.SetCell(0, 0, 0, NotePeriod("C-2"), 1, 0, 0).SetCell(0, 2, 0, NotePeriod("D-2"), 1, 0, 0);
  expected.SetCell(0, 3, 0, NotePeriod("E-2"), 1, 0, 0);
  EXPECT_MODULE(Copy(e.s), expected.Build());
  Press(h, KeyCode::Delete, 1, true);          // Shift+Del: pulled back up
  expected.SetCell(0, 3, 0, 0, 0, 0, 0).SetCell(0, 1, 0, NotePeriod("D-2"), 1, 0, 0).SetCell(0, 2, 0, NotePeriod("E-2"), 1, 0, 0);
  EXPECT_MODULE(Copy(e.s), expected.Build());
  Press(h, KeyCode::Backspace);                // the cell above (row 0) emptied, the cursor onto it
  expected.SetCell(0, 0, 0, 0, 0, 0, 0);
  EXPECT_MODULE(Copy(e.s), expected.Build());
  Press(h, KeyCode::Down);
  Press(h, KeyCode::Delete);                   // Del on the note: note and sample go
  expected.SetCell(0, 1, 0, 0, 0, 0, 0);
  EXPECT_MODULE(Copy(e.s), expected.Build());
  // Octave 3's upper row is past B-3: a beep, nothing written.
  Press(h, KeyCode::F2);
  const std::vector<uint8_t> before = Copy(e.s);
  Type(h, "q");
  EXPECT_MODULE(Copy(e.s), before);
  EXPECT_NE(h.Text(kBottomFrame).find("Oct 3"), std::string::npos);
}

TEST(PatternEditing, BlocksByKeysAndMouseTransposedAndPasted) {
  Editing e;
  HeadlessHost& h = e.h;
  Type(h, "zx");   // C-2, D-2 in channel 0
  Press(h, KeyCode::Up, 2);
  Press(h, KeyCode::Down, 1, true);  // Shift+Down: rows 0-1 of channel 0 marked
  EXPECT_EQ(h.Attr(kRowArea, NoteColumn(0) + 4), kBlockAttr);
  Press(h, KeyCode::F8);             // a semitone up
  Press(h, KeyCode::F8, 1, true);    // an octave up
  ModuleBuilder expected = Song();
  expected.SetCell(0, 0, 0, NotePeriod("C#3"), 1, 0, 0).SetCell(0, 1, 0, NotePeriod("D#3"), 1, 0, 0);
  EXPECT_MODULE(Copy(e.s), expected.Build());
  Ctrl(h, 'c');
  // The mouse: a press on channel 2's cell of row 10 puts the cursor there; paste.
  h.Click(kRowArea + 10, NoteColumn(2) + 1);
  h.RunFor(0.3);
  Ctrl(h, 'v');
  expected.SetCell(0, 10, 2, NotePeriod("C#3"), 1, 0, 0).SetCell(0, 11, 2, NotePeriod("D#3"), 1, 0, 0);
  EXPECT_MODULE(Copy(e.s), expected.Build());
  // A drag from row 10 to row 11 of channel 2 marks them; Edit > Cut Block empties them.
  h.MousePress(kRowArea + 10, NoteColumn(2));
  h.RunFor(0.2);
  h.MouseMove(kRowArea + 11, NoteColumn(2));
  h.RunFor(0.2);
  h.MouseRelease(kRowArea + 11, NoteColumn(2));
  h.RunFor(0.3);
  EXPECT_EQ(h.Attr(kRowArea + 10, NoteColumn(2) + 4), kBlockAttr);
  e.s.Menu("eb");
  expected.SetCell(0, 10, 2, 0, 0, 0, 0).SetCell(0, 11, 2, 0, 0, 0, 0);
  EXPECT_MODULE(Copy(e.s), expected.Build());
  // Past B-3 a note stays where it is.
  Press(h, KeyCode::Up, 10);
  Press(h, KeyCode::F8, 1, true);
  EXPECT_MODULE(Copy(e.s), expected.Build());
  Ctrl(h, 'u');  // the cut undone
  expected.SetCell(0, 10, 2, NotePeriod("C#3"), 1, 0, 0).SetCell(0, 11, 2, NotePeriod("D#3"), 1, 0, 0);
  EXPECT_MODULE(Copy(e.s), expected.Build());
}

TEST(PatternEditing, SequenceAndNewPatternsLayTheCopyOut) {
  Editing e;
  HeadlessHost& h = e.h;
  Ctrl(h, 'd');  // a clone of pattern 0 (empty) after position 0: pattern 2
  ModuleBuilder expected = Song();
  expected.SetSongLength(3).SetOrder(1, 2).SetOrder(2, 1);
  EXPECT_MODULE(Copy(e.s), expected.Build());
  EXPECT_EQ(h.Text(kRowArea - 1).substr(43, 2), " 2");
  Type(h, "z");  // into the new pattern
  expected.SetCell(2, 0, 0, NotePeriod("C-2"), 1, 0, 0);
  EXPECT_MODULE(Copy(e.s), expected.Build());
  // The Sequence pane, on position 1 (the new pattern's): pattern 1 there is
  // refused, as pattern 2 would leave the file with its note.
  Press(h, KeyCode::Tab, 2);
  Type(h, "-");
  h.RunFor(0.3);
  EXPECT_MODULE(Copy(e.s), expected.Build());
  EXPECT_TRUE([&] {
    for (int r = 1; r <= 50; ++r)
      if (h.Text(r).find("Pattern 2 holds notes") != std::string::npos) return true;
    return false;
  }());
  Press(h, KeyCode::Enter);
  // Insert a position (a copy of position 1), then delete it again.
  Press(h, KeyCode::Insert);
  ModuleBuilder inserted = expected;
  inserted.SetSongLength(4).SetOrder(2, 2).SetOrder(3, 1);
  EXPECT_MODULE(Copy(e.s), inserted.Build());
  Press(h, KeyCode::Delete);
  EXPECT_MODULE(Copy(e.s), expected.Build());
  // Digits: position 1 to pattern 5 lays out empty patterns 3..5 before the sample data.
  Press(h, KeyCode::Left);
  Type(h, "5");
  ModuleBuilder raised = expected;
  raised.SetOrder(0, 5).SetCell(5, 0, 0, 0, 0, 0, 0);
  EXPECT_MODULE(Copy(e.s), raised.Build());
  Ctrl(h, 'u');
  EXPECT_MODULE(Copy(e.s), expected.Build());
  EXPECT_FALSE(h.Finished()) << h.Failure();
}

}  // namespace
}  // namespace tw
