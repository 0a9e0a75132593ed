/*
 * Checks the module builder by building files in memory and comparing bytes at offsets worked out
 * mostly from plain numbers, so a wrong constant in the builder shows up instead of cancelling
 * out. Good modules come first, then damaged ones, then calls that must throw. Sizes are asserted
 * before slices that depend on them. Only the last test touches the disk, writing a built module
 * and reading it back.
 */
#include "support/ModuleBuilder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tw::test {
namespace {

using Bytes = std::vector<uint8_t>;

// No bounds check: offset + count must not pass the end of bytes, or the iterators are invalid.
Bytes Slice(const Bytes& bytes, std::size_t offset, std::size_t count) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
               bytes.begin() + static_cast<std::ptrdiff_t>(offset + count));
}

TEST(ModuleBuilder, PlacesHeaderFieldsPatternsAndSampleDataAtTheirOffsets) {
  const Bytes slot1Data = {0x01, 0x02, 0x03, 0x04};
  ModuleBuilder builder;
  // The explicit length 4 keeps the NUL inside the title; a view made from the bare literal would
  // stop after the A.
  builder.SetTitle(std::string_view("A\0\x07z", 4))
      .SetSample(1, "one", 2, 0, 64, 0, 1, slot1Data)
      .SetSample(7, "seven", 0x0102, -1, 0x30, 0x0010, 0x00F0)
      .SetSongLength(3)
      .SetOrder(0, 0)
      .SetOrder(1, 2)
      .SetOrder(2, 1)
      .SetOrder(3, 9)  // past the song length: does not count
      .SetCell(2, 5, 3, 428, 1, 0xC, 0x20);
  Bytes mod = builder.Build();

  EXPECT_EQ(Slice(mod, 0, 20), (Bytes{'A', 0, 7, 'z', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  std::size_t rec = 20 + 30 * 6;
  ASSERT_EQ(ModSampleRecordOffset(7), rec);
  EXPECT_EQ(std::string(mod.data() + rec, mod.data() + rec + 5), "seven");
  EXPECT_EQ(mod[rec + 21], 0);
  // Words are stored high byte first, and finetune -1 becomes the low nibble 0x0F.
  EXPECT_EQ(Slice(mod, rec + 22, 8), (Bytes{0x01, 0x02, 0x0F, 0x30, 0x00, 0x10, 0x00, 0xF0}));
  // Unset slots keep the conventional no-loop length of one word.
  EXPECT_EQ(Slice(mod, ModSampleRecordOffset(2) + 22, 8), (Bytes{0, 0, 0, 0, 0, 0, 0, 1}));

  EXPECT_EQ(mod[950], 3);
  EXPECT_EQ(mod[951], 127);
  // The fourth entry is still written, although PatternCount() ignores it.
  EXPECT_EQ(Slice(mod, 952, 4), (Bytes{0, 2, 1, 9}));
  EXPECT_EQ(Slice(mod, 1080, 4), (Bytes{'M', '.', 'K', '.'}));

  ASSERT_EQ(builder.PatternCount(), 3);
  // Pattern 2, row 5, channel 3: a pattern takes 1024 bytes, a row 16 and a cell 4, giving 3224.
  // Period 428 is 0x1AC, and sample 1 shares the third byte with effect 0xC.
  std::size_t cell = 1084 + 1024 * 2 + 5 * 16 + 3 * 4;
  EXPECT_EQ(Slice(mod, cell, 4), (Bytes{0x01, 0xAC, 0x1C, 0x20}));

  std::size_t data = 1084 + 1024 * 3;
  // Slots 2 to 6 have no data, so slot 7's 516 bytes directly follow slot 1's four.
  ASSERT_EQ(mod.size(), data + 4 + 0x0102 * 2);
  EXPECT_EQ(Slice(mod, data, 4), slot1Data);
  EXPECT_EQ(Slice(mod, data + 4, 0x0204), ModuleBuilder::DefaultSampleData(7, 0x0102));
}

TEST(ModuleBuilder, EncodesCellsWithSampleNibblesSplitAroundThePeriod) {
  struct Case {
    uint16_t period;
    uint8_t sample, effect, param;
    std::array<uint8_t, 4> bytes;
  };
  const Case cases[] = {
      {428, 1, 0xC, 0x20, {0x01, 0xAC, 0x1C, 0x20}},
      {856, 31, 0xF, 0x06, {0x13, 0x58, 0xFF, 0x06}},
      {0, 0, 0xD, 0x00, {0x00, 0x00, 0x0D, 0x00}},
      {113, 0x5A, 0xB, 0x7F, {0x50, 0x71, 0xAB, 0x7F}},  // sample 90: damaged, still encoded
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeModCell(c.period, c.sample, c.effect, c.param), c.bytes) << c.period;
  }
}

TEST(ModuleBuilder, ExpressesDamagedModules) {
  // Song length 200 reads only the 128 order entries; entry 127 decides.
  ModuleBuilder longSong;
  longSong.SetSongLength(200).SetOrder(127, 5);
  EXPECT_EQ(longSong.PatternCount(), 6);
  EXPECT_EQ(longSong.Build().size(), 1084u + 6 * 1024);

  // An order entry above 127 implies that many patterns unless overridden.
  ModuleBuilder highOrder;
  highOrder.SetOrder(0, 200);
  EXPECT_EQ(highOrder.PatternCount(), 201);
  // The explicit count replaces the 201 implied by the order. Row 63, channel 3 is the pattern's
  // last cell, at 63 * 16 + 12 = 1020.
  highOrder.SetPatternCount(1).SetRawCell(0, 63, 3, {0xF0, 0x00, 0xF0, 0x00});
  Bytes mod = highOrder.Build();
  ASSERT_EQ(mod.size(), 1084u + 1024);
  EXPECT_EQ(Slice(mod, 1084 + 1020, 4), (Bytes{0xF0, 0x00, 0xF0, 0x00}));

  // Huge declared lengths get full default data; explicit data may fall short.
  ModuleBuilder huge;
  // 0x8000 words make 0x10000 bytes, which would wrap to 0 if doubled in 16 bits.
  huge.SetSample(1, "big", 0x8000, 0, 64, 0, 1).SetSample(2, "short", 0xFFFF, 0, 64, 0, 1, Bytes{1, 2});
  EXPECT_EQ(huge.Build().size(), 1084u + 1024 + 0x10000 + 2);

  ModuleBuilder cut;
  // The cut falls inside the signature at 1080 to 1083, leaving two of its letters and dropping
  // the appended bytes.
  cut.SetSignature("FLT4").AppendBytes({0xAA, 0xBB}).Truncate(1082);
  mod = cut.Build();
  ASSERT_EQ(mod.size(), 1082u);
  EXPECT_EQ(Slice(mod, 1080, 2), (Bytes{'F', 'L'}));

  ModuleBuilder appended;
  appended.AppendBytes({0xAA, 0xBB});
  mod = appended.Build();
  EXPECT_EQ(Slice(mod, mod.size() - 2, 2), (Bytes{0xAA, 0xBB}));

  // Long titles are cut at 20 bytes with no terminating NUL.
  ModuleBuilder title;
  title.SetTitle(std::string(25, 'x'));
  mod = title.Build();
  EXPECT_EQ(std::string(mod.begin(), mod.begin() + 20), std::string(20, 'x'));
  // Byte 20 already belongs to slot 1's name, which is empty here.
  EXPECT_EQ(mod[20], 0);
}

TEST(ModuleBuilder, RejectsMisuseOfTheBuilder) {
  ModuleBuilder b;
  EXPECT_THROW(b.SetSample(0, "", 0, 0, 0, 0, 1), std::out_of_range);
  EXPECT_THROW(b.SetSample(32, "", 0, 0, 0, 0, 1), std::out_of_range);
  EXPECT_THROW(b.SetCell(0, 64, 0, 428, 1, 0, 0), std::out_of_range);
  EXPECT_THROW(b.SetCell(0, 0, 4, 428, 1, 0, 0), std::out_of_range);
  // Pattern numbers stop at 255, the highest an order byte can hold.
  EXPECT_THROW(b.SetCell(256, 0, 0, 428, 1, 0, 0), std::out_of_range);
  EXPECT_THROW(b.SetOrder(128, 0), std::out_of_range);
}

TEST(NotePeriod, FollowsTheAmigaTableAndDoublesOrHalvesBeyondIt) {
  EXPECT_EQ(NotePeriod("C-1"), 856);
  EXPECT_EQ(NotePeriod("C#2"), 404);
  EXPECT_EQ(NotePeriod("A-3"), 127);
  EXPECT_EQ(NotePeriod("B-3"), 113);
  EXPECT_EQ(NotePeriod("C-0"), 1712);
  EXPECT_EQ(NotePeriod("C-4"), 107);
  // Halving goes octave by octave and drops the fraction: 214, 107, 53.
  EXPECT_EQ(NotePeriod("C-5"), 53);
  for (const char* bad : {"H-2", "E#2", "C-", "C-x", "c-2", "C-22"}) {
    EXPECT_THROW(NotePeriod(bad), std::invalid_argument) << bad;
  }
}

TEST(WriteFile, WritesTheBytesAndReportsFailure) {
  // The process id keeps test processes running at the same time from sharing a file.
  auto path = std::filesystem::temp_directory_path() /
              ("tw_module_builder_" + std::to_string(::getpid()) + ".mod");
  Bytes mod = ModuleBuilder().SetSample(1, "s", 3, 0, 64, 0, 1).Build();
  WriteFile(path, mod);
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  Bytes back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  EXPECT_EQ(back, mod);
  // The stream fails to open and stays failed through write and close, so the check after close
  // throws.
  EXPECT_THROW(WriteFile("/nonexistent-dir/x.mod", mod), std::runtime_error);
}

}  // namespace
}  // namespace tw::test
