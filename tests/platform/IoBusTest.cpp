#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/Pc.h"

namespace tw {
namespace {

TEST(IoBus, UnclaimedPortReadsFFAndTraceRecordsAccesses) {
  VirtualClock clock;
  Pc pc(clock);
  pc.bus.StartTrace();
  EXPECT_EQ(pc.bus.In8(0x300), 0xFF);
  pc.bus.Out8(0x3CE, 8);
  pc.bus.Out8(0x3CF, 1);
  EXPECT_EQ(pc.bus.In8(0x3CF), 1);
  ASSERT_EQ(pc.bus.Trace().size(), 4u);
  EXPECT_EQ(pc.bus.Trace()[1], (IoAccess{0, 0x3CE, 8, true, false}));
  EXPECT_EQ(pc.bus.Trace()[3], (IoAccess{0, 0x3CF, 1, false, false}));
}

TEST(Speaker, SoundsWhileGateAndDataBitsAreSet) {
  VirtualClock clock;
  Pc pc(clock);
  std::vector<SpeakerState> seen;
  Subscription listening = pc.speaker.AddListener([&](double, SpeakerState s) { seen.push_back(s); });
  pc.bus.Out8(0x43, 0xB6);
  pc.bus.Out8(0x42, 2169 & 0xFF);
  pc.bus.Out8(0x42, 2169 >> 8);
  uint8_t old = pc.bus.In8(0x61);
  pc.bus.Out8(0x61, old | 3);
  pc.bus.Out8(0x61, old);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].on);
  EXPECT_NEAR(seen[0].frequency, 550.1, 0.1);
  EXPECT_FALSE(seen[1].on);
}

}  // namespace
}  // namespace tw
