/*
 * Clears the card's memory, then copies the song's samples into it one after another and notes
 * each slot's start address in the sample map. Two positions advance side by side, one through the
 * module's sample data and one through card memory. The wipe has to come first, as it would erase
 * samples already loaded.
 */
#include "sound/SampleUpload.h"

#include <string>
#include <vector>

#include "tui/DialogBoxes.h"
#include "tui/Input.h"

namespace tw {

namespace {

constexpr uint32_t kWipeBlock = 1024;
constexpr uint16_t kSampleMask = 0x0080;
constexpr uint32_t kLargestSampleBytes = 32767;
constexpr uint32_t kSampleAlignment = 32;
// 2 * 16383 + 1 = 32767. Sample sizes in bytes are even, so the longest one that passes is 32766
// bytes.
static_assert(kLargestSampleBytes == 2u * kLargestCardSampleWords + 1);

}  // namespace

void TellSampleNotLoaded(Tui& tui, int slot) {
  ShowStatusBox(tui, "");
  ShowStatusBox(tui, "Sample " + std::to_string(slot) + " loo large.  Not loaded.");
  while (ReadKey(tui.pc).empty()) {
  }
  ShowStatusBox(tui, "");
  ShowStatusBox(tui, "Reading instruments...");
}

void WipeCardMemory(Tui& tui, GusDriver& gus) {
  ShowStatusBox(tui, "Wiping memory...");
  const uint32_t memoryBytes = static_cast<uint32_t>(gus.CardMemoryK()) * 1024;
  const std::vector<uint8_t> zeros(kWipeBlock, 0);
  for (uint32_t a = 0; a < memoryBytes; a += kWipeBlock) gus.GusWriteBlock(zeros.data(), zeros.size(), a, 0);
  ShowStatusBox(tui, "");
}

void UploadSamples(Tui& tui, GusDriver& gus, uint16_t cardPort, const Song& song, const WorkingCopy& copy,
                   SampleMap& sampleMap, int toldSlot) {
  if (cardPort == 0) return;
  StatusBoxScope guard(tui);

  WipeCardMemory(tui, gus);

  ShowStatusBox(tui, "Reading instruments...");
  // Patterns count from 0, so the offset of the one after the last is where the sample data
  // begins.
  uint32_t filePos = static_cast<uint32_t>(song.layout.PatternOffset(static_cast<uint16_t>(song.patternCount)));
  uint32_t cardAddr = 0;
  for (int s = 1; s <= kSampleSlots; ++s) {
    const auto slot = static_cast<size_t>(s);
    sampleMap[slot] = 0;
    const uint16_t n = song.samples[slot].length;
    const uint32_t bytes = 2u * n;
    // A sample the card cannot take leaves its notes silent, rather than
    // playing whatever lies at address 0 (the first sample).
    if (bytes > kLargestSampleBytes) sampleMap[slot] = kSampleNotLoaded;
    if (static_cast<int16_t>(n) > 1) {
      if (bytes > kLargestSampleBytes) {
        if (toldSlot == 0 || toldSlot == s) TellSampleNotLoaded(tui, s);
      } else {
        // Data cut off by the end of the file reads as zeros.
        std::vector<uint8_t> data = copy.Read(filePos, bytes);
        gus.GusWriteBlock(data.data(), data.size(), cardAddr, kSampleMask);
        sampleMap[slot] = cardAddr;
        // Rounds up to the next multiple of 32: a first sample of 100 bytes puts the second at
        // 128.
        cardAddr = (cardAddr + bytes + kSampleAlignment - 1) / kSampleAlignment * kSampleAlignment;
      }
    }
    // Moves on for a sample that was not loaded too, since its data still lies before the next
    // one's.
    filePos += bytes;
  }
}

}  // namespace tw
