// The real program on a pseudo-terminal with Edit Patterns on: a short
// phrase typed into a six-channel module (a channel of the second page too),
// a block marked with Shift and an arrow and transposed, the pattern played,
// the song saved, and the saved file compared byte for byte with the module
// the builder makes of the same phrase.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e/ProgramOnPty.h"
#include "support/ModuleBuilder.h"
#include "support/TempDir.h"

namespace tw {
namespace {

using Bytes = std::vector<uint8_t>;
using test::ModuleBuilder;
using test::NotePeriod;
using test::ProgramOnPty;
using test::ProgramOptions;
using test::TempDir;

ModuleBuilder SixChannels() {
  ModuleBuilder b;
  b.SetChannels(6).SetSignature("6CHN");
  b.SetSample(1, "lead", 2000, 0, 64, 0, 1000);
  b.SetSongLength(1).SetOrder(0, 0);
  b.SetCell(0, 8, 5, NotePeriod("A-1"), 1, 0xC, 0x20);
  return b;
}

TEST(PatternEditE2E, APhraseTypedPlayedAndSavedAsTheBuilderMakesIt) {
  TempDir dir;
  dir.Write("TARNWICK.CFG", test::kDefaultConfig);
  dir.Write("six.mod", SixChannels().Build());
  ProgramOptions o;
  o.args = {"six.mod"};
  ProgramOnPty p(dir.Path(), o);
  PtyTerminal& t = p.Term();
  ASSERT_TRUE(p.WaitMainScreen()) << t.Screen();
  p.Menu('e', 'e');  // Edit > Edit Patterns
  ASSERT_TRUE(t.WaitForText("Oct 2 Step 1", 5)) << t.Screen();
  auto key = [&](PtyKey k, int times = 1) {
    for (int i = 0; i < times; ++i) {
      t.SendKey(k);
      t.WaitQuiet(0.05, 1.0);
    }
  };
  auto type = [&](const std::string& text) {
    for (char c : text) {
      t.Send(std::string(1, c));
      t.WaitQuiet(0.05, 1.0);
    }
  };
  // C-2 E-2 G-2 on rows 0..2 of channel 1, then a C-3 two rows on.
  type("zcb");
  key(PtyKey::Down);
  type("q");
  // Effect F on the C-3's row (the cursor went on to row 5).
  key(PtyKey::Right, 3);
  key(PtyKey::Up, 1);
  type("f");
  // Channel 5, on the second page, row 0: a D#3 from the upper row.
  key(PtyKey::Home);
  key(PtyKey::Right, 3 + 6 * 3);
  ASSERT_TRUE(t.WaitForText("Ch 5-6", 5)) << t.Screen();
  type("3");
  // Back to channel 1: rows 0-1 marked with Shift+Down, an octave down is Shift+F7.
  key(PtyKey::Left, 6 * 4);
  key(PtyKey::Home);
  t.Send("\x1b[1;2B");  // Shift+Down
  t.WaitQuiet(0.2);
  t.Send("\x1b[18;2~");  // Shift+F7
  t.WaitQuiet(0.3);
  // Played (Play > Current Pattern) for a moment, then Escape.
  p.Menu('p', 'c');
  t.WaitQuiet(1.0, 2.0);
  t.SendKey(PtyKey::Escape);
  ASSERT_TRUE(p.WaitMainScreen()) << t.Screen();
  p.Menu('f', 's');
  ModuleBuilder expected = SixChannels();
  expected.SetCell(0, 0, 0, NotePeriod("C-1"), 1, 0, 0).SetCell(0, 1, 0, NotePeriod("E-1"), 1, 0, 0);
  expected.SetCell(0, 2, 0, NotePeriod("G-2"), 1, 0, 0).SetCell(0, 4, 0, NotePeriod("C-3"), 1, 0xF, 0);
  expected.SetCell(0, 0, 4, NotePeriod("D#3"), 1, 0, 0);
  const Bytes want = expected.Build();
  EXPECT_TRUE(t.WaitFor([&] { return dir.Read("six.mod") == want; }, 10)) << t.Screen();
  // Nothing is left unsaved: Exit asks nothing.
  EXPECT_TRUE(p.Exit()) << t.Screen();
}

}  // namespace
}  // namespace tw
