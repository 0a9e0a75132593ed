// The real program on a pseudo-terminal, a sample's waveform shown by
// Samples > Show Sample and by Enter in the Instruments pane: a loop moved
// with the keys and kept with Enter lands in the working copy's sample
// record byte for byte and is undone by Ctrl+U; one dropped at Esc with "N"
// changes nothing; an empty slot says so.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e/ProgramOnPty.h"
#include "model/ModuleFile.h"
#include "support/ModuleBuilder.h"
#include "support/TempDir.h"

namespace tw {
namespace {

using Bytes = std::vector<uint8_t>;
using test::ProgramOnPty;
using test::ProgramOptions;
using test::TempDir;

constexpr const char* kShiftRight = "\x1b[1;2C";
constexpr const char* kCtrlRight = "\x1b[1;5C";
constexpr const char* kCtrlLeft = "\x1b[1;5D";

// Sample 1 "Wave": 64 words (128 bytes, two a column), loop 8 + 16 words; slot 2 empty.
Bytes Module() {
  Bytes wave;
  for (int i = 0; i < 128; ++i) wave.push_back(static_cast<uint8_t>(i * 2 - 128));
  test::ModuleBuilder b;
  b.SetTitle("Loops");
  b.SetSample(1, "Wave", 64, 0, 64, 8, 16, wave);
  b.SetCell(0, 0, 0, 428, 1, 0, 0);
  return b.Build();
}

// The module with sample 1's loop words set as the record keeps them (big-endian).
Bytes WithLoop(Bytes module, uint16_t start, uint16_t length) {
  const size_t at = SampleRecordOffset(1) + 26;
  module[at] = static_cast<uint8_t>(start >> 8);
  module[at + 1] = static_cast<uint8_t>(start & 0xFF);
  module[at + 2] = static_cast<uint8_t>(length >> 8);
  module[at + 3] = static_cast<uint8_t>(length & 0xFF);
  return module;
}

class SampleViewE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("TARNWICK.CFG", test::kDefaultConfig);
    dir_.Write("loops.mod", module_);
    ProgramOptions o;
    o.args = {"loops.mod"};
    p_ = std::make_unique<ProgramOnPty>(dir_.Path(), o);
    ASSERT_TRUE(p_->WaitMainScreen()) << T().Screen();
    ASSERT_EQ(Copy(), module_);
  }
  PtyTerminal& T() { return p_->Term(); }
  Bytes Copy() { return dir_.Read("TARNWICK.$$$"); }
  void OpenView() {
    p_->Menu('s', 'h');
    ASSERT_TRUE(T().WaitForText("Sample 01: Wave", 10)) << T().Screen();
    ASSERT_TRUE(T().WaitForText("Loop 8+16 (words)", 5)) << T().Screen();
    T().WaitQuiet(0.3);
  }
  void Keys(const std::string& keys) {
    T().Send(keys);
    T().WaitQuiet(0.2);
  }
  bool ViewClosed() {
    return T().WaitFor([&] { return p_->MainScreen() && !T().ScreenContains("Sample 01: Wave"); }, 10);
  }

  TempDir dir_;
  const Bytes module_ = Module();
  std::unique_ptr<ProgramOnPty> p_;
};

TEST_F(SampleViewE2E, MovedLoopIsKeptWithEnterAndUndone) {
  OpenView();
  // The start a word right (the end stays), then the end a column (one word) right.
  Keys(kCtrlRight);
  ASSERT_TRUE(T().WaitForText("Loop 9+15 (words)", 5)) << T().Screen();
  Keys("\t");
  Keys(kShiftRight);
  Keys(kShiftRight);
  Keys(kCtrlLeft);
  ASSERT_TRUE(T().WaitForText("Loop 9+16 (words)", 5)) << T().Screen();
  EXPECT_EQ(Copy(), module_);  // nothing written while the view is open
  T().SendKey(PtyKey::Enter);
  ASSERT_TRUE(ViewClosed()) << T().Screen();
  ASSERT_TRUE(T().WaitFor([&] { return Copy() == WithLoop(module_, 9, 16); }, 10));
  EXPECT_TRUE(T().ScreenContains("LoopS: 9")) << T().Screen();
  EXPECT_TRUE(T().ScreenContains("LoopL: 16")) << T().Screen();
  // An edit like any other: Undo takes it back, byte for byte.
  T().SendCtrl('u');
  EXPECT_TRUE(T().WaitFor([&] { return Copy() == module_; }, 10));
  T().WaitQuiet(0.3);
  EXPECT_TRUE(T().ScreenContains("LoopS: 8")) << T().Screen();
}

