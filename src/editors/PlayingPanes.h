#pragma once
// The panes as a player sees them: Instruments and Sequence follow the
// position, Patterns the rows.
#include "model/Configuration.h"
#include "model/PlayingView.h"
#include "model/Song.h"
#include "tui/Tui.h"

namespace tw {

class PlayingPanes final : public PlayingView {
 public:
  // firstChannel: the first of the four channels the Patterns pane shows.
  PlayingPanes(Tui& tui, const Song& song, const Configuration& config, int firstChannel);

  void ShowPosition(int position) override;
  void ShowPattern(int16_t pattern) override;
  void ShowRow(int16_t row, int16_t top, int16_t previousRow, int16_t previousTop, int16_t pattern) override;
  void ShowOrder(int16_t order) override;
  void ShowPatternRows(int16_t pattern) override;

 private:
  Tui& tui_;
  const Song& song_;
  const PaneOrigin patterns_, instruments_, sequence_;
  const int firstChannel_;
};

}  // namespace tw
