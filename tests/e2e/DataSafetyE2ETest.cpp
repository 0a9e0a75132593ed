// The real program on a pseudo-terminal, tried the ways a module gets lost:
// failed opens, a second program in the directory, symbolic links, names that
// are no file names, New, edits not saved, and a working copy removed,
// replaced or made a link under the program. Afterwards the user's files hold
// exactly what was saved, byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "model/ModuleFile.h"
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

Bytes Module(const std::string& title, int samples) { return test::TitledModule(title, samples); }
using test::WithTitle;

Bytes EmptySong() {
  Song song;
  NewSong(song);
  return EncodeSongFile(song);
}

class DataSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("TARNWICK.CFG", test::kDefaultConfig);
    dir_.Write("alpha.mod", alpha_);
    dir_.Write("beta.mod", beta_);
    fs::create_directory(dir_ / "sub");
  }

  std::unique_ptr<ProgramOnPty> Start(std::vector<std::string> args = {"alpha.mod"}) {
    ProgramOptions o;
    o.args = std::move(args);
    return std::make_unique<ProgramOnPty>(dir_.Path(), o);
  }
  void StartMain(std::vector<std::string> args = {"alpha.mod"}) {
    p_ = Start(std::move(args));
    ASSERT_TRUE(p_->WaitMainScreen()) << T().Screen();
  }
  PtyTerminal& T() { return p_->Term(); }
  bool PanelShows(const std::string& text) {
    return T().WaitFor([&] { return p_->MainScreen() && p_->InfoPanel().find(text) != std::string::npos; }, 10);
  }
  void AcceptTitle(const std::string& title) {
    p_->Menu('e', 't');
    ASSERT_TRUE(T().WaitForText("Edit Song Title", 10)) << T().Screen();
    p_->Type(title);
    T().SendKey(PtyKey::Enter);
    ASSERT_TRUE(PanelShows(title)) << T().Screen();
    T().WaitQuiet(0.2);
  }
  void Save() {
    p_->Menu('f', 's');
    T().WaitFor([&] { return !T().ScreenContains("Saving module..."); }, 10);
    T().WaitQuiet(0.3);
  }
  bool Asked(const std::string& question) { return T().WaitForText(question, 5); }
  void ExitCleanly() {
    auto end = p_->Exit();
    ASSERT_TRUE(end.has_value()) << T().Screen();
    EXPECT_EQ(end->code, 0);
    EXPECT_FALSE(dir_.Exists("TARNWICK.$$$"));
  }

  TempDir dir_;
  const Bytes alpha_ = Module("Alpha", 2);
  const Bytes beta_ = Module("Beta", 5);
  std::unique_ptr<ProgramOnPty> p_;
};

// An open that finds the file but cannot copy or read it leaves the song, its
// name and the working copy alone: the next Save writes the old song where it
// came from, not over the file that failed.
TEST_F(DataSafety, AFailedOpenKeepsTheSongAndItsName) {
  ASSERT_EQ(::mkfifo((dir_ / "pipe.mod").c_str(), 0644), 0);
  struct Case {
    const char* typed;  // into the Open dialog, "" for its untouched "*.MOD"
    int error;
  };
  StartMain();
  for (const Case& c : {Case{"pipe.mod", 75}, Case{"", 64}, Case{"b*.mod", 64}, Case{"sub", 53}}) {
    SCOPED_TRACE(std::string("open \"") + c.typed + "\"");
    p_->Menu('f', 'o');
    ASSERT_TRUE(T().WaitForText("Open Module")) << T().Screen();
    T().WaitQuiet(0.2);
    p_->Type(c.typed);
    T().SendKey(PtyKey::Enter);
    ASSERT_TRUE(p_->WaitBox(c.error)) << T().Screen();
    if (*c.typed) {
      EXPECT_NE(T().Text(12).find(c.typed), std::string::npos) << "the box names the file";
    }
    p_->CloseBox();
    ASSERT_TRUE(PanelShows("alpha.mod")) << T().Screen();
    EXPECT_NE(p_->InfoPanel().find("Total Samples: 2"), std::string::npos);
    EXPECT_EQ(dir_.Read("TARNWICK.$$$"), alpha_);
  }
  AcceptTitle("Still alpha");
  Save();
  EXPECT_EQ(dir_.Read("alpha.mod"), WithTitle(alpha_, "Still alpha"));
  EXPECT_EQ(dir_.Read("beta.mod"), beta_);
  EXPECT_TRUE(fs::is_fifo(dir_ / "pipe.mod"));
  ExitCleanly();
}

