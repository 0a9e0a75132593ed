#pragma once
// A sample's data where the working copy keeps it: after the patterns, slot 1
// first, each slot 2 x its length word bytes. Replacing one slot's data moves
// the data of the later slots.
#include <cstdint>
#include <vector>

#include "model/ModuleFile.h"
#include "model/Song.h"

namespace tw {

uint64_t SampleDataOffset(const Song& song, int slot);
// The slot's bytes; those past the end of a cut-off copy read as zero.
std::vector<uint8_t> ReadSampleData(const WorkingCopy& copy, const Song& song, int slot);

// Gives the slot the record and the data (an even number of bytes, the
// record's length word times two) in one replacement of the working copy, and
// the song the record; sampleCount and fileSize follow.
void ReplaceSample(WorkingCopy& copy, Song& song, int slot, const SampleInfo& sample,
                   const std::vector<uint8_t>& data);

// No name, no data, volume word 0, no loop (loop length 1 word).
SampleInfo EmptySample();

}  // namespace tw
