#pragma once
// The Samples menu's usage commands: find the notes that use the current
// sample one after the other, and give a sample's notes another number.
#include "app/App.h"

namespace tw {

void SearchForSampleUsage(App& app);
void SearchForNextMatch(App& app);
void ChangeSampleUsageCommand(App& app);

}  // namespace tw
