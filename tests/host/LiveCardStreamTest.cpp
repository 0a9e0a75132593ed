#include "host/LiveCardStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "platform/Clock.h"
#include "platform/Pc.h"
#include "platform/UltrasoundCard.h"
#include "sound/GusDriver.h"

namespace tw {
namespace {

constexpr double kDeviceRate = 48000;

// A card on a PC in virtual time, and a device that calls for its buffers
// at its own pace: `speed` device seconds per clock second, each call a
// little early or late.
struct LiveRig {
  VirtualClock clock;
  Pc pc{clock};
  UltrasoundCard* card;
  GusDriver gus{pc};
  LiveCardStream stream;
  size_t period;
  double speed;
  std::mt19937 random{7};
  double deviceTime = 0;  // clock time of the next callback
  double jitterSeconds = 0.5e-3;
  double stallAfterFirst = 0;  // a pause after the first callback, as a starting device makes
  // From device time shiftAt on, callbacks come `shift` later (a sound
  // server whose own queue has shrunk): when frames are heard is unchanged.
  double shiftAt = 1e9;
  double shift = 0;
  std::vector<double> calledAt;  // clock time of each callback
  std::vector<float> heard;

  static UltrasoundCard* Install(Pc& pc, VirtualClock& clock) {
    auto card = std::make_unique<UltrasoundCard>([&clock] { return clock.Now(); });
    card->SetBacklogLimit(16384);
    UltrasoundCard* raw = card.get();
    pc.InstallCard(std::move(card));
    return raw;
  }

  LiveRig(size_t periodFrames, double deviceSpeed)
      : card(Install(pc, clock)), stream(*card, kDeviceRate, periodFrames), period(periodFrames),
        speed(deviceSpeed) {
    gus.DetectCardPort();
    gus.GusReset();
    stream.Restart(card->FramesMade());
  }

  // Runs the device until the clock reaches `until`.
  void RunUntil(double until) {
    std::uniform_real_distribution<double> jitter(-jitterSeconds, jitterSeconds);
    while (deviceTime < until) {
      double at = deviceTime + jitter(random) + (deviceTime >= shiftAt ? shift : 0);
      if (at > clock.Now()) clock.Advance(at - clock.Now());
      size_t base = heard.size();
      heard.resize(base + 2 * period);
      stream.Fill(heard.data() + base, period);
      calledAt.push_back(clock.Now());
      deviceTime += static_cast<double>(period) / kDeviceRate / speed;
      if (calledAt.size() == 1) deviceTime += stallAfterFirst;
    }
    if (until > clock.Now()) clock.Advance(until - clock.Now());
  }

