#include "host/CardResampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tw {
namespace {

TEST(CardResampler, KeepsDurationAndPitchAcrossRates) {
  const double in = 617400.0 / 32, out = 48000;
  CardResampler r(in, out);
  std::vector<float> input;
  for (int i = 0; i < static_cast<int>(in); ++i) {
    float s = static_cast<float>(0.5 * std::sin(2 * M_PI * 1000.0 * i / in));
    input.push_back(s);
    input.push_back(-s);
  }
  std::vector<float> output;
  // In pieces, as the callers feed it.
  for (size_t at = 0; at < input.size() / 2; at += 700)
    r.Process(input.data() + 2 * at, std::min<size_t>(700, input.size() / 2 - at), output);
  r.Flush(output);
  double frames = static_cast<double>(output.size() / 2);
  EXPECT_NEAR(frames, std::floor(in) * out / in, 2);
  // Count rising zero crossings of the left channel away from the edges.
  int crossings = 0;
  for (size_t i = 4800; i < 43200; ++i)
    if (output[2 * i - 2] < 0 && output[2 * i] >= 0) ++crossings;
  EXPECT_NEAR(crossings, 800, 1);
  EXPECT_NEAR(output[2 * 24000], -output[2 * 24000 + 1], 1e-6);
}

// A file's channels may be converted apart, on two threads: each one-channel
// converter must give exactly the samples of that channel from one converter
// for both, whatever pieces it is fed in.
TEST(CardResampler, OneChannelAtATimeGivesTheSameSamples) {
  const double in = 617400.0 / 14, out = 48000;
  std::vector<float> stereo, left, right;
  for (int i = 0; i < 30000; ++i) {
    float l = static_cast<float>(0.7 * std::sin(2 * M_PI * 440.0 * i / in) + 0.2 * std::sin(i * 0.9));
    float r = static_cast<float>(0.9 * std::sin(2 * M_PI * 7000.0 * i / in));
    stereo.insert(stereo.end(), {l, r});
    left.push_back(l);
    right.push_back(r);
  }
  CardResampler both(in, out, CardResampler::Output::Int16);
  std::vector<int16_t> together;
  both.Process(stereo.data(), 30000, together);
  both.Flush(together);

  CardResampler l1(in, out, CardResampler::Output::Int16, CardResampler::Quality::File, 1);
  CardResampler r1(in, out, CardResampler::Output::Int16, CardResampler::Quality::File, 1);
  std::vector<int16_t> apartLeft, apartRight;
  for (size_t at = 0; at < left.size(); at += 4096) {
    size_t n = std::min<size_t>(4096, left.size() - at);
    l1.Process(left.data() + at, n, apartLeft);
    r1.Process(right.data() + at, n, apartRight);
  }
  l1.Flush(apartLeft);
  r1.Flush(apartRight);
  ASSERT_EQ(apartLeft.size() * 2, together.size());
  ASSERT_EQ(apartRight.size() * 2, together.size());
  for (size_t i = 0; i < apartLeft.size(); ++i) {
    ASSERT_EQ(apartLeft[i], together[2 * i]) << "left frame " << i;
    ASSERT_EQ(apartRight[i], together[2 * i + 1]) << "right frame " << i;
  }
}

}  // namespace
}  // namespace tw
