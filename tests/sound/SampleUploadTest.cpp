/*
 * Checks how UploadSamples carries a module's samples into the card's memory and notes their
 * addresses in the sample map. The tests build a module, load it into the rig, run the upload and
 * compare card memory, map, port trace or screen text with what was built. Samples are placed in
 * order, so an address depends on the lengths of the samples before it and on which of them were
 * skipped.
 */
#include "sound/SampleUpload.h"

#include <gtest/gtest.h>

#include "sound/SoundRig.h"
#include "support/ModuleBuilder.h"

namespace tw {
namespace {

using test::ModuleBuilder;
using test::SoundRig;

// Byte i is seed + 7 * i modulo 256, so seed 1 gives 1, 8, 15. Different seeds differ at every
// index, which exposes a sample loaded in another's place.
std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + 7 * i);
  return v;
}

::testing::AssertionResult OnCard(const SoundRig& rig, uint32_t address, const std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    uint8_t got = rig.card->Memory(address + static_cast<uint32_t>(i));
    if (got != bytes[i])
      return ::testing::AssertionFailure() << "byte " << i << " at " << address << " is " << int(got) << ", not "
                                           << int(bytes[i]);
  }
  return ::testing::AssertionSuccess();
}

// First addresses of the GusWriteBlock calls in the trace: each opens with
// 01h to 105h, then selects register 44h (a poke selects 43h first).
std::vector<uint32_t> BlockStarts(const SoundRig& rig) {
  const auto& t = rig.pc.bus.Trace();
  const uint16_t p = SoundRig::kPort;
  std::vector<uint32_t> starts;
  // With i + 4 on the left, a trace shorter than five entries cannot wrap the unsigned size. The
  // address has its high byte at i + 2 and its low word at i + 4: block 65 gives 1 and 0400h, thus
  // 66560.
  for (size_t i = 0; i + 4 < t.size(); ++i)
    if (t[i].port == p + gusport::kData8 && t[i].value == 1 && t[i + 1].port == p + gusport::kRegisterSelect &&
        t[i + 1].value == gusreg::kDramHigh)
      starts.push_back(static_cast<uint32_t>(t[i + 2].value) << 16 | t[i + 4].value);
  return starts;
}

TEST(SampleUpload, WithoutACardNothingHappens) {
  SoundRig rig(false);
  rig.Load(ModuleBuilder().SetSample(1, "a", 50, 0, 64, 0, 1).Build());
  rig.sampleMap.fill(77);
  std::string before = rig.Text(25);
  UploadSamples(rig.tui, rig.gus, rig.cardPort, rig.song, rig.copy, rig.sampleMap);
  for (uint32_t a : rig.sampleMap) EXPECT_EQ(a, 77u);
  EXPECT_EQ(rig.Text(25), before);
}

TEST(SampleUpload, WipesTheWholeMemoryInKilobyteBlocks) {
  SoundRig rig(true, 512);
  rig.Load(ModuleBuilder().Build());
  // Junk left from before in the top bank.
  rig.gus.CardMemoryK();
  // 7FFF0h lies 16 bytes below the end of 512K, so only the last block wipes it. The trace starts
  // after this poke and holds the upload's writes alone.
  rig.gus.GusPoke(0x7FFF0, 0x99);
  rig.pc.bus.StartTrace();
  UploadSamples(rig.tui, rig.gus, rig.cardPort, rig.song, rig.copy, rig.sampleMap);
  std::vector<uint32_t> starts = BlockStarts(rig);
  ASSERT_EQ(starts.size(), 512u);
  for (uint32_t i = 0; i < 512; ++i) EXPECT_EQ(starts[i], i * 1024) << i;
  EXPECT_EQ(rig.card->Memory(0x7FFF0), 0);
}

TEST(SampleUpload, SamplesFollowOneAnotherOn32ByteBoundaries) {
  const auto d1 = Bytes(100, 1), d2 = Bytes(50, 2), d3 = Bytes(20, 3), d5 = Bytes(64, 5);
  ModuleBuilder b;
  b.SetSample(1, "a", 50, 0, 64, 0, 1, d1);
  b.SetSample(2, "b", 25, 0, 64, 0, 1, d2);
  b.SetSample(3, "c", 10, 0, 64, 0, 1, d3);
  b.SetSample(4, "one word", 1, 0, 64, 0, 1, Bytes(2, 4));  // too short to load, but its data is there
  b.SetSample(5, "e", 32, 0, 64, 0, 1, d5);
  SoundRig rig;
  rig.Load(b.Build());
  rig.sampleMap.fill(55);
  UploadSamples(rig.tui, rig.gus, rig.cardPort, rig.song, rig.copy, rig.sampleMap);
  // Each address is the previous end rounded up to 32: 100 gives 128, 128 + 50 = 178 gives 192,
  // and 192 + 20 = 212 gives 224. Sample 4 takes no room on the card.
  EXPECT_EQ(rig.sampleMap[1], 0u);
  EXPECT_EQ(rig.sampleMap[2], 128u);
  EXPECT_EQ(rig.sampleMap[3], 192u);
  EXPECT_EQ(rig.sampleMap[4], 0u);
  EXPECT_EQ(rig.sampleMap[5], 224u);
  for (size_t s = 6; s <= 31; ++s) EXPECT_EQ(rig.sampleMap[s], 0u) << s;
  EXPECT_TRUE(OnCard(rig, 0, d1));
  EXPECT_TRUE(OnCard(rig, 128, d2));
  EXPECT_TRUE(OnCard(rig, 192, d3));
  // Sample 5's data is read past sample 4's two bytes.
  EXPECT_TRUE(OnCard(rig, 224, d5));
  // Gaps stay wiped.
  EXPECT_EQ(rig.card->Memory(100), 0);
  EXPECT_EQ(rig.card->Memory(212), 0);
}

