// Bad input of every kind, given to the real program on a terminal: each case
// shows the box a person would see (its message names the error number) or the
// damaged module as far as it can be read, the program carries on, File > Exit
// ends it normally, and no file was changed that should not have been.
#include <gtest/gtest.h>

#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e/ProgramOnPty.h"
#include "support/Corpus.h"
#include "support/ModuleBuilder.h"
#include "support/TempDir.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using test::ModuleBuilder;
using test::ProgramOnPty;
using test::ProgramOptions;
using test::TempDir;

// Three patterns of notes and two samples: a module worth damaging.
ModuleBuilder Song() {
  // Tests that damage this song rely on its layout: 1084 bytes of header, three patterns of 1024
  // bytes each, then the sample data from byte 4156 on.
  ModuleBuilder b;
  b.SetTitle("bad input").SetSample(1, "lead", 2000, 0, 64, 0, 1).SetSample(2, "bass", 1500, 0, 48, 100, 1000);
  b.SetSongLength(3).SetOrder(0, 0).SetOrder(1, 1).SetOrder(2, 2);
  // The period index moves on by one with each pattern, so row 0 takes entries 0, 1 and 2 in turn,
  // and the remainder keeps it below 36: row 36 of pattern 0 is back at entry 0.
  for (int p = 0; p < 3; ++p)
    for (int row = 0; row < 64; row += 2) b.SetCell(p, row, row % 4, test::kModPeriods[static_cast<size_t>((row + p) % 36)], static_cast<uint8_t>(1 + row % 2), 0, 0);
  return b;
}

void Write(const std::string& path, const std::vector<uint8_t>& bytes) { test::WriteFile(path, bytes); }

// The information panel and everything else on screen with runs of blanks
// made single, so wrapped or padded text can be searched for.
std::string Squeezed(PtyTerminal& t) {
  std::string out;
  for (int r = 1; r <= t.Rows(); ++r) {
    // The blank added to each row keeps the last word of one row apart from the first of the next.
    // A blank is copied only after a non-blank, so "at  " above "  least" gives "at least", and
    // leading blanks vanish.
    for (char c : t.Text(r) + " ")
      if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
  }
  return out;
}

std::string Panel(ProgramOnPty& p) { return p.InfoPanel(); }

// Ends with Escape so that callers can open another menu or wait for the main screen straight
// after it.
void PlayAWhile(ProgramOnPty& p) {
  p.Menu('p', 'e');  // Play > Entire Song
  p.Term().WaitQuiet(0.3, 2.0);
  p.Term().SendKey(PtyKey::Escape);
  p.Term().WaitQuiet(0.3);
}

// One row of the matrix. BadModule uses the fields in this order: setup, module, errorNumber,
// notice, panelShows, screenShows, use; a field left at 0, empty or nullptr skips its step.
struct ModuleCase {
  const char* name;
  // Runs before the directory is recorded, so whatever it creates counts as a user file that must
  // survive unchanged.
  std::function<void(const std::string& dir)> setup;
  std::string module;       // the command line's module name
  int errorNumber;          // the box shown at start, 0 for none
  std::string notice;       // a message each skipped sample shows and a key dismisses, "" for none
  std::vector<std::string> panelShows;  // texts of the information panel afterwards
  std::string screenShows;  // text elsewhere on screen afterwards, "" for no check
  std::function<void(ProgramOnPty&)> use;  // what the person does next
};

// GoogleTest finds this by argument lookup and prints the case's name; without it a failure would
// show the struct as raw bytes.
void PrintTo(const ModuleCase& c, std::ostream* os) { *os << c.name; }

