#pragma once
// Where the song uses a sample, in the order it plays (sequence position,
// row, channel), and rewriting the sample number of the notes that use one.
#include <cstdint>
#include <optional>

#include "model/ModuleFile.h"
#include "model/Song.h"

namespace tw {

struct SampleUse {
  int16_t position = 0;
  int16_t row = 0;
  int16_t channel = 0;
  bool operator==(const SampleUse&) const = default;
};

// The first cell naming the sample after `after`, or from the start of the
// song without one.
std::optional<SampleUse> FindSampleUse(const Song& song, const WorkingCopy& copy, int sample,
                                       const std::optional<SampleUse>& after);

// Gives every note with sample number `from` the number `into` (0 takes the
// number away), in all patterns or in one, with one replacement of the
// working copy; returns how many notes that was.
int ChangeSampleUsage(WorkingCopy& copy, const Song& song, int from, int into, std::optional<int16_t> onlyPattern);
// How many notes ChangeSampleUsage would change (those with sample number
// from), without changing any.
int CountSampleUsage(const WorkingCopy& copy, const Song& song, int from, std::optional<int16_t> onlyPattern);

}  // namespace tw
