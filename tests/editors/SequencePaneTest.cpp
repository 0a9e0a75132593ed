/*
 * Draws the song's sequence strip on a bare screen and reads characters and attributes back.
 * SongOfLength supplies a song, Expected builds the three lines a given window must show, and the
 * parameterised test compares them with the screen for short, middle and end positions. The frame
 * goes first wherever entries are drawn, because the entries write only their own slots and leave
 * the rest as it was.
 */
#include "editors/SequencePane.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdio>
#include <string>

#include "platform/Pc.h"
#include "tui/ScreenPrimitives.h"
#include "support/BareScreen.h"

namespace tw {
namespace {

constexpr PaneOrigin kOrigin{4, 17};

using Screen = test::BareScreen;

// Pattern number of position p: distinct per position and above 100 for some.
Song SongOfLength(int length) {
  Song song;
  song.songLength = static_cast<int16_t>(length);
  // 7 and 128 share no factor, so no number repeats within 128 positions. Position 15 gets 105.
  for (size_t p = 0; p < song.orderTable.size(); ++p) song.orderTable[p] = static_cast<int16_t>((p * 7) % 128);
  return song;
}

// The 37 columns from originColumn + 10 of the three lines for a window first..last.
struct Lines {
  std::string order, marker, pattern;
};
Lines Expected(const Song& song, int first, int last, int position) {
  // Nine entries of four columns fit: the last starts at column 32 and its marker sits at 33.
  Lines l{std::string(37, ' '), std::string(37, ' '), std::string(37, ' ')};
  // Each entry takes four columns, counted from the window's first.
  auto columnOf = [first](int entry) { return 4 * static_cast<size_t>(entry - first); };
  for (int e = first; e <= last; ++e) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%03d", e);
    l.order.replace(columnOf(e), 3, buf);
    // The pattern line has two digits, so 105 is expected as "05".
    std::snprintf(buf, sizeof buf, "%02d", song.orderTable[static_cast<size_t>(e)] % 100);
    l.pattern.replace(columnOf(e), 2, buf);
  }
  // The marker stands under the middle digit of the order number: entry 10 in a window from 6
  // gives 1 + 16 = 17.
  l.marker[1 + columnOf(position)] = 18;
  return l;
}

struct WindowCase {
  int length, position, first, last;
};

// Named by the song length and position in test listings.
void PrintTo(const WindowCase& c, std::ostream* os) { *os << "length" << c.length << "_at" << c.position; }

class SequenceWindow : public testing::TestWithParam<WindowCase> {};

TEST_P(SequenceWindow, ShowsTheNinePositionsAroundTheCurrentOne) {
  const WindowCase& w = GetParam();
  Screen s;
  Song song = SongOfLength(w.length);
  DrawSequenceFrame(s.tui, kOrigin);
  DrawSequenceEntries(s.tui, kOrigin, song, static_cast<int16_t>(w.position));
  Lines l = Expected(song, w.first, w.last, w.position);
  EXPECT_EQ(s.Text(4, 27, 37), l.order);
  EXPECT_EQ(s.Text(5, 27, 37), l.marker);
  EXPECT_EQ(s.Text(6, 27, 37), l.pattern);
  // Ten label columns and one digit precede the first marker; position 64 in a window from 60
  // gives 28 + 16 = 44.
  int markerCol = 17 + 11 + 4 * (w.position - w.first);
  EXPECT_EQ(s.Attr(5, markerCol), 12);
  EXPECT_EQ(s.Attr(5, markerCol + 1), 7);
  EXPECT_EQ(s.Attr(4, 27), 7);
  EXPECT_EQ(s.Attr(6, 27), 7);
}

// The window starts four before the position, held between 0 and length - 9. In a song of 20,
// position 10 gives 6-14, while 19 would give 15 and is pulled back to 11.
INSTANTIATE_TEST_SUITE_P(
    Windows, SequenceWindow,
    testing::Values(WindowCase{1, 0, 0, 0}, WindowCase{9, 0, 0, 8}, WindowCase{9, 4, 0, 8}, WindowCase{9, 8, 0, 8},
                    WindowCase{20, 2, 0, 8}, WindowCase{20, 10, 6, 14}, WindowCase{20, 19, 11, 19},
                    WindowCase{128, 0, 0, 8}, WindowCase{128, 64, 60, 68}, WindowCase{128, 123, 119, 127},
                    WindowCase{128, 127, 119, 127}));

TEST(SequencePane, FrameDrawsTheBoxTitleAndLabels) {
  Screen s;
  // Filling the row first lets cleared cells be told from untouched ones.
  PutText(s.pc, std::string(80, 'x'), 5, 1, 0x1F);
  DrawSequenceFrame(s.tui, kOrigin);
  EXPECT_EQ(s.Text(3, 16, 11), "\xDA[Sequence]");
  EXPECT_EQ(s.Text(3, 64, 1), "\xBF");
  EXPECT_EQ(s.Text(7, 16, 1), "\xC0");
  EXPECT_EQ(s.Text(4, 19, 6), "Order:");
  EXPECT_EQ(s.Attr(4, 19), 10);
  EXPECT_EQ(s.Text(6, 17, 8), "Pattern:");
  EXPECT_EQ(s.Attr(6, 24), 10);
  EXPECT_EQ(s.Text(5, 17, 47), std::string(47, ' ')) << "the box clears the content";
  EXPECT_EQ(s.Attr(5, 17), 15);
  EXPECT_EQ(s.Text(5, 65, 1), "x") << "nothing right of the frame";
}

TEST(SequencePane, EntriesAloneKeepOldSlotsAndRedrawTheMarkerLine) {
  Screen s;
  DrawSequenceFrame(s.tui, kOrigin);
  Song longSong = SongOfLength(20);
  // Position 5 opens the window at 1, so slot 2, at column 35, holds entry 3.
  DrawSequenceEntries(s.tui, kOrigin, longSong, 5);
  Song shortSong = SongOfLength(2);
  DrawSequenceEntries(s.tui, kOrigin, shortSong, 1);
  EXPECT_EQ(s.Text(4, 27, 7), "000 001");
  EXPECT_EQ(s.Text(4, 35, 3), "003") << "slot 2 keeps what the earlier window put there";
  Lines l = Expected(shortSong, 0, 1, 1);
  EXPECT_EQ(s.Text(5, 17, 47), std::string(10, ' ') + l.marker) << "one marker only";
}

TEST(SequencePane, DamagedValuesNeverReachPastTheTables) {
  Screen s;
  DrawSequenceFrame(s.tui, kOrigin);
  Song song = SongOfLength(300);  // more than the table holds: treated as 128
  // Position 500 is held to 127, which puts the window at 119-127 and the marker at 28 + 32 = 60.
  DrawSequenceEntries(s.tui, kOrigin, song, 500);
  EXPECT_EQ(s.Text(4, 27, 3), "119");
  EXPECT_EQ(s.Text(4, 59, 3), "127");
  EXPECT_EQ(s.Text(5, 60, 1), "\x12");

  Screen t;
  DrawSequenceFrame(t.tui, kOrigin);
  Song empty = SongOfLength(0);
  // Even with no entries, the marker is drawn in the first slot.
  DrawSequenceEntries(t.tui, kOrigin, empty, -3);
  EXPECT_EQ(t.Text(4, 27, 37), std::string(37, ' ')) << "no positions to show";
  EXPECT_EQ(t.Text(5, 28, 1), "\x12");
}

}  // namespace
}  // namespace tw
