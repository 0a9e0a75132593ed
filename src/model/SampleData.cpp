/*
 * Finds where each sample's data lies in the working copy and exchanges one slot's data and record
 * for new ones. Offsets are not stored: they are summed from the lengths in the song, so song and
 * copy must agree. ReplaceSample therefore works out the old bounds first, rewrites the copy, and
 * updates the song last.
 */
#include "model/SampleData.h"

#include <algorithm>

#include "platform/RuntimeError.h"

namespace tw {

namespace {

void CheckSlot(const Song& song, int slot) {
  if (slot < 1 || slot > song.layout.sampleSlots) throw RuntimeError(ErrorNumber::kSubscriptOutOfRange, "sample slot out of range");
}

}  // namespace

uint64_t SampleDataOffset(const Song& song, int slot) {
  CheckSlot(song, slot);
  uint64_t offset = song.layout.PatternOffset(static_cast<uint16_t>(song.patternCount));
  // Lengths are in words: with 10 words in slot 1 and 5 in slot 2, slot 3 starts 30 bytes after
  // the patterns.
  for (int s = 1; s < slot; ++s) offset += 2u * song.samples[static_cast<size_t>(s)].length;
  return offset;
}

std::vector<uint8_t> ReadSampleData(const WorkingCopy& copy, const Song& song, int slot) {
  return copy.Read(SampleDataOffset(song, slot), 2u * song.samples[static_cast<size_t>(slot)].length);
}

void ReplaceSample(WorkingCopy& copy, Song& song, int slot, const SampleInfo& sample,
                   const std::vector<uint8_t>& data) {
  CheckSlot(song, slot);
  if (data.size() != 2u * sample.length) throw RuntimeError(ErrorNumber::kSubscriptOutOfRange, "sample data and length differ");
  std::vector<uint8_t> whole = copy.Exists() ? copy.Read(0, static_cast<size_t>(copy.Length())) : std::vector<uint8_t>{};
  const size_t start = static_cast<size_t>(SampleDataOffset(song, slot));
  const size_t oldEnd = start + 2u * song.samples[static_cast<size_t>(slot)].length;
  // A copy cut off before this slot is filled with zeros up to it.
  const size_t header = song.layout.HeaderSize();
  if (whole.size() < std::max(start, header)) whole.resize(std::max(start, header), 0);
  std::vector<uint8_t> out(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(start));
  out.insert(out.end(), data.begin(), data.end());
  // The data of later slots closes up behind the new data; a copy that ended inside the old data
  // has none to keep.
  if (oldEnd < whole.size()) out.insert(out.end(), whole.begin() + static_cast<std::ptrdiff_t>(oldEnd), whole.end());
  const std::vector<uint8_t> record = EncodeSampleRecord(sample);
  std::copy(record.begin(), record.end(), out.begin() + SampleRecordOffset(slot));
  copy.EditWhole(out);

  // Set only once the copy is written: if EditWhole throws, the song still describes the old
  // bytes.
  song.samples[static_cast<size_t>(slot)] = sample;
  song.sampleCount = 0;
  // A length of 0 or 1 word does not count as a sample.
  for (int s = 1; s <= song.layout.sampleSlots; ++s)
    if (static_cast<int16_t>(song.samples[static_cast<size_t>(s)].length) > 1) ++song.sampleCount;
  song.fileSize = static_cast<int32_t>(std::min<size_t>(out.size(), INT32_MAX));
}

SampleInfo EmptySample() {
  SampleInfo s;
  s.loopLength = 1;
  return s;
}

}  // namespace tw
