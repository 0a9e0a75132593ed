// Properties of the committed examples/demo.mod: a well-formed module whose
// played part uses the effects our player knows and lasts over a minute.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "support/ModuleBuilder.h"

namespace tw::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Lengths are in 16-bit words as the file stores them; double them for bytes.
struct SampleInfo {
  std::string name;
  uint32_t lengthWords, loopStartWords, loopLengthWords;
};

struct CellInfo {
  uint16_t period;
  int sample, effect, param;
};

// Stays at zero counts and no samples when the file is shorter than a header. The pattern count is
// the highest pattern in the played order entries plus one.
struct DemoFile {
  Bytes bytes;
  std::vector<SampleInfo> samples;
  int songLength = 0;
  int patternCount = 0;
};

// High byte first: 0x01, 0x02 gives 258.
uint32_t Word(const Bytes& b, std::size_t at) { return static_cast<uint32_t>(b[at] << 8 | b[at + 1]); }

DemoFile LoadDemo() {
  DemoFile demo;
  std::ifstream in(TARNWICK_SOURCE_DIR "/examples/demo.mod", std::ios::binary);
  demo.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // A file that cannot be opened reads as zero bytes and also leaves here, before the header is
  // indexed; SetUp turns that into a failure.
  if (demo.bytes.size() < kModHeaderBytes) return demo;
  for (int slot = 1; slot <= kModSampleSlots; ++slot) {
    std::size_t rec = ModSampleRecordOffset(slot);
    std::string name(demo.bytes.begin() + static_cast<std::ptrdiff_t>(rec),
                     demo.bytes.begin() + static_cast<std::ptrdiff_t>(rec + kModSampleNameBytes));
    // A name that fills all 22 bytes has no NUL and is kept whole.
    name.erase(std::find(name.begin(), name.end(), '\0'), name.end());
    demo.samples.push_back({name, Word(demo.bytes, rec + 22), Word(demo.bytes, rec + 26), Word(demo.bytes, rec + 28)});
  }
  demo.songLength = demo.bytes[kModSongLengthOffset];
  // Capped at 128, since the order table ends there whatever the song length says.
  for (int pos = 0; pos < std::min(demo.songLength, 128); ++pos) {
    demo.patternCount = std::max(demo.patternCount, demo.bytes[kModOrderOffset + static_cast<std::size_t>(pos)] + 1);
  }
  return demo;
}

// Reverses EncodeModCell: 13 58 FF 06 in hex gives period 0x358 = 856, sample 0x10 | 0x0F = 31,
// effect 0xF and param 6. The pattern must lie within the file, which SetUp checks for the
// patterns the order uses.
CellInfo Cell(const DemoFile& demo, int pattern, int row, int channel) {
  std::size_t at = ModPatternOffset(pattern) + static_cast<std::size_t>(row * kModChannels + channel) * kModCellBytes;
  const Bytes& b = demo.bytes;
  return {static_cast<uint16_t>((b[at] & 0x0F) << 8 | b[at + 1]), (b[at] & 0xF0) | b[at + 2] >> 4, b[at + 2] & 0x0F,
          b[at + 3]};
}

// What a run through the order, following jumps and breaks, meets.
struct PlayedSong {
  double seconds = 0;
  bool ends = false;  // runs off the end of the order without revisiting a row
  bool startsAtSpeed6 = false;
  std::set<int> effects;
  std::set<int> octaves;
  std::set<uint16_t> unknownPeriods;
  std::set<int> samples;
  // Parameters of effect 0xF that TicksPerRow answers with 0, that is 0 and everything above 10.
  std::set<int> unmappedSpeeds;
  std::set<int> positions;
};

// BIOS ticks per row as our player maps speeds; 0 for speeds it does not map.
int TicksPerRow(int speed) {
  if (speed >= 1 && speed <= 4) return 1;
  if (speed >= 5 && speed <= 7) return 2;
  if (speed >= 8 && speed <= 10) return 3;
  return 0;
}

