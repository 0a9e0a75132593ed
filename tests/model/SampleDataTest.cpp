// Replacing and erasing a sample's data in the working copy, and rewriting
// the sample numbers of notes, on fixtures whose byte layout afterwards is
// known; the search order of the usage search.
#include <gtest/gtest.h>

#include "model/SampleData.h"
#include "model/SampleUsage.h"
#include "support/ModuleBuilder.h"
#include "support/TempDir.h"

namespace tw {
namespace {

using test::ModuleBuilder;

std::vector<uint8_t> Bytes(size_t n, uint8_t value) { return std::vector<uint8_t>(n, value); }
std::vector<uint8_t> Cat(std::vector<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Members are initialised in the order they are declared: dos needs dir, and copy needs both.
// Destruction runs the other way, so the copy is gone before its directory.
struct Fixture {
  test::TempDir dir;
  Dos dos{dir.Path()};
  WorkingCopy copy{dos, dir / "TARNWICK.$$$"};
  Song song;

  // One pattern; samples 1-3 of 4, 3 and 2 words filled with 0x11, 0x22, 0x33.
  static ModuleBuilder Module() {
    ModuleBuilder b;
    // The length argument counts words while the data counts bytes, so 4 words go with 8 bytes. A
    // different fill value for each sample shows whose data ended up where.
    b.SetSample(1, "one", 4, 0, 64, 0, 1, Bytes(8, 0x11));
    b.SetSample(2, "two", 3, 2, 40, 1, 2, Bytes(6, 0x22));
    b.SetSample(3, "three", 2, 0, 30, 0, 1, Bytes(4, 0x33));
    b.SetSongLength(1).SetOrder(0, 0);
    return b;
  }
  void Load(const std::vector<uint8_t>& bytes) {
    // The bytes go straight to the file, past the WorkingCopy; the song is then filled from the
    // header as read through the copy.
    dir.Write("TARNWICK.$$$", bytes);
    ReadModuleHeader(copy, song);
  }
};

TEST(SampleData, ReplacingOrErasingASampleMovesTheLaterDataAndRewritesTheRecord) {
  struct Case {
    const char* what;
    int slot;
    SampleInfo sample;
    std::vector<uint8_t> data;
    std::vector<uint8_t> dataAfter;  // the sample data part of the file afterwards
  };
  SampleInfo five{"new", 5, 64, 1, 3};
  // From 8 + 6 + 4 = 18 bytes, erasing the middle sample leaves 12, the 5-word sample in its place
  // gives 8 + 10 + 4 = 22, and filling slot 4 gives 28. Data lies in slot order without gaps, so a
  // change of size moves what follows.
  const Case cases[] = {
      {"erasing the middle sample", 2, EmptySample(), {}, Cat({Bytes(8, 0x11), Bytes(4, 0x33)})},
      {"erasing the first", 1, EmptySample(), {}, Cat({Bytes(6, 0x22), Bytes(4, 0x33)})},
      {"erasing the last", 3, EmptySample(), {}, Cat({Bytes(8, 0x11), Bytes(6, 0x22)})},
      {"a longer sample in the middle", 2, five, Bytes(10, 0x55),
       Cat({Bytes(8, 0x11), Bytes(10, 0x55), Bytes(4, 0x33)})},
      {"data for an empty slot after the others", 4, five, Bytes(10, 0x55),
       Cat({Bytes(8, 0x11), Bytes(6, 0x22), Bytes(4, 0x33), Bytes(10, 0x55)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    const std::vector<uint8_t> before = Fixture::Module().Build();
    f.Load(before);
    ReplaceSample(f.copy, f.song, c.slot, c.sample, c.data);

    // The only pattern is number 0, so PatternOffset(1) is where the sample data starts. The old
    // file up to there, with just one record overwritten, is expected back, so a stray write to
    // another record or to the pattern fails the comparison.
    std::vector<uint8_t> expected(before.data(), before.data() + kStandardLayout.PatternOffset(1));
    const std::vector<uint8_t> record = EncodeSampleRecord(c.sample);
    std::copy(record.begin(), record.end(), expected.begin() + SampleRecordOffset(c.slot));
    expected.insert(expected.end(), c.dataAfter.begin(), c.dataAfter.end());
    EXPECT_EQ(f.dir.Read("TARNWICK.$$$"), expected);

    // The song agrees with what a fresh read of the copy gives.
    Song reread;
    ReadModuleHeader(f.copy, reread);
    EXPECT_EQ(f.song.sampleCount, reread.sampleCount);
    EXPECT_EQ(f.song.fileSize, static_cast<int32_t>(expected.size()));
    EXPECT_EQ(f.song.samples[static_cast<size_t>(c.slot)].length, c.sample.length);
    // For an erased slot c.data is empty, so reading it must give no bytes, not those of the
    // sample that moved into its place.
    EXPECT_EQ(ReadSampleData(f.copy, f.song, c.slot), c.data);
  }
}

TEST(SampleData, AnErasedRecordIsEmptyWithALoopOfOneWord) {
  const std::vector<uint8_t> record = EncodeSampleRecord(EmptySample());
  // The last two of the 30 bytes are the loop length as a big-endian word: byte 28 stays 0 and
  // byte 29 is 1.
  std::vector<uint8_t> expected(30, 0);
  expected[29] = 1;
  EXPECT_EQ(record, expected);
}

TEST(SampleData, ACutOffCopyIsFilledWithZerosUpToTheSlot) {
  Fixture f;
  const std::vector<uint8_t> full = Fixture::Module().Build();
  // Cut inside sample 1's data: 3 of its 8 bytes are there.
  f.Load(std::vector<uint8_t>(full.data(), full.data() + kStandardLayout.PatternOffset(1) + 3));
  // Slot 3 starts 8 + 6 = 14 bytes into the sample data but only 3 bytes are there, so 11 zeros
  // must go in before its 2 new bytes.
  ReplaceSample(f.copy, f.song, 3, SampleInfo{"x", 1, 64, 0, 1}, Bytes(2, 0x77));
  const std::vector<uint8_t> after = f.dir.Read("TARNWICK.$$$");
  // This has to be an ASSERT: end() - 16 below is valid only if the file has at least 16 bytes.
  ASSERT_EQ(after.size(), kStandardLayout.PatternOffset(1) + 8 + 6 + 2);
  EXPECT_EQ(std::vector<uint8_t>(after.end() - 16, after.end()),
            Cat({Bytes(3, 0x11), Bytes(5, 0), Bytes(6, 0), Bytes(2, 0x77)}));
}

TEST(SampleData, DataThatDoesNotMatchTheLengthIsRefusedAndChangesNothing) {
  Fixture f;
  const std::vector<uint8_t> before = Fixture::Module().Build();
  f.Load(before);
  // Three words need 6 bytes, and 5 are given.
  EXPECT_THROW(ReplaceSample(f.copy, f.song, 2, SampleInfo{"x", 3, 64, 0, 1}, Bytes(5, 1)), std::exception);
  // Sample numbers end at 31. The empty record and the empty data agree with each other, so the
  // slot alone is the reason to refuse.
  EXPECT_THROW(ReplaceSample(f.copy, f.song, 32, EmptySample(), {}), std::exception);
  EXPECT_EQ(f.dir.Read("TARNWICK.$$$"), before);
}

// Cells with sample numbers in two patterns, played at three positions.
ModuleBuilder UsageModule() {
  ModuleBuilder b;
  b.SetSample(5, "five", 10, 0, 64, 0, 1).SetSample(17, "seventeen", 10, 0, 64, 0, 1);
  // Channel 3 is set before channel 1, so the search cannot pass by following the order of
  // building. Period 0 makes a cell with a sample number but no note, which still counts as a use.
  b.SetCell(0, 7, 3, 428, 5, 0, 0).SetCell(0, 7, 1, 428, 5, 0xC, 0x20).SetCell(0, 2, 2, 0, 17, 0, 0);
  b.SetCell(1, 0, 0, 0, 5, 0, 0).SetCell(1, 63, 3, 428, 17, 0, 0);
  // Pattern 1 plays at positions 0 and 2 with pattern 0 between them, so a position can't be
  // mistaken for a pattern number.
  b.SetSongLength(3).SetOrder(0, 1).SetOrder(1, 0).SetOrder(2, 1);
  return b;
}

TEST(SampleUsage, FindsUsesInSongOrderPositionThenRowThenChannel) {
  Fixture f;
  f.Load(UsageModule().Build());
  struct Case {
    int sample;
    std::vector<SampleUse> uses;
  };
  const Case cases[] = {
      {5, {{0, 0, 0}, {1, 7, 1}, {1, 7, 3}, {2, 0, 0}}},
      {17, {{0, 63, 3}, {1, 2, 2}, {2, 63, 3}}},
      {6, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    std::vector<SampleUse> found;
    // Empty means search from the start; after that each use found is handed back in and the
    // search goes on behind it until nothing is returned.
    std::optional<SampleUse> use;
    while ((use = FindSampleUse(f.song, f.copy, c.sample, use))) found.push_back(*use);
    EXPECT_EQ(found, c.uses);
  }
}

TEST(SampleUsage, ChangingRewritesOnlyTheSampleNibblesOfMatchingNotes) {
  struct Case {
    const char* what;
    int into;
    std::optional<int16_t> pattern;
    int changed;
  };
  // The count is of cells, not of times played: sample 5 stands in three cells although the search
  // above meets it four times. 17 and 31 need the upper sample nibble as well as the lower one,
  // and 0 clears both.
  const Case cases[] = {
      {"whole song into 17", 17, std::nullopt, 3},
      {"whole song into 0", 0, std::nullopt, 3},
      {"pattern 1 only", 31, int16_t{1}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    ModuleBuilder b = UsageModule();
    const std::vector<uint8_t> before = b.Build();
    f.Load(before);
    EXPECT_EQ(ChangeSampleUsage(f.copy, f.song, 5, c.into, c.pattern), c.changed);
    // What the file must hold: the same module with those cells built with the new number.
    const uint8_t n = static_cast<uint8_t>(c.into);
    // Period and effect are repeated unchanged, and the cells with sample 17 are not touched, so
    // damage to either shows up in the comparison.
    if (!c.pattern || *c.pattern == 0) b.SetCell(0, 7, 3, 428, n, 0, 0).SetCell(0, 7, 1, 428, n, 0xC, 0x20);
    if (!c.pattern || *c.pattern == 1) b.SetCell(1, 0, 0, 0, n, 0, 0);
    EXPECT_EQ(f.dir.Read("TARNWICK.$$$"), b.Build());
  }
}

}  // namespace
}  // namespace tw
