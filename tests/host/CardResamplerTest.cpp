#include "host/CardResampler.h"

#include <gtest/gtest.h>

#include <cmath>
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

}  // namespace
}  // namespace tw
