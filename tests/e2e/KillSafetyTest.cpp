// The program killed with SIGKILL at many moments: while it opens a module,
// while an edit dialog is open and while it saves. After every kill the user's
// module is whole, the old file or the new one and never a mix; the working
// copy left behind holds every edit accepted before the kill; and the next
// start offers it back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/ProgramOnPty.h"
#include "support/ModuleBuilder.h"
#include "support/TempDir.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using test::ProgramOnPty;
using test::ProgramOptions;
using test::TempDir;

// About a megabyte, so that opening and saving take long enough to be hit.
Bytes BigModule() {
  test::ModuleBuilder b;
  b.SetTitle("kill me");
  for (int slot = 1; slot <= 30; ++slot) b.SetSample(slot, "s" + std::to_string(slot), 16000, 0, 64, 0, 1);
  b.SetSongLength(2).SetOrder(0, 0).SetOrder(1, 1);
  for (int row = 0; row < 64; row += 4) b.SetCell(row % 2, row, 0, 428, static_cast<uint8_t>(1 + row % 30), 0, 0);
  return b.Build();
}

using test::WithTitle;

// Lets the program run on for a while, reading what it writes meanwhile: a
// program whose terminal is not read stops at its next write.
void RunOn(PtyTerminal& t, int milliseconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now())
    t.Pump(std::chrono::duration<double>(end - now).count());
}

// Half-written files of an interrupted save, beside the module.
int SaveLeftovers(const std::string& dir) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind(".tarnwick-save-", 0) == 0) ++n;
  return n;
}

struct Killed {
  TempDir dir;
  Bytes original = BigModule();

  Killed() {
    dir.Write("TARNWICK.CFG", test::kDefaultConfig);
    dir.Write("song.mod", original);
  }
  std::unique_ptr<ProgramOnPty> Start() {
    ProgramOptions o;
    o.args = {"song.mod"};
    return std::make_unique<ProgramOnPty>(dir.Path(), o);
  }
  void Kill(ProgramOnPty& p) {
    p.Term().Kill(SIGKILL);
    auto exit = p.Term().WaitExit(10);
    ASSERT_TRUE(exit.has_value());
    EXPECT_TRUE(exit->signaled);
  }
  // Edit > Song Title..., the title typed and accepted.
  void AcceptTitle(ProgramOnPty& p, const std::string& title) {
    OpenTitleDialog(p);
    p.Type(title);
    p.Term().SendKey(PtyKey::Enter);
    ASSERT_TRUE(p.Term().WaitFor([&] { return p.InfoPanel().find(title) != std::string::npos; }, 10))
        << p.Term().Screen();
    p.Term().WaitQuiet(0.2);
  }
  void OpenTitleDialog(ProgramOnPty& p) {
    p.Menu('e', 't');
    ASSERT_TRUE(p.Term().WaitForText("Edit Song Title", 10)) << p.Term().Screen();
  }
  // The next start finds the working copy, asks, and shows it on "Y" with
  // the title it holds under the module's name (the copy remembers it); then,
  // when asked, saves it there before it exits: a module the cut-off save
  // had already replaced is asked about first.
  void NextStartOffersBackup(const std::string& title, const Bytes* save = nullptr) {
    auto p = Start();
    ASSERT_TRUE(p->Term().WaitForText("Backup file found.  Load? (Y/N)", 15)) << p->Term().Screen();
    p->Term().Send("y");
    ASSERT_TRUE(p->WaitMainScreen()) << p->Term().Screen();
    EXPECT_NE(p->InfoPanel().find("song.mod"), std::string::npos) << p->InfoPanel();
    EXPECT_NE(p->InfoPanel().find(title), std::string::npos) << p->InfoPanel();
    if (save) {
      // Unless the cut-off save had already replaced the module but not yet
      // noted it, nothing is asked.
      const bool replaced = dir.Read("song.mod") != original;
      const char* question = "File changed on disk.  Overwrite? (Y/N)";
      p->Menu('f', 's');
      p->Term().WaitFor([&] { return p->Term().ScreenContains(question) || p->MainScreen(); }, 10);
      p->Term().WaitQuiet(0.5);
      if (p->Term().ScreenContains(question)) {
        EXPECT_TRUE(replaced) << "asked about a module nobody changed";
        p->Term().Send("y");
      }
      ASSERT_TRUE(p->Term().WaitFor([&] { return dir.Read("song.mod") == *save; }, 10));
      ASSERT_TRUE(p->WaitMainScreen()) << p->Term().Screen();
    }
    // What came back from the backup was never saved: Exit asks first.
    auto exit = save ? p->Exit() : p->ExitDiscardingEdits();
    ASSERT_TRUE(exit.has_value()) << p->Term().Screen();
  }
};

// How long this machine takes from the start to the main screen: the kills
// while opening are spread over that time and a little more.
int OpeningMilliseconds() {
  Killed k;
  auto started = std::chrono::steady_clock::now();
  auto p = k.Start();
  EXPECT_TRUE(p->WaitMainScreen()) << p->Term().Screen();
  const auto opening = std::chrono::steady_clock::now() - started;
  EXPECT_TRUE(p->Exit().has_value());
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(opening).count());
}

// Each case kills at its own share of the opening (in twentieths of 1.2 times
// it), so the cases run side by side.
class KillSafetyDuringOpen : public ::testing::TestWithParam<int> {};

