#pragma once
// Samples > Show Sample (and Enter or a double-click in the Instruments
// pane): the current sample's waveform and loop in a window as large as the
// desk, where the loop is moved by eye, heard, and kept or dropped.
#include <string>

#include "app/App.h"

namespace tw {

void ShowSampleCommand(App& app);

// Why the player in use cannot play the slot's sample from the card, or ""
// when it can (or no card is there to tell).
std::string CardNote(const App& app, int slot);

}  // namespace tw