TEST_F(DataSafety, AFileOfAnotherFormatIsRefusedAndChangesNothing) {
  // An XM and a ZIP named .mod beside the module: each is named as what it is.
  Bytes xm(2000, 0);
  const std::string mark = "Extended Module: tune";
  std::copy(mark.begin(), mark.end(), xm.begin());
  Bytes zip(300, 0x41);
  zip[0] = 'P', zip[1] = 'K', zip[2] = 3, zip[3] = 4;
  dir_.Write("tune.mod", xm);
  dir_.Write("packed.mod", zip);
  StartMain();
  AcceptTitle("Held edit");
  const Bytes held = dir_.Read("TARNWICK.$$$");
  for (const auto& [file, message] : {std::pair{"tune.mod", "tune.mod is an XM module, not a MOD."},
                                      std::pair{"packed.mod", "packed.mod is a ZIP archive, not a MOD."}}) {
    SCOPED_TRACE(file);
    p_->Menu('f', 'o');
    ASSERT_TRUE(T().WaitForText("Open Module")) << T().Screen();
    T().WaitQuiet(0.2);
    p_->Type(file);
    T().SendKey(PtyKey::Enter);
    // The unsaved edit is asked about first; kept, then the open is refused.
    ASSERT_TRUE(T().WaitForText("Save changes?")) << T().Screen();
    p_->Type("n");
    ASSERT_TRUE(T().WaitForText(message)) << T().Screen();
    T().SendKey(PtyKey::Enter);
    ASSERT_TRUE(p_->WaitMainScreen()) << T().Screen();
    EXPECT_TRUE(PanelShows("alpha.mod")) << T().Screen();
    EXPECT_EQ(dir_.Read("TARNWICK.$$$"), held);
  }
  EXPECT_EQ(dir_.Read("tune.mod"), xm);
  EXPECT_EQ(dir_.Read("packed.mod"), zip);
  Save();
  EXPECT_EQ(dir_.Read("alpha.mod"), WithTitle(alpha_, "Held edit"));
  ExitCleanly();
}

TEST_F(DataSafety, TwoProgramsInOneDirectoryNeverShareAWorkingCopy) {
  StartMain();
  AcceptTitle("First edit");
  const Bytes held = dir_.Read("TARNWICK.$$$");
  ASSERT_EQ(held, WithTitle(alpha_, "First edit"));

  auto second = Start({"beta.mod"});
  ASSERT_TRUE(second->Term().WaitForText("Another running Tarnwick uses this directory.", 15))
      << second->Term().Screen();
  EXPECT_FALSE(second->Term().ScreenContains("Backup file found"));
  second->Term().Send(" ");
  auto end = second->Term().WaitExit(10);
  ASSERT_TRUE(end.has_value()) << second->Term().Screen();
  EXPECT_FALSE(end->signaled);
  EXPECT_NE(end->code, 0);
  EXPECT_EQ(dir_.Read("TARNWICK.$$$"), held);

  // The first program saves its own module, byte for byte.
  Save();
  EXPECT_EQ(dir_.Read("alpha.mod"), WithTitle(alpha_, "First edit"));
  EXPECT_EQ(dir_.Read("beta.mod"), beta_);
  ExitCleanly();
  // With the first one gone the directory is free again, and nothing is left to offer.
  StartMain({"beta.mod"});
  EXPECT_TRUE(PanelShows("beta.mod")) << T().Screen();
  ExitCleanly();
}

TEST_F(DataSafety, SavesThroughSymbolicLinksUpdateTheFilesTheyName) {
  fs::create_directory(dir_ / "real");
  fs::rename(dir_ / "alpha.mod", dir_ / "real/alpha.mod");
  fs::create_symlink("real/alpha.mod", dir_ / "alpha.mod");
  fs::create_symlink("beta.mod", dir_ / "beta-link.mod");
  fs::create_symlink("real/made.mod", dir_ / "new-link.mod");
  StartMain();
  AcceptTitle("Through links");
  const Bytes edited = WithTitle(alpha_, "Through links");
  Save();
  EXPECT_EQ(dir_.Read("real/alpha.mod"), edited);
  EXPECT_TRUE(fs::is_symlink(dir_ / "alpha.mod"));
  // Onto an existing link (asked, since the file exists), and onto a dangling one.
  p_->SaveAsOver("beta-link.mod");
  ASSERT_TRUE(T().WaitFor([&] { return dir_.Read("beta.mod") == edited; }, 10)) << T().Screen();
  EXPECT_TRUE(fs::is_symlink(dir_ / "beta-link.mod"));
  p_->SaveAsOver("new-link.mod");
  ASSERT_TRUE(T().WaitFor([&] { return dir_.Exists("real/made.mod"); }, 10)) << T().Screen();
  EXPECT_EQ(dir_.Read("real/made.mod"), edited);
  EXPECT_TRUE(fs::is_symlink(dir_ / "new-link.mod"));
  ExitCleanly();
}

