#pragma once
// What a player shows while it plays. The panes implement it, so the players
// need not know how the panes draw.
#include <cstdint>

namespace tw {

class PlayingView {
 public:
  virtual ~PlayingView() = default;
  // A sequence position starts: the pane frames and the order list at it.
  virtual void ShowPosition(int position) = 0;
  // The song's pattern rows now hold this pattern: its frame and rows, no row marked.
  virtual void ShowPattern(int16_t pattern) = 0;
  // The row playing now, the pane's top row, and the ones shown before (to redraw).
  virtual void ShowRow(int16_t row, int16_t top, int16_t previousRow, int16_t previousTop, int16_t pattern) = 0;
  // Playback is over: the order list at the editor's position ...
  virtual void ShowOrder(int16_t order) = 0;
  // ... and the editor's pattern (already loaded into the rows) from its top.
  virtual void ShowPatternRows(int16_t pattern) = 0;
};

}  // namespace tw
