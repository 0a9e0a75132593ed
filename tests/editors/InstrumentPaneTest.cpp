/*
 * Draws the instrument list and its detail lines on a bare screen and reads the cells back as text
 * and attributes. The list has to be drawn first, because ShowInstrumentDetail adds the selection
 * markers and the values to a pane that is already there. Its last two arguments are the selected
 * sample and the previous one, whose markers it removes. Expected positions follow from the pane's
 * origin: slot n stands on row 10 + n, and the frame lies one cell outside the pane.
 */
#include "editors/InstrumentPane.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

#include "platform/Pc.h"
#include "tui/ScreenPrimitives.h"
#include "support/BareScreen.h"

namespace tw {
namespace {

// The pane covers rows 10 to 46 and columns 52 to 79, which puts the frame's corners at 9,51 and
// 47,80. Slot 31 lands on row 41, the dividing line on row 43 and the details on rows 44 to 46.
constexpr PaneOrigin kOrigin{10, 52};

using Screen = test::BareScreen;

Song TestSong() {
  Song song;
  // The values are name, length, volume word, loop start and loop length. Sample 3 has a name of
  // the full 22 characters and numbers above 32767, which would come out negative if they were
  // printed as signed 16-bit values.
  song.samples[1] = {"Lead", 1, 64, 0, 1};
  song.samples[2] = {"", 0, 0, 0, 0};
  song.samples[3] = {"exactly twenty-two chr", 40000, 0x0140, 1234, 65535};
  song.samples[31] = {"last one", 16, 0x0F20, 2, 14};
  return song;
}

// Names are filled up to 22 cells with this dot, so an empty name shows as 22 of them.
const std::string kDots22(22, '\xFA');

TEST(InstrumentPane, ListShowsEverySlotBrightWhenItHoldsData) {
  Screen s;
  Song song = TestSong();
  DrawInstrumentList(s.tui, kOrigin, song);
  EXPECT_EQ(s.Text(9, 51, 14), "\xDA[Instruments]");
  EXPECT_EQ(s.Text(47, 80, 1), "\xD9");
  EXPECT_EQ(s.Text(10, 52, 28), std::string(28, ' '));
  EXPECT_EQ(s.Text(11, 52, 28), " 01. Lead" + std::string(18, '\xFA') + " ");
  EXPECT_EQ(s.Attr(11, 60), 15);
  EXPECT_EQ(s.Text(12, 52, 28), " 02. " + kDots22 + " ");
  EXPECT_EQ(s.Attr(12, 52), 7) << "an empty slot is dim";
  EXPECT_EQ(s.Text(13, 52, 28), " 03. exactly twenty-two chr ");
  EXPECT_EQ(s.Text(41, 52, 28), " 31. last one" + std::string(14, '\xFA') + " ");
  EXPECT_EQ(s.Text(42, 52, 28), std::string(28, ' '));
  EXPECT_EQ(s.Text(43, 52, 28), std::string(28, '\xC4'));
  for (int r = 44; r <= 46; ++r) {
    EXPECT_EQ(s.Text(r, 52, 28), std::string(28, ' '));
    EXPECT_EQ(s.Attr(r, 60), 15);
  }
  EXPECT_EQ(s.Text(20, 52, 1), " ") << "no markers yet";
}

struct DetailCase {
  int sample;
  bool hex;
  const char* name;
  const char* line35;  // the 26 columns from originColumn + 1
  const char* line36;
};

// gtest finds this by argument lookup and prints, for example, sample3_hex instead of the raw
// bytes of the struct.
void PrintTo(const DetailCase& c, std::ostream* os) { *os << "sample" << c.sample << (c.hex ? "_hex" : "_decimal"); }

class InstrumentDetail : public testing::TestWithParam<DetailCase> {};

TEST_P(InstrumentDetail, ShowsNameAndValuesInTheChosenBase) {
  const DetailCase& d = GetParam();
  Screen s;
  Song song = TestSong();
  DrawInstrumentList(s.tui, kOrigin, song);
  // There is no earlier selection here, hence -1 as the previous sample.
  ShowInstrumentDetail(s.tui, kOrigin, song, d.hex, static_cast<int16_t>(d.sample), -1);
  EXPECT_EQ(s.Text(44, 55, 22), d.name);
  // The detail cells had attribute 15 after the list was drawn; the values are written over them
  // in 7.
  EXPECT_EQ(s.Attr(44, 55), 7);
  EXPECT_EQ(s.Text(45, 53, 26), d.line35);
  EXPECT_EQ(s.Text(46, 53, 26), d.line36);
  EXPECT_EQ(s.Attr(45, 53), 7);
  EXPECT_EQ(s.Text(10 + d.sample, 52, 1), "\x10");
  EXPECT_EQ(s.Text(10 + d.sample, 79, 1), "\x11");
  EXPECT_EQ(s.Attr(10 + d.sample, 52), 12);
  EXPECT_EQ(s.Attr(10 + d.sample, 79), 12);
}

INSTANTIATE_TEST_SUITE_P(
    Details, InstrumentDetail,
    testing::Values(
        DetailCase{1, false, "Lead\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA",
                   "Length: 1     LoopS: 0    ", "Volume: 64    LoopL: 1    "},
        DetailCase{1, true, "Lead\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA",
                   "Length: 0001h LoopS: 0000h", "Volume: 0040h LoopL: 0001h"},
        DetailCase{3, false, "exactly twenty-two chr", "Length: 40000 LoopS: 1234 ", "Volume: 320   LoopL: 65535"},
        DetailCase{3, true, "exactly twenty-two chr", "Length: 9C40h LoopS: 04D2h", "Volume: 0140h LoopL: FFFFh"},
        DetailCase{2, false, "\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA",
                   "Length: 0     LoopS: 0    ", "Volume: 0     LoopL: 0    "}));

TEST(InstrumentPane, MovingTheSelectionClearsTheOldMarkers) {
  Screen s;
  Song song = TestSong();
  DrawInstrumentList(s.tui, kOrigin, song);
  ShowInstrumentDetail(s.tui, kOrigin, song, false, 1, -1);
  // Moving from 1 to 2 must give row 11 its blank end cells back in attribute 15, and put the
  // markers on row 12.
  ShowInstrumentDetail(s.tui, kOrigin, song, false, 2, 1);
  EXPECT_EQ(s.Text(11, 52, 28), " 01. Lead" + std::string(18, '\xFA') + " ");
  EXPECT_EQ(s.Attr(11, 52), 15);
  EXPECT_EQ(s.Text(12, 52, 1), "\x10");
  // The same sample as previous: markers removed and drawn again on one line.
  ShowInstrumentDetail(s.tui, kOrigin, song, false, 2, 2);
  EXPECT_EQ(s.Text(12, 52, 1), "\x10");
  EXPECT_EQ(s.Text(12, 79, 1), "\x11");
  // Previous 0 blanks the end cells of the empty first line.
  PutText(s.pc, "#", 10, 52, 7);
  // The # stands where slot 0 would be, on row 10. Without it the cell would be blank already and
  // the check would prove nothing.
  ShowInstrumentDetail(s.tui, kOrigin, song, false, 2, 0);
  EXPECT_EQ(s.Text(10, 52, 1), " ");
  EXPECT_EQ(s.Attr(10, 52), 15);
}

TEST(InstrumentPane, LongNamesAreCutAndOutOfRangeSamplesClamp) {
  Screen s;
  Song song = TestSong();
  song.samples[31].name = std::string(30, 'N');
  DrawInstrumentList(s.tui, kOrigin, song);
  EXPECT_EQ(s.Text(41, 52, 28), " 31. " + std::string(22, 'N') + " ");
  // Sample 99 is taken as 31, so the marker appears on row 10 + 31 = 41. Taken literally, 99 and
  // 500 would point to rows far below the screen.
  ShowInstrumentDetail(s.tui, kOrigin, song, false, 99, 500);
  EXPECT_EQ(s.Text(41, 52, 1), "\x10") << "a selection past the last slot marks slot 31";
  EXPECT_EQ(s.Text(44, 55, 22), std::string(22, 'N'));
}

}  // namespace
}  // namespace tw
