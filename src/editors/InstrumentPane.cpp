/*
 * Draws the Instruments pane: a list of sample slots above a detail block for the current one.
 * DrawInstrumentList repaints the whole pane, which wipes the markers and the details, so
 * ShowInstrumentDetail has to follow it; after a mere change of selection the latter is enough.
 * The line and value formatters are also exported, so other text output can match the pane.
 */
#include "editors/InstrumentPane.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "editors/PaneLayout.h"
#include "tui/DialogBoxes.h"
#include "tui/Input.h"

namespace tw {

namespace {

constexpr int kWidth = 28;
// Row offsets in the pane: 0 blank, 1 to 31 the slots, 32 blank, 33 the dividing line, 34 to 36
// the details.
constexpr int kRows = 37;
constexpr int kBright = 15;
constexpr int kDim = 7;
constexpr int kMarkerAttr = 12;
constexpr int kNameWidth = 22;
constexpr char kDot = '\xFA';
constexpr char kLine = '\xC4';
constexpr char kMarkerLeft = 16;
constexpr char kMarkerRight = 17;
constexpr int kDetailRow = 34;

std::string PaddedName(const std::string& name) {
  std::string s = name.substr(0, kNameWidth);
  s.resize(kNameWidth, kDot);
  return s;
}

std::string ListLine(const Song& song, int slot) {
  // Room for two digits and the terminator, enough for slots 1 to 31.
  char number[3];
  std::snprintf(number, sizeof number, "%02d", slot);
  // Adds up to kWidth: 1 blank, 2 digits, 2 for ". ", 22 for the name and 1 blank make 28. The
  // outer blanks are the marker cells.
  return std::string(" ") + number + ". " + PaddedName(song.samples[static_cast<size_t>(slot)].name) + " ";
}

// Four hexadecimal digits and "h", or the decimal value padded to five.
std::string FormatValue(uint16_t value, bool hexMode) {
  // Both forms are five characters wide, so a new value covers the old one: 255 gives "00FFh" or
  // "255" and two blanks.
  char text[8];
  if (hexMode)
    std::snprintf(text, sizeof text, "%04Xh", static_cast<unsigned>(value));
  else
    std::snprintf(text, sizeof text, "%-5u", static_cast<unsigned>(value));
  return text;
}

}  // namespace

std::string InstrumentListLine(const Song& song, int slot) { return ListLine(song, slot); }
std::string InstrumentValueText(uint16_t value, bool hexMode) { return FormatValue(value, hexMode); }

void DrawInstrumentList(Tui& tui, const PaneOrigin& origin, const Song& song) {
  HidePointer(tui);
  Pc& pc = tui.pc;
  int row = origin.originRow, col = origin.originColumn;
  DrawFrame(pc, row, col, row + kRows - 1, col + kWidth - 1, FrameStyle::kSingle, kBright, "Instruments");
  const std::string blank(kWidth, ' ');
  PutPaneText(pc, blank, row, col, kBright);
  // The slot number doubles as the row offset; slots without sample data are dimmed.
  for (int slot = 1; slot <= kSampleSlots; ++slot)
    PutPaneText(pc, ListLine(song, slot), row + slot, col,
                song.samples[static_cast<size_t>(slot)].length != 0 ? kBright : kDim);
  PutPaneText(pc, blank, row + 32, col, kBright);
  PutPaneText(pc, std::string(kWidth, kLine), row + 33, col, kBright);
  for (int r = kDetailRow; r < kRows; ++r) PutPaneText(pc, blank, row + r, col, kBright);
  ShowPointer(tui);
}

void ShowInstrumentDetail(Tui& tui, const PaneOrigin& origin, const Song& song, bool hexMode,
                          int16_t currentSample, int16_t previousSample) {
  HidePointer(tui);
  Pc& pc = tui.pc;
  int row = origin.originRow, col = origin.originColumn;
  // Only lines inside the pane's list part carry markers (0 is its empty first line).
  if (previousSample >= 0 && previousSample <= kSampleSlots) {
    // The old markers go before the new ones are drawn; the other way round, an unchanged
    // selection would lose its markers.
    PutPaneText(pc, " ", row + previousSample, col, kBright);
    PutPaneText(pc, " ", row + previousSample, col + kWidth - 1, kBright);
  }
  // Unlike the previous slot, an out-of-range current one is moved to the nearest slot, so there
  // is a valid sample to show.
  int current = std::clamp<int>(currentSample, 1, kSampleSlots);
  PutPaneText(pc, std::string(1, kMarkerLeft), row + current, col, kMarkerAttr);
  PutPaneText(pc, std::string(1, kMarkerRight), row + current, col + kWidth - 1, kMarkerAttr);
  const SampleInfo& s = song.samples[static_cast<size_t>(current)];
  PutPaneText(pc, PaddedName(s.name), row + kDetailRow, col + 3, kDim);
  PutPaneText(pc, "Length: " + FormatValue(s.length, hexMode), row + kDetailRow + 1, col + 1, kDim);
  PutPaneText(pc, "Volume: " + FormatValue(s.volumeWord, hexMode), row + kDetailRow + 2, col + 1, kDim);
  // The left column ends at offset 13 (1 + 8 + 5 characters), so 15 leaves one blank between; the
  // right column ends at 26, inside the pane.
  PutPaneText(pc, "LoopS: " + FormatValue(s.loopStart, hexMode), row + kDetailRow + 1, col + 15, kDim);
  PutPaneText(pc, "LoopL: " + FormatValue(s.loopLength, hexMode), row + kDetailRow + 2, col + 15, kDim);
  ShowPointer(tui);
}

}  // namespace tw
