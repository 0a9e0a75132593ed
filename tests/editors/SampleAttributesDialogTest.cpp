/*
 * Runs the sample attributes dialog against a real module file in a temporary directory and checks
 * three things together: the song in memory, the bytes in the file and the screen. SetUp writes
 * the module and reads its header into the song; Open then starts the dialog, which waits while
 * the test sends keys or mouse events. Song and file are compared after Closed() has confirmed the
 * end. Both ways of closing write the sample's record, so a cancelled dialog is also checked
 * against the encoded record, while every byte outside the record must stay as it was.
 */
#include "editors/SampleAttributesDialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/RuntimeError.h"
#include "support/DialogHarness.h"
#include "support/ModuleBuilder.h"

namespace tw {
namespace {

using Bytes = std::vector<uint8_t>;
using Script = std::function<void(HeadlessHost&)>;

constexpr int kSlot = 3;

// Sample 3 "Snare": length 1024 words, finetune 0, volume 64, loop 16 + 32.
// Sample 5's name has bytes after a zero byte.
class SampleDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ModuleBuilder b;
    // The volume word holds finetune in its high byte and volume in its low one, so this sample
    // shows 0040h or 64.
    b.SetSample(kSlot, "Snare", 0x0400, 0, 64, 0x0010, 0x0020)
        .SetSample(5, std::string_view("Hat\0junk", 8), 0x0100, 0, 32, 0, 1);
    // Kept as the reference for the bytes that the dialog must leave alone.
    original_ = b.Build();
    h_.dir.Write("TARNWICK.$$$", original_);
    path_ = h_.dir / "TARNWICK.$$$";
    // This machine serves only to read the header; the dialog runs on the one that its harness
    // passes in.
    VirtualClock clock;
    Pc pc(clock);
    ReadModuleHeader(WorkingCopy(pc.dos, path_), song_);
  }

  void Open(bool hex, int slot = kSlot, bool mouse = true) {
    h_.Open(
        [this, hex, slot](Tui& tui) {
          // The working copy is made inside the callback because it must live as long as the
          // dialog does. Open returns earlier, which is also why hex and slot are captured by
          // value.
          WorkingCopy copy(tui.pc.dos, path_);
          SampleAttributesDialog(tui, song_, copy, hex, static_cast<int16_t>(slot));
        },
        mouse);
  }

  // Reads the file anew on each call. A record is 30 bytes: 22 for the name, then four 16-bit
  // words, high byte first, for length, volume word, loop start and loop length.
  Bytes Record(int slot) {
    Bytes file = h_.dir.Read("TARNWICK.$$$");
    size_t at = SampleRecordOffset(slot);
    return Bytes(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at + 30));
  }

  // Every byte outside the sample's record is as it was.
  void ExpectOnlyRecordWritten(int slot) {
    Bytes file = h_.dir.Read("TARNWICK.$$$");
    // The sizes must match before the loop, which indexes original_ up to the length of the new
    // file.
    ASSERT_EQ(file.size(), original_.size());
    size_t at = SampleRecordOffset(slot);
    for (size_t i = 0; i < file.size(); ++i)
      if (i < at || i >= at + 30) {
        ASSERT_EQ(file[i], original_[i]) << "byte " << i;
      }
  }

  test::DialogHarness h_;
  Bytes original_;
  std::string path_;
  Song song_;
};

void Tab(HeadlessHost& h, int n = 1) {
  for (int i = 0; i < n; ++i) h.Key(KeyCode::Tab);
}

struct KeyCase {
  const char* what;
  bool hex;
  // Starts with the focus on the name and the whole name selected.
  Script input;  // must close the dialog
  std::string name;
  uint16_t length, volumeWord, loopStart, loopLength;
  int refused;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.what; }

