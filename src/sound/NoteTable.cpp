/*
 * Answers with fixed results whatever the arguments: one shared blank entry, row 0, an untouched
 * string and a default cell.
 */
#include "sound/NoteTable.h"

namespace tw {

const PeriodEntry& PeriodTableRow(int) {
  static const PeriodEntry empty{{'\xB3', '.', '.', '.'}, 0, 0};
  return empty;
}
int NearestPeriodRow(int) { return 0; }
void FormatPatternRow(const std::vector<uint8_t>&, std::string&, int) {}
DecodedCell DecodeNoteCell(const std::vector<uint8_t>&, int, int) { return {}; }

}  // namespace tw
