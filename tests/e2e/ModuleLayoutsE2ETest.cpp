// An 8-channel module on the real program on a terminal: the information
// panel names the layout, Right and Left page the Patterns pane through the
// channels, and the module leaves the run byte for byte as it came.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e/ProgramOnPty.h"
#include "support/ModuleBuilder.h"
#include "support/TempDir.h"

namespace tw {
namespace {

using test::ModuleBuilder;
using test::ProgramOnPty;
using test::TempDir;

constexpr int kFrameRow = 9, kFirstRowLine = 10;  // the Patterns pane's top frame line and first row
const std::string kBar = "\u2502";                  // the cell separator as the terminal shows it

// Channel c of row r plays sample c + 1 with effect C r; channel 8 has no
// sample, so a wrong page shows at once.
std::vector<uint8_t> EightChannels() {
  ModuleBuilder b;
  b.SetChannels(8).SetSignature("8CHN").SetTitle("eight").SetSongLength(2).SetOrder(0, 0).SetOrder(1, 1);
  for (int p = 0; p < 2; ++p)
    for (int r = 0; r < 64; ++r)
      for (int c = 0; c < 8; ++c)
        b.SetCell(p, r, c, test::NotePeriod("C-2"), static_cast<uint8_t>(c + 1), 0xC, static_cast<uint8_t>(r));
  b.SetSample(1, "one", 400, 0, 64, 0, 1).SetSample(5, "five", 300, 0, 48, 0, 1);
  return b.Build();
}

// What the pane's first line reads with channels first..first+3.
std::string FirstLine(int first) {
  std::string line = "00";
  for (int c = first; c < first + 4; ++c) {
    line += kBar + "C-2 " + (c + 1 < 10 ? "0" : "") + std::to_string(c + 1) + " C00";
  }
  return line;
}

TEST(ModuleLayoutsE2E, AnEightChannelModulePagesAndLeavesUnchanged) {
  TempDir dir;
  dir.Write("TARNWICK.CFG", test::kDefaultConfig);
  const std::vector<uint8_t> module = EightChannels();
  dir.Write("EIGHT.MOD", module);
  ProgramOnPty p(dir.Path(), {.args = {"EIGHT.MOD"}});
  PtyTerminal& t = p.Term();
  ASSERT_TRUE(p.WaitMainScreen()) << t.Screen();
  EXPECT_NE(p.InfoPanel().find("Channels: 8"), std::string::npos) << p.InfoPanel();

  auto shows = [&](int first, const std::string& label) {
    SCOPED_TRACE(label);
    EXPECT_NE(t.Text(kFrameRow).find("\u25c4 " + label + " \u25ba"), std::string::npos) << t.Text(kFrameRow);
    EXPECT_EQ(t.Text(kFirstRowLine).rfind("\u2551" + FirstLine(first) + "\u2551", 0), 0u) << t.Text(kFirstRowLine);
  };
  shows(0, "Ch 1-4");
  t.SendKey(PtyKey::Right);
  t.WaitQuiet(0.3);
  shows(4, "Ch 5-8");
  t.SendKey(PtyKey::Left);
  t.WaitQuiet(0.3);
  shows(0, "Ch 1-4");

  const std::optional<PtyExit> exit = p.Exit();
  ASSERT_TRUE(exit.has_value()) << t.Screen();
  EXPECT_FALSE(exit->signaled);
  EXPECT_EQ(exit->code, 0);
  EXPECT_EQ(dir.Read("EIGHT.MOD"), module);
  EXPECT_FALSE(dir.Exists("TARNWICK.$$$"));
}

}  // namespace
}  // namespace tw
