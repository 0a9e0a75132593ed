#include "sound/TrueSampleUpload.h"

#include <algorithm>
#include <string>
#include <vector>

#include "sound/SampleUpload.h"
#include "tui/DialogBoxes.h"
#include "tui/Input.h"

namespace tw {

namespace {

constexpr uint16_t kSampleMask = 0x0080;
constexpr uint32_t kSampleAlignment = 32;

}  // namespace

TrueSampleSpan SpanOf(const SampleInfo& info) {
  TrueSampleSpan s;
  s.length = 2u * info.length;
  const uint32_t loopStart = 2u * info.loopStart;
  const uint32_t loopEnd = std::min<uint32_t>(loopStart + 2u * info.loopLength, s.length);
  if (info.loopLength > 1 && loopStart + 2 <= loopEnd) {
    s.looped = true;
    s.loopStart = loopStart;
    s.loopEnd = loopEnd;
  }
  return s;
}

void UploadSamplesTrue(Tui& tui, GusDriver& gus, uint16_t cardPort, const Song& song, const WorkingCopy& copy,
                       SampleMap& sampleMap, int toldSlot) {
  if (cardPort == 0) return;
  StatusBoxScope guard(tui);
  WipeCardMemory(tui, gus);
  const uint32_t memoryBytes = static_cast<uint32_t>(gus.CardMemoryK()) * 1024;

  ShowStatusBox(tui, "Reading instruments...");
  uint32_t filePos = static_cast<uint32_t>(song.layout.PatternOffset(static_cast<uint16_t>(song.patternCount)));
  uint32_t cardAddr = 0;
  for (int s = 1; s <= kSampleSlots; ++s) {
    const auto slot = static_cast<size_t>(s);
    sampleMap[slot] = kSampleNotLoaded;
    const SampleInfo& info = song.samples[slot];
    const uint32_t bytes = 2u * info.length;
    if (info.length > 1) {
      // One byte more than the sample: what the card reads just past its last.
      if (cardAddr + bytes + 1 > memoryBytes) {
        if (toldSlot == 0 || toldSlot == s) TellSampleNotLoaded(tui, s);
      } else {
        // Data cut off by the end of the file reads as zeros.
        std::vector<uint8_t> data = copy.Read(filePos, bytes);
        data.resize(bytes, 0);
        const TrueSampleSpan span = SpanOf(info);
        if (span.looped) {
          // The byte after the loop is never played as such, only read by the
          // interpolation at the wrap: it takes the loop's first byte.
          if (span.loopEnd < bytes)
            data[span.loopEnd] = data[span.loopStart];
          else
            data.push_back(data[span.loopStart]);
        }
        gus.GusWriteBlock(data.data(), data.size(), cardAddr, kSampleMask);
        sampleMap[slot] = cardAddr;
        cardAddr = (cardAddr + bytes + 1 + kSampleAlignment - 1) / kSampleAlignment * kSampleAlignment;
      }
    }
    filePos += bytes;
  }
}

}  // namespace tw
