/*
 * Runs the song title dialog in a headless host against a small module file and checks three
 * results: the title in the song, the first 20 bytes of the file and the screen. A test calls
 * Prepare to write the file and load the song, then Open to start the dialog, then sends keys or
 * mouse events until it closes. The parameterised table covers editing and button focus by
 * keyboard, while the single tests cover layout, zero bytes in a title and the mouse.
 */
#include "editors/SongTitleDialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/DialogHarness.h"
#include "support/ModuleBuilder.h"

namespace tw {
namespace {

using Bytes = std::vector<uint8_t>;
using Script = std::function<void(HeadlessHost&)>;

const std::string kDots20(20, '\xF9');

class TitleDialog : public ::testing::Test {
 protected:
  // Loads the song from the file just written, through a Pc of its own, so memory and disk agree
  // before the dialog starts. Has to run before Open, which uses path_ and song_.
  void Prepare(const std::string& title) {
    test::ModuleBuilder b;
    b.SetTitle(title).SetSample(1, "lead", 16, 0, 64, 0, 1);
    original_ = b.Build();
    h_.dir.Write("TARNWICK.$$$", original_);
    path_ = h_.dir / "TARNWICK.$$$";
    VirtualClock clock;
    Pc pc(clock);
    ReadModuleHeader(WorkingCopy(pc.dos, path_), song_);
  }

  // The working copy is made inside the program function because it needs the DOS layer of the Pc
  // that the harness supplies.
  void Open(bool mouse = true) {
    h_.Open(
        [this](Tui& tui) {
          WorkingCopy copy(tui.pc.dos, path_);
          SongTitleDialog(tui, song_, copy, colors_);
        },
        mouse);
  }

  // The title is the first 20 bytes of the module file.
  Bytes TitleBytes() {
    Bytes file = h_.dir.Read("TARNWICK.$$$");
    return Bytes(file.begin(), file.begin() + 20);
  }

  // The form a title has in the file: its characters, then zero bytes up to 20.
  static Bytes Padded(const std::string& s) {
    Bytes b(s.begin(), s.end());
    b.resize(20, 0);
    return b;
  }

  void ExpectOnlyTitleWritten() {
    Bytes file = h_.dir.Read("TARNWICK.$$$");
    // The size check has to stop the helper here, because std::equal takes its length from the
    // file alone and would read past original_ if the file had grown.
    ASSERT_EQ(file.size(), original_.size());
    EXPECT_TRUE(std::equal(file.begin() + 20, file.end(), original_.begin() + 20));
  }

