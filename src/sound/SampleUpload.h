#pragma once
// Copies every sample of the module into card memory and records where each starts.
#include <cstdint>

#include "model/ModuleFile.h"
#include "model/Song.h"
#include "sound/GusDriver.h"
#include "model/SampleMap.h"
#include "tui/Tui.h"

namespace tw {

// Says in the status box, until a key, that the slot's sample is not in the
// card; the upload's own "Reading instruments..." box comes back after it.
void TellSampleNotLoaded(Tui& tui, int slot);

// Clears the whole card memory under "Wiping memory...".
void WipeCardMemory(Tui& tui, GusDriver& gus);

// The longest sample, in words, the card takes in this player.
constexpr uint16_t kLargestCardSampleWords = 16383;

// A sample too large for the card is not loaded and, when toldSlot is 0
// (every sample) or its slot, reported with a message waiting for a key.
void UploadSamples(Tui& tui, GusDriver& gus, uint16_t cardPort, const Song& song, const WorkingCopy& copy,
                   SampleMap& sampleMap, int toldSlot = 0);

}  // namespace tw
