// The terminal host's input path driven without a terminal: bytes fed as if
// read are decoded and delivered to the PC as a poll would.
#include <gtest/gtest.h>

#include <memory>
#include <string>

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

}  // namespace
}  // namespace tw
