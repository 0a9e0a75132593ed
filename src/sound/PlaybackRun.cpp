/*
 * Wraps a playback call so that the voices stop and the panes return to the current position
 * afterwards, on a normal return or an error.
 */
#include "sound/PlaybackRun.h"

#include "platform/ControlFlow.h"
#include "tui/DialogBoxes.h"

namespace tw {

void RunPlayback(Tui& tui, uint16_t cardPort, Song& song, const ViewState& view, PlayingView& panes,
                 const WorkingCopy& copy, const std::function<void()>& play, const std::function<void()>& silence) {
  if (cardPort == 0) {
    DialogBeep(tui.pc);
    return;
  }
  auto finish = [&] {
    silence();
    panes.ShowOrder(view.currentOrder);
    LoadPatternRows(copy, song.layout, view.currentPattern, song.patternRows, view.firstChannel);
    panes.ShowPatternRows(view.currentPattern);
  };
  try {
    play();
  } catch (const ControlFlow&) {
    // Caught first, since the catch-all below would run finish() for it too.
    throw;
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

}  // namespace tw