// Walks the order row by row without sound, gathering what it meets and adding up ticks. Each
// position and row pair is accepted once, so the walk must stop even when the song loops.
PlayedSong Play(const DemoFile& demo) {
  PlayedSong song;
  std::set<std::pair<int, int>> visited;
  // Two ticks a row, the value for speed 6, hold until the first mapped speed effect.
  int pos = 0, row = 0, ticks = 2;
  long totalTicks = 0;
  while (pos < demo.songLength) {
    // A repeated row means the song loops: ends stays false and seconds stays 0, but the sets keep
    // what was gathered so far.
    if (!visited.insert({pos, row}).second) return song;
    song.positions.insert(pos);
    int pattern = demo.bytes[kModOrderOffset + static_cast<std::size_t>(pos)];
    std::optional<int> jump, breakRow;
    for (int ch = 0; ch < kModChannels; ++ch) {
      CellInfo c = Cell(demo, pattern, row, ch);
      if (c.period != 0) {
        auto it = std::find(kModPeriods.begin(), kModPeriods.end(), c.period);
        if (it == kModPeriods.end()) {
          song.unknownPeriods.insert(c.period);
        } else {
          // Twelve periods an octave: 428 is at index 12, so 12 / 12 + 1 = octave 2.
          song.octaves.insert(static_cast<int>(it - kModPeriods.begin()) / 12 + 1);
        }
      }
      if (c.sample != 0) song.samples.insert(c.sample);
      // Effect 0 with param 0 is an empty effect column; with another param it counts as an
      // effect.
      if (c.effect == 0 && c.param == 0) continue;
      song.effects.insert(c.effect);
      if (c.effect == 0xF) {
        if (pos == 0 && row == 0 && c.param == 6) song.startsAtSpeed6 = true;
        // An unmapped speed is recorded and the previous tick count stays in force.
        if (TicksPerRow(c.param) == 0) song.unmappedSpeeds.insert(c.param);
        else ticks = TicksPerRow(c.param);
      } else if (c.effect == 0xB) {
        jump = c.param;
      } else if (c.effect == 0xD) {
        // The row is written as two decimal digits, one per nibble: 0x32 means row 32, not 50.
        breakRow = (c.param >> 4) * 10 + (c.param & 0x0F);
      }
    }
    // Added after all channels are read, so a speed change already applies to its own row.
    totalTicks += ticks;
    if (jump || breakRow) {
      // With both on one row, the jump picks the position and the break the row. A break alone
      // goes to the next position, a jump alone to row 0, and a break row past 63 becomes 0.
      pos = jump ? *jump : pos + 1;
      row = breakRow && *breakRow < kModRows ? *breakRow : 0;
    } else if (++row == kModRows) {
      ++pos;
      row = 0;
    }
  }
  song.ends = true;
  song.seconds = static_cast<double>(totalTicks) / kTickHz;
  return song;
}

class DemoModule : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so the tests can index the header
    // and patterns without checking sizes again.
    demo_ = LoadDemo();
    ASSERT_GE(demo_.bytes.size(), kModHeaderBytes) << "examples/demo.mod missing or short; run make_demo_module";
    ASSERT_GE(demo_.bytes.size(), ModPatternOffset(demo_.patternCount)) << "patterns cut off";
  }
  DemoFile demo_;
};

TEST_F(DemoModule, HeaderDescribesExactlyTheFile) {
  EXPECT_EQ(std::string(demo_.bytes.begin() + 1080, demo_.bytes.begin() + 1084), "M.K.");
  // The explicit length keeps the NUL padding: 13 characters plus 7 NULs.
  EXPECT_EQ(std::string(demo_.bytes.begin(), demo_.bytes.begin() + 20), std::string("Tarnwick demo\0\0\0\0\0\0\0", 20));
  EXPECT_GE(demo_.songLength, 1);
  EXPECT_LE(demo_.songLength, 128);
  std::size_t expected = kModHeaderBytes + kModPatternBytes * static_cast<std::size_t>(demo_.patternCount);
  for (const SampleInfo& s : demo_.samples) {
    expected += 2 * s.lengthWords;
    // Empty slots are left out, because a no-loop length of one word would exceed their length of
    // 0.
    if (s.lengthWords > 0) {
      EXPECT_LE(s.loopStartWords + s.loopLengthWords, s.lengthWords) << s.name;
    }
  }
  EXPECT_EQ(demo_.bytes.size(), expected);
}

TEST_F(DemoModule, HasNamedInstrumentsSomeLoopedAndPlaysOnlyThose) {
  int withData = 0, looped = 0;
  for (const SampleInfo& s : demo_.samples) {
    if (s.lengthWords == 0) continue;
    ++withData;
    EXPECT_FALSE(s.name.empty());
    if (s.loopStartWords > 0) ++looped;
  }
  EXPECT_GE(withData, 4);
  EXPECT_GE(looped, 1);
  EXPECT_LT(looped, withData) << "expected one-shot instruments too";
  for (int sample : Play(demo_).samples) {
    // A cell can encode samples up to 255, so the range must hold before the number is used as an
    // index.
    ASSERT_GE(sample, 1);
    ASSERT_LE(sample, kModSampleSlots);
    EXPECT_GT(demo_.samples[static_cast<std::size_t>(sample - 1)].lengthWords, 0u) << "sample " << sample;
  }
}

TEST_F(DemoModule, PlayedPartUsesOurEffectsSpansThreeOctavesAndEndsAfterAMinute) {
  PlayedSong song = Play(demo_);
  // Must come first, as the duration is filled in only when the song ends.
  ASSERT_TRUE(song.ends) << "the order loops back instead of ending";
  EXPECT_TRUE(song.startsAtSpeed6);
  for (int effect : {0xB, 0xC, 0xD, 0xF}) EXPECT_TRUE(song.effects.count(effect)) << "effect " << effect;
  EXPECT_TRUE(song.unmappedSpeeds.empty());
  EXPECT_TRUE(song.unknownPeriods.empty()) << "notes off the period table";
  EXPECT_TRUE(song.octaves.count(1) && song.octaves.count(2) && song.octaves.count(3));
  // Fewer positions visited than the order holds shows that the jump passes over some.
  EXPECT_LT(song.positions.size(), static_cast<std::size_t>(demo_.songLength)) << "the jump skips no position";
  EXPECT_GE(song.seconds, 60.0);
  RecordProperty("seconds", std::to_string(song.seconds));
}

}  // namespace
}  // namespace tw::test