TEST_F(DataSafety, SaveAsRefusesWhatIsNoFileNameAndWritesNothing) {
  dir_.Write("sub/inside.mod", beta_);
  struct Case {
    const char* typed;  // nullptr: the untouched "*.MOD"; "": the field emptied
    int error;
  };
  const Case cases[] = {{nullptr, 64},  {"", 64},          {"   ", 64}, {"x?.mod", 64},
                        {"nodir/", 64}, {"nodir/x.mod", 76}, {"alpha.mod/x.mod", 76}};
  StartMain();
  AcceptTitle("Not to be saved");
  const auto before = test::Snapshot(dir_.Path(), {"TARNWICK.$$$"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed ? std::string("\"") + c.typed + "\"" : std::string("untouched"));
    p_->Menu('f', 'a');
    ASSERT_TRUE(T().WaitForText("Save As")) << T().Screen();
    T().WaitQuiet(0.2);
    if (!c.typed) {
    } else if (!*c.typed) {
      T().SendKey(PtyKey::Delete);
    } else {
      p_->Type(c.typed);
    }
    T().SendKey(PtyKey::Enter);
    ASSERT_TRUE(p_->WaitBox(c.error)) << T().Screen();
    p_->CloseBox();
    ASSERT_TRUE(PanelShows("alpha.mod")) << T().Screen();
  }
  EXPECT_EQ(test::Snapshot(dir_.Path(), {"TARNWICK.$$$"}), before);
  auto end = p_->ExitDiscardingEdits();
  ASSERT_TRUE(end.has_value()) << T().Screen();
  EXPECT_EQ(test::Snapshot(dir_.Path()), before);
}

// A relative name given to Save As stays the file Save As wrote, whatever
// directory the file dialog changes to later (even in a dialog cancelled).
TEST_F(DataSafety, SaveAfterSaveAsAndADirectoryChangeWritesWhereSaveAsDid) {
  StartMain();
  p_->SaveAs("copy.mod");
  ASSERT_TRUE(T().WaitFor([&] { return dir_.Exists("copy.mod"); }, 10)) << T().Screen();
  p_->Menu('f', 'o');
  ASSERT_TRUE(T().WaitForText("Open Module")) << T().Screen();
  T().WaitQuiet(0.2);
  p_->Type("sub/");
  T().SendKey(PtyKey::Enter);
  ASSERT_TRUE(T().WaitForText(dir_ / "sub")) << T().Screen();
  T().SendKey(PtyKey::Escape);
  ASSERT_TRUE(p_->WaitMainScreen()) << T().Screen();
  AcceptTitle("Second save");
  Save();
  EXPECT_EQ(dir_.Read("copy.mod"), WithTitle(alpha_, "Second save"));
  EXPECT_FALSE(dir_.Exists("sub/copy.mod"));
  EXPECT_EQ(dir_.Read("alpha.mod"), alpha_);
  ExitCleanly();
}

// After New the working copy holds the new song, so Save writes it (under
// the name Save As asks for: the song is untitled), and a crash leaves
// nothing that would bring the old module back.
TEST_F(DataSafety, NewLeavesTheNewSongInTheWorkingCopy) {
  StartMain();
  p_->Menu('f', 'n');
  ASSERT_TRUE(PanelShows("NONAME.MOD")) << T().Screen();
  ASSERT_TRUE(PanelShows("File Size: 2108")) << p_->InfoPanel();
  EXPECT_EQ(dir_.Read("TARNWICK.$$$"), EmptySong());
  p_->Menu('f', 's');
  ASSERT_TRUE(T().WaitForText("Save As", 5)) << T().Screen();
  p_->Type("empty.mod");
  T().SendKey(PtyKey::Enter);
  ASSERT_TRUE(PanelShows("empty.mod")) << T().Screen();
  EXPECT_EQ(dir_.Read("empty.mod"), EmptySong());
  EXPECT_FALSE(dir_.Exists("NONAME.MOD"));
  EXPECT_EQ(dir_.Read("alpha.mod"), alpha_);
  T().Kill(SIGKILL);
  ASSERT_TRUE(T().WaitExit(5).has_value());
  EXPECT_EQ(dir_.Read("TARNWICK.$$$"), EmptySong());
  // Nothing to recover: no question, the new song.
  StartMain({});
  EXPECT_FALSE(T().ScreenContains("Backup file found"));
  EXPECT_TRUE(PanelShows("Total Samples: 0")) << T().Screen();
  ExitCleanly();
  EXPECT_EQ(dir_.Read("alpha.mod"), alpha_);
}

