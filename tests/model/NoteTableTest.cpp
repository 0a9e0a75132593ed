/*
 * Checks the table that turns periods into note names and card frequencies, and the two readers of
 * pattern cells that rest on it. A cell's four bytes hold a period and a sample number, effect and
 * parameter; the table row nearest to the period supplies the name and frequency. FormatPatternRow
 * writes a row as text and DecodeNoteCell returns one cell as numbers, and the CellText cases feed
 * the same bytes to both so that they stay in agreement. Damaged numbers, blocks cut short and
 * positions outside the pattern are covered as well.
 */
#include "model/NoteTable.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "support/ModuleBuilder.h"

namespace tw {
namespace {

// Skips the column separator in display[0] and takes the three characters of the note.
std::string NameOf(int row) {
  const PeriodEntry& e = PeriodTableRow(row);
  return std::string(e.display + 1, 3);
}

TEST(PeriodTable, RunsFromEmptyNoteThroughB6DownToC0WithPeriodsNeverDecreasing) {
  const auto& t = PeriodTable();
  // One empty note and 7 octaves of 12 notes. Rows run from high to low, so octave o and semitone
  // n lie at row 84 - (12 * o + n): C-6 at 84 - 72 = 12.
  ASSERT_EQ(t.size(), 85u);
  EXPECT_EQ(std::string(t[0].display, 4), "\xB3...");
  EXPECT_EQ(t[0].period, 0);
  EXPECT_EQ(t[0].cardFrequency, 0);
  EXPECT_EQ(NameOf(1), "B-6");
  EXPECT_EQ(NameOf(2), "A#6");
  EXPECT_EQ(NameOf(12), "C-6");
  EXPECT_EQ(NameOf(13), "B-5");
  EXPECT_EQ(NameOf(84), "C-0");
  EXPECT_EQ(t[84].period, 1712);
  for (size_t i = 0; i < t.size(); ++i) {
    EXPECT_EQ(t[i].display[0], '\xB3') << i;
    if (i > 0) {
      // Equal neighbours are allowed, because at the top several notes round to the same period,
      // as A-6, G#6 and G-6 do at 17.
      EXPECT_GE(t[i].period, t[i - 1].period) << i;
    }
  }
  // Out-of-range indexes fall back to the empty note rather than reading past the table.
  EXPECT_EQ(&PeriodTableRow(-1), &t[0]);
  EXPECT_EQ(&PeriodTableRow(85), &t[0]);
}

struct PeriodCase {
  int period;
  const char* name;
  int card;
};

// gtest finds this through the namespace of its argument and uses it to show the parameter.
// Without it, the struct would be dumped as raw bytes, pointer included.
void PrintTo(const PeriodCase& c, std::ostream* os) { *os << "period" << c.period; }

class NearestPeriod : public testing::TestWithParam<PeriodCase> {};

TEST_P(NearestPeriod, GivesNoteNameAndCardValue) {
  // Name and card value are both compared because neighbouring rows can share a card value, and
  // the value alone would not show which row was chosen.
  const PeriodCase& c = GetParam();
  const PeriodEntry& e = PeriodTableRow(NearestPeriodRow(c.period));
  EXPECT_EQ(std::string(e.display + 1, 3), c.name) << "period " << c.period;
  EXPECT_EQ(e.cardFrequency, c.card) << "period " << c.period;
}

// A tie goes to the later row, the lower note: 143 is 8 away from both 135 and 151 and gives F#3.
// Periods beyond the last row stay at C-0, up to 4095, the largest that 12 bits hold.
INSTANTIATE_TEST_SUITE_P(
    Periods, NearestPeriod,
    testing::Values(PeriodCase{0, "...", 0}, PeriodCase{1, "...", 0}, PeriodCase{6, "...", 0},
                    PeriodCase{7, "B-6", 13339},                                // as near 0 as 14: the later row
                    PeriodCase{14, "B-6", 13339}, PeriodCase{15, "A#6", 12598},  // tie 14 / 16
                    PeriodCase{17, "G-6", 10671},                                // A-6, G#6, G-6 all 17
                    PeriodCase{21, "E-6", 8893},                                 // F-6 and E-6 both 21
                    PeriodCase{53, "C-5", 3557}, PeriodCase{57, "B-4", 3557},   // shared card value
                    PeriodCase{67, "G-4", 2668}, PeriodCase{135, "G-3", 1334},  // not G#3 / 1408
                    PeriodCase{143, "F#3", 1260},                                // equally near 135, 135, 151
                    PeriodCase{214, "C-3", 889}, PeriodCase{428, "C-2", 445}, PeriodCase{856, "C-1", 222},
                    PeriodCase{1283, "F-0", 148}, PeriodCase{1359, "E-0", 139}, PeriodCase{1712, "C-0", 111},
                    PeriodCase{4000, "C-0", 111}, PeriodCase{4095, "C-0", 111}));

// A four-channel row takes 16 bytes, so row 5, channel 3 starts at 16 * 5 + 4 * 3 = 92.
std::vector<uint8_t> BlockWith(int row, int channel, std::array<uint8_t, 4> bytes) {
  std::vector<uint8_t> block(1024, 0);
  std::copy(bytes.begin(), bytes.end(), block.begin() + 16 * row + 4 * channel);
  return block;
}

std::string Format(const std::vector<uint8_t>& block, int row) {
  std::string text(46, ' ');
  FormatPatternRow(block, text, row, 4, 0);
  return text;
}

// The period is the low nibble of byte 0 with byte 1, and the sample number is the high nibble of
// byte 0 with that of byte 2. For 30 87 FF FF that gives period 087h = 135, which is G-3, sample
// 3Fh = 63, effect 15 and parameter 255.
struct CellCase {
  std::array<uint8_t, 4> bytes;
  const char* text;  // the cell's 11 characters
  int card, sample, effect, parameter;
};

void PrintTo(const CellCase& c, std::ostream* os) {
  *os << "bytes";
  // The cast prints the byte as a number; a uint8_t would go to the stream as a character.
  for (uint8_t b : c.bytes) *os << "_" << std::hex << std::uppercase << static_cast<int>(b) << std::dec;
}

class CellText : public testing::TestWithParam<CellCase> {};

TEST_P(CellText, FormatsAndDecodesTheCell) {
  const CellCase& c = GetParam();
  // The first and last cells of the row, whose texts start at columns 2 and 35.
  for (int channel : {0, 3}) {
    std::vector<uint8_t> block = BlockWith(5, channel, c.bytes);
    std::string text = Format(block, 5);
    EXPECT_EQ(text.substr(2 + 11 * static_cast<size_t>(channel), 11), c.text) << "channel " << channel;
    DecodedCell d = DecodeNoteCell(block, 5, channel, 4);
    EXPECT_EQ(d.cardFrequency, c.card);
    EXPECT_EQ(d.sample, c.sample);
    EXPECT_EQ(d.effect, c.effect);
    EXPECT_EQ(d.parameter, c.parameter);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cells, CellText,
    testing::Values(CellCase{{0x01, 0xAC, 0x1C, 0x20}, "\xB3" "C-2 01 C20", 445, 1, 12, 0x20},
                    CellCase{{0x10, 0x00, 0xF0, 0x00}, "\xB3... 31 000", 0, 31, 0, 0},
                    CellCase{{0x00, 0x00, 0x00, 0x00}, "\xB3... 00 000", 0, 0, 0, 0},
                    CellCase{{0x30, 0x87, 0xFF, 0xFF}, "\xB3G-3 63 FFF", 1334, 63, 15, 255},
                    // Sample numbers the two-digit table cannot show: a damaged file.
                    CellCase{{0x40, 0x00, 0x0A, 0x01}, "\xB3... ?? A01", 0, 64, 10, 1},
                    CellCase{{0xFF, 0xFF, 0xF3, 0x99}, "\xB3" "C-0 ?? 399", 111, 255, 3, 0x99}));

TEST(FormatPatternRow, WritesRowNumberAndFourCellsInto46Characters) {
  test::ModuleBuilder b;
  b.SetCell(0, 7, 0, 428, 1, 0xC, 0x20).SetCell(0, 7, 3, 151, 12, 0xF, 0x06);
  std::vector<uint8_t> mod = b.Build();
  std::vector<uint8_t> block(mod.begin() + 1084, mod.begin() + 1084 + 1024);
  EXPECT_EQ(Format(block, 7), "07\xB3" "C-2 01 C20\xB3... 00 000\xB3... 00 000\xB3" "F#3 12 F06");
  EXPECT_EQ(Format(std::vector<uint8_t>(1024, 0), 63), "63\xB3... 00 000\xB3... 00 000\xB3... 00 000\xB3... 00 000");
}

TEST(FormatPatternRow, LeavesCharactersAfterThe46thAndReadsMissingBytesAsZero) {
  std::string text(50, 'x');
  // 114 bytes: the first cell of row 7 keeps its period bytes, and the rest of the row is missing.
  std::vector<uint8_t> shortBlock(16 * 7 + 2, 0x11);  // row 7 cut after two bytes
  FormatPatternRow(shortBlock, text, 7, 4, 0);
  EXPECT_EQ(text.size(), 50u);
  EXPECT_EQ(text.substr(46), "xxxx");
  // Bytes 11h 11h then zeros: period 111h = 273 (nearest G#2 270), sample 10h.
  EXPECT_EQ(text.substr(2, 11), "\xB3G#2 16 000");
  EXPECT_EQ(text.substr(13, 11), "\xB3... 00 000");

  // A string shorter than the row is grown to fit, and an empty block reads as empty cells.
  std::string tooShort;
  FormatPatternRow({}, tooShort, 0, 4, 0);
  EXPECT_EQ(tooShort, "00\xB3... 00 000\xB3... 00 000\xB3... 00 000\xB3... 00 000");
}

TEST(DecodeNoteCell, OutsideThePatternGivesAnEmptyCell) {
  // Filled with FFh so that a cell read by mistake would show frequency 111 and sample 255 instead
  // of zeros.
  std::vector<uint8_t> block(1024, 0xFF);
  // Channel 4 of row 0 would fall on byte 16, inside the block but in row 1, so checking the
  // offset against the block size is not enough.
  for (auto [row, channel] : {std::pair{64, 0}, std::pair{-1, 0}, std::pair{0, 4}}) {
    DecodedCell d = DecodeNoteCell(block, row, channel, 4);
    EXPECT_EQ(d.cardFrequency, 0);
    EXPECT_EQ(d.sample, 0);
  }
}

}  // namespace
}  // namespace tw
