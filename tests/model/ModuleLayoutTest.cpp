// Telling the layout of a file of the MOD family from its bytes, refusing
// other formats, and reading and editing each layout where its bytes lie.
#include <gtest/gtest.h>

#include <cstring>

#include "model/ModuleFile.h"
#include "model/ModuleLayout.h"
#include "model/SampleData.h"
#include "model/SampleUsage.h"
#include "platform/RuntimeError.h"
#include "support/ModuleBuilder.h"
#include "support/TempDir.h"

namespace tw {
namespace {

using test::ModuleBuilder;

// Two patterns, two samples: a plausible module in whatever layout.
ModuleBuilder Plausible() {
  // Lengths are in words, so "lead" holds 200 bytes and "bass" 100. The sequence names patterns 0
  // and 1, which gives two patterns. The edit tests below work out their offsets from these sizes,
  // so changing one here means changing their numbers too.
  ModuleBuilder b;
  b.SetTitle("layout").SetSample(1, "lead", 100, 0, 64, 0, 1).SetSample(2, "bass", 50, 0, 40, 10, 20);
  b.SetSongLength(2).SetOrder(0, 0).SetOrder(1, 1);
  return b;
}

// The file comes in by value, so one base module can be patched for many cases without being
// changed. A patch that runs past the end first grows the file with zeros.
std::vector<uint8_t> WithBytesAt(std::vector<uint8_t> file, size_t at, const std::string& bytes) {
  if (file.size() < at + bytes.size()) file.resize(at + bytes.size(), 0);
  std::memcpy(file.data() + at, bytes.data(), bytes.size());
  return file;
}

// Detection gets no more than the first kDetectionBytes of the file, plus its true length. A file
// cut in its patterns or sample data can therefore be told from the length even where the cut lies
// beyond the head.
ModuleKind Detect(const std::vector<uint8_t>& file) {
  std::vector<uint8_t> head(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(std::min(file.size(), kDetectionBytes)));
  return DetectModuleKind(head, file.size());
}

TEST(ModuleLayout, DetectionFromTheBytes) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int channels;
    int sampleSlots;
    // Empty when the bytes should be read as a module; otherwise the exact phrase that
    // ForeignFormatMessage puts after the file name.
    std::string foreign;
  };
  // The channel count is passed apart from the tag, so a tag outside the family can sit on a
  // four-channel file and show that detection falls back to 4.
  auto tagged = [](const char* tag, int channels) {
    return Plausible().SetChannels(channels).SetSignature(tag).Build();
  };
  const std::vector<uint8_t> fifteen = Plausible().SetFifteenSamples().Build();
  // The patched offsets follow the 15-record header: 20 title bytes and 15 records of 30 put the
  // song length at 470, the sequence at 472 and the patterns at 600. So 20 + 25 is the volume byte
  // of record 1, and 473 is the second sequence entry. One cut leaves 2668 bytes with both
  // 1024-byte patterns whole, the other 2100 bytes, ending inside the second. A file that fails
  // one of these checks is read as 31 records.
  const Case cases[] = {
      {"M.K.", tagged("M.K.", 4), 4, 31, ""},
      {"M!K!", tagged("M!K!", 4), 4, 31, ""},
      {"M&K!", tagged("M&K!", 4), 4, 31, ""},
      {"FLT4", tagged("FLT4", 4), 4, 31, ""},
      {"4CHN", tagged("4CHN", 4), 4, 31, ""},
      {"2CHN", tagged("2CHN", 2), 2, 31, ""},
      {"6CHN", tagged("6CHN", 6), 6, 31, ""},
      {"8CHN", tagged("8CHN", 8), 8, 31, ""},
      {"10CH", tagged("10CH", 10), 10, 31, ""},
      {"16CH", tagged("16CH", 16), 16, 31, ""},
      {"32CH", tagged("32CH", 32), 32, 31, ""},
      {"TDZ3", tagged("TDZ3", 3), 3, 31, ""},
      {"FLT8", tagged("FLT8", 8), 8, 31, ""},
      {"OCTA", tagged("OCTA", 8), 8, 31, ""},
      {"CD81", tagged("CD81", 8), 8, 31, ""},
      {"CD61", tagged("CD61", 6), 6, 31, ""},
      {"FA06", tagged("FA06", 6), 6, 31, ""},
      // Tags the family does not use: today's reading, 4 channels.
      {"33CH is no tag", tagged("33CH", 4), 4, 31, ""},
      {"09CH is no tag", tagged("09CH", 4), 4, 31, ""},
      {"0CHN is no tag", tagged("0CHN", 4), 4, 31, ""},
      {"an odd tag", tagged("WXYZ", 4), 4, 31, ""},
      {"no tag, 31 records", tagged("", 4), 4, 31, ""},
      {"15 samples", fifteen, 4, 15, ""},
      {"15 samples cut in its sample data", ModuleBuilder(Plausible().SetFifteenSamples()).Truncate(600 + 2048 + 20).Build(), 4, 15, ""},
      {"15 samples cut in its patterns", ModuleBuilder(Plausible().SetFifteenSamples()).Truncate(600 + 1500).Build(), 4, 31, ""},
      {"15 samples, a volume of 65", WithBytesAt(fifteen, 20 + 25, "\x41"), 4, 31, ""},
      {"15 samples, pattern 64 in the sequence", WithBytesAt(fifteen, 473, "\x40"), 4, 31, ""},
      {"15 samples, song length 0", WithBytesAt(fifteen, 470, std::string(1, '\0')), 4, 31, ""},
      {"15 samples, a control byte in a name", WithBytesAt(fifteen, 21, "\x07"), 4, 31, ""},
      {"15 samples, no sample data at all", ModuleBuilder().SetFifteenSamples().Build(), 4, 31, ""},
      {"XM", WithBytesAt(tagged("", 4), 0, "Extended Module: song"), 4, 31, "an XM module"},
      {"S3M", WithBytesAt(tagged("", 4), 44, "SCRM"), 4, 31, "an S3M module"},
      {"IT", WithBytesAt(tagged("", 4), 0, "IMPM"), 4, 31, "an IT module"},
      {"MTM", WithBytesAt(tagged("", 4), 0, "MTM\x10"), 4, 31, "an MTM module"},
      {"MED", WithBytesAt(tagged("", 4), 0, "MMD1"), 4, 31, "a MED module"},
      {"669", WithBytesAt(WithBytesAt(std::vector<uint8_t>(2000, 0), 0, "if"), 0x6E, "\x08\x04"), 4, 31, "a 669 module"},
      {"WAV", WithBytesAt(std::vector<uint8_t>(3000, 0), 0, "RIFF"), 4, 31, "a RIFF file"},
      {"a MOD tag wins over a foreign mark", WithBytesAt(tagged("M.K.", 4), 0, "IMPM"), 4, 31, ""},
      {"empty", {}, 4, 31, ""},
      {"shorter than a header", std::vector<uint8_t>(100, 0x20), 4, 31, ""},
      {"zeros", std::vector<uint8_t>(100000, 0), 4, 31, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ModuleKind kind = Detect(c.file);
    // A foreign file still carries the default layout of 4 channels and 31 records, so callers
    // must ask IsModule before they use the layout.
    EXPECT_EQ(kind.foreignFormat, c.foreign);
    EXPECT_EQ(kind.layout.channels, c.channels);
    EXPECT_EQ(kind.layout.sampleSlots, c.sampleSlots);
    EXPECT_EQ(kind.IsModule(), c.foreign.empty());
  }
}

TEST(ModuleLayout, OffsetsOfEachLayout) {
  constexpr ModuleLayout six{6, 31}, fifteen{4, 15}, many{32, 31};
  // A pattern is 64 rows of 4 bytes per channel: 64 * 4 * 6 = 1536.
  EXPECT_EQ(six.PatternSize(), 1536u);
  EXPECT_EQ(six.PatternOffset(2), 1084u + 2 * 1536);
  // With 15 records the header is 20 + 15 * 30 + 2 + 128 = 600 bytes and has no tag. With 31 it is
  // 20 + 31 * 30 + 2 + 128 + 4 = 1084.
  EXPECT_EQ(fifteen.HeaderSize(), 600u);
  EXPECT_EQ(fifteen.SongLengthOffset(), 470u);
  EXPECT_EQ(fifteen.OrderOffset(), 472u);
  EXPECT_EQ(fifteen.PatternOffset(1), 1624u);
  // The highest pattern number at the widest layout lies at 1041468, far beyond what 16 bits can
  // hold.
  EXPECT_EQ(many.PatternOffset(127), 1084u + 127u * 8192);
  EXPECT_EQ(ForeignFormatMessage("area1-game2.mod", "an XM module"), "area1-game2.mod is an XM module, not a MOD.");
}

// Members are built in the order declared, and each initializer uses the one before it: the
// directory, then dos on its path, then the working copy inside it. Reordering them would use a
// member before it exists.
struct Copy {
  test::TempDir dir;
  Dos dos{dir.Path()};
  WorkingCopy copy{dos, dir / "TARNWICK.$$$"};
  Song song;
  // Puts the bytes on disk, resets the song and reads the header into it. It hands the bytes back
  // so that a test can keep them as the state before an edit. It may be called again on the same
  // fixture, as the sample usage case does.
  std::vector<uint8_t> Load(const std::vector<uint8_t>& bytes) {
    dir.Write("TARNWICK.$$$", bytes);
    NewSong(song);
    ReadModuleHeader(copy, song);
    return bytes;
  }
  std::vector<uint8_t> Bytes() const { return copy.Read(0, static_cast<size_t>(copy.Length())); }
};

// A six-channel module: a distinct note in every channel of row 5 of each pattern.
ModuleBuilder SixChannels() {
  // The note index is the channel plus 12 per pattern, so pattern 1 holds the notes of pattern 0
  // an octave higher. The effect parameter repeats the channel number, which makes a cell read
  // from the wrong pattern or channel show up in the text.
  ModuleBuilder b = Plausible();
  b.SetChannels(6).SetSignature("6CHN");
  for (int p = 0; p < 2; ++p)
    for (int c = 0; c < 6; ++c) b.SetCell(p, 5, c, test::kModPeriods[static_cast<size_t>(c + 12 * p)], 2, 0xC, static_cast<uint8_t>(c));
  return b;
}

TEST(ModuleLayout, HeaderAndPatternsOfSixChannelsAndFifteenSamples) {
  Copy six;
  six.Load(SixChannels().Build());
  EXPECT_EQ(six.song.layout, (ModuleLayout{6, 31}));
  EXPECT_EQ(six.song.patternCount, 2);
  EXPECT_EQ(six.song.sampleCount, 2);
  PatternRows rows;
  LoadPatternRows(six.copy, six.song.layout, 1, rows, 0);
  // The literals are split after \xB3 because a hex escape takes in every hex digit that follows,
  // and the C or D of a note name would become part of it.
  EXPECT_EQ(rows[5], "05\xB3" "C-2 02 C00\xB3" "C#2 02 C01\xB3" "D-2 02 C02\xB3" "D#2 02 C03");
  // The last argument is the first channel shown. From channel 4 of six, two cells are left, and
  // the other two columns are filled with blanks.
  LoadPatternRows(six.copy, six.song.layout, 1, rows, 4);
  EXPECT_EQ(rows[5], "05\xB3" "E-2 02 C04\xB3" "F-2 02 C05\xB3" "          \xB3" "          ");
  EXPECT_EQ(ReadPattern(six.copy, six.song.layout, 1).size(), 1536u);

  Copy fifteen;
  ModuleBuilder b = Plausible().SetFifteenSamples();
  b.SetCell(1, 0, 3, test::kModPeriods[0], 1, 0, 0);
  fifteen.Load(b.Build());
  EXPECT_EQ(fifteen.song.layout, (ModuleLayout{4, 15}));
  EXPECT_EQ(fifteen.song.songLength, 2);
  EXPECT_EQ(fifteen.song.patternCount, 2);
  EXPECT_EQ(fifteen.song.sampleCount, 2);
  EXPECT_EQ(fifteen.song.samples[2].name, "bass");
  EXPECT_EQ(fifteen.song.samples[2].loopStart, 10);
  // The song keeps slots beyond the 15 records of this layout. They must read as empty and not
  // pick up the sequence bytes that follow record 15.
  EXPECT_EQ(fifteen.song.samples[16].name, "");
  EXPECT_EQ(fifteen.song.samples[16].length, 0);
  LoadPatternRows(fifteen.copy, fifteen.song.layout, 1, rows, 0);
  // Column 35 is where the fourth cell starts: 2 digits of row number and three cells of 11
  // characters.
  EXPECT_EQ(rows[0].substr(35), "\xB3" "C-1 01 000");
}

TEST(ModuleLayout, EditsChangeOnlyTheirBytesInEveryLayout) {
  struct Case {
    const char* what;
    ModuleBuilder module;
    size_t patternsEnd;  // where the sample data begins
  };
  const Case cases[] = {
      {"6 channels", SixChannels(), 1084 + 2 * 1536},
      {"8 channels", ModuleBuilder(Plausible()).SetChannels(8).SetSignature("8CHN"), 1084 + 2 * 2048},
      {"15 samples", ModuleBuilder(Plausible()).SetFifteenSamples(), 600 + 2 * 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      // Erasing sample 1 takes its 200 bytes out of the sample data, nothing else.
      Copy f;
      const std::vector<uint8_t> before = f.Load(c.module.Build());
      // The expected file is put together by hand: header and patterns as they were, an empty
      // record 1 at offset 20, right after the title, then the sample data from byte 200 on, which
      // is sample 2.
      ReplaceSample(f.copy, f.song, 1, EmptySample(), {});
      std::vector<uint8_t> expected(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(c.patternsEnd));
      const std::vector<uint8_t> record = EncodeSampleRecord(EmptySample());
      std::copy(record.begin(), record.end(), expected.begin() + 20);
      expected.insert(expected.end(), before.begin() + static_cast<std::ptrdiff_t>(c.patternsEnd + 200), before.end());
      EXPECT_EQ(f.Bytes(), expected);
      // Read again, the song is the same layout with one sample.
      Song again;
      ReadModuleHeader(f.copy, again);
      EXPECT_EQ(again.layout, f.song.layout);
      // Sample 2 stays in slot 2, so the count is of samples present, not the highest slot in use.
      EXPECT_EQ(again.sampleCount, 1);
    }
    {
      // Loading 4 words into sample 2 puts them where its 100 bytes were.
      Copy f;
      const std::vector<uint8_t> before = f.Load(c.module.Build());
      const SampleInfo loaded{"new", 4, 64, 0, 1};
      ReplaceSample(f.copy, f.song, 2, loaded, std::vector<uint8_t>(8, 0x77));
      std::vector<uint8_t> expected(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(c.patternsEnd + 200));
      const std::vector<uint8_t> record = EncodeSampleRecord(loaded);
      // Record 2 starts at 20 + 30 = 50. As sample 2 is the last one, its 8 new bytes end the
      // file, which becomes 92 bytes shorter.
      std::copy(record.begin(), record.end(), expected.begin() + 50);
      expected.insert(expected.end(), 8, 0x77);
      EXPECT_EQ(f.Bytes(), expected);
    }
    {
      // Sample 2 into 3 everywhere: only the sample number nibbles of the notes change.
      Copy f;
      ModuleBuilder m = c.module;
      // This first load serves to learn the channel count. The module is then given a note in the
      // last cell of pattern 1 and loaded again, so that the change has to reach the very end of
      // the patterns.
      f.Load(m.Build());
      const int channels = f.song.layout.channels;
      m.SetCell(1, 63, channels - 1, test::kModPeriods[3], 2, 0, 0);
      const std::vector<uint8_t> before = f.Load(m.Build());
      const int changed = ChangeSampleUsage(f.copy, f.song, 2, 3, std::nullopt);
      std::vector<uint8_t> after = f.Bytes();
      ASSERT_EQ(after.size(), before.size());
      int differing = 0;
      for (size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i]) {
          ++differing;
          EXPECT_GE(i, f.song.layout.HeaderSize());
          EXPECT_LT(i, c.patternsEnd);
          // A sample number's low half is the high nibble of a cell's third byte, so 2 to 3 turns
          // 2xh into 3xh there and leaves the effect in the low nibble alone. One byte differs per
          // changed cell, which is why the two counts below must agree.
          EXPECT_EQ(before[i] & 0x0F, after[i] & 0x0F) << "at " << i;
        }
      EXPECT_EQ(differing, changed);
      // Starting from row 62 of pattern 1 passes over the uses in row 5, so the cell added in row
      // 63 is the one found.
      const std::optional<SampleUse> last = FindSampleUse(f.song, f.copy, 3, SampleUse{1, 62, 0});
      ASSERT_TRUE(last.has_value());
      EXPECT_EQ(*last, (SampleUse{1, 63, static_cast<int16_t>(channels - 1)}));
    }
  }
}

TEST(ModuleLayout, SlotsPastTheRecordsAreRefused) {
  Copy f;
  f.Load(ModuleBuilder(Plausible()).SetFifteenSamples().Build());
  // A record 16 would start at 20 + 15 * 30 = 470, on top of the song length and the sequence, so
  // writing it would destroy them.
  EXPECT_THROW(ReplaceSample(f.copy, f.song, 16, EmptySample(), {}), RuntimeError);
  EXPECT_THROW(WriteSampleRecord(f.copy, f.song.layout, 16, EmptySample()), RuntimeError);
  EXPECT_THROW(ChangeSampleUsage(f.copy, f.song, 1, 16, std::nullopt), RuntimeError);
  // A damaged cell's number past 15 can still be given a real one.
  EXPECT_EQ(ChangeSampleUsage(f.copy, f.song, 20, 1, std::nullopt), 0);
}

}  // namespace
}  // namespace tw