TEST_P(KillSafetyDuringOpen, LeavesTheModuleAndAWholeCopyOrNone) {
  const int opening = OpeningMilliseconds();
  const int delay = GetParam() * std::max(1, opening * 6 / 5 / 20);
  SCOPED_TRACE("killed " + std::to_string(delay) + " ms after the start");
  Killed k;
  {
    auto p = k.Start();
    RunOn(p->Term(), delay);
    k.Kill(*p);
  }
  EXPECT_EQ(k.dir.Read("song.mod"), k.original);
  // The working copy is claimed empty at start, then filled whole or not at
  // all; an empty one is no backup and is not offered.
  const bool withCopy = k.dir.Exists("TARNWICK.$$$") && !k.dir.Read("TARNWICK.$$$").empty();
  if (withCopy) {
    EXPECT_EQ(k.dir.Read("TARNWICK.$$$"), k.original);
    k.NextStartOffersBackup("kill me");
  }
  EXPECT_EQ(k.dir.Read("song.mod"), k.original);
  std::printf("opening took %d ms; killed %d ms after the start, working copy %s\n", opening, delay,
              withCopy ? "already made" : "not yet made");
}

INSTANTIATE_TEST_SUITE_P(Kill, KillSafetyDuringOpen, ::testing::Range(0, 21),
                         [](const ::testing::TestParamInfo<int>& share) {
                           return "At" + std::to_string(share.param * 6) + "PercentOfTheOpening";
                         });

// The sweep reaches past the working copy: killed on the main screen, the
// program leaves a whole copy, and the next start offers it.
TEST(KillSafety, OnTheMainScreenLeavesTheWorkingCopyToOffer) {
  Killed k;
  {
    auto p = k.Start();
    ASSERT_TRUE(p->WaitMainScreen()) << p->Term().Screen();
    k.Kill(*p);
  }
  EXPECT_EQ(k.dir.Read("song.mod"), k.original);
  ASSERT_TRUE(k.dir.Exists("TARNWICK.$$$"));
  EXPECT_EQ(k.dir.Read("TARNWICK.$$$"), k.original);
  k.NextStartOffersBackup("kill me");
}

std::string DelayName(const ::testing::TestParamInfo<int>& delay) {
  return "After" + std::to_string(delay.param) + "ms";
}

class KillSafetyDuringAnEditDialog : public ::testing::TestWithParam<int> {};

TEST_P(KillSafetyDuringAnEditDialog, KeepsTheFileAndTheFirstEdit) {
  const int delay = GetParam();
  SCOPED_TRACE("killed " + std::to_string(delay) + " ms into the second title edit");
  Killed k;
  {
    auto p = k.Start();
    ASSERT_TRUE(p->WaitMainScreen()) << p->Term().Screen();
    k.AcceptTitle(*p, "First edit");
    k.OpenTitleDialog(*p);
    p->Term().Send("Never accep");
    RunOn(p->Term(), delay);
    k.Kill(*p);
  }
  EXPECT_EQ(k.dir.Read("song.mod"), k.original);
  EXPECT_EQ(k.dir.Read("TARNWICK.$$$"), WithTitle(k.original, "First edit"));
  k.NextStartOffersBackup("First edit");
  EXPECT_EQ(k.dir.Read("song.mod"), k.original);
}

INSTANTIATE_TEST_SUITE_P(Kill, KillSafetyDuringAnEditDialog, ::testing::Range(0, 201, 50), DelayName);

class KillSafetyDuringSave : public ::testing::TestWithParam<int> {};

TEST_P(KillSafetyDuringSave, LeavesTheOldFileOrTheNewOneWhole) {
  const int delay = GetParam();
  const Bytes edited = WithTitle(BigModule(), "Saved edit");
  // Counted from the moment "Saving module..." shows: the copy runs then.
  SCOPED_TRACE("killed " + std::to_string(delay) + " ms into File > Save");
  Killed k;
  {
    auto p = k.Start();
    ASSERT_TRUE(p->WaitMainScreen()) << p->Term().Screen();
    k.AcceptTitle(*p, "Saved edit");
    p->Term().SendAlt('f');
    p->Term().WaitQuiet(0.3);
    p->Term().Send("s");
    p->Term().WaitFor([&] { return p->Term().ScreenContains("Saving module..."); }, 5);
    RunOn(p->Term(), delay);
    k.Kill(*p);
  }
  Bytes module = k.dir.Read("song.mod");
  if (module != k.original) {
    EXPECT_EQ(module, edited) << "the module is neither the old file nor the new one";
  }
  const int leftovers = SaveLeftovers(k.dir.Path());
  EXPECT_EQ(k.dir.Read("TARNWICK.$$$"), edited);
  // The next save in the directory clears away what the cut-off one left.
  k.NextStartOffersBackup("Saved edit", &edited);
  EXPECT_EQ(k.dir.Read("song.mod"), edited);
  EXPECT_FALSE(k.dir.Exists("NONAME.MOD"));
  EXPECT_EQ(SaveLeftovers(k.dir.Path()), 0);
  std::printf("killed %d ms into a save: %s file, interrupted writes left %d\n", delay,
              module == k.original ? "old" : "new", leftovers);
}

INSTANTIATE_TEST_SUITE_P(Kill, KillSafetyDuringSave, ::testing::Range(0, 46, 3), DelayName);

}  // namespace
}  // namespace tw