TEST_F(DataSafety, EditsNotSavedAreAskedAboutBeforeTheyAreLost) {
  StartMain();
  AcceptTitle("Edited once");
  // Exit asks; Esc goes back with nothing done.
  p_->Menu('f', 'x');
  ASSERT_TRUE(Asked("Save changes?  (Y/N)")) << T().Screen();
  T().SendKey(PtyKey::Escape);
  ASSERT_TRUE(p_->WaitMainScreen()) << T().Screen();
  EXPECT_FALSE(T().WaitExit(0.2).has_value());
  EXPECT_EQ(dir_.Read("alpha.mod"), alpha_);
  // New asks; Y saves first.
  p_->Menu('f', 'n');
  ASSERT_TRUE(Asked("Save changes?  (Y/N)")) << T().Screen();
  T().Send("y");
  ASSERT_TRUE(PanelShows("NONAME.MOD")) << T().Screen();
  EXPECT_EQ(dir_.Read("alpha.mod"), WithTitle(alpha_, "Edited once"));
  // Open asks; N drops the edit.
  AcceptTitle("Dropped");
  p_->Menu('f', 'o');
  ASSERT_TRUE(T().WaitForText("Open Module")) << T().Screen();
  T().WaitQuiet(0.2);
  p_->Type("beta.mod");
  T().SendKey(PtyKey::Enter);
  ASSERT_TRUE(Asked("Save changes?  (Y/N)")) << T().Screen();
  T().Send("n");
  ASSERT_TRUE(PanelShows("beta.mod")) << T().Screen();
  EXPECT_FALSE(dir_.Exists("NONAME.MOD"));
  // Save As onto a file that exists asks too; N leaves it.
  p_->SaveAs("alpha.mod");
  ASSERT_TRUE(Asked("File exists.  Overwrite? (Y/N)")) << T().Screen();
  T().Send("n");
  ASSERT_TRUE(PanelShows("beta.mod")) << T().Screen();
  EXPECT_EQ(dir_.Read("alpha.mod"), WithTitle(alpha_, "Edited once"));
  EXPECT_EQ(dir_.Read("beta.mod"), beta_);
  // Without edits nothing is asked.
  ExitCleanly();
}

// The working copy removed (a temp cleaner, another program's Exit) or
// replaced by another file while the program runs: the next edit puts the
// program's own copy back, and Save writes the whole module.
TEST_F(DataSafety, AWorkingCopyRemovedOrReplacedIsPutBackWhole) {
  StartMain();
  fs::remove(dir_ / "TARNWICK.$$$");
  AcceptTitle("After removal");
  EXPECT_EQ(dir_.Read("TARNWICK.$$$"), WithTitle(alpha_, "After removal"));
  dir_.Write("stray", std::string("not a module"));
  fs::rename(dir_ / "stray", dir_ / "TARNWICK.$$$");
  AcceptTitle("After a swap");
  Save();
  EXPECT_EQ(dir_.Read("alpha.mod"), WithTitle(alpha_, "After a swap"));
  EXPECT_EQ(dir_.Read("TARNWICK.$$$"), WithTitle(alpha_, "After a swap"));
  ExitCleanly();
}

TEST_F(DataSafety, AWorkingCopyThatIsALinkIsNeverFollowed) {
  TempDir outside;
  for (bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "dangling link" : "link to a file");
    const std::string victim = outside / (dangling ? "nothing-here" : "victim.bin");
    if (!dangling) outside.Write("victim.bin", std::string("someone's file"));
    fs::create_symlink(victim, dir_ / "TARNWICK.$$$");
    p_ = Start();
    ASSERT_TRUE(p_->WaitBox(75)) << T().Screen();
    EXPECT_FALSE(T().ScreenContains("Backup file found"));
    p_->CloseBox();
    ASSERT_TRUE(PanelShows("alpha.mod")) << T().Screen();
    EXPECT_FALSE(fs::is_symlink(dir_ / "TARNWICK.$$$"));
    AcceptTitle("Kept home");
    EXPECT_EQ(dir_.Read("TARNWICK.$$$"), WithTitle(alpha_, "Kept home"));
    EXPECT_EQ(fs::exists(victim), !dangling);
    if (!dangling) {
      const std::string kept = "someone's file";
      EXPECT_EQ(outside.Read("victim.bin"), Bytes(kept.begin(), kept.end()));
    }
    auto end = p_->ExitDiscardingEdits();
    ASSERT_TRUE(end.has_value()) << T().Screen();
    EXPECT_EQ(dir_.Read("alpha.mod"), alpha_);
  }
}

}  // namespace
}  // namespace tw
