#include "host/OfflineRender.h"
#include "app/OfflinePlay.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "support/ModuleBuilder.h"
#include "support/TempDir.h"

namespace tw {
namespace {

// One period of the PC timer at its full 16-bit divisor, about 54.9 ms or 18.2 ticks a second.
constexpr double kTickSeconds = 65536.0 / 1193182.0;

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

struct Sound {
  int rate = 0, channels = 0;
  std::vector<short> samples;
  double Seconds() const { return channels ? static_cast<double>(samples.size()) / channels / rate : 0; }
};

// A file that does not open gives zero rate and channels, for which Seconds() returns 0 instead of
// dividing by zero.
Sound ReadSound(const std::string& path) {
  Sound s;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return s;
  s.rate = info.samplerate;
  s.channels = info.channels;
  s.samples.resize(static_cast<size_t>(info.frames * info.channels));
  sf_readf_short(f, s.samples.data(), info.frames);
  sf_close(f);
  return s;
}

// The song's length in timer ticks, walked row by row: set speed picks 1, 2 or
// 3 ticks a row, and a row with a jump or break has no wait.
int SongTicks(const std::vector<uint8_t>& mod) {
  auto at = [&](size_t i) { return i < mod.size() ? mod[i] : uint8_t{0}; };
  int length = std::min<int>(at(950), 128);
  int speed = 2, ticks = 0, position = 0, guard = 0;
  while (position < length && ++guard < 10000) {
    size_t base = 1084 + 1024 * static_cast<size_t>(std::min<int>(at(952 + static_cast<size_t>(position)), 127));
    int next = position + 1;
    for (int row = 0; row < 64; ++row) {
      int jump = 0;
      for (size_t c = 0; c < 4; ++c) {
        size_t cell = base + 16 * static_cast<size_t>(row) + 4 * c;
        int effect = at(cell + 2) & 0x0F, parameter = at(cell + 3);
        if (effect == 0xB) jump = parameter + 1;
        if (effect == 0xD) jump = -1;
        if (effect == 0xF && parameter >= 1 && parameter <= 10) speed = parameter <= 4 ? 1 : parameter <= 7 ? 2 : 3;
      }
      if (jump != 0) {
        if (jump > 1) next = jump - 1;
        break;
      }
      ticks += speed;
    }
    position = next;
  }
  return guard < 10000 ? ticks : -1;
}

TEST(OfflineRender, DemoModuleRendersToItsLengthTheSameEveryTime) {
  const std::string demo = std::string(TARNWICK_SOURCE_DIR) + "/examples/demo.mod";
  ASSERT_TRUE(std::filesystem::exists(demo)) << demo;
  test::TempDir dir;
  std::ostringstream progress;
  ASSERT_EQ(RenderModule(dir / "one.wav", demo, kWholeSong, &progress, false, PlayModuleOffline), 0);
  ASSERT_EQ(RenderModule(dir / "two.wav", demo, kWholeSong, nullptr, false, PlayModuleOffline), 0);
  EXPECT_EQ(ReadBytes(dir / "one.wav"), ReadBytes(dir / "two.wav"));
  // A line at every position at least; the last one ends the line.
  const std::string length = std::to_string(ReadBytes(demo)[950]);
  EXPECT_NE(progress.str().find("\rrendering 0:00 / position 1 of " + length), std::string::npos) << progress.str();
  EXPECT_NE(progress.str().find("position " + length + " of " + length + "\n"), std::string::npos) << progress.str();

  Sound s = ReadSound(dir / "one.wav");
  EXPECT_EQ(s.rate, kRenderRate);
  EXPECT_EQ(s.channels, 2);
  int ticks = SongTicks(ReadBytes(demo));
  ASSERT_GT(ticks, 0) << "the demo song jumps back for ever";
  EXPECT_NEAR(s.Seconds(), ticks * kTickSeconds, 0.1);

  double sum = 0;
  short peak = 0;
  for (short x : s.samples) {
    sum += static_cast<double>(x) * x;
    peak = std::max<short>(peak, static_cast<short>(std::abs(x)));
  }
  double rms = std::sqrt(sum / static_cast<double>(s.samples.size()));
  EXPECT_GT(rms, 300) << "peak " << peak;
  EXPECT_LT(peak, 32767) << "clipped";
  // Not in the dir the render was started in: the working copy was private.
  EXPECT_FALSE(std::filesystem::exists("TARNWICK.$$$"));
}

TEST(OfflineRender, SongThatJumpsBackForEverStopsAtTheTimeLimit) {
  test::TempDir dir;
  test::ModuleBuilder b;
  b.SetSample(1, "loop", 200, 0, 64, 10, 90);
  b.SetSongLength(3).SetOrder(0, 0).SetOrder(1, 1).SetOrder(2, 2);
  b.SetCell(0, 0, 0, 428, 1, 0, 0);
  // The jump in the last position goes back to position 1, so positions 1 and 2 repeat until the
  // limit of 2.5 seconds ends the render.
  b.SetCell(2, 3, 2, 0, 0, 0xB, 0x01);
  test::WriteFile(dir / "loop.mod", b.Build());
  ASSERT_EQ(RenderModule(dir / "loop.flac", dir / "loop.mod", 2.5, nullptr, false, PlayModuleOffline), 0);
  Sound s = ReadSound(dir / "loop.flac");
  EXPECT_EQ(s.channels, 2);
  EXPECT_NEAR(s.Seconds(), 2.5, 0.01);
  // The looped note sounds to the end.
  auto tail = std::vector<short>(s.samples.end() - 2000, s.samples.end());
  // The samples are interleaved, so these 2000 values are the last 1000 stereo frames.
  EXPECT_GT(*std::max_element(tail.begin(), tail.end()), 100);
}

// Without --seconds a render ends where the song does. The song below jumps
// from position 2, row 3 back to position 1: the default player (which starts
// every position at row 0) ends there after 64 + 64 + 4 rows of 2 ticks, the
// row with the jump having no wait; True Playback (speed 6 at 125 BPM, 20 ms a
// tick) after 64 + 64 + 4 rows of 6 ticks. An F00 ends it sooner.
TEST(OfflineRender, WithoutALimitTheRenderEndsWhereTheSongComesBack) {
  struct Case {
    const char* name;
    bool truePlayback;
    bool stop;  // an F00 on row 1 of position 2, which ends the song after that row's first tick
    double seconds;
  };
  const Case cases[] = {
      {"default player, jump back", false, false, (64 + 64 + 3) * 2 * kTickSeconds},
      {"True Playback, jump back", true, false, (64 + 64 + 4) * 6 * 0.02},
      {"True Playback, F00 first", true, true, ((64 + 64 + 1) * 6 + 1) * 0.02},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::ModuleBuilder b;
    b.SetSample(1, "loop", 200, 0, 64, 10, 90);
    b.SetSongLength(3).SetOrder(0, 0).SetOrder(1, 1).SetOrder(2, 2);
    b.SetCell(0, 0, 0, 428, 1, 0, 0);
    b.SetCell(2, 3, 2, 0, 0, 0xB, 0x01);
    if (c.stop) b.SetCell(2, 1, 1, 0, 0, 0xF, 0x00);
    test::WriteFile(dir / "loop.mod", b.Build());
    testing::internal::CaptureStderr();
    ASSERT_EQ(RenderModule(dir / "loop.wav", dir / "loop.mod", kWholeSong, nullptr, c.truePlayback, PlayModuleOffline), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    Sound s = ReadSound(dir / "loop.wav");
    EXPECT_NEAR(s.Seconds(), c.seconds, 0.03);
  }
}

// A song that never comes back to a row it has played, nor ends: pattern
// loops nested across the channels (each of the 4 channels loops its
// stretch 15 more times around the loops of the channels before it), 16^4
// passes of some rows at speed 31, tempo 32: days. The render stops at its
// longest (here 3 s) and says why.
TEST(OfflineRender, ASongThatDoesNotEndStopsAtTheLongestRenderAndSaysSo) {
  test::TempDir dir;
  test::ModuleBuilder b;
  b.SetSample(1, "loop", 200, 0, 64, 10, 90);
  b.SetCell(0, 0, 0, 428, 1, 0xF, 31);
  b.SetCell(0, 0, 1, 0, 0, 0xF, 32);
  for (int c = 0; c < 4; ++c) {
    b.SetCell(0, 1, c, 0, 0, 0xE, 0x60);
    b.SetCell(0, 2 + c, c, 0, 0, 0xE, 0x6F);
  }
  test::WriteFile(dir / "nested.mod", b.Build());
  testing::internal::CaptureStderr();
  ASSERT_EQ(RenderModule(dir / "nested.flac", dir / "nested.mod", kWholeSong, nullptr, true, PlayModuleOffline, 3), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("nested.mod: the song had not ended after 0:03"), std::string::npos) << err;
  Sound s = ReadSound(dir / "nested.flac");
  EXPECT_NEAR(s.Seconds(), 3, 0.01);
  // A limit given is the render's own length: nothing to say.
  testing::internal::CaptureStderr();
  ASSERT_EQ(RenderModule(dir / "nested.wav", dir / "nested.mod", 2, nullptr, true, PlayModuleOffline, 3), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_NEAR(ReadSound(dir / "nested.wav").Seconds(), 2, 0.01);
}

TEST(OfflineRender, NoKeyIsAwaitedForASampleTooLargeToLoad) {
  test::TempDir dir;
  test::ModuleBuilder b;
  b.SetSample(1, "huge", 16384, 0, 64, 0, 1);
  b.SetSample(2, "tone", 100, 0, 64, 2, 98);
  b.SetCell(0, 0, 0, 428, 2, 0, 0);
  test::WriteFile(dir / "big.mod", b.Build());
  ASSERT_EQ(RenderModule(dir / "big.wav", dir / "big.mod", 30, nullptr, false, PlayModuleOffline), 0);
  Sound s = ReadSound(dir / "big.wav");
  // One pattern of 64 rows at the starting speed of 2 ticks is 128 ticks, about 7.03 s. That is
  // well below the 30 s limit, so the song's own end must stop the render.
  EXPECT_NEAR(s.Seconds(), 128 * kTickSeconds, 0.1);
}

TEST(OfflineRender, MissingModuleIsAClearErrorAndWritesNothing) {
  test::TempDir dir;
  testing::internal::CaptureStderr();
  int status = RenderModule(dir / "out.wav", dir / "nothing.mod", 10, nullptr, false, PlayModuleOffline);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(status, 0);
  EXPECT_NE(err.find("nothing.mod"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(dir / "out.wav"));

  // An output that cannot be written is the same kind of failure.
  test::WriteFile(dir / "song.mod", test::ModuleBuilder().Build());
  // Reading the captured text ended the first capture, so the second failure needs a new one. The
  // module is valid here and only the output's directory is absent.
  testing::internal::CaptureStderr();
  status = RenderModule(dir / "no-dir/out.wav", dir / "song.mod", 10, nullptr, false, PlayModuleOffline);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(status, 0);
  EXPECT_NE(err.find("out.wav"), std::string::npos) << err;
}

}  // namespace
}  // namespace tw