const std::vector<ModuleCase>& ModuleCases() {
  // Where the numbers come from: 600 bytes hold the title (20) and 19 whole sample records of 30,
  // so both samples are counted, but the song length at offset 950 is missing and reads as 0.
  // Cutting at 1084 + 1500 = 2584 keeps one whole pattern and 476 bytes of the second, yet the
  // panel must still report three.
  static const std::vector<ModuleCase> cases = {
      {"MissingModule", [](const std::string&) {}, "nothere.mod", 53, "", {"NONAME.MOD", "Song Length: 1"}, "", nullptr},
      {"DirectoryAsModule", [](const std::string& d) { fs::create_directory(d + "/songs.mod"); }, "songs.mod", 53, "",
       {"NONAME.MOD"}, "", nullptr},
      {"EmptyFile", [](const std::string& d) { Write(d + "/empty.mod", {}); }, "empty.mod", 0, "",
       {"File Size: 0", "Song Length: 0", "Total Patterns: 0", "Total Samples: 0"}, "", PlayAWhile},
      {"OneByteFile", [](const std::string& d) { Write(d + "/one.mod", {'M'}); }, "one.mod", 0, "",
       {"File Size: 1", "Song Length: 0"}, "", PlayAWhile},
      {"ShorterThanTheHeader", [](const std::string& d) { Write(d + "/short.mod", Song().Truncate(600).Build()); },
       "short.mod", 0, "", {"File Size: 600", "bad input", "Song Length: 0", "Total Samples: 2"}, "", PlayAWhile},
      {"ExtendedModuleFile",
       [](const std::string& d) {
         fs::copy_file(fs::path(TARNWICK_MODS_DIR) / "area1-game2.mod", d + "/area1-game2.mod");
       },
       "area1-game2.mod", 0, "area1-game2.mod is an XM module, not a MOD.", {"NONAME.MOD", "Song Length: 1"}, "",
       PlayAWhile},
      {"CutInThePatterns", [](const std::string& d) { Write(d + "/cut.mod", Song().Truncate(1084 + 1500).Build()); },
       "cut.mod", 0, "", {"Total Patterns: 3", "Song Length: 3", "File Size: 2584"}, "", PlayAWhile},
      {"CutInTheSampleData",
       [](const std::string& d) { Write(d + "/cut.mod", Song().Truncate(1084 + 3 * 1024 + 1000).Build()); },
       "cut.mod", 0, "", {"Total Patterns: 3", "Total Samples: 2"}, "",
       [](ProgramOnPty& p) {
         // The cut at 1084 + 3072 + 1000 leaves the patterns whole and only 1000 bytes of sample
         // data, so the shortened sample is also played by itself, not just through the song.
         PlayAWhile(p);
         p.Menu('s', 'p');  // Samples > Play Current Sample
         p.Term().WaitQuiet(0.3, 2.0);
       }},
      {"SongLength200", [](const std::string& d) { Write(d + "/long.mod", Song().SetSongLength(200).Build()); },
       "long.mod", 0, "", {"Song Length: 128"}, "", PlayAWhile},
      {"OrderEntriesAbove127",
       [](const std::string& d) {
         // Entries 200 and 128 point past the three patterns that SetPatternCount puts in the
         // file. The panel is expected to stop at 128 patterns rather than count up to 201, and
         // the song length stays 3.
         Write(d + "/order.mod", Song().SetOrder(1, 200).SetOrder(2, 128).SetPatternCount(3).Build());
       },
       "order.mod", 0, "", {"Total Patterns: 128", "Song Length: 3"}, "", PlayAWhile},
      {"SampleNumbersAbove31InCells",
       [](const std::string& d) {
         Write(d + "/cells.mod",
               Song().SetCell(0, 0, 0, 428, 90, 0, 0).SetCell(0, 0, 1, 428, 255, 0, 0).SetCell(0, 0, 2, 428, 40, 0, 0).Build());
       },
       "cells.mod", 0, "", {"Total Samples: 2"}, "??", PlayAWhile},
      {"SampleLengthsOf8000hWordsAndMore",
       [](const std::string& d) {
         // Lengths are in words, so these declare 65536, 32768 and 131070 bytes while 100 bytes of
         // data are supplied for each. Only one of the three is expected to count as loaded.
         Write(d + "/huge.mod", Song()
                                    .SetSample(1, "8000h", 0x8000, 0, 64, 0, 1, std::vector<uint8_t>(100))
                                    .SetSample(2, "4000h", 0x4000, 0, 64, 0, 1, std::vector<uint8_t>(100))
                                    .SetSample(3, "FFFFh", 0xFFFF, 0, 64, 0xFFFF, 0xFFFF, std::vector<uint8_t>(100))
                                    .Build());
       },
       "huge.mod", 0, "Sample 2 loo large.  Not loaded.", {"Total Samples: 1"}, "",
       [](ProgramOnPty& p) {
         PlayAWhile(p);
         p.Menu('s', 'p');  // Samples > Play Current Sample: sample 1, 8000h words
         p.Term().WaitQuiet(0.3, 2.0);
       }},
  };
  return cases;
}