// The parameter interface is added to the existing fixture. TestWithParam would bring in
// testing::Test a second time.
class SampleDialogKeys : public SampleDialog, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(SampleDialogKeys, StoreTheFieldsAndWriteTheRecord) {
  const KeyCase& c = GetParam();
  Open(c.hex);
  c.input(h_.host);
  ASSERT_TRUE(h_.Closed()) << c.what;
  const SampleInfo& s = song_.samples[kSlot];
  EXPECT_EQ(s.name, c.name) << c.what;
  EXPECT_EQ(s.length, c.length) << c.what;
  EXPECT_EQ(s.volumeWord, c.volumeWord) << c.what;
  EXPECT_EQ(s.loopStart, c.loopStart) << c.what;
  EXPECT_EQ(s.loopLength, c.loopLength) << c.what;
  EXPECT_EQ(h_.Refusals(), c.refused) << c.what;
  // This holds for cancelled cases too: there the song is unchanged and the record is written from
  // the old values.
  EXPECT_EQ(Record(kSlot), EncodeSampleRecord(s)) << c.what;
  ExpectOnlyRecordWritten(kSlot);
  EXPECT_TRUE(h_.ScreenRestored()) << c.what;
}

// The focus runs through name, length, volume, loop start, loop length, OK and Cancel, so the
// number of Tabs gives the target: 2 is the volume, 5 is OK, and 7 is the name again.
INSTANTIATE_TEST_SUITE_P(
    Table, SampleDialogKeys,
    ::testing::Values(
        KeyCase{"one letter replaces the name", true, [](HeadlessHost& h) { h.Type("K\r"); }, "K", 0x400, 64, 16, 32, 0},
        KeyCase{"Tab away and back keeps the selection", true,
                [](HeadlessHost& h) {
                  Tab(h);
                  // The second argument is Shift, which turns Tab backwards.
                  h.Key(KeyCode::Tab, true);
                  h.Type("K\r");
                },
                "K", 0x400, 64, 16, 32, 0},
        KeyCase{"Del with the selection empties the name", true,
                [](HeadlessHost& h) {
                  // Delete takes the whole selected name, so Kick starts from an empty field.
                  // Backspace in the next case removes just the last letter.
                  h.Key(KeyCode::Delete);
                  h.Type("Kick\r");
                },
                "Kick", 0x400, 64, 16, 32, 0},
        KeyCase{"Backspace with the selection removes one character", true,
                [](HeadlessHost& h) {
                  h.Key(KeyCode::Backspace);
                  h.Type("\r");
                },
                "Snar", 0x400, 64, 16, 32, 0},
        KeyCase{"hex 1,2,3,4,5 in the length", true,
                [](HeadlessHost& h) {
                  Tab(h);
                  // Four digits fit; the 5 overwrites the 4, giving 1235h.
                  h.Type("12345\r");
                },
                "Snare", 0x1235, 64, 16, 32, 0},
        KeyCase{"hex a-f refused", true,
                [](HeadlessHost& h) {
                  Tab(h);
                  // The refused key does not block the Enter after it, which still closes the
                  // dialog with the old length.
                  h.Type("a\r");
                },
                "Snare", 0x400, 64, 16, 32, 1},
        KeyCase{"0130h: finetune 1, volume 48", true,
                [](HeadlessHost& h) {
                  Tab(h, 2);
                  // The four digits replace 0040h: 01h is the finetune and 30h the volume, 48.
                  h.Type("0130\r");
                },
                "Snare", 0x400, 0x0130, 16, 32, 0},
        KeyCase{"the loop in hexadecimal", true,
                [](HeadlessHost& h) {
                  Tab(h, 3);
                  h.Type("0001\t0002\r");
                },
                "Snare", 0x400, 64, 1, 2, 0},
        KeyCase{"decimal 1 before 64", false,
                [](HeadlessHost& h) {
                  Tab(h, 2);
                  // Decimal digits are inserted, so the 1 goes before 64 and makes 164.
                  h.Type("1\r");
                },
                "Snare", 0x400, 164, 16, 32, 0},
        KeyCase{"decimal Del at the start of 164", false,
                [](HeadlessHost& h) {
                  Tab(h, 2);
                  h.Type("1");
                  // Typing the 1 moved the cursor behind it. Home takes it back, so that Delete
                  // removes the 1 and not the 6.
                  h.Key(KeyCode::Home);
                  h.Key(KeyCode::Delete);
                  h.Type("\r");
                },
                "Snare", 0x400, 64, 16, 32, 0},
        KeyCase{"decimal A-F and a-f refused", false,
                [](HeadlessHost& h) {
                  Tab(h, 1);
                  h.Type("AFaf\r");
                },
                "Snare", 0x400, 64, 16, 32, 4},
        KeyCase{"a decimal 99999 stores 65535", false,
                [](HeadlessHost& h) {
                  Tab(h, 4);
                  // The field starts at 32, so the third 9 would already make 99932, which is held
                  // at 65535.
                  h.Type("99999\r");
                },
                "Snare", 0x400, 64, 16, 65535, 0},
        KeyCase{"Esc discards the edits", true, [](HeadlessHost& h) { h.Type("Kick\t9999\x1b"); }, "Snare", 0x400, 64,
                16, 32, 0},
        KeyCase{"Enter on Cancel discards", true,
                [](HeadlessHost& h) {
                  h.Type("K");
                  Tab(h, 6);
                  h.Type("\r");
                },
                "Snare", 0x400, 64, 16, 32, 0},
        KeyCase{"Enter on OK accepts", true,
                [](HeadlessHost& h) {
                  h.Type("K");
                  Tab(h, 5);
                  h.Type("\r");
                },
                "K", 0x400, 64, 16, 32, 0},
        KeyCase{"Shift+Tab from the name reaches Cancel", true,
                [](HeadlessHost& h) {
                  h.Type("K");
                  // Going backwards from the first field wraps round to the last button.
                  h.Key(KeyCode::Tab, true);
                  h.Type("\r");
                },
                "Snare", 0x400, 64, 16, 32, 0},
        KeyCase{"Tab cycles through all seven back to the name", true,
                [](HeadlessHost& h) {
                  Tab(h, 7);
                  h.Type("Z\r");
                },
                "Z", 0x400, 64, 16, 32, 0},
        KeyCase{"keys other than Tab, Enter and Esc refused on the buttons", true,
                [](HeadlessHost& h) {
                  Tab(h, 5);
                  // x and Left are refused on OK, then y on Cancel, which makes three. The Tab
                  // between them counts as used, and Enter on Cancel closes the dialog.
                  h.Type("x");
                  h.Key(KeyCode::Left);
                  Tab(h);
                  h.Type("y\r");
                },
                "Snare", 0x400, 64, 16, 32, 3}));

