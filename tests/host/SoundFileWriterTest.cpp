/*
 * Writes a few float frames through SoundFileWriter and reads the file back with libsndfile to
 * check its container, sample format, rate and clipped values. A path that cannot be opened must
 * throw an error naming it. The fixture gives each test its own directory and removes it
 * afterwards.
 */
#include "host/SoundFileWriter.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

namespace tw {
namespace {

struct ReadBack {
  SF_INFO info{};
  std::vector<short> samples;
};

// Throws when the file does not open, so a test stops there instead of comparing empty data.
ReadBack Read(const std::string& path) {
  ReadBack r;
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &r.info);
  if (!f) throw std::runtime_error("cannot read " + path);
  r.samples.resize(static_cast<size_t>(r.info.frames * r.info.channels));
  sf_readf_short(f, r.samples.data(), r.info.frames);
  sf_close(f);
  return r;
}

class SoundFileWriterTest : public ::testing::Test {
 protected:
  // Set while the fixture is being constructed for a running test, when current_test_info() is not
  // null; the test's name keeps the directories of different tests apart.
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("tw-writer-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override { std::filesystem::create_directories(dir); }
  void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(SoundFileWriterTest, WritesSixteenBitStereoWavOrFlacByName) {
  const std::vector<float> frames = {0.0f, 0.5f, -0.5f, 1.0f, 2.0f, -3.0f};  // the last pair clips
  for (const char* name : {"out.wav", "OUT.FLAC", "song.flac"}) {
    std::string path = (dir / name).string();
    {
      // The inner scope destroys the writer before the file is read back, since there is no
      // explicit Close here.
      SoundFileWriter w(path, 48000);
      w.Write(frames.data(), 3);
      // Counts stereo frames, not values: six floats make three.
      EXPECT_EQ(w.FramesWritten(), 3);
    }
    ReadBack r = Read(path);
    bool flac = std::string(name).find("lac") != std::string::npos || std::string(name).find("LAC") != std::string::npos;
    EXPECT_EQ(r.info.format & SF_FORMAT_TYPEMASK, flac ? SF_FORMAT_FLAC : SF_FORMAT_WAV) << name;
    EXPECT_EQ(r.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16) << name;
    EXPECT_EQ(r.info.samplerate, 48000);
    EXPECT_EQ(r.info.channels, 2);
    ASSERT_EQ(r.info.frames, 3) << name;
    EXPECT_EQ(r.samples[0], 0);
    // Half of full scale is 16383.5 or 16384, depending on whether 1.0 maps to 32767 or 32768; the
    // tolerance accepts either.
    EXPECT_NEAR(r.samples[1], 16384, 1);
    EXPECT_NEAR(r.samples[2], -16384, 1);
    EXPECT_GE(r.samples[3], 32766);
    // Clipping must hold the value at the limit: 2.0 scaled by 32767 is 65534, which would wrap to
    // -2 in 16 bits.
    EXPECT_GE(r.samples[4], 32766);
    EXPECT_LE(r.samples[5], -32767);
  }
}

TEST_F(SoundFileWriterTest, UnwritablePathThrowsWithTheName) {
  // SetUp creates only dir, so the "missing" directory does not exist and the file cannot be
  // created.
  std::string path = (dir / "missing" / "out.wav").string();
  try {
    SoundFileWriter w(path, 48000);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
  }
}

}  // namespace
}  // namespace tw
