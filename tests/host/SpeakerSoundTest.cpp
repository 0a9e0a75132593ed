#include "host/SpeakerSound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tw {
namespace {

constexpr double kRate = 48000;

std::vector<float> Mix(SpeakerSound& s, size_t frames) {
  std::vector<float> out(frames * 2, 0.0f);
  for (size_t at = 0; at < frames; at += 256) s.Mix(out.data() + 2 * at, std::min<size_t>(256, frames - at));
  return out;
}

// Frames whose level is above a small threshold, first and last.
std::pair<int, int> Loud(const std::vector<float>& out) {
  int first = -1, last = -1;
  for (size_t i = 0; i < out.size() / 2; ++i)
    if (std::fabs(out[2 * i]) > 0.01f) {
      if (first < 0) first = static_cast<int>(i);
      last = static_cast<int>(i);
    }
  return {first, last};
}

TEST(SpeakerSound, RefusalBeepIsHalfATickOf550HzThenSilence) {
  SpeakerSound s(kRate, 256);
  const double half = 0.5 / (1193182.0 / 65536.0);
  s.Change(10.0, {true, 550.0});
  s.Change(10.0 + half, {true, 30000.0});
  s.Change(10.0 + 2 * half, {false, 30000.0});
  auto out = Mix(s, 9600);
  auto [first, last] = Loud(out);
  ASSERT_GE(first, 0);
  EXPECT_NEAR(first, 256, 10);
  // Heard for the half tick (27.5 ms), give or take the fade.
  EXPECT_NEAR((last - first) / kRate, half, 0.002);
  // 550 Hz: about 15 periods in it.
  auto left = [&](int frame) { return out[2 * static_cast<size_t>(frame)]; };
  auto right = [&](int frame) { return out[2 * static_cast<size_t>(frame) + 1]; };
  int crossings = 0;
  for (int i = first + 1; i <= last; ++i)
    if (left(i - 1) < 0 && left(i) >= 0) ++crossings;
  EXPECT_NEAR(crossings, 15, 1);
  // Both channels alike.
  EXPECT_EQ(left(first + 100), right(first + 100));
}

TEST(SpeakerSound, ToneAboveHearingIsSilentAndBandLimited) {
  SpeakerSound s(kRate, 0);
  s.Change(0.0, {true, 30000.0});
  auto out = Mix(s, 4800);
  for (float x : out) ASSERT_EQ(x, 0.0f);
  // 15 kHz: only its fundamental fits below the limit, so it is a pure sine.
  SpeakerSound t(kRate, 0);
  t.Change(0.0, {true, 15000.0});
  out = Mix(t, 4800);
  float peak = 0;
  for (size_t i = 200; i < 4800; ++i) peak = std::max(peak, std::fabs(out[2 * i]));
  EXPECT_NEAR(peak, 0.2f * 4 / M_PI, 0.02);
}

TEST(SpeakerSound, LaterBurstsKeepTheirOwnSpacing) {
  SpeakerSound s(kRate, 0);
  s.Change(5.0, {true, 1000.0});
  s.Change(5.1, {false, 1000.0});
  s.Change(5.3, {true, 1000.0});
  s.Change(5.4, {false, 1000.0});
  auto out = Mix(s, 48000);
  // The gap between the two tones stays 0.2 s.
  int firstOff = -1, secondOn = -1;
  for (size_t i = 100; i < out.size() / 2 && secondOn < 0; ++i) {
    bool loud = std::fabs(out[2 * i]) > 0.01f;
    bool quietSince = true;
    for (size_t j = i; j < i + 100 && j < out.size() / 2; ++j) quietSince = quietSince && std::fabs(out[2 * j]) < 1e-6f;
    if (firstOff < 0 && quietSince) firstOff = static_cast<int>(i);
    if (firstOff >= 0 && loud) secondOn = static_cast<int>(i);
  }
  ASSERT_GT(secondOn, 0);
  EXPECT_NEAR((secondOn - firstOff) / kRate, 0.2, 0.003);
}

}  // namespace
}  // namespace tw