TEST_F(SampleDialog, DrawsTheLayoutWithTheNameSelected) {
  Open(true);
  EXPECT_EQ(h_.Text(16, 25, 26), " Modify Sample Attributes ");
  EXPECT_EQ(h_.host.Char(16, 19), 0xDA);
  EXPECT_EQ(h_.host.Char(33, 59), 0xD9);
  EXPECT_EQ(h_.host.Attr(34, 60), 0x08);  // shadow
  EXPECT_EQ(h_.Text(19, 21, 12), "Sample Name:");
  EXPECT_EQ(h_.Text(19, 35, 22), "Snare" + std::string(17, ' '));
  // 0x07 marks the selected name. The selection ends with the text, so column 40, the first cell
  // after the five letters, already has the normal 0x70, and the cursor waits there.
  EXPECT_EQ(h_.host.Attr(19, 35), 0x07);
  EXPECT_EQ(h_.host.Attr(19, 40), 0x70);
  EXPECT_EQ(h_.Text(22, 23, 13), "Sample Length");
  EXPECT_EQ(h_.Text(25, 23, 14), "Default Volume");
  EXPECT_EQ(h_.Text(22, 42, 13), "Start of Loop");
  EXPECT_EQ(h_.Text(25, 42, 14), "Length of Loop");
  EXPECT_EQ(h_.Text(23, 28, 5), "0400h");
  EXPECT_EQ(h_.Text(26, 28, 5), "0040h");
  EXPECT_EQ(h_.Text(23, 47, 5), "0010h");
  EXPECT_EQ(h_.Text(26, 47, 5), "0020h");
  EXPECT_EQ(h_.Text(31, 19, 41), "\xC3" + std::string(39, '\xC4') + "\xB4");
  EXPECT_EQ(h_.Text(32, 27, 6), "< OK >");
  // 0x7F marks the default button, the one Enter stands for. OK has it while the focus is on a
  // field.
  EXPECT_EQ(h_.host.Attr(32, 27), 0x7F);
  EXPECT_EQ(h_.Text(32, 40, 10), "< Cancel >");
  EXPECT_EQ(h_.host.Attr(32, 40), 0x70);
  EXPECT_EQ(h_.host.CursorRow(), 19);
  EXPECT_EQ(h_.host.CursorCol(), 40);

  // The cursor follows the focus; Cancel becomes the default while it has it.
  Tab(h_.host, 4);
  h_.host.Key(KeyCode::Right);
  h_.host.RunFor(0.1);
  EXPECT_EQ(h_.host.CursorRow(), 26);
  // The field starts at column 47 and Right moved the cursor one place on.
  EXPECT_EQ(h_.host.CursorCol(), 48);
  Tab(h_.host, 2);
  h_.host.RunFor(0.1);
  EXPECT_EQ(h_.host.Attr(32, 27), 0x70);
  EXPECT_EQ(h_.host.Attr(32, 40), 0x7F);
  // On a button the cursor stands two cells in, on the first letter of its caption.
  EXPECT_EQ(h_.host.CursorCol(), 42);
  Tab(h_.host);
  h_.host.RunFor(0.1);
  EXPECT_EQ(h_.host.Attr(32, 27), 0x7F);
  EXPECT_EQ(h_.host.Attr(32, 40), 0x70);
  h_.host.Type("\x1b");
  EXPECT_TRUE(h_.Closed());
  EXPECT_TRUE(h_.ScreenRestored());
}

