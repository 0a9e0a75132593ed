// The card's stereo picture and level as the players make them, measured in
// what --render writes: a left and a right channel equally far apart, and
// the mix as loud as it can be without a clipped sample, for the loudest
// module of the corpus and for every voice of a song of 4 to 8 channels
// at full volume in phase.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/OfflinePlay.h"
#include "host/OfflineRender.h"
#include "sound/SoundAnalysis.h"
#include "support/Corpus.h"
#include "support/ModuleBuilder.h"
#include "support/TempDir.h"

namespace tw {
namespace {

using test::ModuleBuilder;
using test::StereoSound;
using test::TempDir;

constexpr uint16_t kC2 = 428;
constexpr double kRowSeconds = 0.02;  // at speed 1

StereoSound RenderFile(TempDir& dir, const std::vector<uint8_t>& module, bool truePlayback) {
  test::WriteFile(dir / "song.mod", module);
  EXPECT_EQ(RenderModule(dir / "song.wav", dir / "song.mod", 60, nullptr, truePlayback, PlayModuleOffline), 0);
  return test::ReadStereo(dir / "song.wav");
}

struct Peak {
  double dbfs = -300;
  size_t clipped = 0;  // samples at the 16-bit file's full scale
};

Peak PeakOf(const StereoSound& s) {
  Peak p;
  float most = 0;
  for (const std::vector<float>* side : {&s.left, &s.right})
    for (float x : *side) {
      most = std::max(most, std::fabs(x));
      if (std::fabs(x) >= 32767.0f / 32768.0f) ++p.clipped;
    }
  p.dbfs = 20 * std::log10(std::max(most, 1e-15f));
  return p;
}

// The left side's level over the right's, in dB, over [from, to) seconds.
double BalanceDb(const StereoSound& s, double from, double to) {
  const size_t a = static_cast<size_t>(from * s.rate), b = static_cast<size_t>(to * s.rate);
  double left = 0, right = 0;
  for (size_t i = a; i < b && i < s.left.size(); ++i) {
    left += double(s.left[i]) * s.left[i];
    right += double(s.right[i]) * s.right[i];
  }
  return 10 * std::log10((left + 1e-30) / (right + 1e-30));
}

// Channel 1 alone plays a sine for 32 rows, then channel 2 alone.
TEST(CardStereo, ALeftAndARightChannelAreEquallyFarApart) {
  std::vector<uint8_t> sine(64);
  for (size_t i = 0; i < sine.size(); ++i)
    sine[i] = static_cast<uint8_t>(static_cast<int8_t>(std::lround(100 * std::sin(2 * M_PI * static_cast<double>(i) / 64))));
  ModuleBuilder b;
  b.SetSample(1, "sine", 32, 0, 64, 0, 32, sine);
  b.SetSongLength(1);
  b.SetOrder(0, 0);
  b.SetCell(0, 0, 0, kC2, 1, 0xF, 0x01);
  b.SetCell(0, 32, 0, 0, 0, 0xC, 0x00);
  b.SetCell(0, 32, 1, kC2, 1, 0, 0);
  TempDir dir;
  const StereoSound s = RenderFile(dir, b.Build(), true);
  ASSERT_GT(s.Seconds(), 64 * kRowSeconds - 0.05);
  // Channel 1 is heard louder on the left, channel 2 as much louder on the right.
  const double first = BalanceDb(s, 4 * kRowSeconds, 30 * kRowSeconds);
  const double second = -BalanceDb(s, 36 * kRowSeconds, 62 * kRowSeconds);
  EXPECT_NEAR(first, second, 0.1);
  EXPECT_NEAR(first, 9.5, 0.5);
  EXPECT_NEAR(second, 9.5, 0.5);
}

// Every channel plays the same full-volume square from the same row: all
// voices peak together.
std::vector<uint8_t> InPhaseSong(int channels) {
  std::vector<uint8_t> square(64);
  for (size_t i = 0; i < square.size(); ++i) square[i] = i < 32 ? 127 : 128;  // +127, then -128
  ModuleBuilder b;
  if (channels != 4) {
    b.SetChannels(channels);
    b.SetSignature(std::to_string(channels) + "CHN");
  }
  b.SetSample(1, "square", 32, 0, 64, 0, 32, square);
  b.SetSongLength(1);
  b.SetOrder(0, 0);
  for (int c = 0; c < channels; ++c) b.SetCell(0, 0, c, kC2, 1, c == 0 ? 0xF : 0, c == 0 ? 0x01 : 0);
  return b.Build();
}

TEST(CardLevel, EveryVoiceAtFullVolumeInPhaseComesCloseToFullScaleUnclipped) {
  for (int channels : {4, 5, 6, 7, 8}) {
    SCOPED_TRACE(std::to_string(channels) + " channels");
    TempDir dir;
    const Peak p = PeakOf(RenderFile(dir, InPhaseSong(channels), true));
    EXPECT_EQ(p.clipped, 0u);
    EXPECT_GT(p.dbfs, -0.2);
  }
}

// The loudest module of the corpus, with either player: as loud as it goes
// without a clipped sample.
TEST(CardLevel, TheLoudestCorpusModuleRendersNearFullScaleUnclipped) {
  const std::filesystem::path module = std::filesystem::path(TARNWICK_MODS_DIR) / "fridge-in-space_from_reg-zbb.mod";
  TARNWICK_NEED_CORPUS(std::filesystem::exists(module), module << " is missing");
  struct Case {
    bool truePlayback;
    double least;  // dBFS of its peak
  };
  for (Case c : {Case{true, -0.5}, Case{false, -1.0}}) {
    SCOPED_TRACE(c.truePlayback ? "True Playback" : "default player");
    TempDir dir;
    ASSERT_EQ(RenderModule(dir / "song.wav", module, kWholeSong, nullptr, c.truePlayback, PlayModuleOffline), 0);
    const Peak p = PeakOf(test::ReadStereo(dir / "song.wav"));
    EXPECT_EQ(p.clipped, 0u);
    EXPECT_GT(p.dbfs, c.least);
  }
}

}  // namespace
}  // namespace tw
