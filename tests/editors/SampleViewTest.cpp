#include "editors/SampleView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tw {
namespace {

using Bytes = std::vector<uint8_t>;

// Cells as two pictures: the characters (# full, ^ upper half, v lower half,
// - zero line, | marker line, + marker on the zero line, % missing, space)
// and the colours (w wave, z zero line, L loop, l loop's zero line, m marker,
// M selected marker, x missing), one string a row.
struct Picture {
  std::vector<std::string> chars, colours;
};

char CharCode(uint8_t ch) {
  switch (ch) {
    case 0xDB: return '#';
    case 0xDF: return '^';
    case 0xDC: return 'v';
    case 0xC4: return '-';
    case 0xB3: return '|';
    case 0xC5: return '+';
    case 0xB0: return '%';
    case ' ': return ' ';
    default: return '?';
  }
}

char ColourCode(uint8_t attr) {
  const WaveColours c;
  if (attr == c.wave) return 'w';
  if (attr == c.zeroLine) return 'z';
  if (attr == c.loopWave) return 'L';
  if (attr == c.loopZeroLine) return 'l';
  if (attr == c.marker) return 'm';
  if (attr == c.selectedMarker) return 'M';
  if (attr == c.missing) return 'x';
  return '?';
}

Picture Draw(const Bytes& data, const SampleViewState& v, int rows) {
  const std::vector<ViewCell> cells = DrawWave(data, v, rows);
  Picture p;
  for (int r = 0; r < rows; ++r) {
    std::string chars, colours;
    for (int c = 0; c < v.columns; ++c) {
      const ViewCell& cell = cells[static_cast<size_t>(r * v.columns + c)];
      chars.push_back(CharCode(cell.ch));
      colours.push_back(ColourCode(cell.attr));
    }
    p.chars.push_back(chars);
    p.colours.push_back(colours);
  }
  return p;
}

Bytes Signed(const std::vector<int>& values) {
  Bytes b;
  for (int v : values) b.push_back(static_cast<uint8_t>(static_cast<int8_t>(v)));
  return b;
}

// A view of the data at the zoom given, its loop (start, length in words) as given.
SampleViewState View(const Bytes& data, int columns, uint32_t perColumn, uint16_t loopStart, uint16_t loopLength) {
  SampleInfo s;
  s.length = static_cast<uint16_t>(data.size() / 2);
  s.loopStart = loopStart;
  s.loopLength = loopLength;
  SampleViewState v = StartSampleView(s, static_cast<uint32_t>(data.size()), columns);
  v.perColumn = perColumn;
  return v;
}

// The loop's markers past the data, out of the view: the waveform alone.
constexpr uint16_t kAway = 1000;

// Five rows: ten half rows, the zero line through the middle of row 2.
TEST(SampleViewDrawing, RampFromLowestToHighestOneByteAColumn) {
  const Bytes ramp = Signed({-128, -96, -64, -32, 0, 32, 64, 96});
  const Picture p = Draw(ramp, View(ramp, 8, 1, kAway, 1), 5);
  const std::vector<std::string> chars = {
      "       v",
      "     v##",
      "vvvv-^^^",
      "###^    ",
      "#^      ",
  };
  EXPECT_EQ(p.chars, chars);
  const std::vector<std::string> colours(5, "wwwwwwww");
  std::vector<std::string> expected = colours;
  expected[2] = "wwwwzwww";
  EXPECT_EQ(p.colours, expected);
}

TEST(SampleViewDrawing, SquareAtTwoZoomsAndSilence) {
  const Bytes square = Signed({127, 127, 127, 127, -128, -128, -128, -128, 127, 127, 127, 127, -128, -128, -128, -128});
  // Four bytes a column: each column is one half of a period.
  EXPECT_EQ(Draw(square, View(square, 4, 4, kAway, 1), 5).chars,
            (std::vector<std::string>{"# # ", "# # ", "^v^v", " # #", " # #"}));
  // Eight: every column holds both levels, a bar over the whole height.
  EXPECT_EQ(Draw(square, View(square, 2, 8, kAway, 1), 5).chars, (std::vector<std::string>(5, "##")));
  // Silence is the zero line alone; columns past the sample's end stay blank.
  const Bytes silence(6, 0);
  const Picture quiet = Draw(silence, View(silence, 8, 1, kAway, 1), 3);
  EXPECT_EQ(quiet.chars, (std::vector<std::string>{"        ", "------  ", "        "}));
  EXPECT_EQ(quiet.colours, (std::vector<std::string>{"wwwwwwww", "zzzzzzww", "wwwwwwww"}));
  // The smallest values still show: one half row either side of the line.
  const Bytes small = Signed({1, -1});
  EXPECT_EQ(Draw(small, View(small, 2, 1, kAway, 1), 3).chars,
            (std::vector<std::string>{"  ", "^v", "  "}));
}

// Each half of a full-scale sine's period is the other upside down, and its
// peaks fill the whole height.
TEST(SampleViewDrawing, FullScaleSineIsSymmetric) {
  constexpr int kPeriod = 64, kRows = 9;
  Bytes sine;
  for (int i = 0; i < kPeriod; ++i)
    sine.push_back(static_cast<uint8_t>(static_cast<int8_t>(std::lround(127 * std::sin(2 * M_PI * i / kPeriod)))));
  const Picture p = Draw(sine, View(sine, kPeriod, 1, kAway, 1), kRows);
  auto mirrored = [](char c) { return c == '^' ? 'v' : c == 'v' ? '^' : c; };
  for (int c = 0; c < kPeriod / 2; ++c)
    for (int r = 0; r < kRows; ++r)
      EXPECT_EQ(mirrored(p.chars[static_cast<size_t>(r)][static_cast<size_t>(c)]),
                p.chars[static_cast<size_t>(kRows - 1 - r)][static_cast<size_t>(c + kPeriod / 2)])
          << "column " << c << " row " << r;
  for (int r = 0; r < kRows / 2; ++r) {
    EXPECT_EQ(p.chars[static_cast<size_t>(r)][kPeriod / 4], '#');                  // the crest
    EXPECT_EQ(p.chars[static_cast<size_t>(kRows - 1 - r)][3 * kPeriod / 4], '#');  // the trough
  }
  EXPECT_EQ(p.chars[kRows / 2][0], '-');  // sin 0
}

// The loop's columns shaded, its markers in their colours (the selected one
// brighter), with the line where the wave leaves the cell empty.
TEST(SampleViewDrawing, LoopMarkersAndShading) {
  const Bytes data = Signed({100, 100, 100, 100, -100, -100, -100, -100, 0, 0, 0, 0});
  SampleViewState v = View(data, 6, 2, 1, 3);  // loop bytes 2-7: columns 1-3
  const Picture p = Draw(data, v, 3);
  EXPECT_EQ(p.chars, (std::vector<std::string>{"## |  ", "^^vv--", " |##  "}));
  EXPECT_EQ(p.colours, (std::vector<std::string>{"wMLmww", "wMLmzz", "wMLmww"}));
  SelectOtherMarker(v);
  EXPECT_EQ(Draw(data, v, 3).colours[0], "wmLMww");
  // A one-word loop is no loop: its markers show, nothing is shaded.
  const Picture none = Draw(data, View(data, 6, 2, 2, 1), 3);
  EXPECT_EQ(none.colours[1], "wwMwzz");
  EXPECT_EQ(none.chars[1], "^^vv--");
}

TEST(SampleViewDrawing, DataPastTheFilesEndIsMarkedMissing) {
  const Bytes data = Signed({50, 50, 50, 50});  // all the copy holds of a 6-word sample
  SampleInfo s;
  s.length = 6;
  s.loopStart = kAway;
  SampleViewState v = StartSampleView(s, 4, 6);
  ASSERT_EQ(v.perColumn, 2u);
  const Picture p = Draw(data, v, 3);
  EXPECT_EQ(p.chars, (std::vector<std::string>{"vv%%%%", "^^%%%%", "  %%%%"}));
  EXPECT_EQ(p.colours[0], "wwxxxx");
  EXPECT_EQ(MissingDataNote(v, false), "Bytes 4-11 lie past the file's end");
  EXPECT_EQ(MissingDataNote(v, true), "Bytes 0004h-000Bh lie past the file's end");
  v.present = 12;
  EXPECT_EQ(MissingDataNote(v, false), "");
}

// The largest sample the format holds, at every zoom from the whole sample
// down to a byte a column: the first half high, the second low, so each
// column shows which half its bytes lie in.
TEST(SampleViewDrawing, LargestSampleAtEveryZoom) {
  constexpr int kColumns = 76, kRows = 43;
  constexpr uint32_t kBytes = 2 * 65535;
  Bytes data(kBytes);
  for (uint32_t i = 0; i < kBytes; ++i) data[i] = i < kBytes / 2 ? 100 : static_cast<uint8_t>(-100);
  SampleInfo s;
  s.length = 65535;
  s.loopStart = 65534;
  SampleViewState v = StartSampleView(s, kBytes, kColumns);
  EXPECT_EQ(v.perColumn, 1725u);  // 76 columns of 1725 bytes cover all 131070
  v.cursor = kBytes / 2;          // zoom about the middle, where the halves meet
  std::vector<uint32_t> zooms;
  do {
    zooms.push_back(v.perColumn);
    const Picture p = Draw(data, v, kRows);
    for (int c = 0; c < kColumns; ++c) {
      LoopMarker marker = LoopMarker::kStart;
      if (MarkerAtColumn(v, c, marker)) continue;  // drawn as a marker
      const uint64_t lo = v.first + uint64_t{v.perColumn} * static_cast<uint64_t>(c);
      const uint64_t hi = std::min<uint64_t>(lo + v.perColumn, kBytes);
      const bool high = lo < kBytes / 2, low = hi > kBytes / 2;
      const char top = p.chars.front()[static_cast<size_t>(c)], bottom = p.chars.back()[static_cast<size_t>(c)];
      if (lo >= kBytes) {
        EXPECT_EQ(std::string(1, top) + bottom, "  ") << v.perColumn << " column " << c;
        continue;
      }
      // 100 of 127 reaches 34 of the 43 half rows above the line: row 4 has its lower half.
      EXPECT_EQ(p.chars[4][static_cast<size_t>(c)], high ? 'v' : ' ') << v.perColumn << " column " << c;
      EXPECT_EQ(p.chars[kRows - 5][static_cast<size_t>(c)], low ? '^' : ' ') << v.perColumn << " column " << c;
      EXPECT_EQ(top, ' ');
    }
    // The cursor's byte is in view wherever the zoom goes.
    EXPECT_GE(ColumnOf(v, v.cursor), 0);
    EXPECT_LT(ColumnOf(v, v.cursor), kColumns);
  } while (ZoomIn(v));
  EXPECT_EQ(zooms, (std::vector<uint32_t>{1725, 1024, 512, 256, 128, 64, 32, 16, 8, 4, 2, 1}));
  // At a byte a column the halves meet in the column they met in at the whole sample.
  EXPECT_EQ(ColumnOf(v, kBytes / 2), 65535 / 1725);
  int outs = 0;
  while (ZoomOut(v)) ++outs;
  EXPECT_EQ(outs, 11);
  EXPECT_EQ(v.perColumn, 1725u);
  EXPECT_EQ(v.first, 0u);
}

// The marker keys and a drag, each from a fresh view: the loop as it ends,
// or no move at all.
TEST(SampleViewMarkers, MovesKeepTheLoopInsideTheSampleInWholeWords) {
  enum Action { kByWord, kByColumn, kDragTo };
  struct Case {
    const char* what;
    uint16_t length, loopStart, loopLength;
    uint32_t perColumn;
    LoopMarker marker;
    Action action;
    int amount;  // words or columns (negative: left), or the column dragged to
    bool moves;
    uint16_t startAfter, lengthAfter;
  };
  using enum LoopMarker;
  const std::vector<Case> cases = {
      {"start right a word, the end stays", 100, 10, 20, 1, kStart, kByWord, 1, true, 11, 19},
      {"start left a word", 100, 10, 20, 1, kStart, kByWord, -1, true, 9, 21},
      {"start at 0 goes no further left", 100, 0, 20, 1, kStart, kByWord, -1, false, 0, 20},
      {"start stops a word before the end", 100, 10, 1, 1, kStart, kByWord, 1, false, 10, 1},
      {"end right a word", 100, 10, 20, 1, kEnd, kByWord, 1, true, 10, 21},
      {"end at the sample's end goes no further", 100, 80, 20, 1, kEnd, kByWord, 1, false, 80, 20},
      {"end stops a word after the start", 100, 10, 1, 1, kEnd, kByWord, -1, false, 10, 1},
      {"a column of 26 bytes is 13 words", 1000, 0, 1, 26, kEnd, kByColumn, 1, true, 0, 14},
      {"a column of one byte still moves a whole word", 100, 5, 5, 1, kStart, kByColumn, 1, true, 6, 4},
      {"a column of 3 bytes moves 2 words", 100, 5, 5, 3, kStart, kByColumn, -1, true, 3, 7},
      {"a big step stops at the sample's end", 100, 10, 20, 26, kEnd, kByColumn, 10, true, 10, 90},
      {"a big step stops at the start", 100, 10, 20, 26, kStart, kByColumn, -10, true, 0, 30},
      {"a loop past the sample's end comes inside", 100, 90, 40, 1, kStart, kByWord, -1, true, 89, 11},
      {"the largest sample's last word", 65535, 65534, 1, 1, kEnd, kByWord, 1, false, 65534, 1},
      {"the largest sample's loop over all of it", 65535, 1, 65534, 1, kStart, kByWord, -1, true, 0, 65535},
      // At a byte a column the start goes to the word that holds the
      // column's byte, the end to the end of that word.
      {"start dragged onto an odd byte", 100, 0, 50, 1, kStart, kDragTo, 7, true, 3, 47},
      {"end dragged onto an odd byte", 100, 0, 50, 1, kEnd, kDragTo, 7, true, 0, 4},
      {"end dragged onto an even byte", 100, 0, 50, 1, kEnd, kDragTo, 8, true, 0, 5},
      {"start dragged past the end stops before it", 100, 0, 3, 1, kStart, kDragTo, 40, true, 2, 1},
      {"end dragged before the start stops after it", 100, 10, 3, 1, kEnd, kDragTo, 0, true, 10, 1},
      {"drag at 4 bytes a column", 100, 0, 50, 4, kEnd, kDragTo, 2, true, 0, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SampleInfo s;
    s.length = c.length;
    s.loopStart = c.loopStart;
    s.loopLength = c.loopLength;
    SampleViewState v = StartSampleView(s, 2u * c.length, 40);
    v.perColumn = c.perColumn;
    if (c.marker != v.selected) SelectOtherMarker(v);
    v.first = 0;
    v.cursor = 0;
    bool moved = false;
    switch (c.action) {
      case kByWord: moved = MoveMarker(v, c.amount); break;
      case kByColumn: moved = MoveMarker(v, c.amount * ColumnWords(v)); break;
      case kDragTo: moved = MarkerToColumn(v, c.amount); break;
    }
    EXPECT_EQ(moved, c.moves);
    EXPECT_EQ(v.loopStart, c.startAfter);
    EXPECT_EQ(v.loopLength, c.lengthAfter);
    // The cursor came along with the marker, and is in view.
    if (moved) {
      EXPECT_EQ(v.cursor, MarkerByte(v, c.marker));
    }
    EXPECT_GE(ColumnOf(v, v.cursor), 0);
    EXPECT_LT(ColumnOf(v, v.cursor), v.columns);
  }
}

// Which marker a press lands on, the cursor's moves and the scrolling they cause.
TEST(SampleViewMarkers, PressesCursorAndScrolling) {
  SampleInfo s;
  s.length = 100;  // 200 bytes in 10 columns: 20 bytes a column
  s.loopStart = 10;
  s.loopLength = 40;
  SampleViewState v = StartSampleView(s, 200, 10);
  LoopMarker m = LoopMarker::kStart;
  ASSERT_TRUE(MarkerAtColumn(v, 1, m));  // byte 20
  EXPECT_EQ(m, LoopMarker::kStart);
  ASSERT_TRUE(MarkerAtColumn(v, 4, m));  // byte 99, the loop's last
  EXPECT_EQ(m, LoopMarker::kEnd);
  EXPECT_FALSE(MarkerAtColumn(v, 2, m));
  EXPECT_FALSE(MoveCursor(v, -1));  // at the first byte already
  EXPECT_FALSE(CursorHome(v));
  EXPECT_TRUE(ZoomIn(v));  // 16 bytes a column about byte 0
  EXPECT_EQ(v.perColumn, 16u);
  EXPECT_EQ(v.first, 0u);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(MoveCursor(v, 1));
  EXPECT_EQ(v.cursor, 160u);
  EXPECT_EQ(v.first, 16u);  // scrolled by one column to keep the cursor in the last
  EXPECT_TRUE(CursorEnd(v));
  EXPECT_EQ(v.cursor, 199u);
  EXPECT_EQ(v.first, 40u);  // the sample's end in the last column
  EXPECT_FALSE(MoveCursor(v, 1));
  EXPECT_TRUE(ZoomOut(v));
  EXPECT_FALSE(ZoomOut(v));  // the whole sample again
  EXPECT_EQ(v.first, 0u);
  EXPECT_TRUE(CursorToColumn(v, 3));
  EXPECT_EQ(v.cursor, 60u);
}

// The wheel at a column: the byte the column starts at stays in it, a zoom
// step a wheel step, as far as the zoom and the sample's ends go; the cursor
// stays on its byte while the view shows it, or comes to the nearest shown.
TEST(SampleViewMarkers, WheelZoomsAboutAColumn) {
  SampleInfo s;
  s.length = 1000;  // 2000 bytes in 10 columns: 200 bytes a column at the whole sample
  struct Case {
    const char* what;
    uint32_t first, perColumn, cursor;
    int column, steps;
    bool changed;
    uint32_t toFirst, toPerColumn, toCursor;
  };
  for (const Case& c : {
           Case{"up in the middle", 0, 200, 0, 5, -1, true, 360, 128, 360},
           Case{"up at the first column", 0, 200, 0, 0, -1, true, 0, 128, 0},
           Case{"up at the last column", 0, 200, 0, 9, -1, true, 648, 128, 648},
           Case{"three steps up", 0, 200, 0, 5, -3, true, 840, 32, 840},
           Case{"up past one byte a column", 0, 200, 0, 5, -20, true, 995, 1, 995},
           Case{"the cursor shown stays", 0, 200, 1000, 5, -1, true, 360, 128, 1000},
           Case{"the cursor past the view's end", 0, 200, 1999, 5, -1, true, 360, 128, 1639},
           Case{"beside the waveform: the nearest column", 0, 200, 0, -3, -1, true, 0, 128, 0},
           Case{"beside it on the right", 0, 200, 0, 40, -1, true, 648, 128, 648},
           Case{"down at a column", 840, 32, 900, 2, 1, true, 776, 64, 900},
           Case{"down stops at the whole sample", 840, 32, 900, 2, 5, true, 0, 200, 900},
           Case{"down at the whole sample: nothing", 0, 200, 70, 5, 1, false, 0, 200, 70},
           Case{"up at one byte a column: nothing", 100, 1, 105, 5, -1, false, 100, 1, 105},
           Case{"down near the end: the end in the last column", 1840, 16, 1900, 0, 1, true, 1680, 32, 1900},
           Case{"no steps", 840, 32, 900, 2, 0, false, 840, 32, 900},
       }) {
    SampleViewState v = StartSampleView(s, 2000, 10);
    v.first = c.first;
    v.perColumn = c.perColumn;
    v.cursor = c.cursor;
    EXPECT_EQ(WheelZoom(v, c.column, c.steps), c.changed) << c.what;
    EXPECT_EQ(v.first, c.toFirst) << c.what;
    EXPECT_EQ(v.perColumn, c.toPerColumn) << c.what;
    EXPECT_EQ(v.cursor, c.toCursor) << c.what;
  }
}

TEST(SampleViewStatus, NumbersInDecimalOrHex) {
  SampleInfo s;
  s.length = 0x4000;
  s.loopStart = 0x100;
  s.loopLength = 0x800;
  SampleViewState v = StartSampleView(s, 0x8000, 76);
  EXPECT_EQ(SampleViewNumbers(v, false), "Length 16384  Loop 256+2048 (words)  View 0-32767  Zoom 432/col");
  EXPECT_EQ(SampleViewNumbers(v, true), "Length 4000h  Loop 0100h+0800h (words)  View 0000h-7FFFh  Zoom 01B0h/col");
  s.length = 65535;
  s.loopStart = 65534;
  s.loopLength = 65535;  // a record's loop running far past the sample: shown as it is
  v = StartSampleView(s, 0, 76);
  const std::string hex = SampleViewNumbers(v, true);
  EXPECT_EQ(hex, "Length FFFFh  Loop FFFEh+FFFFh (words)  View 0000h-1FFFDh  Zoom 06BDh/col");
  EXPECT_LE(hex.size(), 76u);  // it fits the window
}

// The ruler: S and E under the markers, the cursor's cell inverted.
TEST(SampleViewStatus, Ruler) {
  SampleInfo s;
  s.length = 10;
  s.loopStart = 2;
  s.loopLength = 3;
  SampleViewState v = StartSampleView(s, 20, 10);  // 2 bytes a column
  std::vector<ViewCell> r = DrawRuler(v, 0x70);
  std::string text;
  for (const ViewCell& c : r) text.push_back(static_cast<char>(c.ch));
  EXPECT_EQ(text, "\x1E S E     ");
  EXPECT_EQ(r[0].attr, 0x07);
  EXPECT_EQ(r[2].attr, 0x70);
  SelectOtherMarker(v);
  r = DrawRuler(v, 0x70);
  EXPECT_EQ(r[4].ch, 'E');
  EXPECT_EQ(r[4].attr, 0x07);
  EXPECT_EQ(r[0].ch, ' ');
}

}  // namespace
}  // namespace tw
