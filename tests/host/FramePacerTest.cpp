// When the terminal and the window draw: the limiter while the program keeps
// changing the screen, at once when it has stopped and waits.
#include "host/FramePacer.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

constexpr double kInterval = 0.01;
constexpr double kStep = 0.0001;  // between polls that spin

// One poll as a host makes it: a frame due is drawn before the wait or after
// the input, as the pacer says. Returns whether it drew.
struct Host {
  FramePacer pacer{kInterval};
  double now = 1.0;
  uint64_t generation = 1, shown = 0;

  bool Poll(bool busy = false, double gap = kStep) {
    now += gap;
    pacer.Begin(generation);
    bool drew = false;
    if (pacer.DrawBeforeWait(generation != shown)) drew = Draw();
    if (pacer.DrawNow(generation != shown, now)) drew = Draw();
    pacer.End(generation, busy, pacer.Spinning(now), now);
    return drew;
  }
  bool Draw() {
    shown = generation;
    pacer.Drawn(now);
    return true;
  }
  // Polls spinning until one draws; how many it took (0: none within limit).
  int PollsUntilDrawn(int limit = 100) {
    for (int i = 1; i <= limit; ++i)
      if (Poll()) return i;
    return 0;
  }
};

TEST(FramePacer, AChangeRightAfterAFrameGoesOutOnceTheProgramSpinsNotWhenTheIntervalIsUp) {
  Host h;
  ASSERT_TRUE(h.Poll());  // the first frame: the interval is long up
  h.generation++;         // the program changes the screen and then waits
  int polls = h.PollsUntilDrawn();
  // Drawn by the poll that would first wait, long before the interval is up.
  EXPECT_EQ(polls, FramePacer::kIdlePollsBeforeWait + 1);
  EXPECT_LT(polls * kStep, kInterval);
  EXPECT_EQ(h.shown, h.generation);
  // A poll that drew is not idle: the host does not wait straight after it.
  EXPECT_FALSE(h.pacer.Waiting());
}

TEST(FramePacer, AProgramThatKeepsChangingTheScreenIsDrawnOncePerInterval) {
  Host h;
  h.Poll();
  int frames = 0;
  double start = h.now;
  // A change in every poll: never idle, so only the limiter lets frames out.
  for (int i = 0; i < 1000; ++i) {
    h.generation++;
    frames += h.Poll();
  }
  double elapsed = h.now - start;  // 0.1 s of polls in virtual time
  EXPECT_NEAR(frames, elapsed / kInterval, 1.0);
  EXPECT_FALSE(h.pacer.Waiting());  // and the host never waits on it
}

TEST(FramePacer, OnlyPollsThatSpinWithNothingToDoCountTowardsTheWait) {
  struct Case {
    const char* what;
    bool busy;
    double gap;
    bool waits;
  };
  for (Case c : {Case{"spinning idle", false, kStep, true}, Case{"input delivered each poll", true, kStep, false},
                 Case{"polls further apart than a spin (Delay)", false, 2 * FramePacer::kSpinGap, false}}) {
    Host h;
    h.Poll();  // drawn: nothing is due from here on
    for (int i = 0; i < 3 * FramePacer::kIdlePollsBeforeWait; ++i) h.Poll(c.busy, c.gap);
    EXPECT_EQ(h.pacer.Waiting(), c.waits) << c.what;
  }
  // A screen changed since the last poll: the program is drawing, not waiting.
  Host h;
  h.Poll();
  for (int i = 0; i < FramePacer::kIdlePollsBeforeWait; ++i) h.Poll();
  ASSERT_TRUE(h.pacer.Waiting());
  h.pacer.Begin(++h.generation);
  EXPECT_FALSE(h.pacer.Waiting());
}

}  // namespace
}  // namespace tw