class BadModule : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(BadModule, ShowsWhatCanBeShownAndChangesNothing) {
  const ModuleCase& c = GetParam();
  // Checked before setup runs, because copy_file throws when its source does not exist.
  if (std::string(c.name) == "ExtendedModuleFile")
    TARNWICK_NEED_CORPUS(fs::exists(fs::path(TARNWICK_MODS_DIR) / "area1-game2.mod"),
                         "no area1-game2.mod in " << TARNWICK_MODS_DIR);
  TempDir dir;
  dir.Write("TARNWICK.CFG", test::kDefaultConfig);
  c.setup(dir.Path());
  // Taken after setup and before the program starts, so the comparison at the end sees exactly
  // what the program did.
  const test::DirectorySnapshot before = test::Snapshot(dir.Path());

  ProgramOptions o;
  o.args = {c.module};
  ProgramOnPty p(dir.Path(), o);
  // The box must be closed before anything else: it covers the main screen that the later steps
  // wait for.
  if (c.errorNumber) {
    ASSERT_TRUE(p.WaitBox(c.errorNumber)) << "no box \"" << ErrorMessage(ErrorNumber{c.errorNumber}) << "\"\n" << p.Term().Screen();
    p.CloseBox();
  }
  if (!c.notice.empty()) {
    ASSERT_TRUE(p.Term().WaitForText(c.notice, 15)) << p.Term().Screen();
    // A MOD has 31 sample slots, which bounds the loop. It normally ends earlier, when the text
    // stays away for a second; the quiet wait after Enter gives the screen time to redraw, so that
    // a message already dismissed is not met again.
    for (int i = 0; i < 31 && p.Term().WaitForText(c.notice, 1.0); ++i) {
      p.Term().SendKey(PtyKey::Enter);
      p.Term().WaitQuiet(0.2);
    }
  }
  ASSERT_TRUE(p.WaitMainScreen()) << p.Term().Screen();
  for (const std::string& text : c.panelShows) {
    EXPECT_NE(Panel(p).find(text), std::string::npos) << text << "\n" << Panel(p);
  }
  if (!c.screenShows.empty()) {
    EXPECT_TRUE(p.Term().ScreenContains(c.screenShows)) << p.Term().Screen();
  }
  // A crash while playing is caught here: WaitExit yields a value only if the process has ended,
  // and the test then stops instead of waiting for a main screen that cannot come.
  if (c.use) {
    c.use(p);
    ASSERT_FALSE(p.Term().WaitExit(0.1).has_value()) << "the program ended\n" << p.Term().Screen();
    ASSERT_TRUE(p.WaitMainScreen()) << p.Term().Screen();
  }
  // An empty result means that the program did not end; signaled tells a crash from an ordinary
  // exit with a code.
  auto exit = p.Exit();
  ASSERT_TRUE(exit.has_value()) << p.Term().Screen();
  EXPECT_FALSE(exit->signaled);
  EXPECT_EQ(exit->code, 0);
  // Compared only after the exit, because the working copy lies in the same directory while the
  // program runs and is removed when it ends.
  EXPECT_EQ(test::Snapshot(dir.Path()), before) << "files changed (or the working copy stayed)";
}

// The case name becomes part of the test name, so it must be unique and consist of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Matrix, BadModule, ::testing::ValuesIn(ModuleCases()),
                         [](const ::testing::TestParamInfo<ModuleCase>& i) { return std::string(i.param.name); });

// The box numbers the cases rely on, with their messages.
TEST(BadInputBoxes, NumbersAndMessages) {
  EXPECT_EQ(ErrorMessage(ErrorNumber{53}), "File not found");
  EXPECT_EQ(ErrorMessage(ErrorNumber{61}), "Disk full");
  EXPECT_EQ(ErrorMessage(ErrorNumber{70}), "Permission denied");
  EXPECT_EQ(ErrorMessage(ErrorNumber{75}), "Path/File access error");
}