  test::DialogHarness h_;
  Bytes original_;
  std::string path_;
  Song song_;
  ColorScheme colors_;
};

// One keyboard run: the title at the start, the input, and the title expected both in memory and
// in the file. refused is the number of keys the dialog turns down on the way.
struct TitleCase {
  const char* what;
  std::string start;
  Script input;  // must close the dialog
  std::string title;
  int refused;
};

void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.what; }

class TitleDialogKeys : public TitleDialog, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(TitleDialogKeys, WriteTheTitleAndShowItWithDots) {
  const TitleCase& c = GetParam();
  Prepare(c.start);
  // A colour set just for this test, so the check on row 49 shows that the title is drawn with
  // infoHigh from the scheme passed in.
  colors_.infoHigh = 0x4E;
  Open();
  c.input(h_.host);
  ASSERT_TRUE(h_.Closed()) << c.what;
  EXPECT_EQ(song_.songTitle, c.title) << c.what;
  EXPECT_EQ(TitleBytes(), Padded(c.title)) << c.what;
  ExpectOnlyTitleWritten();
  EXPECT_EQ(h_.Refusals(), c.refused) << c.what;
  std::string shown = c.title;
  // The main screen shows the title filled up with 0xF9 dots, while the file has zero bytes in the
  // same places.
  shown.resize(20, '\xF9');
  EXPECT_EQ(h_.Text(49, 59, 20), shown) << c.what;
  for (int col = 59; col < 79; ++col) EXPECT_EQ(h_.host.Attr(49, col), 0x4E);
  EXPECT_TRUE(h_.ScreenRestored(49)) << c.what;
  EXPECT_FALSE(h_.host.CursorVisible());
}

const std::string k19(19, 't');
const std::string k20(20, 't');

INSTANTIATE_TEST_SUITE_P(
    Table, TitleDialogKeys,
    ::testing::Values(
        TitleCase{"one letter replaces the title", "Old song", [](HeadlessHost& h) { h.Type("Q\r"); }, "Q", 0},
        TitleCase{"typing after it inserts", "Old song", [](HeadlessHost& h) { h.Type("New one\r"); }, "New one", 0},
        TitleCase{"Esc restores the old title", "Old song", [](HeadlessHost& h) { h.Type("New one\x1b"); }, "Old song",
                  0},
        TitleCase{"the 20th character goes in", k19,
                  [](HeadlessHost& h) {
                    // Left ends the selection that the dialog opens with. End alone would keep it,
                    // and the "z" would then replace all 19 characters.
                    h.Key(KeyCode::Left);
                    h.Key(KeyCode::End);
                    h.Type("z\r");
                  },
                  k19 + "z", 0},
        TitleCase{"a 21st is refused", k20,
                  [](HeadlessHost& h) {
                    h.Key(KeyCode::Left);
                    // The field is full, so both letters are refused although the cursor stands
                    // before the last character.
                    h.Type("zy\r");
                  },
                  k20, 2},
        TitleCase{"an empty title writes 20 zero bytes", "Old song",
                  [](HeadlessHost& h) {
                    // The whole title is selected on opening, so one Delete empties it.
                    h.Key(KeyCode::Delete);
                    h.Type("\r");
                  },
                  "", 0},
        TitleCase{"Enter on OK accepts", "Old song", [](HeadlessHost& h) { h.Type("A\t\r"); }, "A", 0},
        TitleCase{"Enter on Cancel cancels", "Old song", [](HeadlessHost& h) { h.Type("A\t\t\r"); }, "Old song", 0},
        TitleCase{"Shift+Tab from the field reaches Cancel", "Old song",
                  [](HeadlessHost& h) {
                    h.Type("A");
                    // Focus runs field, OK, Cancel and round again, so one step back from the
                    // field lands on Cancel and the Enter drops the "A".
                    h.Key(KeyCode::Tab, true);
                    h.Type("\r");
                  },
                  "Old song", 0},
        TitleCase{"Tab round the three keeps the selection", "Old song", [](HeadlessHost& h) { h.Type("\t\t\tB\r"); },
                  "B", 0},
        TitleCase{"the buttons refuse other keys", "Old song",
                  [](HeadlessHost& h) {
                    // The first "x" is refused on OK and the second on Cancel. Up on Cancel is the
                    // third refusal.
                    h.Type("\tx\tx");
                    h.Key(KeyCode::Up);
                    h.Type("\x1b");
                  },
                  "Old song", 3}));

TEST_F(TitleDialog, DrawsTheLayoutWithTheTitleSelected) {
  Prepare("Old song");
  Open();
  EXPECT_EQ(h_.Text(18, 30, 17), " Edit Song Title ");
  EXPECT_EQ(h_.host.Char(18, 22), 0xDA);
  EXPECT_EQ(h_.host.Char(28, 54), 0xD9);
  EXPECT_EQ(h_.Text(20, 24, 29), "Please type the new song name");
  EXPECT_EQ(h_.host.Char(22, 27), 0xDA);
  EXPECT_EQ(h_.host.Char(24, 48), 0xD9);
  // The field's box has its corners at columns 27 and 48, which leaves exactly the 20 columns a
  // title may need.
  EXPECT_EQ(h_.Text(23, 28, 20), "Old song" + std::string(12, ' '));
  EXPECT_EQ(h_.host.Attr(23, 28), 0x07);
  // The selection colour covers only the eight characters of the title. Column 36 is the first
  // blank after them and also where the cursor waits.
  EXPECT_EQ(h_.host.Attr(23, 36), 0x70);
  EXPECT_EQ(h_.Text(26, 22, 33), "\xC3" + std::string(31, '\xC4') + "\xB4");
  EXPECT_EQ(h_.Text(27, 28, 6), "< OK >");
  // OK is highlighted while the field has the focus, and loses that only when the focus moves to
  // Cancel.
  EXPECT_EQ(h_.host.Attr(27, 28), 0x7F);
  EXPECT_EQ(h_.Text(27, 39, 10), "< Cancel >");
  EXPECT_EQ(h_.host.Attr(27, 39), 0x70);
  EXPECT_EQ(h_.host.CursorRow(), 23);
  EXPECT_EQ(h_.host.CursorCol(), 36);
  h_.host.Type("\t\t");
  // Lets the program handle the two Tabs before the screen is read.
  h_.host.RunFor(0.1);
  EXPECT_EQ(h_.host.Attr(27, 28), 0x70);
  EXPECT_EQ(h_.host.Attr(27, 39), 0x7F);
  EXPECT_EQ(h_.host.CursorRow(), 27);
  // On a button the cursor stands on the first letter of its label, two columns after the "<".
  EXPECT_EQ(h_.host.CursorCol(), 41);
  h_.host.Type("\x1b");
  ASSERT_TRUE(h_.Closed());
}

TEST_F(TitleDialog, ATitleWithBytesAfterAZeroComesBackPadded) {
  // The explicit length of 8 keeps the zero and the three bytes after it, which a plain literal
  // would lose.
  Prepare(std::string("Tune\0xyz", 8));
  Open();
  h_.host.Type("\x1b");
  ASSERT_TRUE(h_.Closed());
  EXPECT_EQ(song_.songTitle, "Tune");
  // Esc writes the title back as well, so the bytes after the zero are gone from the file even
  // though nothing was edited.
  EXPECT_EQ(TitleBytes(), Padded("Tune"));
}

TEST_F(TitleDialog, RestingOverAButtonDoesNothing) {
  Prepare("Old song");
  Open();
  h_.host.Type("New");
  h_.host.MouseMove(27, 30);
  h_.host.RunFor(0.5);
  h_.host.MouseMove(27, 44);
  h_.host.RunFor(0.5);
  EXPECT_FALSE(h_.host.Finished());
  // Moving over Cancel without pressing leaves the highlight on OK.
  EXPECT_EQ(h_.host.Attr(27, 28), 0x7F);
  EXPECT_EQ(h_.host.Attr(27, 39), 0x70);
  h_.host.Type("\x1b");
  ASSERT_TRUE(h_.Closed());
  EXPECT_EQ(song_.songTitle, "Old song");
}

TEST_F(TitleDialog, AClickOnOkAcceptsAndOnCancelCancels) {
  Prepare("Old song");
  Open();
  h_.host.Type("New");
  // Column 33 is the last one of "< OK >", so this also checks the button's right edge. The click
  // at column 48 below does the same for "< Cancel >".
  h_.host.Click(27, 33);
  ASSERT_TRUE(h_.Closed());
  EXPECT_EQ(song_.songTitle, "New");

  // The first dialog has ended, so cancelling needs a second harness with its own directory, file
  // and song, set back to the old title.
  test::DialogHarness again;
  again.dir.Write("TARNWICK.$$$", original_);
  std::string path = again.dir / "TARNWICK.$$$";
  Song song = song_;
  song.songTitle = "Old song";
  again.Open([&](Tui& tui) {
    WorkingCopy copy(tui.pc.dos, path);
    SongTitleDialog(tui, song, copy, colors_);
  });
  again.host.Type("New");
  again.host.Click(27, 48);
  ASSERT_TRUE(again.Closed());
  EXPECT_EQ(song.songTitle, "Old song");
}

TEST_F(TitleDialog, PressOnOkReleasedOutsideDoesNotAccept) {
  Prepare("Old song");
  Open();
  h_.host.Type("New");
  // The press alone has to leave the dialog open; the button counts only if the release is on it
  // too.
  h_.host.MousePress(27, 28);
  h_.host.MouseMove(27, 36);  // between the buttons
  h_.host.MouseRelease(27, 36);
  h_.host.RunFor(0.5);
  EXPECT_FALSE(h_.host.Finished());
  h_.host.Type("\x1b");
  ASSERT_TRUE(h_.Closed());
  EXPECT_EQ(song_.songTitle, "Old song");
}

TEST_F(TitleDialog, PressOnOkReleasedElsewhereWithoutMotionDoesNotAccept) {
  Prepare("Old song");
  Open();
  h_.host.Type("New");
  h_.host.MousePress(27, 28);
  h_.host.RunFor(0.2);
  h_.host.MouseRelease(10, 5);  // reported away from the press, no motion before it
  h_.host.RunFor(0.5);
  EXPECT_FALSE(h_.host.Finished());
  h_.host.Type("\x1b");
  ASSERT_TRUE(h_.Closed());
  EXPECT_EQ(song_.songTitle, "Old song");
}

TEST_F(TitleDialog, AClickInTheFieldPlacesTheCursor) {
  Prepare("Old song");
  Open();
  h_.host.Type("\t");
  // The Tab moved the focus to OK. The click brings it back, puts the cursor on the first
  // character and ends the selection, so "My " is inserted and does not replace the title.
  h_.host.Click(23, 28);
  h_.host.Type("My ");
  h_.host.Key(KeyCode::End);
  h_.host.Type("!\r");
  ASSERT_TRUE(h_.Closed());
  EXPECT_EQ(song_.songTitle, "My Old song!");
}

}  // namespace
}  // namespace tw
