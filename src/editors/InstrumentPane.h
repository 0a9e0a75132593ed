#pragma once
// The Instruments pane: the 31 sample slots and the selected sample's details.
#include <cstdint>
#include <string>

#include "model/Configuration.h"
#include "model/Song.h"
#include "tui/Tui.h"

namespace tw {

// A slot's line of the list: " 05. " and the name padded with dots to 22, and a blank.
std::string InstrumentListLine(const Song& song, int slot);
// A value of the details: four hexadecimal digits and "h", or decimal padded to five.
std::string InstrumentValueText(uint16_t value, bool hexMode);

void DrawInstrumentList(Tui& tui, const PaneOrigin& origin, const Song& song);
// previousSample -1: no old marker to remove.
void ShowInstrumentDetail(Tui& tui, const PaneOrigin& origin, const Song& song, bool hexMode,
                          int16_t currentSample, int16_t previousSample);

}  // namespace tw
