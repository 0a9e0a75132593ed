/*
 * Runs the whole program on a simulated PC in a temporary directory and checks how it starts from
 * the files found there: the configuration TARNWICK.CFG, the backup TARNWICK.$$$ and a module
 * named as argument. A test prepares the files and the current directory before Start, then sends
 * keys and lets time pass before it reads the screen. A run ends either through the File menu and
 * Finish, which yields the exit code, or by Stop without the menu.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/Program.h"
#include "host/HeadlessHost.h"
#include "support/DefaultConfiguration.h"
#include "support/ModuleBuilder.h"
#include "support/TempDir.h"

namespace tw {
namespace {

using test::TempDir;

// 78 double-line characters between two brackets fill an 80-column row; finding it on row 6 is how
// the tests recognise the version screen.
const std::string kVersionBar = "[" + std::string(78, '\xCD') + "]";

// Rows are joined with nothing between them, so a match may also run from the end of one row into
// the next.
std::string Screen(const HeadlessHost& h) {
  std::string s;
  for (int r = 1; r <= 50; ++r) s += h.Text(r);
  return s;
}

bool Contains(const HeadlessHost& h, const std::string& text) { return Screen(h).find(text) != std::string::npos; }

// Counts tones within 5 Hz of 550 and leaves out sounds of other pitches.
int DialogBeeps(const HeadlessHost& h) {
  int n = 0;
  for (const HeardTone& t : h.Beeps())
    if (std::abs(t.frequency - 550) < 5) ++n;
  return n;
}

std::string Text(const TempDir& dir, const std::string& name) {
  auto b = dir.Read(name);
  return {b.begin(), b.end()};
}

// The tests search the screen for the title to tell which song was loaded.
std::vector<uint8_t> Module(const std::string& title) {
  test::ModuleBuilder b;
  b.SetTitle(title).SetSample(1, "one", 40, 0, 64, 0, 1);
  return b.Build();
}

// F10 opens the menu bar, the first letter picks a menu and the second a command. The pause lets
// the command finish before the caller checks its effect.
void Menu(HeadlessHost& h, const std::string& letters) {
  h.Key(KeyCode::F10);
  h.Type(letters);
  h.RunFor(1.0);
}

TEST(StartupTest, FirstStartShowsTheVersionScreenAndASavedConfigurationEndsThat) {
  TempDir dir;
  {
    HeadlessHost h;
    h.pc().dos.ChangeDirectory(dir.Path());
    h.Start([](Pc& pc) { return RunProgram(pc, ""); });
    h.RunFor(1.0);
    EXPECT_EQ(h.Text(6), kVersionBar);
    EXPECT_TRUE(Contains(h, "version 1.0"));
    h.Key(KeyCode::Escape);
    h.RunFor(0.5);
    EXPECT_NE(h.Text(6), kVersionBar);
    EXPECT_EQ(h.Text(1).substr(0, 10), "   File  E");
    EXPECT_FALSE(dir.Exists("TARNWICK.CFG"));  // nothing is written without asking
    Menu(h, "cs");                              // Configuration > Save Configuration
    EXPECT_EQ(Text(dir, "TARNWICK.CFG"), test::kDefaultConfig);
    Menu(h, "fx");
    EXPECT_EQ(h.Finish(5), 0);
  }
  // A second start in the same directory, which now holds the saved configuration.
  HeadlessHost h;
  h.pc().dos.ChangeDirectory(dir.Path());
  h.Start([](Pc& pc) { return RunProgram(pc, ""); });
  h.RunFor(1.0);
  EXPECT_NE(h.Text(6), kVersionBar);
  EXPECT_FALSE(Contains(h, "version 1.0"));
  EXPECT_EQ(h.Text(1).substr(0, 10), "   File  E");
  h.Stop();
}

TEST(StartupTest, ResetConfigurationThenExitLeavesTheFileAlone) {
  TempDir dir;
  const std::string custom = "1,2,3\r\n4,5,6,7,-1\r\n3,2,3,52,45,17\r\n";
  dir.Write("TARNWICK.CFG", custom);
  HeadlessHost h;
  h.pc().dos.ChangeDirectory(dir.Path());
  h.Start([](Pc& pc) { return RunProgram(pc, ""); });
  h.RunFor(1.0);
  EXPECT_EQ(h.Attr(42, 49), 1);  // the desk in the file's fill colour
  h.Key(KeyCode::F10);
  h.Type("c");
  h.Key(KeyCode::Up);  // wraps to "Save Configuration"
  h.Key(KeyCode::Up);  // "Reset Configuration"
  h.Key(KeyCode::Enter);
  h.RunFor(1.0);
  // The same cell now has the default fill colour, so the reset took effect in the running
  // program; the last check shows that neither the reset nor the exit wrote it to the file.
  EXPECT_EQ(h.Attr(42, 49), 31);
  Menu(h, "fx");
  EXPECT_EQ(h.Finish(5), 0);
  EXPECT_EQ(Text(dir, "TARNWICK.CFG"), custom);
}

TEST(StartupTest, BackupQuestionTakesLowerCaseYAndIgnoresTheArgument) {
  TempDir dir;
  dir.Write("TARNWICK.CFG", test::kDefaultConfig);
  dir.Write("TARNWICK.$$$", Module("from the backup"));
  dir.Write("ARG.MOD", Module("the argument"));
  HeadlessHost h;
  h.pc().dos.ChangeDirectory(dir.Path());
  h.Start([](Pc& pc) { return RunProgram(pc, "ARG.MOD"); });
  h.RunFor(1.0);
  EXPECT_TRUE(Contains(h, "Backup file found.  Load? (Y/N)"));
  EXPECT_FALSE(h.CursorVisible());
  h.Type("q");
  h.Key(KeyCode::Enter);
  h.Key(KeyCode::Down);
  h.RunFor(1.0);
  // One beep for each refused key: q, Enter and Down.
  EXPECT_EQ(DialogBeeps(h), 3);
  EXPECT_TRUE(Contains(h, "Backup file found.  Load? (Y/N)"));
  h.Type("y");
  h.RunFor(1.0);
  EXPECT_FALSE(Contains(h, "Backup file found."));
  // The backup opens as NONAME.MOD and does not take over the argument's name.
  EXPECT_EQ(h.Text(49).substr(12, 10), "NONAME.MOD");
  EXPECT_TRUE(Contains(h, "from the backup"));
  EXPECT_FALSE(Contains(h, "the argument"));
  EXPECT_TRUE(dir.Exists("TARNWICK.$$$"));
  h.Stop();
}

TEST(StartupTest, BackupQuestionNoDeletesTheCopyAndOpensTheArgument) {
  TempDir dir;
  dir.Write("TARNWICK.CFG", test::kDefaultConfig);
  dir.Write("TARNWICK.$$$", Module("from the backup"));
  dir.Write("ARG.MOD", Module("the argument"));
  HeadlessHost h;
  h.pc().dos.ChangeDirectory(dir.Path());
  h.Start([](Pc& pc) { return RunProgram(pc, "ARG.MOD"); });
  h.RunFor(1.0);
  ASSERT_TRUE(Contains(h, "Backup file found.  Load? (Y/N)"));
  h.Type("N");
  h.RunFor(1.0);
  EXPECT_EQ(h.Text(49).substr(12, 7), "ARG.MOD");
  EXPECT_TRUE(Contains(h, "the argument"));
  // The old copy was deleted; the one there now is the argument's.
  EXPECT_EQ(dir.Read("TARNWICK.$$$"), Module("the argument"));
  // The first run has to end before its working copy is replaced for the second one.
  h.Stop();

  // Without an argument, N leaves the working copy holding the new song.
  dir.Write("TARNWICK.$$$", Module("from the backup"));
  HeadlessHost again;
  again.pc().dos.ChangeDirectory(dir.Path());
  again.Start([](Pc& pc) { return RunProgram(pc, ""); });
  again.RunFor(1.0);
  again.Type("n");
  again.RunFor(1.0);
  // A new song encoded here gives the exact bytes the working copy must hold.
  Song empty;
  NewSong(empty);
  EXPECT_EQ(dir.Read("TARNWICK.$$$"), EncodeSongFile(empty));
  EXPECT_EQ(again.Text(49).substr(12, 10), "NONAME.MOD");
  again.Stop();
}

}  // namespace
}  // namespace tw
