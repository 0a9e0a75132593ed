#include "host/TerminalColours.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tw {
namespace {

TEST(TerminalColours, ModeFollowsTheEnvironment) {
  struct Case {
    const char* term;
    const char* colorTerm;
    ColourMode mode;
  };
  const Case cases[] = {
      {"xterm", "", ColourMode::Ansi16},
      {"screen", "", ColourMode::Ansi16},
      {"", "", ColourMode::Ansi16},
      {"xterm-256color", "", ColourMode::Indexed256},
      {"tmux-256color", "", ColourMode::Indexed256},
      {"rxvt-unicode-256color", "rxvt-xpm", ColourMode::Indexed256},
      {"xterm-256color", "truecolor", ColourMode::Direct},
      {"xterm-kitty", "truecolor", ColourMode::Direct},
      {"xterm", "24bit", ColourMode::Direct},
      {"xterm-direct", "", ColourMode::Direct},
      {"xterm", "yes", ColourMode::Ansi16},
      // The console's 16 colours are the VGA ones; it would show 24-bit ones in them.
      {"linux", "truecolor", ColourMode::LinuxConsole},
      {"linux", "", ColourMode::LinuxConsole},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ColourModeOf({c.term, c.colorTerm, ""}), c.mode) << c.term << " / " << c.colorTerm;
}

TEST(TerminalColours, XtermFamilyByNameOrVersion) {
  EXPECT_TRUE(IsXtermFamily({"xterm", "", ""}));
  EXPECT_TRUE(IsXtermFamily({"screen", "", "XTerm(379)"}));  // a multiplexer started in xterm
  EXPECT_FALSE(IsXtermFamily({"xterm-256color", "truecolor", ""}));  // what VTE and others call themselves
  EXPECT_FALSE(IsXtermFamily({"rxvt-unicode-256color", "", ""}));
}

TEST(TerminalColours, AnswersProveColours) {
  struct Case {
    const char* body;
    bool dcs;
    ColourMode mode;
  };
  const Case cases[] = {
      {"1$r0;38:2::1:2:3m", true, ColourMode::Direct},  // xterm
      {"1$r38:2:1:2:3m", true, ColourMode::Direct},     // kitty
      {"1$r0;38;2;1;2;3m", true, ColourMode::Direct},
      {"0$r", true, ColourMode::Ansi16},                // refused (VTE)
      {"1$r0;38;5;16m", true, ColourMode::Ansi16},      // turned into a palette entry
      {"1$r0;138;2;1;2;3m", true, ColourMode::Ansi16},
      {"1$r0;38;2;1;2;30m", true, ColourMode::Ansi16},
      {"1$r0m", true, ColourMode::Ansi16},
      {"1+r524742", true, ColourMode::Ansi16},
      {"4;255;rgb:eeee/eeee/eeee", false, ColourMode::Indexed256},
      {"4;255;", false, ColourMode::Ansi16},
      {"10;rgb:0000/0000/0000", false, ColourMode::Ansi16},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.dcs ? ColourModeFromStatusReport(c.body) : ColourModeFromPaletteReport(c.body), c.mode) << c.body;
}

TEST(TerminalColours, PaletteEntriesAreTheNearestFixedShades) {
  // The cube's levels are 00 5F 87 AF D7 FF, the grey ramp 08 to EE in tens.
  const int expected[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
  for (int pc = 0; pc < 16; ++pc) {
    EXPECT_EQ(Palette256Of(pc), expected[pc]) << pc;
    Rgb want = VgaColour(pc), got = Palette256Colour(Palette256Of(pc));
    EXPECT_LE(std::abs(want.r - got.r) + std::abs(want.g - got.g) + std::abs(want.b - got.b), 30) << pc;
  }
}

// For every pair: a colour on the other shade of its own colour is replaced
// by one of another colour; every other pair is left alone.
TEST(TerminalColours, SixteenColourPairsStayDistinct) {
  for (int bg = 0; bg < 16; ++bg)
    for (int fg = 0; fg < 16; ++fg) {
      int shown = DistinctAnsiForeground(fg, bg);
      bool blurs = fg != bg && (fg & 7) == (bg & 7) && (bg & 7) != 0;
      if (blurs) EXPECT_NE(shown & 7, bg & 7) << fg << " on " << bg;
      else EXPECT_EQ(shown, fg) << fg << " on " << bg;
    }
}

}  // namespace
}  // namespace tw
