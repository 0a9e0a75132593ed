/*
 * Checks the PC's port bus from both sides: the trace it keeps of accesses and the writes that
 * arrive at attached devices. StartTrace comes before the accesses to be compared. WriteLog stores
 * its writes as IoAccess values too, so a device's log and the bus trace can be compared directly.
 * The speaker test sends its writes through the same bus and listens for the resulting sound
 * states.
 */
#include <gtest/gtest.h>

#include <vector>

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
  // Entry 0 is the read of 0x300, so the two writes are entries 1 and 2 and the read back is entry
  // 3. The last two fields mark a write and a 16-bit access.
  EXPECT_EQ(pc.bus.Trace()[1], (IoAccess{0, 0x3CE, 8, true, false}));
  EXPECT_EQ(pc.bus.Trace()[3], (IoAccess{0, 0x3CF, 1, false, false}));
}

// Keeps every write it gets, one by one.
struct WriteLog final : IoDevice {
  WriteLog(uint16_t low, uint16_t high) : first(low), last(high) {}
  bool ClaimsPort(uint16_t port) const override { return port >= first && port <= last; }
  uint8_t In8(uint16_t) override { return 0; }
  void Out8(uint16_t port, uint8_t value) override { writes.push_back({0, port, value, true, false}); }
  void Out16(uint16_t port, uint16_t value) override { writes.push_back({0, port, value, true, true}); }
  uint16_t first, last;
  std::vector<IoAccess> writes;
};

TEST(IoBus, ACopyLoopIsTracedWriteByWriteAndReachesEachPortsDevice) {
  const uint8_t bytes[] = {0x10, 0x20, 0x30};
  // The address word wraps at 64 K; the flip goes into every byte.
  const IoCopyLoop loop{0x503, 0x43, 0x504, 0xFFFF, 0x507, bytes, 3, 0x80};
  // Three writes for each byte: the select value 0x43, the address word, then the data. With the
  // flip 0x80, 0x10 goes out as 0x90.
  const std::vector<IoAccess> expected = {
      {0, 0x503, 0x43, true, false}, {0, 0x504, 0xFFFF, true, true}, {0, 0x507, 0x90, true, false},
      {0, 0x503, 0x43, true, false}, {0, 0x504, 0x0000, true, true}, {0, 0x507, 0xA0, true, false},
      {0, 0x503, 0x43, true, false}, {0, 0x504, 0x0001, true, true}, {0, 0x507, 0xB0, true, false}};
  {
    VirtualClock clock;
    Pc pc(clock);
    WriteLog all(0x500, 0x50F);
    pc.bus.Attach(all);
    pc.bus.StartTrace();
    pc.bus.OutCopyLoop(loop);
    EXPECT_EQ(pc.bus.Trace(), expected);
    EXPECT_EQ(all.writes, expected);
    // Detached while it still exists: declared after pc, it is destroyed before it.
    pc.bus.Detach(all);
  }
  {
    // The data port belongs to another device: each gets only its own writes, in order.
    VirtualClock clock;
    Pc pc(clock);
    // The split falls between the address port 0x504 and the data port 0x507, so one loop must
    // serve both devices.
    WriteLog low(0x500, 0x504), high(0x505, 0x50F);
    pc.bus.Attach(low);
    pc.bus.Attach(high);
    pc.bus.StartTrace();
    pc.bus.OutCopyLoop(loop);
    EXPECT_EQ(pc.bus.Trace(), expected);
    std::vector<IoAccess> toLow, toHigh;
    for (const IoAccess& a : expected) (a.port <= 0x504 ? toLow : toHigh).push_back(a);
    EXPECT_EQ(low.writes, toLow);
    EXPECT_EQ(high.writes, toHigh);
    pc.bus.Detach(low);
    pc.bus.Detach(high);
  }
}

TEST(Speaker, SoundsWhileGateAndDataBitsAreSet) {
  VirtualClock clock;
  Pc pc(clock);
  std::vector<SpeakerState> seen;
  Subscription listening = pc.speaker.AddListener([&](double, SpeakerState s) { seen.push_back(s); });
  pc.bus.Out8(0x43, 0xB6);
  // The divisor goes low byte first: 2169 is 0x0879, sent as 0x79 then 0x08. The timer's 1193182
  // Hz divided by 2169 gives about 550.1 Hz.
  pc.bus.Out8(0x42, 2169 & 0xFF);
  pc.bus.Out8(0x42, 2169 >> 8);
  uint8_t old = pc.bus.In8(0x61);
  pc.bus.Out8(0x61, old | 3);
  pc.bus.Out8(0x61, old);
  // Loading the timer with the gate shut reports nothing; only the two writes to 0x61 do.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].on);
  EXPECT_NEAR(seen[0].frequency, 550.1, 0.1);
  EXPECT_FALSE(seen[1].on);
}

}  // namespace
}  // namespace tw