TEST_F(SampleDialog, ShowsDecimalValuesPaddedToFiveCharacters) {
  Open(false);
  EXPECT_EQ(h_.Text(23, 28, 5), "1024 ");
  EXPECT_EQ(h_.Text(26, 28, 5), "64   ");
  Tab(h_.host, 2);
  h_.host.Type("1");
  h_.host.RunFor(0.1);
  EXPECT_EQ(h_.Text(26, 28, 5), "164  ");
  // The cursor now stands behind the inserted 1, one past the field's first column.
  EXPECT_EQ(h_.host.CursorCol(), 29);
  h_.host.Type("\x1b");
  EXPECT_TRUE(h_.Closed());
}

// The file held more bytes behind the zero that ends the name. The song keeps just Hat, and since
// Cancel still writes the record, those bytes are replaced by zeros.
TEST_F(SampleDialog, CancelWritesTheUnchangedRecordPaddedWithZeros) {
  Open(true, 5);
  h_.host.Type("Kick\x1b");
  ASSERT_TRUE(h_.Closed());
  EXPECT_EQ(song_.samples[5].name, "Hat");
  Bytes expected(30, 0);
  expected[0] = 'H';
  expected[1] = 'a';
  expected[2] = 't';
  expected[22] = 0x01;  // length 0100h
  expected[25] = 32;    // volume
  expected[29] = 1;     // loop length
  EXPECT_EQ(Record(5), expected);
  ExpectOnlyRecordWritten(5);
}

// Checks the bytes themselves. The table above compares with EncodeSampleRecord and would miss a
// swapped order there.
TEST_F(SampleDialog, WritesTheVolumeWordAsFinetuneThenVolume) {
  Open(true);
  Tab(h_.host, 2);
  h_.host.Type("0130\r");
  ASSERT_TRUE(h_.Closed());
  Bytes r = Record(kSlot);
  EXPECT_EQ(r[24], 0x01);  // finetune
  EXPECT_EQ(r[25], 0x30);  // volume 48
  // The untouched length 0400h confirms that words are stored high byte first.
  EXPECT_EQ(r[22], 0x04);
  EXPECT_EQ(r[23], 0x00);
}

TEST_F(SampleDialog, WorksWithoutAMouse) {
  Open(true, kSlot, false);
  h_.host.Type("Tom\r");
  ASSERT_TRUE(h_.Closed());
  EXPECT_EQ(song_.samples[kSlot].name, "Tom");
}

// Slots run from 1 to 31, so 0 and 32 are the nearest values outside. The exception must come
// before anything is written, as the comparison of the whole file shows.
TEST_F(SampleDialog, RefusesASampleOutsideTheSlots) {
  VirtualClock clock;
  Pc pc(clock);
  Tui tui(pc);
  WorkingCopy copy(pc.dos, path_);
  EXPECT_THROW(SampleAttributesDialog(tui, song_, copy, true, 0), RuntimeError);
  EXPECT_THROW(SampleAttributesDialog(tui, song_, copy, true, 32), RuntimeError);
  EXPECT_EQ(h_.dir.Read("TARNWICK.$$$"), original_);
}

