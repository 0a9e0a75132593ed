#pragma once
// The display settings: seven screen colours, the hexadecimal display flag and
// the places of the three panes, kept in TARNWICK.CFG as three lines of
// comma-separated integers.
#include <array>
#include <cstdint>
#include <string>

#include "platform/Dos.h"

namespace tw {

struct ColorScheme {
  int16_t backgroundFill = 31;
  int16_t infoNormal = 30;
  int16_t infoHigh = 31;
  int16_t menuNormal = 112;
  int16_t menuHot = 127;
  int16_t menuHighlight = 7;
  int16_t menuGreyed = 120;

  int16_t& operator[](int i);  // 0..6 in the order above
  int16_t operator[](int i) const;
};

struct PaneOrigin {
  int16_t originRow = 0;
  int16_t originColumn = 0;
};

// The panes' origins, indexed by PaneId: [1] Patterns, [2] Instruments,
// [3] Sequence; [0] unused.
struct PaneLayout {
  std::array<PaneOrigin, 4> origins;

  PaneOrigin& operator[](int pane) { return origins[static_cast<size_t>(pane)]; }
  const PaneOrigin& operator[](int pane) const { return origins[static_cast<size_t>(pane)]; }
};

struct Configuration {
  ColorScheme colors;
  int16_t hexMode = 0;  // non-zero: hexadecimal; the program writes 0 or -1
  PaneLayout panes = DefaultPaneLayout();
  // Non-zero: songs and samples play as on the Amiga. Kept as a fourth line
  // only when on, so a file without it (or an older program) means off.
  int16_t truePlayback = 0;
  // Non-zero: the Patterns pane edits the music (Edit > Edit Patterns). Kept
  // as a fifth line only when on (the fourth then says 0 for True Playback off).
  int16_t editPatterns = 0;

  static PaneLayout DefaultPaneLayout() { return {{{{0, 0}, {10, 2}, {10, 52}, {4, 17}}}}; }
  bool HexOn() const { return hexMode != 0; }
  bool TrueOn() const { return truePlayback != 0; }
  bool EditOn() const { return editPatterns != 0; }
};

// The ranges pane placement keeps each pane's origin in.
struct PaneRange {
  int16_t minTop, maxTop, minLeft, maxLeft;
};
PaneRange PaneRangeOf(int pane);

void ResetConfiguration(Configuration& config);

// Reads the 14 numbers. Each value that is missing, not a whole number or out
// of range falls back to its default on its own (colours 0..255, HexMode any
// 16-bit value); a pane's origin is taken only when both its numbers lie in
// that pane's ranges, else the pane keeps its default place. A damaged file
// thus never stops the program.
Configuration ParseConfiguration(const std::string& text);
std::string FormatConfiguration(const Configuration& config);
void ReadConfiguration(Dos& dos, const std::string& path, Configuration& config);
// Writes the file whole or not at all; a failure raises its error and leaves
// both the file and the settings in memory as they were.
void WriteConfiguration(Dos& dos, const std::string& path, const Configuration& config);

}  // namespace tw
