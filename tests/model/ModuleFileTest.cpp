/*
 * Tests reading module files, changing them in place and copying them whole, mostly with bytes
 * made by ModuleBuilder and stored in a TempDir. Header cases run through ReadHeaderOf, while the
 * writing and copying tests read the raw bytes back from disk, so they do not rely on the reading
 * code under test. The last test needs no file and checks what NewSong sets up.
 */
#include <gtest/gtest.h>

#include "model/ModuleFile.h"
#include "platform/RuntimeError.h"
#include "support/ModuleBuilder.h"
#include "support/TempDir.h"

namespace tw {
namespace {

using test::ModuleBuilder;
using test::TempDir;

// NewSong runs first, so the song already holds values such as its "Untitled song" title; the
// empty-file case shows that the header read replaces them. Each call overwrites the same working
// file.
Song ReadHeaderOf(const TempDir& dir, const std::vector<uint8_t>& bytes, Dos& dos) {
  dir.Write("TARNWICK.$$$", bytes);
  Song song;
  NewSong(song);
  ReadModuleHeader(WorkingCopy(dos, dir / "TARNWICK.$$$"), song);
  return song;
}

TEST(ModuleFile, HeaderFieldsAndCounts) {
  TempDir dir;
  Dos dos(dir.Path());
  ModuleBuilder b;
  b.SetTitle(std::string("ABCDEFGHIJKLMNOPQRST"));  // 20 bytes, no NUL
  b.SetSample(1, "one", 0, 0, 64, 0, 0).SetSample(2, "two", 1, 0, 64, 0, 0).SetSample(3, "three", 2, 1, 48, 0, 0);
  b.SetSample(4, "big", 0x8000, 0, 64, 0, 0, std::vector<uint8_t>{});
  b.SetSongLength(3).SetOrder(0, 0).SetOrder(1, 5).SetOrder(2, 2);
  // Counting these 9s would give 10 patterns; the three positions in use reach 5 at most, hence 5
  // + 1 = 6.
  for (int p = 3; p < 128; ++p) b.SetOrder(p, 9);
  Song s = ReadHeaderOf(dir, b.Build(), dos);
  EXPECT_EQ(s.songTitle, "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(s.patternCount, 6);  // positions beyond the song length do not count
  EXPECT_EQ(s.sampleCount, 1);   // lengths 0, 1 and 8000h words are no samples
  // The 1 given to SetSample lands in the high byte and 48, which is 0x30, in the low byte.
  EXPECT_EQ(s.samples[3].volumeWord, 0x0130);
  EXPECT_EQ(s.samples[3].name, "three");
}

TEST(ModuleFile, DamagedHeadersAreClampedToTheTables) {
  TempDir dir;
  Dos dos(dir.Path());
  ModuleBuilder b;
  // Both 200s are out of range: the length is cut to 128 and the order entry to 127, which makes
  // 127 + 1 = 128 patterns.
  b.SetSongLength(200).SetOrder(0, 200).SetOrder(1, 3);
  Song s = ReadHeaderOf(dir, b.Build(), dos);
  EXPECT_EQ(s.songLength, 128);
  EXPECT_EQ(s.orderTable[0], 127);
  EXPECT_EQ(s.patternCount, 128);

  Song empty = ReadHeaderOf(dir, {}, dos);
  EXPECT_EQ(empty.songTitle, "");
  EXPECT_EQ(empty.songLength, 0);
  EXPECT_EQ(empty.patternCount, 0);
  EXPECT_EQ(empty.fileSize, 0);

  Song one = ReadHeaderOf(dir, {'X'}, dos);
  EXPECT_EQ(one.songTitle, "X");
  EXPECT_EQ(one.fileSize, 1);
}

TEST(ModuleFile, PatternsAreReadAt32BitOffsetsAndMissingBytesReadAsZero) {
  TempDir dir;
  Dos dos(dir.Path());
  ModuleBuilder b;
  b.SetSongLength(41);
  for (int p = 0; p < 41; ++p) b.SetOrder(p, static_cast<uint8_t>(p));
  // 428 is 0x1AC, which gives the 0x01 and 0xAC expected in the first two bytes below.
  b.SetCell(40, 0, 0, 428, 1, 12, 0x20);
  std::vector<uint8_t> bytes = b.Build();
  // 1084 + 40 * 1024 = 42044, beyond what a signed 16-bit offset can hold.
  ASSERT_EQ(kStandardLayout.PatternOffset(40), 42044u);
  dir.Write("TARNWICK.$$$", bytes);
  WorkingCopy copy(dos, dir / "TARNWICK.$$$");
  std::vector<uint8_t> p40 = ReadPattern(copy, kStandardLayout, 40);
  EXPECT_EQ(p40[0], 0x01);
  EXPECT_EQ(p40[1], 0xAC);
  // Leaves just two bytes of pattern 40. The copy opened earlier must see the shortened file and
  // still return a full 1024 bytes.
  bytes.resize(42044 + 2);
  dir.Write("TARNWICK.$$$", bytes);
  p40 = ReadPattern(copy, kStandardLayout, 40);
  EXPECT_EQ(p40.size(), 1024u);
  EXPECT_EQ(p40[1], 0xAC);
  EXPECT_EQ(p40[2], 0);  // past the end of the file
}

TEST(ModuleFile, RecordsAndTitleAreWrittenInPlace) {
  TempDir dir;
  Dos dos(dir.Path());
  ModuleBuilder b;
  b.SetTitle("Old title").SetSample(7, "name", 100, 1, 64, 10, 20);
  std::vector<uint8_t> before = b.Build();
  dir.Write("TARNWICK.$$$", before);
  WorkingCopy copy(dos, dir / "TARNWICK.$$$");
  WriteTitle(copy, "ABC");
  SampleInfo s{"new", 0x1234, 0x0130, 0x0010, 0x0020};
  WriteSampleRecord(copy, kStandardLayout, 7, s);
  std::vector<uint8_t> after = dir.Read("TARNWICK.$$$");
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(std::string(after.begin(), after.begin() + 20), std::string("ABC") + std::string(17, '\0'));
  // Sample 7 starts at 20 + 6 * 30 = 200. Its 30 bytes are a name padded with NULs to 22, then
  // four words with the high byte first.
  std::vector<uint8_t> record(after.begin() + 200, after.begin() + 230);
  std::vector<uint8_t> expect = {'n', 'e', 'w'};
  expect.resize(22, 0);
  for (uint8_t v : std::initializer_list<uint8_t>{0x12, 0x34, 0x01, 0x30, 0x00, 0x10, 0x00, 0x20}) expect.push_back(v);
  EXPECT_EQ(record, expect);
  for (size_t i = 230; i < after.size(); ++i) ASSERT_EQ(after[i], before[i]) << i;
}

TEST(ModuleFile, CopyReplacesTheTargetWholeAndLeavesItOnFailure) {
  TempDir dir;
  Dos dos(dir.Path());
  std::vector<uint8_t> big(40000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  dir.Write("src.mod", big);
  dir.Write("dst.mod", std::vector<uint8_t>(50000, 1));
  CopyFile(dos, dir / "src.mod", dir / "dst.mod");
  EXPECT_EQ(dir.Read("dst.mod"), big);  // a longer target is cut to the source's length
  dir.Write("empty.mod", std::vector<uint8_t>{});
  CopyFile(dos, dir / "empty.mod", dir / "dst.mod");
  EXPECT_TRUE(dir.Read("dst.mod").empty());

  dir.Write("dst.mod", std::vector<uint8_t>(10, 9));
  dos.SetWriteBudget(20000);  // the disk fills up in the second chunk
  try {
    CopyFile(dos, dir / "src.mod", dir / "dst.mod");
    // Unlike FAIL, this does not leave the test, so the checks on the target and the file count
    // still run.
    ADD_FAILURE() << "the copy should fail";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(NumberOf(e.Number()), 61);
  }
  EXPECT_EQ(dir.Read("dst.mod"), std::vector<uint8_t>(10, 9));
  size_t files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.Path())) files += e.is_regular_file();
  // The three are src.mod, dst.mod and empty.mod.
  EXPECT_EQ(files, 3u);  // no temporary file left behind
}

TEST(Song, NewSongRows) {
  Song s;
  NewSong(s);
  EXPECT_EQ(s.patternRows[7], "07\xB3... 00 000\xB3... 00 000\xB3... 00 000\xB3... 00 000");
  // Two digits for the row and four channels of 11 characters: 2 + 4 * 11 = 46, with \xB3 counting
  // as one byte.
  EXPECT_EQ(s.patternRows[7].size(), 46u);
  EXPECT_EQ(s.moduleFileName, "NONAME.MOD");
  EXPECT_EQ(s.songTitle, "Untitled song");
}

}  // namespace
}  // namespace tw
