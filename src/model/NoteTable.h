#pragma once
// Note names, Amiga periods and card frequency values, and the text of a
// pattern row. Cell (row, channel) of a pattern block of N channels is at
// 4 * (N * row + channel).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tw {

struct PeriodEntry {
  char display[4];        // "\xB3" and the three-character note name
  uint16_t period;
  uint16_t cardFrequency;
};
constexpr int kPeriodRows = 85;
// Row 0 is the empty note; rows 1..84 run from B-6 down to C-0, so periods
// never decrease along the table.
const std::array<PeriodEntry, kPeriodRows>& PeriodTable();
// Indexes outside the table give row 0.
const PeriodEntry& PeriodTableRow(int index);
// Nearest row for a 12-bit period; ties go to the later row.
int NearestPeriodRow(int period);

// Overwrites the first 46 characters of rowText with the row's text: its
// number and the four channels from firstChannel on, of a block of channels
// channels (columns past the last channel stay empty). Sample numbers
// 64..255, which only damaged files hold, show as "??". Bytes missing from a
// short block read as zero.
void FormatPatternRow(const std::vector<uint8_t>& patternBlock, std::string& rowText, int row, int channels,
                      int firstChannel);

struct DecodedCell {
  int16_t cardFrequency = 0;
  int16_t sample = 0;
  int16_t effect = 0;
  int16_t parameter = 0;
};
DecodedCell DecodeNoteCell(const std::vector<uint8_t>& patternBlock, int row, int channel, int channels);

}  // namespace tw