// A double-click on the sample's line opens the view; the end marker (the
// loop's last byte, 47, in column 23 at two bytes a column) dragged to column
// 38 ends the loop after byte 77: word 39.
TEST_F(SampleViewE2E, DoubleClickOpensAndADragMovesTheEnd) {
  constexpr int kSampleOneRow = 11, kListCol = 60;  // the Instruments pane at its default place
  constexpr int kWaveRow = 20, kWaveLeft = 2;
  T().MouseClick(kSampleOneRow, kListCol);
  T().MouseClick(kSampleOneRow, kListCol);
  ASSERT_TRUE(T().WaitForText("Sample 01: Wave", 10)) << T().Screen();
  T().WaitQuiet(0.5);
  T().MouseDrag(kWaveRow, kWaveLeft + 23, kWaveRow, kWaveLeft + 38);
  ASSERT_TRUE(T().WaitForText("Loop 8+31 (words)", 5)) << T().Screen();
  T().SendKey(PtyKey::Enter);
  ASSERT_TRUE(ViewClosed()) << T().Screen();
  EXPECT_TRUE(T().WaitFor([&] { return Copy() == WithLoop(module_, 8, 31); }, 10));
}

TEST_F(SampleViewE2E, EscapeWithNoDropsTheMoveAndAnEmptySlotSaysSo) {
  OpenView();
  Keys(kCtrlRight);
  ASSERT_TRUE(T().WaitForText("Loop 9+15 (words)", 5)) << T().Screen();
  T().SendKey(PtyKey::Escape);
  ASSERT_TRUE(T().WaitForText("Keep loop changes?  (Y/N)", 5)) << T().Screen();
  Keys("n");
  ASSERT_TRUE(ViewClosed()) << T().Screen();
  T().WaitQuiet(0.5);
  EXPECT_EQ(Copy(), module_);
  EXPECT_TRUE(T().ScreenContains("LoopS: 8")) << T().Screen();
  // Nothing changed: Esc closes at once, and Exit has nothing to ask.
  OpenView();
  T().SendKey(PtyKey::Escape);
  ASSERT_TRUE(ViewClosed()) << T().Screen();
  EXPECT_FALSE(T().ScreenContains("Keep loop changes?"));

  // Enter in the Instruments pane (the Samples menu left it active) shows the
  // current sample: slot 2 holds nothing.
  T().SendKey(PtyKey::Down);
  T().WaitQuiet(0.3);
  T().SendKey(PtyKey::Enter);
  ASSERT_TRUE(T().WaitForText("Sample 02 is empty.", 5)) << T().Screen();
  T().SendKey(PtyKey::Enter);
  T().WaitQuiet(0.3);
  EXPECT_EQ(Copy(), module_);
  auto end = p_->Exit();
  ASSERT_TRUE(end.has_value()) << "asked something at Exit:\n" << T().Screen();
  EXPECT_EQ(end->code, 0);
}

