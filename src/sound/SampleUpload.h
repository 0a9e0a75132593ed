#pragma once
// Copies every sample of the module into card memory and records where each starts.
#include <cstdint>

#include "app/ModuleFile.h"
#include "app/Song.h"
#include "sound/GusDriver.h"
#include "sound/SampleMap.h"
#include "tui/Tui.h"

namespace tw {

void UploadSamples(Tui& tui, GusDriver& gus, uint16_t cardPort, const Song& song, const WorkingCopy& copy,
                   SampleMap& sampleMap);

}  // namespace tw
