// The terminal host's input path driven without a terminal: bytes fed as if
// read are decoded and delivered to the PC as a poll would.
#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/TerminalHost.h"
#include "platform/Clock.h"
#include "platform/Pc.h"

namespace tw {
namespace {

TEST(TerminalHostFeedTest, FedBytesReachThePcAndCtrlZWithoutATerminalLeavesTheProcessRunning) {
  VirtualClock clock;
  Pc pc(clock);
  TerminalHost host(TerminalEnvironment{"xterm-256color", "", ""});
  // Ctrl+Z asks to suspend; with no terminal taken there is nothing to hand
  // back, so the process must not stop (this test would hang if it did).
  host.FeedInput(pc, std::string("a\x1a") + "b\x1b[<0;3;2M", 1.0);
  EXPECT_EQ(pc.keyboard.Pop(), uint16_t{0x1E61});  // 'a'
  EXPECT_EQ(pc.keyboard.Pop(), uint16_t{0x3062});  // 'b'
  EXPECT_FALSE(pc.keyboard.HasKey());
  EXPECT_EQ(pc.mouse.ButtonBits() & 1, 1);
  EXPECT_EQ(pc.mouse.PointerRow(), 2);
  EXPECT_EQ(pc.mouse.PointerCol(), 3);
  EXPECT_EQ(host.QueuedInput(), 0u);
}

// The host listens to the speaker of the PC it serves; either may go first
// (under the address sanitizer a listener left behind is a use after free).
TEST(TerminalHostFeedTest, TheHostAndItsPcMayGoInEitherOrder) {
  VirtualClock clock;
  {
    Pc pc(clock);
    auto host = std::make_unique<TerminalHost>(TerminalEnvironment{"xterm-256color", "", ""});
    host->Attach(pc);
    host.reset();
    pc.bus.Out8(0x61, 0x03);  // a tone: heard by nobody now
    pc.bus.Out8(0x61, 0x00);
  }
  {
    auto pc = std::make_unique<Pc>(clock);
    TerminalHost host(TerminalEnvironment{"xterm-256color", "", ""});
    host.Attach(*pc);
    pc.reset();
  }
}

// A program on the PC, run in steps of a millisecond: bytes arrive at their
// times, and the program takes a key whenever it has finished the one before,
// each key costing what costOf says. Returns each key taken with its time.
std::vector<std::pair<double, uint16_t>> RunProgram(const std::multimap<double, std::string>& input,
                                                    const std::function<double(uint16_t)>& costOf, double until) {
  VirtualClock clock;
  Pc pc(clock);
  TerminalHost host(TerminalEnvironment{"xterm-256color", "", ""});
  std::vector<std::pair<double, uint16_t>> taken;
  auto next = input.begin();
  double busyUntil = 0;
  for (int ms = 0; ms < static_cast<int>(until * 1000); ++ms) {
    const double t = ms / 1000.0;
    std::string bytes;
    for (; next != input.end() && next->first <= t; ++next) bytes += next->second;
    host.FeedInput(pc, bytes, t);
    if (t < busyUntil) continue;
    if (auto word = pc.keyboard.Pop()) {
      taken.emplace_back(t, *word);
      busyUntil = t + costOf(*word);
    }
  }
  return taken;
}

constexpr uint16_t kBackspace = 0x0E08;

// A field that took a name quickly, then refuses every key with a 55 ms beep:
// a paste of refused keys leaves the program busy for under a second, and the
// key typed just after it is not dropped in favour of what is left of the paste.
TEST(TerminalHostFeedTest, AKeyTypedAfterARefusedPasteIsTakenWithinASecond) {
  for (size_t paste : {1000u, 10000u}) {
    SCOPED_TRACE(paste);
    const std::multimap<double, std::string> input = {
        {0.0, std::string(50, 'a')}, {0.3, std::string(paste, 'b')}, {0.4, "\x7f"}};
    auto taken = RunProgram(input, [](uint16_t w) { return (w & 0xFF) == 'a' ? 0.001 : 0.055; }, 3.0);
    auto bs = std::find_if(taken.begin(), taken.end(), [](auto& k) { return k.second == kBackspace; });
    ASSERT_NE(bs, taken.end());
    EXPECT_LE(bs->first - 0.3, 1.0);
    EXPECT_EQ(std::count_if(taken.begin(), taken.end(), [](auto& k) { return (k.second & 0xFF) == 'a'; }), 50);
    EXPECT_EQ(bs + 1, taken.end());  // nothing of the paste after it
  }
}

// A paste faster than the program takes it: what the program gets is the
// paste's start, in order, about a second's worth at its pace.
TEST(TerminalHostFeedTest, APasteTooLongForASlowProgramKeepsItsStart) {
  std::string paste;
  for (int i = 0; i < 200; ++i) paste += static_cast<char>('a' + i % 26);
  auto taken = RunProgram({{0.0, paste}}, [](uint16_t) { return 0.020; }, 5.0);
  ASSERT_GE(taken.size(), 40u);
  ASSERT_LE(taken.size(), 70u);
  for (size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i].second & 0xFF, paste[i]) << i;
}

// A key held at 30 a second while the program takes one a row of the song
// (110 ms) or refuses each with a beep (55 ms): after its release it acts no
// more than the PC's 15-key buffer held.
TEST(TerminalHostFeedTest, AHeldKeyStopsActingSoonAfterItsRelease) {
  for (double cost : {0.110, 0.055}) {
    SCOPED_TRACE(cost);
    std::multimap<double, std::string> input;
    for (int i = 0; i < 90; ++i) input.emplace(i / 30.0, "\x1b[B");
    auto taken = RunProgram(input, [cost](uint16_t) { return cost; }, 6.0);
    const double release = 89 / 30.0;
    auto after = std::count_if(taken.begin(), taken.end(), [&](auto& k) { return k.first > release; });
    EXPECT_GE(after, 10);
    EXPECT_LE(after, 15);
  }
}

}  // namespace
}  // namespace tw
