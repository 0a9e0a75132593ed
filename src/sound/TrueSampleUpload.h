#pragma once
// The sample upload for true playback: every sample of up to 65535 words
// while card memory lasts, each followed by one byte that repeats its loop's
// first byte (or is 0), so the card's interpolation wraps without a click.
#include <cstdint>

#include "model/ModuleFile.h"
#include "model/Song.h"
#include "sound/GusDriver.h"
#include "model/SampleMap.h"
#include "tui/Tui.h"

namespace tw {

// Where a sample plays on the card, in bytes from its first: the loop as the
// format defines it (a loop length above one word loops, wherever it starts),
// cut to the sample's length.
struct TrueSampleSpan {
  uint32_t length = 0;     // bytes
  bool looped = false;
  uint32_t loopStart = 0;  // bytes
  uint32_t loopEnd = 0;    // bytes, after the loop's last byte
};
TrueSampleSpan SpanOf(const SampleInfo& info);

// A sample too large for the card is not loaded and, when toldSlot is 0
// (every sample) or its slot, reported with a message waiting for a key.
void UploadSamplesTrue(Tui& tui, GusDriver& gus, uint16_t cardPort, const Song& song, const WorkingCopy& copy,
                       SampleMap& sampleMap, int toldSlot = 0);

}  // namespace tw
