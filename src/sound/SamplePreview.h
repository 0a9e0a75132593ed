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

// A note entered: the sample at the cell's period on the channel's own voice,
// at the sample's volume, as the standard player starts a note (the card
// reset first, so it alone sounds). No card: nothing (no beep at each note).
void PreviewNote(GusDriver& gus, uint16_t cardPort, const Song& song, const SampleMap& sampleMap, int16_t sample,
                 int period, int channel);

}  // namespace tw