// Permission cases: as root, the program runs as nobody so that modes count.
class Permissions : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the bodies can use dir_ without
    // checking it for null.
    if (!test::PermissionsEnforceable())
      GTEST_SKIP() << "running as root without setpriv: a mode 000 file would still be readable";
    // Mode 0755 lets a user other than the owner enter and read the directory, which the program
    // needs when it runs as nobody.
    dir_ = std::make_unique<TempDir>();
    ::chmod(dir_->Path().c_str(), 0755);
    dir_->Write("TARNWICK.CFG", test::kDefaultConfig);
    dir_->Write("song.mod", Song().Build());
  }
  const std::string& Dir() const { return dir_->Path(); }
  // Call this after creating the files and before changing modes: it hands over what the directory
  // holds at that moment. The tests below all keep to that order.
  ProgramOptions As(const std::string& module) {
    test::GiveToUnprivileged(Dir());
    ProgramOptions o;
    o.args = {module};
    o.unprivileged = true;
    return o;
  }
  // The ASSERT leaves only this helper, not the calling test, so the file comparison after it
  // still runs when the exit fails.
  void ExitNormally(ProgramOnPty& p) {
    auto exit = p.Exit();
    ASSERT_TRUE(exit.has_value()) << p.Term().Screen();
    EXPECT_EQ(exit->code, 0);
  }

  std::unique_ptr<TempDir> dir_;
};

TEST_F(Permissions, AnUnreadableModuleIsRefused) {
  ProgramOptions o = As("song.mod");
  ASSERT_EQ(::chmod((Dir() + "/song.mod").c_str(), 0), 0);
  const auto before = test::Snapshot(Dir());
  ProgramOnPty p(Dir(), o);
  // The file exists, so the answer has to be 70, permission denied, and not the 53 given for a
  // missing module.
  ASSERT_TRUE(p.WaitBox(70)) << p.Term().Screen();
  p.CloseBox();
  ASSERT_TRUE(p.WaitMainScreen()) << p.Term().Screen();
  ExitNormally(p);
  EXPECT_EQ(test::Snapshot(Dir()), before);
}

TEST_F(Permissions, SaveAsIntoADirectoryWithoutWritePermission) {
  fs::create_directory(Dir() + "/locked");
  ProgramOptions o = As("song.mod");
  // Mode 0555 still allows the directory to be entered and listed, but no file can be created in
  // it, so the save itself is what fails.
  ASSERT_EQ(::chmod((Dir() + "/locked").c_str(), 0555), 0);
  // The working copy is left out here but not in the final snapshot, so a TARNWICK.$$$ that
  // outlived the program would fail the comparison.
  const auto before = test::Snapshot(Dir(), {"TARNWICK.$$$"});
  ProgramOnPty p(Dir(), o);
  ASSERT_TRUE(p.WaitMainScreen()) << p.Term().Screen();
  p.SaveAs(Dir() + "/locked/copy.mod");
  ASSERT_TRUE(p.WaitBox(70)) << p.Term().Screen();
  p.CloseBox();
  ASSERT_TRUE(p.WaitMainScreen()) << p.Term().Screen();
  ExitNormally(p);
  EXPECT_EQ(test::Snapshot(Dir()), before);
}

TEST_F(Permissions, SaveAsOntoAReadOnlyFile) {
  dir_->Write("theirs.mod", ModuleBuilder().SetTitle("theirs").Build());
  ProgramOptions o = As("song.mod");
  // Only the file is read-only; its directory stays writable. POSIX would therefore allow a rename
  // over the file, but the program is expected to respect the mode, even after the user has agreed
  // to overwrite.
  ASSERT_EQ(::chmod((Dir() + "/theirs.mod").c_str(), 0444), 0);
  const auto before = test::Snapshot(Dir(), {"TARNWICK.$$$"});
  ProgramOnPty p(Dir(), o);
  ASSERT_TRUE(p.WaitMainScreen()) << p.Term().Screen();
  p.SaveAsOver("theirs.mod");
  ASSERT_TRUE(p.WaitBox(70)) << p.Term().Screen();
  p.CloseBox();
  ASSERT_TRUE(p.WaitMainScreen()) << p.Term().Screen();
  ExitNormally(p);
  EXPECT_EQ(test::Snapshot(Dir()), before);
}

