#pragma once
// The Sequence pane: nine order positions around the current one, with a marker.
#include <cstdint>

#include "model/Configuration.h"
#include "model/Song.h"
#include "tui/Tui.h"

namespace tw {

void DrawSequenceFrame(Tui& tui, const PaneOrigin& origin);
void DrawSequenceEntries(Tui& tui, const PaneOrigin& origin, const Song& song, int16_t position);

}  // namespace tw
