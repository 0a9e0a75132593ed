#include "host/RenderEncoder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <ostream>
#include <vector>

#include "host/CardResampler.h"
#include "host/SoundFileWriter.h"
#include "support/TempDir.h"

namespace tw {
namespace {

std::vector<int16_t> ReadSamples(const std::string& path, int& rate) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return {};
  rate = info.samplerate;
  std::vector<int16_t> samples(static_cast<size_t>(info.frames) * 2);
  sf_readf_short(f, samples.data(), info.frames);
  sf_close(f);
  return samples;
}

// A few segments' worth of stereo sound, unlike on the two sides, with loud
// notes that start and stop (so that a cut in the wrong place shows).
std::vector<float> TestSound(size_t frames, double rate) {
  std::vector<float> stereo(2 * frames);
  for (size_t i = 0; i < frames; ++i) {
    const double n = static_cast<double>(i), t = n / rate;
    const double gate = std::fmod(t, 0.7) < 0.35 ? 1.0 : 0.0;
    stereo[2 * i] = static_cast<float>(gate * 0.8 * std::sin(2 * M_PI * 523.0 * t) + 0.1 * std::sin(n * 2.9));
    stereo[2 * i + 1] = static_cast<float>(0.9 * std::sin(2 * M_PI * (300.0 + 900.0 * t) * t));
  }
  return stereo;
}

std::vector<int16_t> Encode(const std::string& path, const std::vector<float>& sound, double inputRate,
                            int fileRate) {
  {
    SoundFileWriter writer(path, fileRate);
    RenderEncoder encoder(writer);
    // In uneven pieces, as the player hands them over.
    const size_t frames = sound.size() / 2;
    for (size_t at = 0; at < frames; at += 7777) {
      const size_t n = std::min<size_t>(7777, frames - at);
      encoder.Push(std::vector<float>(sound.begin() + static_cast<std::ptrdiff_t>(2 * at),
                                      sound.begin() + static_cast<std::ptrdiff_t>(2 * (at + n))),
                   inputRate);
    }
    encoder.Finish();
    writer.Close();
  }
  int rate = 0;
  std::vector<int16_t> samples = ReadSamples(path, rate);
  EXPECT_EQ(rate, fileRate);
  return samples;
}

struct RateCase {
  const char* name;
  double inputRate;
  int fileRate;
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }

class RenderEncoderRates : public testing::TestWithParam<RateCase> {};

// Converted in the pieces the player hands over, the file holds exactly the
// samples of one converter run over the whole stream.
TEST_P(RenderEncoderRates, PiecesGiveTheSamplesOfOneConverter) {
  const RateCase c = GetParam();
  const size_t frames = static_cast<size_t>(c.inputRate * 21.3);
  const std::vector<float> sound = TestSound(frames, c.inputRate);

  CardResampler whole(c.inputRate, c.fileRate, CardResampler::Output::Int16);
  std::vector<int16_t> expected;
  whole.Process(sound.data(), frames, expected);
  whole.Flush(expected);

  test::TempDir dir;
  const std::vector<int16_t> got = Encode(dir / "out.wav", sound, c.inputRate, c.fileRate);
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
}

INSTANTIATE_TEST_SUITE_P(Rates, RenderEncoderRates,
                         testing::Values(RateCase{"ThirtyTwoVoicesTo48k", 617400.0 / 32, 48000},
                                         RateCase{"FourteenVoicesTo48k", 617400.0 / 14, 48000},
                                         RateCase{"TwentyVoicesTo44k", 617400.0 / 20, 44100}),
                         [](const testing::TestParamInfo<RateCase>& rate) { return std::string(rate.param.name); });

// At the file's own rate nothing is converted: each frame is rounded to 16
// bits, to nearest and clipped.
TEST(RenderEncoder, AtTheFilesRateEachFrameIsRoundedToNearest) {
  const double rate = 44100;
  std::vector<float> sound = TestSound(300000, rate);
  sound[0] = 1.5f;     // clipped
  sound[1] = -1.5f;
  sound[2] = 0.5f / 32767.0f;  // a half step rounds up
  test::TempDir dir;
  const std::vector<int16_t> got = Encode(dir / "same.wav", sound, rate, 44100);
  ASSERT_EQ(got.size(), sound.size());
  EXPECT_EQ(got[0], 32767);
  EXPECT_EQ(got[1], -32767);
  EXPECT_EQ(got[2], 1);
  // To the nearest step (within what a float resolves there), never truncated.
  for (size_t i = 3; i < got.size(); ++i)
    ASSERT_LE(std::fabs(got[i] - static_cast<double>(sound[i]) * 32767.0), 0.5 + 1e-2) << "sample " << i;
}

// A song too short for one whole segment, or without a frame, still gives
// what one converter gives.
TEST(RenderEncoder, ShortAndEmptyStreams) {
  const double rate = 617400.0 / 32;
  test::TempDir dir;
  const std::vector<float> sound = TestSound(5000, rate);
  CardResampler whole(rate, 48000, CardResampler::Output::Int16);
  std::vector<int16_t> expected;
  whole.Process(sound.data(), 5000, expected);
  whole.Flush(expected);
  EXPECT_EQ(Encode(dir / "short.wav", sound, rate, 48000), expected);
  EXPECT_TRUE(Encode(dir / "empty.wav", {}, rate, 48000).empty());
}

// A stream whose rate changes ends at the old rate with all its filter held
// back, and the new one follows it in order: here a converted stream, then
// one at the file's own rate (written straight), then a converted one again.
TEST(RenderEncoder, ARateChangeEndsOneStreamAndStartsTheNext) {
  const double card = 617400.0 / 32;
  const std::vector<float> first = TestSound(50000, card), second = TestSound(30000, 48000),
                           third = TestSound(40000, card);
  test::TempDir dir;
  // The part at the file's rate as it is written alone (rounded as
  // AtTheFilesRateEachFrameIsRoundedToNearest checks).
  const std::vector<int16_t> straight = Encode(dir / "straight.wav", second, 48000, 48000);
  std::vector<int16_t> expected;
  for (const std::vector<float>* part : {&first, &third}) {
    CardResampler whole(card, 48000, CardResampler::Output::Int16);
    std::vector<int16_t> converted;
    whole.Process(part->data(), part->size() / 2, converted);
    whole.Flush(converted);
    if (part == &third) expected.insert(expected.end(), straight.begin(), straight.end());
    expected.insert(expected.end(), converted.begin(), converted.end());
  }
  const std::string path = dir / "changes.wav";
  {
    SoundFileWriter writer(path, 48000);
    RenderEncoder encoder(writer);
    encoder.Push(first, card);
    encoder.Push(second, 48000);
    encoder.Push(third, card);
    encoder.Finish();
    writer.Close();
  }
  int rate = 0;
  const std::vector<int16_t> got = ReadSamples(path, rate);
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
}

}  // namespace
}  // namespace tw
