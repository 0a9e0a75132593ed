/*
 * Shows a window of up to nine order positions, each with its pattern number below and a marker
 * between the two lines at the current position. The frame and labels are drawn separately from
 * the entries, so a moving position needs just the entries redrawn.
 */
#include "editors/SequencePane.h"

#include <algorithm>
#include <string>

#include "editors/PaneLayout.h"
#include "tui/DialogBoxes.h"
#include "tui/Input.h"

namespace tw {

namespace {

constexpr int kLabelAttr = 10;
constexpr int kNumberAttr = 7;
constexpr int kMarkerAttr = 12;
constexpr int kBoxAttr = 15;
constexpr int kWidth = 47;
constexpr int kSlots = 9;
constexpr char kMarker = 18;

// Pads with zeros on the left and keeps the last digits: 7 in three digits is "007", and 1234
// would be "234". Values must not be negative, as the sign would count as a character.
std::string Digits(int value, int count) {
  std::string s = std::to_string(value);
  if (static_cast<int>(s.size()) < count) s.insert(0, static_cast<size_t>(count) - s.size(), '0');
  return s.substr(s.size() - static_cast<size_t>(count));
}

}  // namespace

void DrawSequenceFrame(Tui& tui, const PaneOrigin& origin) {
  HidePointer(tui);
  int row = origin.originRow, col = origin.originColumn;
  DrawDialogBox(tui.pc, row, col, row + 2, col + kWidth - 1, FrameStyle::kSingle, kBoxAttr, {}, "Sequence");
  PutPaneText(tui.pc, "Order:", row, col + 2, kLabelAttr);
  PutPaneText(tui.pc, "Pattern:", row + 2, col, kLabelAttr);
  ShowPointer(tui);
}

void DrawSequenceEntries(Tui& tui, const PaneOrigin& origin, const Song& song, int16_t position) {
  HidePointer(tui);
  Pc& pc = tui.pc;
  int row = origin.originRow, col = origin.originColumn;
  int length = std::clamp<int>(song.songLength, 0, kOrderPositions);
  // An empty song gives length 0 and current 0; the inner max keeps the upper bound from falling
  // below the lower one, which clamp does not allow.
  int current = std::clamp<int>(position, 0, std::max(length - 1, 0));
  int first = std::max(current - 4, 0);
  // The current position sits in the fifth slot except near the ends. With 20 positions, position
  // 10 shows 6 to 14, while position 18 would start at 14 and is pulled back to 11, showing 11 to
  // 19.
  if (first + kSlots > length) first = length - kSlots;
  int last;
  if (first < 0) {
    // Fewer positions than slots: all of them, from the left.
    first = 0;
    last = length - 1;
  } else {
    last = first + kSlots - 1;
  }
  // Blanking the middle line removes the old marker wherever it stood.
  PutPaneText(pc, std::string(kWidth, ' '), row + 1, col, kNumberAttr);
  PutPaneText(pc, std::string(1, kMarker), row + 1, col + 11 + 4 * (current - first), kMarkerAttr);
  for (int e = first; e <= last; ++e) {
    // A slot is four columns wide: three digits and a gap. The marker's offset of 11 puts it under
    // the middle digit.
    int at = col + 10 + 4 * (e - first);
    int pattern = song.orderTable[static_cast<size_t>(e)];
    PutPaneText(pc, Digits(e, 3), row, at, kNumberAttr);
    PutPaneText(pc, Digits(pattern < 0 ? 0 : pattern, 2), row + 2, at, kNumberAttr);
  }
  ShowPointer(tui);
}

}  // namespace tw
