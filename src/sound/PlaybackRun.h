#pragma once
// What every way of playing the song does around the player itself.
#include <cstdint>
#include <functional>

#include "model/ModuleFile.h"
#include "model/PlayingView.h"
#include "model/Song.h"
#include "tui/Tui.h"

namespace tw {

// Without a card only beeps. Otherwise runs play(); afterwards, and also when
// a file error ends it, silence() stops the voices and the panes show the
// current sequence position and pattern again. The program's own control
// flow (shutdown, program end) passes through untouched.
void RunPlayback(Tui& tui, uint16_t cardPort, Song& song, const ViewState& view, PlayingView& panes,
                 const WorkingCopy& copy, const std::function<void()>& play, const std::function<void()>& silence);

}  // namespace tw
