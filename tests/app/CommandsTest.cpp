#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>

#include "app/MainLoopSteps.h"
#include "app/Program.h"
#include "host/HeadlessHost.h"
#include "platform/UltrasoundCard.h"
#include "support/DefaultConfiguration.h"
#include "support/ModuleBuilder.h"
#include "support/RunningProgram.h"
#include "tui/ScreenPrimitives.h"

namespace tw {
namespace {

const std::string kBar = [] {
  std::string b = "   File  Edit  Play  Samples  Configuration";
  b.resize(80, ' ');
  return b;
}();

// The program on the headless host, with its state in reach while it is paused.
struct Running : test::RunningProgram {
  std::vector<uint8_t> module;
  UltrasoundCard* card = nullptr;

  explicit Running(bool withModule = true, bool withCard = false, std::vector<uint8_t> custom = {}) {
    if (withCard) {
      auto c = std::make_unique<UltrasoundCard>([this] { return host.clock().Now(); }, 0x240, 1024);
      card = c.get();
      host.pc().InstallCard(std::move(c));
    }
    if (withModule) {
      test::ModuleBuilder b;
      b.SetTitle("Menu test").SetSample(1, "one", 40, 0, 64, 0, 1).SetSample(2, "two", 20, 0, 48, 0, 1);
      b.SetCell(0, 0, 0, 428, 2, 0, 0);  // sample 2 is used (Current Instrument plays it), 1 is not
      module = custom.empty() ? b.Build() : custom;
      dir.Write("SONG.MOD", module);
    }
    const std::string tail = withModule ? "SONG.MOD" : "";
    StartWatched(tail);
  }
  int Refusals() const {
    int n = 0;
    std::vector<HeardTone> t = host.Beeps();
    for (size_t i = 0; i + 1 < t.size(); ++i)
      if (std::abs(t[i].frequency - 700) < 2 && std::abs(t[i + 1].frequency - 880) < 2) ++n;
    return n;
  }
};

TEST(Commands, EditMenuChoosesTheActivePane) {
  Running r;
  ASSERT_NE(r.app.load(), nullptr);
  EXPECT_EQ(r.State().view.activePane, kPatternsPane);
  struct Case {
    const char* letters;
    int pane;
  };
  for (const Case& c : {Case{"es", kSequencePane}, Case{"ei", kInstrumentsPane}, Case{"ep", kPatternsPane}}) {
    r.Menu(c.letters);
    EXPECT_EQ(r.State().view.activePane, c.pane) << c.letters;
    EXPECT_EQ(r.State().lastMenu, 2);
    EXPECT_EQ(r.host.Text(1), kBar);
    EXPECT_EQ(r.host.Attr(1, 10), 0x70);  // the bar is plain again
  }
}

TEST(Commands, SamplesMenuMakesTheInstrumentsPaneActiveEvenWithoutAChoice) {
  Running r;
  r.Menu("s\x1b");
  EXPECT_EQ(r.State().lastMenu, 4);
  EXPECT_EQ(r.State().view.activePane, kInstrumentsPane);
  // A command that ends at its first question does the same.
  r.Menu("ep");
  ASSERT_EQ(r.State().view.activePane, kPatternsPane);
  r.host.Key(KeyCode::F10);
  r.host.Type("s");
  r.host.Key(KeyCode::Down);  // "Erase Current Sample"
  r.host.Type("\r");
  r.host.RunFor(0.5);
  r.host.Type("n");
  r.host.RunFor(1.0);
  EXPECT_EQ(r.State().view.activePane, kInstrumentsPane);
}

TEST(Commands, ExitThroughArrowsAndEnterDeletesTheWorkingCopyAndReturnsZero) {
  Running r;
  ASSERT_TRUE(r.dir.Exists("TARNWICK.$$$"));
  r.host.Key(KeyCode::F10);
  r.host.Key(KeyCode::Enter);  // File opens at "New"
  r.host.Key(KeyCode::Up);     // wraps to "Exit"
  r.host.Key(KeyCode::Enter);
  EXPECT_EQ(r.host.Finish(10), 0);
  EXPECT_FALSE(r.dir.Exists("TARNWICK.$$$"));
  EXPECT_TRUE(r.dir.Exists("SONG.MOD"));
  EXPECT_EQ(r.host.Text(1), std::string(80, ' '));
  EXPECT_EQ(r.host.Attr(1, 1), 0x07);
}

TEST(Commands, RepaintScreenRedrawsWhatWasScribbledOver) {
  Running r;
  const std::string desk = r.host.Text(48);
  const uint8_t deskAttr = r.host.Attr(48, 40);
  r.host.Inject([](Pc& pc) { PutText(pc, std::string(80, 'x'), 48, 1, 0x4F); });
  r.host.RunFor(0.1);
  ASSERT_EQ(r.host.Char(48, 40), 'x');
  r.Menu("cr");
  EXPECT_EQ(r.host.Text(48), desk);
  EXPECT_EQ(r.host.Attr(48, 40), deskAttr);
}

TEST(Commands, HexModeToggleTwiceComesBack) {
  Running r;
  EXPECT_EQ(r.State().config.hexMode, 0);
  r.Menu("ch");
  EXPECT_EQ(r.State().config.hexMode, -1);
  r.Menu("ch");
  EXPECT_EQ(r.State().config.hexMode, 0);
}

TEST(Commands, DosShellRunsTheShellAndRedraws) {
  Running r;
  r.host.Inject([](Pc& pc) { PutText(pc, std::string(80, 'x'), 48, 1, 0x4F); });
  r.Menu("fd");
  ASSERT_EQ(r.host.ShellsRun().size(), 1u);
  EXPECT_EQ(r.host.ShellsRun()[0], Dos::ShellProgram());
  EXPECT_EQ(r.host.Text(1), kBar);
  EXPECT_EQ(r.host.Char(48, 40), 0xB0);
  EXPECT_FALSE(r.host.Finished());
  EXPECT_TRUE(r.dir.Exists("TARNWICK.$$$"));  // the song is left as it is
}

TEST(Commands, SaveCopiesTheWorkingCopyOntoTheModule) {
  Running r;
  std::filesystem::remove(r.dir / "SONG.MOD");
  r.Menu("fs");
  ASSERT_TRUE(r.dir.Exists("SONG.MOD"));
  EXPECT_EQ(r.dir.Read("SONG.MOD"), r.module);
}

TEST(Commands, NewGivesTheEmptySong) {
  Running r;
  r.Menu("fn");
  EXPECT_EQ(r.State().song.moduleFileName, "NONAME.MOD");
  EXPECT_EQ(r.State().song.fileSize, 2108) << "the working copy's size";
  EXPECT_EQ(r.State().song.sampleCount, 0);
}

TEST(Commands, SaveConfigurationWritesTheFileAndResetBringsBackTheDefaults) {
  Running r;
  r.dir.Write("TARNWICK.CFG", std::string(""));
  r.Menu("ch");  // hex on
  r.Menu("cs");
  std::vector<uint8_t> written = r.dir.Read("TARNWICK.CFG");
  EXPECT_FALSE(written.empty());
  EXPECT_EQ(ParseConfiguration(std::string(written.begin(), written.end())).hexMode, -1);
  r.Menu("cr");
  r.host.Key(KeyCode::F10);
  r.host.Type("c");
  for (int i = 0; i < 5; ++i) r.host.Key(KeyCode::Down);  // Window, Screen, Hex, True, (separator) Reset
  r.host.Type("\r");
  r.host.RunFor(1.0);
  EXPECT_EQ(r.State().config.hexMode, 0);
}

TEST(Commands, SaveConfigurationThatFailsNamesTheFileInItsBox) {
  Running r;
  std::filesystem::remove(r.dir / "TARNWICK.CFG");
  std::filesystem::create_directory(r.dir / "TARNWICK.CFG");
  r.Menu("cs");
  std::string screen;
  for (int row = 10; row <= 14; ++row) screen += r.host.Text(row) + "\n";
  EXPECT_NE(screen.find("Path/File access error"), std::string::npos) << screen;
  EXPECT_NE(screen.find("TARNWICK.CFG"), std::string::npos) << screen;
  r.host.Key(KeyCode::Enter);
  r.host.RunFor(0.3);
  EXPECT_TRUE(std::filesystem::is_directory(r.dir / "TARNWICK.CFG"));
}

TEST(Commands, F10F9AndHeldAltOpenTheBarAndAltLetterOpensItsMenu) {
  Running r;
  const std::string row3 = r.host.Text(3);
  for (KeyCode key : {KeyCode::F10, KeyCode::F9}) {
    r.host.Key(key);
    r.host.RunFor(0.2);
    EXPECT_EQ(r.host.Attr(1, 5), 0x07);  // "File" highlighted on the bar, no pull-down yet
    EXPECT_EQ(r.host.Text(3), row3);
    r.host.Type("\x1b");
    r.host.RunFor(0.2);
    EXPECT_EQ(r.host.Attr(1, 5), 0x70);
  }

  r.host.AltKey('c');
  r.host.RunFor(0.2);
  EXPECT_EQ(r.host.Text(3).substr(30, 16), " Repaint screen ");
  EXPECT_EQ(r.host.Attr(3, 33), 0x07);
  r.host.Type("\x1b");
  r.host.RunFor(0.2);
  EXPECT_EQ(r.State().lastMenu, 5);

  r.host.SetAlt(true);
  r.host.RunFor(0.2);
  EXPECT_EQ(r.host.Attr(1, 5), 0x07);
  r.host.AltKey('e');  // the letter comes while Alt is still down
  r.host.SetAlt(false);
  r.host.Type("i");  // Edit > Instruments
  r.host.RunFor(0.5);
  EXPECT_EQ(r.State().lastMenu, 2);
  EXPECT_EQ(r.State().view.activePane, kInstrumentsPane);
  EXPECT_EQ(r.host.Attr(1, 5), 0x70);
  r.host.RunFor(0.5);  // Alt is up: the bar stays closed
  EXPECT_EQ(r.host.Attr(1, 5), 0x70);

  // An Alt key whose letter is no title's opens the bar and the letter is refused.
  int before = r.Refusals();
  r.host.AltKey('q');
  r.host.RunFor(0.3);
  EXPECT_EQ(r.Refusals(), before + 1);
  EXPECT_EQ(r.host.Attr(1, 5), 0x07);
  r.host.Type("\x1b");
  r.host.RunFor(0.2);
  EXPECT_FALSE(r.host.Finished());
}

TEST(Commands, AClickOnTheBarOpensTheMenuUnderIt) {
  Running r;
  r.host.MouseMove(1, 11);
  r.host.MousePress(1, 11);
  r.host.MouseRelease(1, 11);
  r.host.RunFor(0.5);
  EXPECT_EQ(r.host.Text(3).substr(8, 10), "\xB3 Patterns");
  EXPECT_EQ(r.host.Attr(3, 12), 0x07);
  r.host.Click(5, 14);  // Edit > Instruments
  r.host.RunFor(1.0);
  EXPECT_EQ(r.State().lastMenu, 2);
  EXPECT_EQ(r.State().view.activePane, kInstrumentsPane);
  EXPECT_EQ(r.host.Attr(1, 11), 0x70);
}


int DialogBeeps(const HeadlessHost& host) {
  int n = 0;
  for (const HeardTone& t : host.Beeps())
    if (std::abs(t.frequency - 550) < 2) ++n;
  return n;
}

TEST(Commands, SampleCommandsWithNothingToWorkOnBeepOrSaySo) {
  Running r;
  r.Menu("sn");  // Search for Next Match before any search
  EXPECT_EQ(DialogBeeps(r.host), 1);
  r.Menu("ss");  // sample 1 is in no cell of the song
  EXPECT_NE(r.host.Text(25).find("Sample 01 is not used."), std::string::npos) << r.host.Text(25);
  r.host.Type(" ");
  r.host.RunFor(0.5);
  EXPECT_EQ(r.host.Text(25).find("is not used"), std::string::npos);
  r.Menu("sn");  // a search that found nothing leaves nothing to go on from
  EXPECT_EQ(DialogBeeps(r.host), 2);
  r.host.Key(KeyCode::Down);
  r.host.Key(KeyCode::Down);  // sample 3: empty
  r.Menu("sw");  // nothing to write: said, and no dialog
  EXPECT_NE(r.host.Text(25).find("Sample 03 is empty."), std::string::npos) << r.host.Text(25);
  EXPECT_EQ(r.host.Text(15).find("Write Sample"), std::string::npos);
  r.host.Type(" ");
  r.host.RunFor(0.5);
  // Erasing the empty sample asks nothing and changes nothing: no edit to undo.
  r.Menu("se");
  EXPECT_NE(r.host.Text(25).find("Sample 03 is empty."), std::string::npos) << r.host.Text(25);
  r.host.Type(" ");
  r.host.RunFor(0.5);
  EXPECT_FALSE(r.State().history.CanUndo());
  EXPECT_FALSE(r.State().workingCopy.Changed());
  EXPECT_EQ(r.dir.Read("TARNWICK.$$$"), r.module);
  // Current Instrument of a sample no note uses plays nothing and says so.
  r.host.Key(KeyCode::Up);
  r.host.Key(KeyCode::Up);
  r.Menu("pi");
  EXPECT_NE(r.host.Text(25).find("Sample 01 is not used."), std::string::npos) << r.host.Text(25);
  r.host.Type(" ");
  r.host.RunFor(0.5);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

bool ScreenShows(const HeadlessHost& h, const std::string& text) {
  for (int r = 1; r <= 50; ++r)
    if (h.Text(r).find(text) != std::string::npos) return true;
  return false;
}

// A sample too large for the card is told of once, when the module opens:
// an Erase, or an Undo, of another sample reloads the card without asking again.
TEST(Commands, ReloadingTheCardAfterAnEditTellsOnlyOfTheSampleItTouched) {
  test::ModuleBuilder b;
  b.SetTitle("Big").SetSample(1, "big", 20000, 0, 64, 0, 1).SetSample(2, "two", 40, 0, 64, 0, 1);
  Running r(true, true, b.Build());
  ASSERT_TRUE(ScreenShows(r.host, "Sample 1 loo large.  Not loaded.")) << r.host.Text(25);
  r.host.Type(" ");
  r.host.RunFor(0.5);
  ASSERT_FALSE(ScreenShows(r.host, "loo large"));
  r.Menu("ei");
  r.host.Key(KeyCode::Down);  // sample 2
  r.host.RunFor(0.2);
  r.Menu("se");
  ASSERT_TRUE(ScreenShows(r.host, "Erase sample 02?  (Y/N)"));
  r.host.Type("y");
  r.host.RunFor(1.0);
  EXPECT_FALSE(ScreenShows(r.host, "loo large"));
  EXPECT_EQ(r.State().song.samples[2].length, 0);
  r.host.Type("\x15");  // Ctrl+U: the erase undone, the card reloaded
  r.host.RunFor(1.0);
  EXPECT_FALSE(ScreenShows(r.host, "loo large"));
  EXPECT_EQ(r.State().song.samples[2].length, 40);
  EXPECT_EQ(r.dir.Read("TARNWICK.$$$"), r.module);
}

// Configuration > True Playback (hot letter T) flips its check mark and Save
// keeps it as the fourth line; Reset turns it off.
TEST(Commands, TruePlaybackIsACheckItemKeptByTheConfiguration) {
  Running r;
  r.Menu("ct");
  EXPECT_TRUE(r.State().config.TrueOn());
  EXPECT_EQ(r.State().menuTable.At(5).Item(6).check, 1);
  // The open menu shows the mark (character 7) before the item.
  r.host.Key(KeyCode::F10);
  r.host.Type("c");
  r.host.RunFor(0.3);
  EXPECT_EQ(r.host.Text(8).substr(30, 15), "\x07True Playback ");
  r.host.Type("\x1b\x1b");
  r.host.RunFor(0.3);
  r.Menu("cs");
  std::vector<uint8_t> written = r.dir.Read("TARNWICK.CFG");
  EXPECT_EQ(std::string(written.begin(), written.end()), test::kDefaultConfig + "-1\r\n");
  r.host.Key(KeyCode::F10);
  r.host.Type("c");
  for (int i = 0; i < 5; ++i) r.host.Key(KeyCode::Down);  // to Reset Configuration
  r.host.Type("\r");
  r.host.RunFor(1.0);
  EXPECT_FALSE(r.State().config.TrueOn());
  EXPECT_EQ(r.State().menuTable.At(5).Item(6).check, -1);
  r.Menu("ct");
  r.Menu("ct");
  EXPECT_FALSE(r.State().config.TrueOn());
  EXPECT_EQ(r.State().menuTable.At(5).Item(6).check, -1);
}

// With True Playback on, every Play mode plays through it: channel 1 is on
// the left from the start, where the song player leaves every voice in the middle.
TEST(Commands, EveryPlayModeGoesToTruePlaybackWhenItIsOn) {
  for (const bool trueOn : {false, true}) {
    for (const char* item : {"pe", "pp", "pi", "ps"}) {
      SCOPED_TRACE(std::string(item) + (trueOn ? " true" : " song player"));
      Running r(true, true);
      if (trueOn) r.Menu("ct");
      if (std::string(item) == "pi") {
        r.Menu("ei");  // the Instruments pane, and in it sample 2
        r.host.Key(KeyCode::Down);
        r.host.RunFor(0.2);
      }
      r.Menu(item);
      const int pan = r.card->Voice(0).pan;
      if (trueOn)
        EXPECT_LT(pan, 7);
      else
        EXPECT_EQ(pan, 7);
      r.host.Type("\x1b");
      r.host.RunFor(0.5);
    }
  }
}

}  // namespace
}  // namespace tw