// The mouse rules: a button acts on a release over it after a press over it.
TEST_F(SampleDialog, RestingOverOkDoesNothing) {
  Open(true);
  h_.host.Type("K");
  h_.host.MouseMove(32, 29);
  // A full second passes, so a button that acted on the pointer's position alone would have closed
  // the dialog by now.
  h_.host.RunFor(1.0);
  EXPECT_FALSE(h_.host.Finished());
  EXPECT_EQ(h_.host.Attr(32, 27), 0x7F);
  h_.host.Type("\x1b");
  ASSERT_TRUE(h_.Closed());
  EXPECT_EQ(song_.samples[kSlot].name, "Snare");
}

TEST_F(SampleDialog, PressAndReleaseOverOkAccepts) {
  Open(true);
  h_.host.Type("K");
  h_.host.MouseMove(32, 30);
  h_.host.MousePress(32, 30);
  h_.host.RunFor(0.2);
  // While held, the button shows 0x07, and the dialog stays open until the release.
  EXPECT_EQ(h_.host.Attr(32, 27), 0x07);  // held
  EXPECT_FALSE(h_.host.Finished());
  h_.host.MouseRelease(32, 30);
  ASSERT_TRUE(h_.Closed());
  EXPECT_EQ(song_.samples[kSlot].name, "K");
  EXPECT_EQ(Record(kSlot)[0], 'K');
  EXPECT_TRUE(h_.ScreenRestored());
}

TEST_F(SampleDialog, PressOverOkAndReleaseElsewhereDoesNot) {
  Open(true);
  h_.host.Type("K");
  h_.host.MouseMove(32, 27);
  h_.host.MousePress(32, 27);
  h_.host.MouseMove(40, 70);
  h_.host.RunFor(0.2);
  // OK loses the held look but remains the default, because the press had already moved the focus
  // to it.
  EXPECT_EQ(h_.host.Attr(32, 27), 0x7F);  // let go when the pointer left it
  h_.host.MouseRelease(40, 70);
  h_.host.RunFor(0.5);
  EXPECT_FALSE(h_.host.Finished());
  // The focus stayed on OK: Enter accepts now.
  h_.host.Type("\r");
  ASSERT_TRUE(h_.Closed());
  EXPECT_EQ(song_.samples[kSlot].name, "K");
}

TEST_F(SampleDialog, ReleaseOverCancelDiscards) {
  Open(true);
  h_.host.Type("K");
  h_.host.MousePress(32, 27);
  h_.host.MouseMove(32, 45);
  h_.host.RunFor(0.2);
  // Dragging with the button down passes the hold to Cancel, and OK is no longer the default. The
  // release then acts on Cancel although the press was over OK.
  EXPECT_EQ(h_.host.Attr(32, 40), 0x07);
  EXPECT_EQ(h_.host.Attr(32, 27), 0x70);
  h_.host.MouseRelease(32, 45);
  ASSERT_TRUE(h_.Closed());
  EXPECT_EQ(song_.samples[kSlot].name, "Snare");
  EXPECT_EQ(Record(kSlot), EncodeSampleRecord(song_.samples[kSlot]));
}

TEST_F(SampleDialog, AClickInTheNameEndsTheSelectionAndPlacesTheCursor) {
  Open(true);
  Tab(h_.host, 2);  // the click takes the focus back to the name
  h_.host.Click(19, 37);
  h_.host.RunFor(0.2);
  // The first cell is back to 0x70: the selection is gone, so the X below is inserted instead of
  // replacing the name.
  EXPECT_EQ(h_.host.Attr(19, 35), 0x70);
  EXPECT_EQ(h_.host.CursorRow(), 19);
  // The name starts at column 35, so column 37 is the place between Sn and are.
  EXPECT_EQ(h_.host.CursorCol(), 37);
  h_.host.Type("X");
  // Column 56 is the last of the 22 cells. SnXare ends long before it, so the exclamation mark
  // must follow the e with no blanks between.
  h_.host.Click(19, 56);  // past the end: the cursor goes after the last character
  h_.host.Type("!\r");
  ASSERT_TRUE(h_.Closed());
  EXPECT_EQ(song_.samples[kSlot].name, "SnXare!");
}

}  // namespace
}  // namespace tw
