#pragma once
// Plays one sample on voice 0 and returns at once; the card plays on.
#include <cstdint>

#include "model/Song.h"
#include "platform/Pc.h"
#include "sound/GusDriver.h"
#include "model/SampleMap.h"

namespace tw {

void PreviewSample(Pc& pc, GusDriver& gus, uint16_t cardPort, const Song& song, const SampleMap& sampleMap,
                   int16_t sample);

}  // namespace tw
