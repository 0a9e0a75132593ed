// Sound files as samples: written and read back byte for byte with the loop,
// other files mixed to mono and resampled to the card's C-2 rate, long ones
// cut at the format's limit, and files that are not sound refused.
#include "sound/SampleSoundFile.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <fstream>

#include "platform/RuntimeError.h"
#include "support/TempDir.h"

namespace tw {
namespace {

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// A file of the given frames (interleaved), format and rate, with an optional loop in frames.
void WriteSound(const std::string& path, int format, int rate, int channels, const std::vector<short>& frames,
                int loopStart = -1, int loopEnd = -1) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  if (loopStart >= 0) {
    SF_INSTRUMENT inst{};
    inst.loop_count = 1;
    inst.loops[0].mode = SF_LOOP_FORWARD;
    inst.loops[0].start = static_cast<uint32_t>(loopStart);
    inst.loops[0].end = static_cast<uint32_t>(loopEnd);
    // The loop has to be set before any frames go out, because the WAV header that holds it is
    // written ahead of the audio.
    sf_command(f, SFC_SET_INSTRUMENT, &inst, sizeof inst);
  }
  // libsndfile counts frames, each with one value per channel, so 88200 shorts in two channels are
  // 44100 frames.
  sf_writef_short(f, frames.data(), static_cast<sf_count_t>(frames.size() / static_cast<size_t>(channels)));
  sf_close(f);
}

TEST(SampleSoundFile, WrittenSamplesReadBackByteForByteWithTheirLoop) {
  struct Case {
    const char* name;
    SoundFileKind kind;
    bool keepsLoop;
  };
  const Case cases[] = {{"S.WAV", SoundFileKind::kWav, true},
                        {"S.aiff", SoundFileKind::kAiff, false},
                        {"S.Flac", SoundFileKind::kFlac, false}};
  std::vector<uint8_t> data(1000);
  // The i >> 3 term breaks the repeat after 256 bytes: data[256] is 32, where i * 37 alone would
  // give 0 again, so a repeated block would show.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37 + (i >> 3));
  data[1] = 0x80;  // -128 and 127 survive too
  data[2] = 0x7F;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    Dos dos;
    EXPECT_EQ(SoundFileKindFor(c.name), c.kind);
    WriteFile(dir / c.name, EncodeSampleSound(data, 200, 600, c.kind));
    SF_INFO info{};
    // Opened with libsndfile directly, so the rate and channel count are checked without relying
    // on ReadSampleSound.
    SNDFILE* f = sf_open((dir / c.name).c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    sf_close(f);
    // The rate at which the card plays C-2: (445 >> 1) / 512 of a byte a frame at 617400 / 32 Hz.
    EXPECT_EQ(info.samplerate, 8366);
    EXPECT_EQ(info.channels, 1);

    SampleSound back = ReadSampleSound(dos, dir / c.name);
    EXPECT_EQ(back.data, data);
    EXPECT_FALSE(back.cut);
    // Only the WAV case brings its loop back; AIFF and FLAC return the same bytes with hasLoop
    // false.
    EXPECT_EQ(back.hasLoop, c.keepsLoop);
    if (c.keepsLoop) {
      EXPECT_EQ(back.loopStart, 200u);
      EXPECT_EQ(back.loopLength, 600u);
    }
  }
}

TEST(SampleSoundFile, OtherRatesAndChannelsAreMixedToMonoAndResampledToTheCardsRate) {
  test::TempDir dir;
  Dos dos;
  const int rate = 44100;
  std::vector<short> same, opposite;
  for (int i = 0; i < rate; ++i) {
    const auto v = static_cast<short>(16000 * std::sin(2 * M_PI * 440.0 * i / rate));
    // Equal channels average to the sine itself and opposite ones cancel to silence, so the two
    // files together tell mixing from picking one channel.
    same.insert(same.end(), {v, v});
    opposite.insert(opposite.end(), {v, static_cast<short>(-v)});
  }
  // The loop covers the second half of the one-second file; its start, frame 22050, becomes byte
  // 22050 x 8366 / 44100 = 4183.
  WriteSound(dir / "SAME.WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, 2, same, 22050, 44100);
  WriteSound(dir / "OPPOSITE.FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, rate, 2, opposite);

  SampleSound s = ReadSampleSound(dos, dir / "SAME.WAV");
  EXPECT_NEAR(static_cast<double>(s.data.size()), 8366, 4);
  // The length and the loop start must be even, as a module stores them in words of two bytes.
  EXPECT_EQ(s.data.size() % 2, 0u);
  int peak = 0;
  for (uint8_t b : s.data) peak = std::max(peak, std::abs(static_cast<int>(static_cast<int8_t>(b))));
  // 16000 / 256 is 62 in integer division; channels added without halving would peak near 125.
  EXPECT_NEAR(peak, 16000 / 256, 3);
  ASSERT_TRUE(s.hasLoop);
  EXPECT_NEAR(static_cast<double>(s.loopStart), 4183, 2);
  EXPECT_EQ(s.loopStart % 2, 0u);
  EXPECT_EQ(s.loopStart + s.loopLength, s.data.size());

  SampleSound o = ReadSampleSound(dos, dir / "OPPOSITE.FLAC");
  // One step of rounding is allowed; a single channel taken alone would reach about 62.
  for (uint8_t b : o.data) ASSERT_LE(std::abs(static_cast<int>(static_cast<int8_t>(b))), 1) << "channels not mixed";
  EXPECT_FALSE(o.hasLoop);
}

TEST(SampleSoundFile, ATenMinuteFileIsCutAtTheFormatsLimit) {
  test::TempDir dir;
  Dos dos;
  // Ten minutes at 8000 Hz are 4800000 frames, about five million bytes once resampled to 8366 Hz.
  std::vector<short> frames(8000 * 600);
  for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<short>((i % 100) * 256 - 12800);
  // Scaled to 8366 Hz the loop would end near byte 4183000, so its end has to move back to the
  // last byte kept.
  WriteSound(dir / "LONG.WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 8000, 1, frames, 1000, 4000000);
  SampleSound s = ReadSampleSound(dos, dir / "LONG.WAV");
  EXPECT_TRUE(s.cut);
  EXPECT_EQ(s.data.size(), kLargestSampleBytes);
  // The loop ends with the data that is left.
  ASSERT_TRUE(s.hasLoop);
  EXPECT_EQ(s.loopStart + s.loopLength, kLargestSampleBytes);
}

TEST(SampleSoundFile, WhatIsNotASoundFileGetsItsErrorNumber) {
  test::TempDir dir;
  Dos dos;
  // The text opens with the letters RIFF, so a test of the first four bytes alone would take it
  // for a WAV file.
  dir.Write("TEXT.WAV", std::string("RIFF, but only the word: this is a letter, not a sound.\n"));
  dir.Write("EMPTY.WAV", std::string());
  struct Case {
    std::string name;
    int number;
  };
  const Case cases[] = {{"TEXT.WAV", 75}, {"EMPTY.WAV", 75}, {"MISSING.WAV", 53}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ReadSampleSound(dos, dir / c.name);
      // Reached only when nothing was thrown; an exception of another type is not caught here and
      // fails the test as well.
      ADD_FAILURE() << "read";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(NumberOf(e.Number()), c.number);
    }
  }
}

// Each of the kinds the Load Sample dialog lists is read, Ogg Vorbis too; a
// file of the rate asked for is taken as it is, any other resampled to it.
TEST(SampleSoundFile, EveryListedKindIsReadAtTheRateAsked) {
  test::TempDir dir;
  Dos dos;
  EXPECT_EQ(PalC2Rate(), 8287);  // 7093789.2 / (2 x 428)
  std::vector<short> frames(2000);
  for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<short>(((i * 5) % 200) * 256 - 25600);
  WriteSound(dir / "PAL.WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 8287, 1, frames);
  // The rates are equal, so the count must be exact. The next check resamples to the default rate,
  // where 2000 x 8366 / 8287 gives about 2019 bytes.
  EXPECT_EQ(ReadSampleSound(dos, dir / "PAL.WAV", PalC2Rate()).data.size(), 2000u);
  EXPECT_NEAR(static_cast<double>(ReadSampleSound(dos, dir / "PAL.WAV").data.size()), 2000 * 8366 / 8287.0, 2);
  WriteSound(dir / "S.OGG", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 22050, 1, std::vector<short>(22050, 3000));
  EXPECT_NEAR(static_cast<double>(ReadSampleSound(dos, dir / "S.OGG").data.size()), 8366, 4);
  // The semicolon added on both sides keeps *.AIF from being found inside *.AIFF.
  for (const std::string pattern : {"*.WAV", "*.AIF", "*.AIFF", "*.FLAC", "*.OGG"})
    EXPECT_NE((std::string(kSoundFilePatterns) + ";").find(pattern + ";"), std::string::npos) << pattern;
}

TEST(SampleSoundFile, WrittenKindsGoByTheExtension) {
  struct Case {
    const char* name;
    std::optional<SoundFileKind> kind;
  };
  // A name without an extension counts as WAV, and a dot in a directory name does not start one.
  // Only the last extension counts and it must match whole, so a.wav.txt and a.xwav give no kind.
  const Case cases[] = {{"a.wav", SoundFileKind::kWav},     {"a", SoundFileKind::kWav},
                        {"dir.x/a", SoundFileKind::kWav},   {"A.AIF", SoundFileKind::kAiff},
                        {"a.flac", SoundFileKind::kFlac},   {"a.mp3", std::nullopt},
                        {"a.wav.txt", std::nullopt},        {"a.xwav", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(SoundFileKindFor(c.name), c.kind) << c.name;
}

}  // namespace
}  // namespace tw
