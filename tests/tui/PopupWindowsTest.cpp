/*
 * Opens and closes popup text windows on a simulated PC, then checks the screen cells, the bytes
 * on the save stack and the speaker's tone changes. A Screen fills the video memory with a pattern
 * and records the speaker; a test takes a snapshot, calls OpenTextWindow, and compares again after
 * CloseTextWindow. The save stack links the two calls: opening pushes the covered cells with their
 * position and closing takes back the latest entry, so windows close in reverse order. Tests give
 * rows and columns from 1, while video memory and the saved corner words count from 0.
 */
#include "tui/PopupWindows.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/Pc.h"

namespace tw {
namespace {

struct ToneChange {
  double time;
  bool on;
  double frequency;
};

// A bare PC whose screen holds a pattern, so every restored cell can be told apart.
struct Screen {
  // Declaration order matters: pc is built on clock, and heard comes last so that it is destroyed
  // before the vector its callback fills.
  VirtualClock clock;
  Pc pc{clock};
  std::vector<ToneChange> tones;
  Subscription heard;  // fills tones

  Screen() {
    for (int r = 0; r < 50; ++r)
      for (int c = 0; c < 80; ++c)
        pc.video.Set(r, c, {static_cast<uint8_t>('A' + (r * 3 + c) % 26), static_cast<uint8_t>((r * 7 + c) & 0x7F)});
    heard = pc.speaker.AddListener([this](double t, SpeakerState s) { tones.push_back({t, s.on, s.frequency}); });
  }
  Cell At(int row, int col) const { return pc.video.At(row - 1, col - 1); }
  // Goes row by row, so cell (r, c) is at index (r - 1) * 80 + c - 1; (13, 5) is at 964. Changed
  // and the tests index by the same formula.
  std::vector<Cell> Snapshot() const {
    std::vector<Cell> all;
    for (int r = 1; r <= 50; ++r)
      for (int c = 1; c <= 80; ++c) all.push_back(At(r, c));
    return all;
  }
  // The cells that differ from an earlier snapshot, as (row, col).
  std::vector<std::pair<int, int>> Changed(const std::vector<Cell>& before) const {
    std::vector<std::pair<int, int>> out;
    for (int r = 1; r <= 50; ++r)
      for (int c = 1; c <= 80; ++c)
        if (!(At(r, c) == before[static_cast<size_t>((r - 1) * 80 + c - 1)])) out.push_back({r, c});
    return out;
  }
  std::vector<double> FrequenciesOn() const {
    std::vector<double> f;
    for (const ToneChange& t : tones)
      if (t.on) f.push_back(t.frequency);
    return f;
  }
};

TextWindow Window(int top, int left, int bottom, int right, int attr = 0x1F, int style = 2, int shadow = 0) {
  TextWindow w;
  w.top = top, w.left = left, w.bottom = bottom, w.right = right;
  w.attr = attr;
  w.frameStyle = static_cast<FrameStyle>(style);
  w.shadowSide = shadow;
  return w;
}

TEST(PopupWindows, LowerRightShadowSavesTwelveBySixteenCellsAndCloseRestoresThem) {
  Screen s;
  auto before = s.Snapshot();
  WindowSaveStack stack;
  OpenTextWindow(s.pc, Window(2, 3, 12, 16, 0x70, 2, 4), stack);

  // The window is 11 rows by 14 columns and its shadow adds one row and two columns. Two bytes per
  // cell make 384, and three trailing words bring it to 390.
  EXPECT_EQ(stack.Used(), 12 * 16 * 2 + 6);
  // The cells start at byte 2. After them come the top left corner, the bottom right corner and a
  // flag, which is 1 when a closing sweep is due.
  const size_t words = 2 + 12 * 16 * 2;
  EXPECT_EQ(stack.Word(words), (1 << 8) | 2);       // rows 2, column 3, 0-based
  EXPECT_EQ(stack.Word(words + 2), (12 << 8) | 17);  // row 13, column 18
  EXPECT_EQ(stack.Word(words + 4), 0);
  // The first saved cell is (2, 3) as it was.
  EXPECT_EQ(stack.bytes[2], before[1 * 80 + 2].ch);
  EXPECT_EQ(stack.bytes[3], before[1 * 80 + 2].attr);
  // A change outside the saved region could not be undone by closing.
  for (auto [r, c] : s.Changed(before)) {
    EXPECT_TRUE(r >= 2 && r <= 13 && c >= 3 && c <= 18) << r << "," << c;
  }

  // Shadow: attribute 08h with the characters unchanged, row 13 from column 5
  // and columns 17-18 from row 3; the corners it leaves out keep their colours.
  for (int c = 5; c <= 18; ++c) EXPECT_EQ(s.At(13, c), (Cell{before[static_cast<size_t>(12 * 80 + c - 1)].ch, 0x08})) << c;
  for (int r = 3; r <= 13; ++r)
    for (int c : {17, 18}) EXPECT_EQ(s.At(r, c), (Cell{before[static_cast<size_t>((r - 1) * 80 + c - 1)].ch, 0x08}));
  EXPECT_EQ(s.At(13, 4), before[12 * 80 + 3]);
  EXPECT_EQ(s.At(2, 17), before[1 * 80 + 16]);
  // The frame is single line.
  EXPECT_EQ(s.At(2, 3), (Cell{0xDA, 0x70}));
  EXPECT_EQ(s.At(2, 16), (Cell{0xBF, 0x70}));
  EXPECT_EQ(s.At(12, 3), (Cell{0xC0, 0x70}));
  EXPECT_EQ(s.At(12, 16), (Cell{0xD9, 0x70}));
  EXPECT_EQ(s.At(7, 3), (Cell{0xB3, 0x70}));
  EXPECT_EQ(s.At(2, 9), (Cell{0xC4, 0x70}));
  EXPECT_EQ(s.At(7, 9), (Cell{' ', 0x70}));

  CloseTextWindow(s.pc, stack);
  EXPECT_TRUE(s.Changed(before).empty());
  EXPECT_EQ(stack.Used(), 0);
}

TEST(PopupWindows, SaveRegionFollowsTheShadowSideAndStopsAtTheScreenEdge) {
  // Sides 2, 3, 4 and 5 cast the shadow to the upper left, upper right, lower right and lower
  // left; -4 saves the same region as 4 would. The last two windows touch the screen edges, so no
  // room is left for a shadow and only the window itself is saved.
  struct Case {
    int side, top, left, bottom, right;  // the window
    int saveTop, saveLeft, saveBottom, saveRight;
  };
  const Case cases[] = {
      {2, 10, 10, 20, 30, 9, 8, 20, 30},   {3, 10, 10, 20, 30, 9, 10, 20, 32},
      {5, 10, 10, 20, 30, 10, 8, 21, 30},  {-4, 10, 10, 20, 30, 10, 10, 21, 32},
      {0, 10, 10, 20, 30, 10, 10, 20, 30}, {2, 1, 1, 5, 5, 1, 1, 5, 5},
      {4, 46, 70, 50, 80, 46, 70, 50, 80},
  };
  for (const Case& k : cases) {
    Screen s;
    auto before = s.Snapshot();
    WindowSaveStack stack;
    OpenTextWindow(s.pc, Window(k.top, k.left, k.bottom, k.right, 0x1F, 1, k.side), stack);
    // Side 2 saves rows 9-20 and columns 8-30: 12 * 23 = 276 cells, so 558 bytes are used.
    int cells = (k.saveBottom - k.saveTop + 1) * (k.saveRight - k.saveLeft + 1);
    SCOPED_TRACE(k.side);
    EXPECT_EQ(stack.Used(), cells * 2 + 6);
    size_t words = 2 + static_cast<size_t>(cells) * 2;
    EXPECT_EQ(stack.Word(words), ((k.saveTop - 1) << 8) | (k.saveLeft - 1));
    EXPECT_EQ(stack.Word(words + 2), ((k.saveBottom - 1) << 8) | (k.saveRight - 1));
    for (auto [r, c] : s.Changed(before))
      EXPECT_TRUE(r >= k.saveTop && r <= k.saveBottom && c >= k.saveLeft && c <= k.saveRight) << r << "," << c;
    CloseTextWindow(s.pc, stack);
    EXPECT_TRUE(s.Changed(before).empty());
  }
}

TEST(PopupWindows, TwoWindowsClosedTwiceRestoreTheScreenAndAThirdCloseDoesNothing) {
  Screen s;
  auto before = s.Snapshot();
  WindowSaveStack stack;
  OpenTextWindow(s.pc, Window(5, 5, 20, 40, 0x1F, 1, 4), stack);
  auto afterFirst = s.Snapshot();
  // This window overlaps the first, so its saved cells hold parts of that window and must be put
  // back before the first one's.
  OpenTextWindow(s.pc, Window(10, 20, 30, 60, 0x4E, 3, 2), stack);
  CloseTextWindow(s.pc, stack);
  EXPECT_TRUE(s.Changed(afterFirst).empty());
  CloseTextWindow(s.pc, stack);
  EXPECT_TRUE(s.Changed(before).empty());
  EXPECT_EQ(stack.Used(), 0);
  CloseTextWindow(s.pc, stack);
  EXPECT_TRUE(s.Changed(before).empty());
  EXPECT_EQ(stack.Used(), 0);
}

TEST(PopupWindows, OneRowBoxIsDrawnWithoutAFrame) {
  Screen s;
  WindowSaveStack stack;
  OpenTextWindow(s.pc, Window(7, 10, 7, 20, 0x2A, 1), stack);
  for (int c = 10; c <= 20; ++c) EXPECT_EQ(s.At(7, c), (Cell{' ', 0x2A})) << c;
  // The pattern gives this cell attribute 3Ah, so 2Ah would mean that the box had spilled into the
  // next row.
  EXPECT_NE(s.At(8, 10).attr, 0x2A);
}

TEST(PopupWindows, FrameStyleZeroIsAPlainFilledRectangle) {
  Screen s;
  WindowSaveStack stack;
  OpenTextWindow(s.pc, Window(3, 3, 8, 12, 0x5F, 0), stack);
  for (int r = 3; r <= 8; ++r)
    for (int c = 3; c <= 12; ++c) EXPECT_EQ(s.At(r, c), (Cell{' ', 0x5F}));
}

TEST(PopupWindows, FrameStylesAndACallerSuppliedFrame) {
  // The characters run clockwise from the top left, in the same order as customFrame.
  struct Case {
    int style;
    uint8_t topLeft, top, topRight, right, bottomRight, bottom, bottomLeft, left;
  };
  const Case cases[] = {
      {1, 0xC9, 0xCD, 0xBB, 0xBA, 0xBC, 0xCD, 0xC8, 0xBA}, {3, 0xD5, 0xCD, 0xB8, 0xB3, 0xBE, 0xCD, 0xD4, 0xB3},
      {4, 0xD6, 0xC4, 0xB7, 0xBA, 0xBD, 0xC4, 0xD3, 0xBA}, {5, 0xDB, 0xDF, 0xDB, 0xDB, 0xDB, 0xDC, 0xDB, 0xDB},
      {9, '1', '2', '3', '4', '5', '6', '7', '8'},
  };
  for (const Case& k : cases) {
    Screen s;
    WindowSaveStack stack;
    TextWindow w = Window(10, 10, 14, 20, 0x3B, k.style);
    // Set for every case, so the built-in styles also show that they ignore it; only style 9 uses
    // the digits.
    w.customFrame = {'1', '2', '3', '4', '5', '6', '7', '8'};
    OpenTextWindow(s.pc, w, stack);
    SCOPED_TRACE(k.style);
    EXPECT_EQ(s.At(10, 10).ch, k.topLeft);
    EXPECT_EQ(s.At(10, 15).ch, k.top);
    EXPECT_EQ(s.At(10, 20).ch, k.topRight);
    EXPECT_EQ(s.At(12, 20).ch, k.right);
    EXPECT_EQ(s.At(14, 20).ch, k.bottomRight);
    EXPECT_EQ(s.At(14, 15).ch, k.bottom);
    EXPECT_EQ(s.At(14, 10).ch, k.bottomLeft);
    EXPECT_EQ(s.At(12, 10).ch, k.left);
    EXPECT_EQ(s.At(12, 15), (Cell{' ', 0x3B}));
  }
}

TEST(PopupWindows, TitlePlacementsBracketsAndExchangedColours) {
  // Placements 1, 2 and 3 are left, centre and right on the top edge, and 4, 5 and 6 the same on
  // the bottom edge. A negative value also exchanges the title's colours; 9 and -7 fall back to
  // the top left.
  struct Case {
    int placement, style;
    // Title and brackets take 7 of the 30 columns. Centred, they leave 12 columns before and 11
    // after, so the opening bracket is in column 10 + 12 = 22. At either side two columns of the
    // frame remain, which gives 12 or 31.
    int row, bracketCol;
    // Single edges take B4h and C3h, double edges B5h and C6h. Styles 5, 0 and 9 repeat the edge's
    // own character instead.
    uint8_t open, close;
    int titleAttr;
  };
  // Window rows 5-15, columns 10-39: 30 columns; title "Hello" (5 characters).
  const Case cases[] = {
      {1, 2, 5, 12, 0xB4, 0xC3, 0x1F},  {2, 1, 5, 22, 0xB5, 0xC6, 0x1F},  {3, 3, 5, 31, 0xB5, 0xC6, 0x1F},
      {4, 4, 15, 12, 0xB4, 0xC3, 0x1F}, {5, 5, 15, 22, 0xDC, 0xDC, 0x1F}, {6, 0, 15, 31, ' ', ' ', 0x1F},
      {-2, 2, 5, 22, 0xB4, 0xC3, 0x71}, {9, 5, 5, 12, 0xDF, 0xDF, 0x1F},  {-7, 9, 5, 12, '2', '2', 0x71},
  };
  for (const Case& k : cases) {
    Screen s;
    WindowSaveStack stack;
    TextWindow w = Window(5, 10, 15, 39, 0x1F, k.style);
    w.customFrame = {'1', '2', '3', '4', '5', '6', '7', '8'};
    w.title = "Hello";
    w.titlePlacement = k.placement;
    OpenTextWindow(s.pc, w, stack);
    SCOPED_TRACE(k.placement);
    EXPECT_EQ(s.At(k.row, k.bracketCol).ch, k.open);
    EXPECT_EQ(s.At(k.row, k.bracketCol).attr, 0x1F);  // brackets keep the window's colours
    for (int i = 0; i < 5; ++i) EXPECT_EQ(s.At(k.row, k.bracketCol + 1 + i), (Cell{static_cast<uint8_t>("Hello"[i]), static_cast<uint8_t>(k.titleAttr)}));
    EXPECT_EQ(s.At(k.row, k.bracketCol + 6).ch, k.close);
    EXPECT_EQ(s.At(k.row, k.bracketCol + 6).attr, 0x1F);
  }
}

TEST(PopupWindows, ExchangedTitleColoursDropTheForegroundIntensity) {
  Screen s;
  WindowSaveStack stack;
  TextWindow w = Window(5, 10, 15, 39, 0xCE, 2);  // blinking red background, yellow
  w.title = "X";
  w.titlePlacement = -1;
  OpenTextWindow(s.pc, w, stack);
  // Without the mod, the intensity bit of colour 14 would land in bit 7, the blink bit, and give
  // ECh.
  EXPECT_EQ(s.At(5, 13).attr, 0x6C);  // (14 mod 8) * 16 + 12
}

TEST(PopupWindows, EmptyTitleDrawsNoBrackets) {
  Screen s;
  WindowSaveStack stack;
  OpenTextWindow(s.pc, Window(5, 10, 15, 39, 0x1F, 2), stack);
  for (int c = 11; c <= 38; ++c) EXPECT_EQ(s.At(5, c).ch, 0xC4);
}

TEST(PopupWindows, GrowingWindowEndsLikeTheStillOneAndSweepsUpThenDownOnClosing) {
  // Shadow side 4 opens the window at once on still; side -4 makes the same window grow on grown.
  Screen still, grown;
  WindowSaveStack a, b;
  TextWindow w = Window(10, 10, 30, 60, 0x1F, 1, 4);
  w.title = "Grow";
  w.soundType = 1;
  OpenTextWindow(still.pc, w, a);
  EXPECT_TRUE(still.tones.empty());  // sound type 1 needs the animation
  CloseTextWindow(still.pc, a);
  EXPECT_TRUE(still.tones.empty());

  w.shadowSide = -4;
  OpenTextWindow(grown.pc, w, b);
  // This is the last of the entry's three trailing words, the flag that is 0 for a still window.
  EXPECT_EQ(b.Word(2 + b.Used() - 2), 1);  // the closing sweep is due
  // The window on still is already closed, so the comparison needs a new one.
  Screen reference;
  WindowSaveStack c;
  w.shadowSide = 4;
  OpenTextWindow(reference.pc, w, c);
  EXPECT_TRUE(grown.Changed(reference.Snapshot()).empty());

  // Opening: divisors 700, 600, ... so the pitch rises step by step; every
  // step lasts the same time.
  std::vector<double> opening = grown.FrequenciesOn();
  ASSERT_GE(opening.size(), 7u);
  // 1193182 Hz is the input clock of the PC's timer: divisor 700 gives about 1705 Hz, and the
  // sixth divisor, 200, about 5966 Hz.
  for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(opening[i], 1193182.0 / (700 - 100 * static_cast<double>(i)), 1);
  // (A bare PC lets a moment pass on each look at the clock, so a step may
  // take a little longer than asked, but always the same.)
  std::vector<double> lengths;
  // A tone lasts until the next entry, whether that is another pitch or silence.
  for (size_t i = 0; i + 1 < grown.tones.size(); ++i) {
    if (grown.tones[i].on) lengths.push_back(grown.tones[i + 1].time - grown.tones[i].time);
  }
  ASSERT_FALSE(lengths.empty());
  EXPECT_GE(lengths[0], windowpace::kSpeakerHalfStep - 1e-9);
  EXPECT_LT(lengths[0], windowpace::kSpeakerHalfStep + 0.002);
  for (double l : lengths) EXPECT_NEAR(l, lengths[0], 1e-6);
  EXPECT_FALSE(grown.tones.back().on);

  grown.tones.clear();
  CloseTextWindow(grown.pc, b);
  std::vector<double> closing = grown.FrequenciesOn();
  ASSERT_EQ(closing.size(), 10u);
  // Divisors 100 to 1000 take the pitch down from about 11932 Hz to 1193 Hz.
  for (size_t i = 0; i < 10; ++i) EXPECT_NEAR(closing[i], 1193182.0 / (100.0 * static_cast<double>(i + 1)), 1);
  EXPECT_FALSE(grown.tones.back().on);
  const double first = grown.tones[1].time - grown.tones[0].time;
  EXPECT_GE(first, windowpace::kClosingTone - 1e-9);
  for (size_t i = 1; i < grown.tones.size(); ++i)
    EXPECT_NEAR(grown.tones[i].time - grown.tones[i - 1].time, first, 1e-6) << i;
}

TEST(PopupWindows, ShortToneAndConsoleBell) {
  Screen s;
  int bells = 0;
  s.pc.dos.SetBell([&] { ++bells; });
  WindowSaveStack stack;
  TextWindow w = Window(10, 10, 20, 30);
  // Unlike type 1, this sound does not need the growing animation.
  w.soundType = 2;
  OpenTextWindow(s.pc, w, stack);
  ASSERT_EQ(s.FrequenciesOn().size(), 1u);
  EXPECT_NEAR(s.FrequenciesOn()[0], 1356, 1);
  EXPECT_FALSE(s.tones.back().on);
  w.soundType = 3;
  OpenTextWindow(s.pc, w, stack);
  EXPECT_EQ(bells, 1);
  EXPECT_EQ(s.FrequenciesOn().size(), 1u);
}

TEST(PopupWindows, WindowsPastTheScreenEdgeNeverWriteOutsideIt) {
  Screen s;
  auto before = s.Snapshot();
  WindowSaveStack stack;
  // The window starts on the screen but ends at row 60, column 95, so the bottom edge that should
  // carry its title is off the screen too.
  TextWindow w = Window(45, 75, 60, 95, 0x1F, 1, -4);
  w.title = "A title far too long for it";
  w.titlePlacement = 6;
  OpenTextWindow(s.pc, w, stack);
  // Nothing wrapped round onto the left of the next rows.
  for (auto [r, c] : s.Changed(before)) EXPECT_TRUE(r >= 45 && c >= 75) << r << "," << c;
  OpenTextWindow(s.pc, Window(70, 90, 80, 99, 0x1F, 1, 5), stack);  // wholly off the screen
  // Closing with an empty stack does nothing, so two closes are enough whether or not the window
  // off the screen left an entry.
  CloseTextWindow(s.pc, stack);
  CloseTextWindow(s.pc, stack);
  EXPECT_TRUE(s.Changed(before).empty());
  EXPECT_EQ(stack.Used(), 0);
}

}  // namespace
}  // namespace tw
