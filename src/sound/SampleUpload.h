#pragma once
// Copies every sample of the module into card memory and records where each starts.
#include <cstdint>

#include "model/ModuleFile.h"
#include "model/Song.h"
#include "sound/GusDriver.h"
#include "model/SampleMap.h"
#include "tui/Tui.h"

namespace tw {

// Clears the whole card memory under "Wiping memory...".
void WipeCardMemory(Tui& tui, GusDriver& gus);

void UploadSamples(Tui& tui, GusDriver& gus, uint16_t cardPort, const Song& song, const WorkingCopy& copy,
                   SampleMap& sampleMap);

}  // namespace tw
