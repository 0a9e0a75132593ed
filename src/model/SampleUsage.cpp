/*
 * Searches the song's cells for a sample number, and counts or rewrites the cells that hold it.
 * The search follows the sequence and reads patterns one by one from the working copy. Counting
 * and rewriting share one pass over the whole copy in pattern order, so there a pattern played
 * several times is handled once.
 */
#include "model/SampleUsage.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

#include "platform/RuntimeError.h"

namespace tw {

namespace {

// The number is split over the cell: the high four bits in byte 0, the low four at the top of byte
// 2. Bytes 0x10 and 0x2C give 0x10 | 2 = 18.
int CellSample(const uint8_t* cell) { return (cell[0] & 0xF0) | (cell[2] >> 4); }

}  // namespace

std::optional<SampleUse> FindSampleUse(const Song& song, const WorkingCopy& copy, int sample,
                                       const std::optional<SampleUse>& after) {
  // Clamped so that a song length out of range cannot index past the order table.
  const int positions = std::clamp<int>(song.songLength, 0, kOrderPositions);
  // Patterns already read, so one that the sequence repeats is read from the copy once.
  std::map<int16_t, std::vector<uint8_t>> patterns;
  // Starts in the position of the last find, not after it, since later cells there may match too;
  // the comparison below skips everything up to and including that find. The search does not wrap
  // round at the end.
  for (int p = after ? after->position : 0; p < positions; ++p) {
    const int16_t pattern = song.orderTable[static_cast<size_t>(p)];
    auto found = patterns.find(pattern);
    if (found == patterns.end()) found = patterns.emplace(pattern, ReadPattern(copy, song.layout, pattern)).first;
    const std::vector<uint8_t>& block = found->second;
    const int channels = song.layout.channels;
    for (int row = 0; row < kPatternRowsPerPattern; ++row)
      for (int c = 0; c < channels; ++c) {
        const SampleUse here{static_cast<int16_t>(p), static_cast<int16_t>(row), static_cast<int16_t>(c)};
        if (after && std::tie(here.position, here.row, here.channel) <=
                         std::tie(after->position, after->row, after->channel))
          continue;
        if (CellSample(&block[(static_cast<size_t>(row) * static_cast<size_t>(channels) + static_cast<size_t>(c)) * kCellBytes]) == sample)
          return here;
      }
  }
  return std::nullopt;
}

namespace {

// Gives the cells with sample number from the number into (when given) in
// the patterns chosen; returns how many cells changed.
int RewriteCells(std::vector<uint8_t>& whole, const Song& song, int from, std::optional<int> into,
                 std::optional<int16_t> onlyPattern) {
  const int first = onlyPattern ? *onlyPattern : 0;
  const int last = onlyPattern ? *onlyPattern : song.patternCount - 1;
  int changed = 0;
  for (int p = first; p <= last; ++p) {
    const size_t start = static_cast<size_t>(song.layout.PatternOffset(p));
    const size_t end = start + song.layout.PatternSize();
    // Stops at the last complete cell when the file is cut off inside a pattern.
    for (size_t at = start; at < end && at + kCellBytes <= whole.size(); at += kCellBytes) {
      uint8_t* cell = &whole[at];
      if (CellSample(cell) != from) continue;
      if (into) {
        // For 18 (0x12), byte 0 takes 0x10 and byte 2 takes 0x20; the low halves of both bytes
        // stay as they were.
        const uint8_t c0 = static_cast<uint8_t>((cell[0] & 0x0F) | (*into & 0xF0));
        const uint8_t c2 = static_cast<uint8_t>((cell[2] & 0x0F) | (*into & 0x0F) << 4);
        // Only a note whose bytes change counts.
        if (c0 == cell[0] && c2 == cell[2]) continue;
        cell[0] = c0;
        cell[2] = c2;
      }
      ++changed;
    }
  }
  return changed;
}

}  // namespace

int ChangeSampleUsage(WorkingCopy& copy, const Song& song, int from, int into, std::optional<int16_t> onlyPattern) {
  // Any number a cell holds may be taken away; only a record the layout has may be given.
  if (from < 1 || from > kSampleSlots || into < 0 || into > song.layout.sampleSlots)
    throw RuntimeError(ErrorNumber::kSubscriptOutOfRange, "sample number out of range");
  std::vector<uint8_t> whole = copy.ReadAll();
  const int changed = RewriteCells(whole, song, from, into, onlyPattern);
  // With nothing changed the copy is not replaced, and so not marked as changed.
  if (changed > 0) copy.EditWhole(whole);
  return changed;
}

int CountSampleUsage(const WorkingCopy& copy, const Song& song, int from, std::optional<int16_t> onlyPattern) {
  if (from < 1 || from > kSampleSlots) throw RuntimeError(ErrorNumber::kSubscriptOutOfRange, "sample number out of range");
  std::vector<uint8_t> whole = copy.ReadAll();
  // Without a new number RewriteCells only counts.
  return RewriteCells(whole, song, from, std::nullopt, onlyPattern);
}

}  // namespace tw