TEST_F(Permissions, AStartDirectoryWithoutWritePermissionCannotHoldTheWorkingCopy) {
  // Made before the start directory is locked and handed over along with it, so it remains the one
  // place where the program can still write.
  fs::create_directory(Dir() + "/out");
  ProgramOptions o = As("song.mod");
  // Without write permission no entry can be added or removed here, which is why the test puts
  // 0755 back as its last step.
  ASSERT_EQ(::chmod(Dir().c_str(), 0555), 0);
  // The save adds out/copy.mod on purpose, so both names are left out of the two snapshots;
  // everything else must match.
  const auto before = test::Snapshot(Dir(), {"out", "out/copy.mod"});
  ProgramOnPty p(Dir(), o);
  // The user is told which directory cannot hold the copy; the module opens
  // all the same, and saves.
  ASSERT_TRUE(p.Term().WaitForText("No backup: cannot write in ", 15)) << p.Term().Screen();
  // Only the last part of the path is looked for, so a message that shortens the front of a long
  // path still passes.
  EXPECT_TRUE(p.Term().ScreenContains(fs::path(Dir()).filename().string())) << p.Term().Screen();
  p.Term().Send(" ");
  ASSERT_TRUE(p.WaitMainScreen()) << p.Term().Screen();
  EXPECT_NE(Panel(p).find("song.mod"), std::string::npos) << Panel(p);
  p.SaveAs(Dir() + "/out/copy.mod");
  ASSERT_TRUE(p.Term().WaitFor([&] { return fs::exists(Dir() + "/out/copy.mod"); }, 10)) << p.Term().Screen();
  // Byte equality shows that saving needs no working copy: the song comes out whole although no
  // backup could be kept.
  EXPECT_EQ(dir_->Read("out/copy.mod"), Song().Build());
  ExitNormally(p);
  EXPECT_EQ(test::Snapshot(Dir(), {"out", "out/copy.mod"}), before);
  ::chmod(Dir().c_str(), 0755);
}

// A damaged TARNWICK.CFG: the defaults are used, nothing stops, the file stays.
struct ConfigCase {
  const char* name;
  std::string text;
};

void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

class BadConfiguration : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(BadConfiguration, StartsWithTheDefaultsAndLeavesTheFile) {
  TempDir dir;
  dir.Write("TARNWICK.CFG", GetParam().text);
  dir.Write("song.mod", Song().Build());
  // Includes the damaged configuration, so a program that repaired or rewrote it on exit would
  // fail the last check.
  const auto before = test::Snapshot(dir.Path());
  ProgramOptions o;
  o.args = {"song.mod"};
  ProgramOnPty p(dir.Path(), o);
  ASSERT_TRUE(p.WaitMainScreen()) << p.Term().Screen();
  EXPECT_FALSE(p.BoxShown());
  // The desk in its default colours, white on blue.
  PtyCell desk = p.Term().Cell(2, 1);
  // U+2591 is the light shade block that fills the desk, and background 1 is blue in the PC
  // palette. Colours taken from the damaged file would show up here.
  EXPECT_EQ(desk.glyph, U"\u2591");
  EXPECT_EQ(desk.bgPc, 1);
  EXPECT_NE(Panel(p).find("Song Length: 3"), std::string::npos);
  auto exit = p.Exit();
  ASSERT_TRUE(exit.has_value()) << p.Term().Screen();
  EXPECT_EQ(exit->code, 0);
  EXPECT_EQ(test::Snapshot(dir.Path()), before);
}

// The cases cover text without numbers, a line that ends too early, a file of no bytes, and
// numbers out of range: 32768 and -32769 are each one step outside a signed 16-bit integer, and
// the 21-digit number does not fit into 64 bits either.
INSTANTIATE_TEST_SUITE_P(Matrix, BadConfiguration,
                         ::testing::Values(ConfigCase{"Malformed", "blue,red\r\nhello world\r\n#$%\r\n"},
                                           ConfigCase{"Short", "31,30\r\n"},
                                           ConfigCase{"Empty", ""},
                                           ConfigCase{"HugeNumbers", "999999999999999999999,-70000,65536\r\n"
                                                                     "112,127,7,120,99999999\r\n"
                                                                     "32768,-32769,100000,52,4,17\r\n"}),
                         [](const ::testing::TestParamInfo<ConfigCase>& i) { return std::string(i.param.name); });

TEST(BadTerminal, A80x24TerminalShowsWhatItNeedsAndCarriesOnWhenResized) {
  TempDir dir;
  dir.Write("TARNWICK.CFG", test::kDefaultConfig);
  dir.Write("song.mod", Song().Build());
  ProgramOptions o;
  o.args = {"song.mod"};
  o.rows = 24;
  o.cols = 80;
  ProgramOnPty p(dir.Path(), o);
  // Searched in squeezed form because the message may wrap on so small a screen.
  ASSERT_TRUE(p.Term().WaitFor([&] { return Squeezed(p.Term()).find("needs a terminal of at least 80 x 50") !=
                                            std::string::npos; }, 15))
      << p.Term().Screen();
  // The program must wait at the message instead of ending, since enlarging the terminal is meant
  // to bring up the main screen with the module already open.
  EXPECT_FALSE(p.Term().WaitExit(0.2).has_value());
  p.Term().Resize(50, 80);
  ASSERT_TRUE(p.WaitMainScreen()) << p.Term().Screen();
  EXPECT_NE(Panel(p).find("song.mod"), std::string::npos);
  auto exit = p.Exit();
  ASSERT_TRUE(exit.has_value()) << p.Term().Screen();
  EXPECT_EQ(exit->code, 0);
}