// The wheel zooms about the column under the pointer: up at column 40
// (byte 80 at two bytes a column) shows one byte a column with byte 80
// still in column 40, and takes the cursor (at byte 0, now left of the
// view) to the view's first byte; further up does nothing; down goes back
// to the whole sample. The same in X10 reports, with Ctrl held. In the main
// screen the wheel does nothing, and a turn made there does not zoom the
// view opened after it.
TEST_F(SampleViewE2E, TheWheelZoomsAboutThePointersColumn) {
  constexpr int kRow = 20, kWaveLeft = 2;
  const std::string main = T().Screen();
  T().MouseWheel(kRow, 30, -3);
  T().MouseWheel(kRow, 30, 2);
  T().WaitQuiet(0.5);
  EXPECT_EQ(T().Screen(), main);
  OpenView();
  ASSERT_TRUE(T().ScreenContains("View 0-127  Zoom 2/col")) << T().Screen();
  T().MouseWheel(kRow, kWaveLeft + 40, -1);
  ASSERT_TRUE(T().WaitForText("View 40-115  Zoom 1/col", 5)) << T().Screen();
  constexpr int kRulerRow = 46;
  EXPECT_EQ(T().Text32(kRulerRow).at(kWaveLeft - 1), U'\u25B2') << T().Screen();  // the cursor in column 0
  T().MouseWheel(kRow, kWaveLeft + 40, -2);  // one byte a column is as far as it goes
  T().WaitQuiet(0.3);
  EXPECT_TRUE(T().ScreenContains("View 40-115  Zoom 1/col")) << T().Screen();
  T().MouseWheel(kRow, kWaveLeft + 10, 1);
  ASSERT_TRUE(T().WaitForText("View 0-127  Zoom 2/col", 5)) << T().Screen();
  // X10: ESC [ M, then 32 + 64 (up) + 16 (Ctrl), 32 + column, 32 + row.
  auto x10 = [](int button, int row, int col) {
    return std::string("\x1b[M") + static_cast<char>(32 + button) + static_cast<char>(32 + col) +
           static_cast<char>(32 + row);
  };
  T().Send(x10(64 + 16, kRow, kWaveLeft + 76 - 1));  // the last column: the sample's end stays there
  ASSERT_TRUE(T().WaitForText("View 52-127  Zoom 1/col", 5)) << T().Screen();
  T().Send(x10(65, kRow, kWaveLeft));
  ASSERT_TRUE(T().WaitForText("View 0-127  Zoom 2/col", 5)) << T().Screen();
  // Zoom is a view only: nothing to keep, Esc closes at once.
  T().SendKey(PtyKey::Escape);
  ASSERT_TRUE(ViewClosed()) << T().Screen();
  EXPECT_FALSE(T().ScreenContains("Keep loop changes?"));
  EXPECT_EQ(Copy(), module_);
}

// The same cells in the same colours whatever the terminal's colours: the
// 256-colour palette and 24-bit colour. Columns (two bytes each) 8 and 23
// are the markers (the start selected), 9-22 the loop.
TEST(SampleViewColours, SameInEveryColourMode) {
  for (const char* colourTerm : {"", "truecolor"}) {
    SCOPED_TRACE(colourTerm);
    TempDir dir;
    dir.Write("TARNWICK.CFG", test::kDefaultConfig);
    dir.Write("loops.mod", Module());
    ProgramOptions o;
    o.args = {"loops.mod"};
    if (*colourTerm) o.environment.emplace_back("COLORTERM", colourTerm);
    ProgramOnPty p(dir.Path(), o);
    ASSERT_TRUE(p.WaitMainScreen()) << p.Term().Screen();
    p.Menu('s', 'h');
    ASSERT_TRUE(p.Term().WaitForText("Loop 8+16 (words)", 10)) << p.Term().Screen();
    p.Term().WaitQuiet(0.3);
    constexpr int kRow = 4, kWaveLeft = 2;
    struct Look {
      int column, fg, bg;
    };
    for (const Look& l : {Look{2, -2, 1}, Look{12, -2, 3}, Look{8, 14, 4}, Look{23, 7, 4}}) {
      const PtyCell cell = p.Term().Cell(kRow, kWaveLeft + l.column);
      EXPECT_EQ(cell.bgPc, l.bg) << "column " << l.column;
      if (l.fg >= 0) {
        EXPECT_EQ(cell.fgPc, l.fg) << "column " << l.column;
      }
    }
    // The frame and the numbers in the dialogs' black on light grey.
    const PtyCell numbers = p.Term().Cell(47, 3);
    EXPECT_EQ(numbers.fgPc, 0);
    EXPECT_EQ(numbers.bgPc, 7);
  }
}

}  // namespace
}  // namespace tw
