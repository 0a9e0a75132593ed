#pragma once
// The Instruments pane: the 31 sample slots and the selected sample's details.
#include <cstdint>

#include "model/Configuration.h"
#include "model/Song.h"
#include "tui/Tui.h"

namespace tw {

void DrawInstrumentList(Tui& tui, const PaneOrigin& origin, const Song& song);
// previousSample -1: no old marker to remove.
void ShowInstrumentDetail(Tui& tui, const PaneOrigin& origin, const Song& song, bool hexMode,
                          int16_t currentSample, int16_t previousSample);

}  // namespace tw