  // Two 256-byte samples, one all +100 and one all -100, looped.
  void LoadSquares() {
    std::vector<uint8_t> up(256, 100), down(256, static_cast<uint8_t>(-100));
    gus.GusWriteBlock(up.data(), up.size(), 0, 0);
    gus.GusWriteBlock(down.data(), down.size(), 256, 0);
  }
  void Note(bool up) {
    gus.GusVoiceStop(0);
    gus.GusVoicePan(0, 7);
    gus.GusVoiceVolume(0, 0xFFFF);
    gus.GusVoiceFreq(0, 0x0400);
    uint32_t a = up ? 0 : 256;
    gus.GusVoiceStart(0, VoiceMode::kLoop, a, a, a + 256);
  }
};

// Runs of 4 or more exact-zero frames after the first sound.
int ZeroRunsAfterSound(const std::vector<float>& stereo) {
  size_t i = 0, frames = stereo.size() / 2;
  while (i < frames && stereo[2 * i] == 0.0f) ++i;
  int runs = 0;
  size_t run = 0;
  for (; i < frames; ++i) {
    bool zero = stereo[2 * i] == 0.0f && stereo[2 * i + 1] == 0.0f;
    run = zero ? run + 1 : 0;
    if (run == 4) ++runs;
  }
  return runs;
}

TEST(LiveCardStream, EveryFrameIsRealWhateverTheBufferAndTheDeviceClock) {
  for (size_t period : {64u, 256u, 512u, 1024u, 4096u}) {
    for (double speed : {0.97, 1.0, 1.03}) {
      LiveRig rig(period, speed);
      rig.LoadSquares();
      rig.RunUntil(0.2);
      rig.Note(true);
      // A device off by 3 % may drain the queue while the drift is being
      // learnt; after that the queue never runs dry.
      rig.RunUntil(3.0);
      int64_t settled = rig.stream.FramesRenderedAhead();
      rig.RunUntil(8.0);
      EXPECT_EQ(ZeroRunsAfterSound(rig.heard), 0) << period << " frames, speed " << speed;
      EXPECT_EQ(rig.stream.FramesRenderedAhead(), settled) << period << " frames, speed " << speed;
      if (speed == 1.0) {
        EXPECT_EQ(settled, 0) << period << " frames";
      }
    }
  }
}

// Where the output swings from one side to the other: the note starts of
// alternating squares (the filter's ripple around silence does not count).
std::vector<double> SignChanges(const std::vector<float>& stereo) {
  constexpr float kClear = 0.031f;  // a seventh of the squares' level (0.22 of full scale)
  std::vector<double> at;
  int side = 0;
  for (size_t i = 0; i < stereo.size() / 2; ++i) {
    float s = stereo[2 * i];
    int now = s > kClear ? 1 : s < -kClear ? -1 : 0;
    if (now != 0 && side != 0 && now != side) at.push_back(static_cast<double>(i) / kDeviceRate);
    if (now != 0) side = now;
  }
  return at;
}

TEST(LiveCardStream, NotesKeepTheirSpacingAndAFixedDelay) {
  for (size_t period : {64u, 256u, 1024u}) {
    for (double speed : {0.97, 1.0, 1.03}) {
      LiveRig rig(period, speed);
      rig.LoadSquares();
      rig.RunUntil(0.1);
      rig.Note(true);
      // A row every 109.85 ms (two ticks), at clock times that fall anywhere
      // between two device calls.
      const double row = 2 / kTickHz;
      for (int n = 1; n <= 40; ++n) {
        rig.RunUntil(0.1 + n * row);
        rig.Note(n % 2 == 0);
      }
      rig.RunUntil(0.2 + 41 * row);
      std::vector<double> starts = SignChanges(rig.heard);
      ASSERT_EQ(starts.size(), 40u) << period << " frames, speed " << speed;
      // Device time runs at `speed`: a row lasts row * speed device seconds.
      // Skip the first second, in which the delay settles.
      for (size_t i = 10; i + 1 < starts.size(); ++i)
        EXPECT_NEAR(starts[i + 1] - starts[i], row * speed, 1e-3) << period << " frames, speed " << speed << ", row " << i;
    }
  }
}

// A sound server's queue that settles a few milliseconds shorter or longer
// moves the callbacks, not the sound: notes keep their delay to within a
// millisecond, before and after.
TEST(LiveCardStream, ACallbackTimingStepDoesNotMoveTheSound) {
  const double row = 2 / kTickHz;
  for (double shift : {0.003, -0.001}) {
    SCOPED_TRACE(testing::Message() << "callbacks " << shift * 1000 << " ms later");
    LiveRig rig(240, 1.0);
    rig.shiftAt = 2.0;
    rig.shift = shift;
    rig.LoadSquares();
    rig.RunUntil(0.1);
    rig.Note(true);
    std::vector<double> written{rig.clock.Now()};
    for (int n = 1; n <= 60; ++n) {
      rig.RunUntil(0.1 + n * row);
      rig.Note(n % 2 == 0);
      written.push_back(rig.clock.Now());
    }
    rig.RunUntil(0.3 + 61 * row);
    // The device plays at its own steady pace: frame i is heard at i / rate.
    std::vector<double> starts = SignChanges(rig.heard);
    ASSERT_EQ(starts.size(), 60u);
    std::vector<double> delay;
    for (size_t i = 5; i < starts.size(); ++i) delay.push_back(starts[i] - written[i + 1]);
    auto [lo, hi] = std::minmax_element(delay.begin(), delay.end());
    EXPECT_LT(*hi - *lo, 1e-3) << "delays from " << *lo * 1000 << " to " << *hi * 1000 << " ms";
  }
}

// A device that takes its time to open (sound was asked for 150 ms before its
// first callback) and then pauses after that callback, as devices do while
// they start: the notes asked for meanwhile are all heard, and once a
// silence has let the stream catch up, notes come the same delay after their
// writes as on a device that opened at once, with their spacing kept.
TEST(LiveCardStream, ADeviceSlowToStartEndsAtTheDelayOfOneThatOpenedAtOnce) {
  const double row = 2 / kTickHz;
  // Clock time at which each note start is heard: the device plays each
  // buffer as it asks for it.
  auto delays = [&](double openAfter, double stall, size_t period, int silenceRows = 6,
                    int64_t* aheadAfterSilence = nullptr) {
    LiveRig rig(period, 1.0);
    rig.jitterSeconds = 0;
    rig.deviceTime = openAfter;
    rig.stallAfterFirst = stall;
    rig.LoadSquares();
    std::vector<double> written;
    int64_t before = 0;
    rig.Note(true);
    written.push_back(rig.clock.Now());
    for (int n = 1; n < 40; ++n) {
      // A silence halfway, where the stream may catch up.
      if (n == 20) {
        rig.RunUntil(n * row);
        rig.gus.GusVoiceStop(0);
      }
      rig.RunUntil((n < 20 ? n : n + silenceRows) * row);
      if (n == 30) before = rig.stream.FramesRenderedAhead();
      rig.Note(n % 2 == 0);
      written.push_back(rig.clock.Now());
    }
    rig.RunUntil((40 + silenceRows) * row + 0.3);
    if (aheadAfterSilence) *aheadAfterSilence = rig.stream.FramesRenderedAhead() - before;
    std::vector<double> heard;
    for (double at : SignChanges(rig.heard)) {
      auto i = static_cast<size_t>(std::llround(at * kDeviceRate));
      heard.push_back(rig.calledAt[i / period] + static_cast<double>(i % period) / kDeviceRate);
    }
    std::vector<double> d;
    // Sign changes begin with the second note (the first swing of all is from
    // silence), and notes lost at the start are missing from the front.
    size_t lost = written.size() > heard.size() ? written.size() - heard.size() : 1;
    for (size_t i = 0; i < heard.size() && i + lost < written.size(); ++i) d.push_back(heard[i] - written[i + lost]);
    return d;
  };
  for (size_t period : {240u, 1024u}) {
    SCOPED_TRACE(testing::Message() << period << " frames");
    // A stall longer than the card's queue keeps (a second, as some servers
    // take to start a stream): the oldest frames are lost, but once a
    // silence has let the stream catch up, the notes come as on the prompt
    // device and the queue never runs dry again.
    std::vector<double> prompt = delays(0, 0, period, 14);
    int64_t aheadAfterSilence = 0;
    std::vector<double> longStall = delays(0.15, 1.0, period, 14, &aheadAfterSilence);
    ASSERT_GE(longStall.size(), 17u);
    for (size_t k = 1; k <= 17; ++k)
      EXPECT_NEAR(longStall[longStall.size() - k], prompt[prompt.size() - k], 1e-3) << "note " << k << " from the end";
    EXPECT_EQ(aheadAfterSilence, 0) << "card frames rendered ahead of the clock after the silence";
  }
  for (size_t period : {240u, 1024u}) {
    std::vector<double> prompt = delays(0, 0, period);
    std::vector<double> slow = delays(0.15, 0.15, period);
    ASSERT_EQ(prompt.size(), 39u) << period << " frames";
    // The note after the silence starts with a swing from it, not counted.
    ASSERT_EQ(slow.size(), prompt.size()) << period << " frames: every note asked for is heard";
    for (size_t i = 22; i < slow.size(); ++i)
      EXPECT_NEAR(slow[i], prompt[i], 1e-3) << period << " frames, note " << i;
    for (size_t i = 23; i < slow.size(); ++i)
      EXPECT_NEAR(slow[i] - slow[i - 1], 0.0, 1e-3) << period << " frames, note " << i;
  }
}

// Silence left out to bring a long delay back: only runs of exact zeros of
// kSilentRunFrames or more among the frames taken from the card, at most as
// many as asked, and every other frame kept in order.
TEST(LiveCardStream, LeaveOutSilenceCutsOnlyLongRunsOfTakenZeros) {
  constexpr size_t kRun = kSilentRunFrames;
  struct Case {
    const char* what;
    std::vector<size_t> runs;  // zero runs, each after a sound frame
    size_t madeUp;             // frames at the end not taken from the card
    size_t most;
    std::vector<size_t> runsLeft;
  };
  const Case cases[] = {
      {"a run of the least length", {kRun}, 0, 1000, {}},
      {"a run one short", {kRun - 1}, 0, 1000, {kRun - 1}},
      {"two runs, no more than asked", {kRun + 8, kRun + 3}, 0, kRun + 20, {kRun - 9}},
      {"a short and a long run", {3, kRun + 5}, 0, 1000, {3}},
      {"nothing asked", {kRun * 3}, 0, 0, {kRun * 3}},
      // The run goes on into the made-up frames: its taken part is too short.
      {"a run that ends in made-up frames", {kRun + 10}, 12, 1000, {kRun + 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Sound frames numbered 1, 2, ... on the left, the negative on the right,
    // and one frame silent on the left only, which is sound.
    std::vector<float> stereo;
    std::vector<float> sound;
    auto soundFrame = [&](float left, float right) {
      stereo.insert(stereo.end(), {left, right});
      sound.push_back(right);
    };
    soundFrame(0.0f, 0.5f);
    for (size_t run : c.runs) {
      soundFrame(static_cast<float>(sound.size()), -static_cast<float>(sound.size()));
      stereo.insert(stereo.end(), 2 * run, 0.0f);
    }
    if (c.madeUp == 0) soundFrame(1.0f, -1.0f);
    const size_t frames = stereo.size() / 2;
    SilenceCut cut = LeaveOutSilence(stereo.data(), frames, frames - c.madeUp, c.most);

    size_t zerosLeft = 0;
    for (size_t run : c.runsLeft) zerosLeft += run;
    EXPECT_EQ(cut.kept, sound.size() + zerosLeft);
    EXPECT_EQ(cut.kept + cut.skipped, frames);
    std::vector<float> soundKept;
    std::vector<size_t> runsKept;
    for (size_t i = 0; i < cut.kept; ++i) {
      if (stereo[2 * i] == 0.0f && stereo[2 * i + 1] == 0.0f) {
        if (i == 0 || stereo[2 * i - 2] != 0.0f || stereo[2 * i - 1] != 0.0f) runsKept.push_back(0);
        ++runsKept.back();
      } else {
        soundKept.push_back(stereo[2 * i + 1]);
      }
    }
    EXPECT_EQ(soundKept, sound);
    EXPECT_EQ(runsKept, c.runsLeft);
  }
}

}  // namespace
}  // namespace tw