TEST(SampleUpload, FirstSampleFollowsThePatterns) {
  const auto d1 = Bytes(40, 9);
  ModuleBuilder b;
  b.SetSongLength(3).SetOrder(0, 0).SetOrder(1, 2).SetOrder(2, 1);
  b.SetSample(1, "a", 20, 0, 64, 0, 1, d1);
  std::vector<uint8_t> bytes = b.Build();
  // Sample data begins at 1084 + 3 x 1024 = 4156. The highest pattern, 2, is not last in the
  // order; counting from the last entry would give two patterns and read from 3132.
  ASSERT_EQ(std::vector<uint8_t>(bytes.begin() + 4156, bytes.begin() + 4196), d1);
  SoundRig rig;
  rig.Load(bytes);
  ASSERT_EQ(rig.song.patternCount, 3);
  UploadSamples(rig.tui, rig.gus, rig.cardPort, rig.song, rig.copy, rig.sampleMap);
  EXPECT_TRUE(OnCard(rig, 0, d1));
}

TEST(SampleUpload, TooLargeSampleIsReportedAndSkipped) {
  const auto d3 = Bytes(32766, 3), d4 = Bytes(10, 4);
  ModuleBuilder b;
  b.SetSample(2, "huge", 16384, 0, 64, 0, 1);  // 32768 bytes
  b.SetSample(3, "largest", 16383, 0, 64, 0, 1, d3);
  b.SetSample(4, "after", 5, 0, 64, 0, 1, d4);
  SoundRig rig;
  rig.Load(b.Build());
  std::string shown;
  int pollsWaiting = 0;
  // The upload waits for a key, so this handler supplies one on the fiftieth poll that shows the
  // message. The == sends it just once, so HasKey below tells whether it was consumed.
  rig.host.onPoll = [&](Pc&) {
    std::string line = rig.Text(25);
    if (line.find("loo large") != std::string::npos) {
      shown = line;
      // The message stays until a key comes.
      if (++pollsWaiting == 50) rig.host.KeyAt(0, 'x');
    }
  };
  UploadSamples(rig.tui, rig.gus, rig.cardPort, rig.song, rig.copy, rig.sampleMap);
  EXPECT_NE(shown.find("Sample 2 loo large.  Not loaded."), std::string::npos) << shown;
  EXPECT_GE(pollsWaiting, 50);
  EXPECT_FALSE(rig.pc.keyboard.HasKey());  // the key was used up
  EXPECT_EQ(rig.sampleMap[2], kSampleNotLoaded);
  // Sample 3 starts at 0 because the skipped sample 2 takes no card memory; its 32766 bytes round
  // up to 32768 for sample 4.
  EXPECT_EQ(rig.sampleMap[3], 0u);
  EXPECT_EQ(rig.sampleMap[4], 32768u);
  EXPECT_TRUE(OnCard(rig, 0, d3));
  EXPECT_TRUE(OnCard(rig, 32768, d4));
  // The box is gone again.
  EXPECT_EQ(rig.Text(25).find("Reading"), std::string::npos);
}

TEST(SampleUpload, DataCutOffByTheEndOfTheFileReadsAsZeros) {
  ModuleBuilder b;
  b.SetSample(1, "a", 50, 0, 64, 0, 1, Bytes(100, 1));
  b.SetSample(2, "b", 50, 0, 64, 0, 1, Bytes(100, 2));
  b.SetSample(3, "c", 50, 0, 64, 0, 1, Bytes(100, 3));
  b.Truncate(1084 + 1024 + 130);  // sample 2 keeps 30 of its 100 bytes, sample 3 none
  SoundRig rig;
  rig.Load(b.Build());
  UploadSamples(rig.tui, rig.gus, rig.cardPort, rig.song, rig.copy, rig.sampleMap);
  // Addresses follow the lengths in the sample headers, not the data present, so sample 3 gets 256
  // although the file holds none of it.
  EXPECT_EQ(rig.sampleMap[2], 128u);
  EXPECT_EQ(rig.sampleMap[3], 256u);
  auto d2 = Bytes(100, 2);
  std::fill(d2.begin() + 30, d2.end(), 0);
  EXPECT_TRUE(OnCard(rig, 128, d2));
  EXPECT_TRUE(OnCard(rig, 256, std::vector<uint8_t>(100, 0)));
}

}  // namespace
}  // namespace tw
