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