class NoAudioDevice : public ::testing::TestWithParam<const char*> {};

TEST_P(NoAudioDevice, TheProgramRunsAndPlayingDoesNotEndIt) {
  TempDir dir;
  dir.Write("TARNWICK.CFG", test::kDefaultConfig);
  dir.Write("song.mod", Song().Build());
  ProgramOptions o;
  o.args = {"song.mod"};
  // SDL reads this variable to choose its audio driver. "dummy" opens and discards the sound,
  // whereas an unknown name makes opening the audio fail.
  o.environment = {{"SDL_AUDIODRIVER", GetParam()}};
  ProgramOnPty p(dir.Path(), o);
  ASSERT_TRUE(p.WaitMainScreen()) << p.Term().Screen();
  const bool card = std::string(GetParam()) == "dummy";
  // Without a device the first Play says why it only beeps, once.
  for (int play = 0; play < 2; ++play) {
    p.Menu('p', 'e');
    p.Term().WaitQuiet(0.3, 2.0);
    // True in one of the four combinations: the invalid driver on its first play. The second play
    // must stay silent about it, and the dummy driver never shows the message.
    EXPECT_EQ(p.Term().ScreenContains("No sound device: playing only beeps"), !card && play == 0)
        << play << "\n" << p.Term().Screen();
    p.Term().SendKey(PtyKey::Escape);
    p.Term().WaitQuiet(0.3);
  }
  // A single sample is played as well, after the notice has already been shown, to see that this
  // way of playing also survives without a device.
  p.Menu('s', 'p');  // Samples > Play Current Sample
  p.Term().WaitQuiet(0.3, 2.0);
  ASSERT_FALSE(p.Term().WaitExit(0.1).has_value()) << p.Term().Screen();
  ASSERT_TRUE(p.WaitMainScreen()) << p.Term().Screen();
  auto exit = p.Exit();
  ASSERT_TRUE(exit.has_value()) << p.Term().Screen();
  EXPECT_EQ(exit->code, 0);
}

// GoogleTest does not accept hyphens in test names, so "no-such-driver" cannot serve as its own
// name and is mapped to "Invalid".
INSTANTIATE_TEST_SUITE_P(Matrix, NoAudioDevice, ::testing::Values("dummy", "no-such-driver"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           return std::string(i.param) == "dummy" ? std::string("Dummy") : std::string("Invalid");
                         });

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// A directory under the working copy's name is said to be one: the start
// directory itself takes files, so "cannot write in" would send the user
// looking in the wrong place. The module opens all the same.
TEST(BadInputWorkingCopy, ADirectoryUnderItsNameGetsItsOwnMessage) {
  TempDir dir;
  Write(dir / "song.mod", Song().Build());
  dir.Write("TARNWICK.CFG", test::kDefaultConfig);
  // Takes the working copy's name before the program starts, so the copy cannot be created
  // although the directory around it is writable.
  fs::create_directory(dir / "TARNWICK.$$$");
  ProgramOnPty p(dir.Path(), {.args = {"song.mod"}});
  ASSERT_TRUE(p.Term().WaitForText("No backup: TARNWICK.$$$ here is a directory.", 15)) << p.Term().Screen();
  EXPECT_FALSE(p.Term().ScreenContains("cannot write in"));
  p.Term().Send(" ");
  ASSERT_TRUE(p.WaitMainScreen()) << p.Term().Screen();
  EXPECT_NE(Panel(p).find("song.mod"), std::string::npos) << Panel(p);
  auto exit = p.Exit();
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->code, 0);
  // The program removes its own working copy on exit; this directory is not its own and has to
  // remain.
  EXPECT_TRUE(fs::is_directory(dir / "TARNWICK.$$$"));
}

}  // namespace
}  // namespace tw
