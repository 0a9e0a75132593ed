// The real program on a pseudo-terminal, its edits undone and redone through
// the Edit menu and the keys, and the saves that must not replace a file the
// user did not choose: an untitled song, the working copy itself, a FIFO, a
// module another program changed. The files are compared byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/ProgramOnPty.h"
#include "model/ModuleFile.h"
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

class EditHistoryE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("TARNWICK.CFG", test::kDefaultConfig);
    dir_.Write("alpha.mod", alpha_);
  }
  void StartMain(std::vector<std::string> args = {"alpha.mod"}) {
    ProgramOptions o;
    o.args = std::move(args);
    p_ = std::make_unique<ProgramOnPty>(dir_.Path(), o);
    ASSERT_TRUE(p_->WaitMainScreen()) << T().Screen();
  }
  PtyTerminal& T() { return p_->Term(); }
  Bytes Copy() { return dir_.Read("TARNWICK.$$$"); }
  bool PanelShows(const std::string& text) {
    return T().WaitFor([&] { return p_->MainScreen() && p_->InfoPanel().find(text) != std::string::npos; }, 10);
  }
  // Waits until the working copy holds bytes (and the screen has settled).
  bool CopyBecomes(const Bytes& bytes) {
    const bool ok = T().WaitFor([&] { return Copy() == bytes; }, 10);
    T().WaitQuiet(0.3);
    return ok;
  }
  void AcceptTitle(const std::string& title) {
    p_->Menu('e', 't');
    ASSERT_TRUE(T().WaitForText("Edit Song Title", 10)) << T().Screen();
    p_->Type(title);
    T().SendKey(PtyKey::Enter);
    ASSERT_TRUE(PanelShows(title)) << T().Screen();
    T().WaitQuiet(0.2);
  }
  void EraseSample() {
    p_->Menu('s', 'e');
    ASSERT_TRUE(T().WaitForText("Erase sample 01?  (Y/N)", 5)) << T().Screen();
    T().Send("y");
    ASSERT_TRUE(PanelShows("Total Samples: 1")) << T().Screen();
    T().WaitQuiet(0.3);
  }
  void ExitCleanly() {
    auto end = p_->Exit();
    ASSERT_TRUE(end.has_value()) << "asked something at Exit:\n" << T().Screen();
    EXPECT_EQ(end->code, 0);
    EXPECT_FALSE(dir_.Exists("TARNWICK.$$$"));
  }

  TempDir dir_;
  const Bytes alpha_ = Module("Alpha", 2);
  std::unique_ptr<ProgramOnPty> p_;
};

// Three edits undone one by one (menu, Alt+Backspace, Ctrl+U) put the working
// copy back to exactly the bytes before each; redone (Ctrl+Y, the menu) they
// come back; a Save and an undo past it make the song unsaved again, and an
// undo back to the saved state leaves nothing to ask at Exit.
TEST_F(EditHistoryE2E, EditsAreUndoneAndRedoneStepByStep) {
  StartMain();
  AcceptTitle("One");
  const Bytes one = WithTitle(alpha_, "One");
  ASSERT_EQ(Copy(), one);
  AcceptTitle("Two");
  const Bytes two = WithTitle(alpha_, "Two");
  EraseSample();
  const Bytes erased = Copy();
  ASSERT_NE(erased, two);
  ASSERT_LT(erased.size(), two.size());

  p_->Menu('e', 'u');  // Edit > Undo: the sample comes back
  ASSERT_TRUE(CopyBecomes(two)) << T().Screen();
  EXPECT_TRUE(PanelShows("Total Samples: 2")) << p_->InfoPanel();
  T().SendAlt('\x7f');  // Alt+Backspace
  ASSERT_TRUE(CopyBecomes(one)) << T().Screen();
  EXPECT_TRUE(PanelShows("Song Name: One")) << p_->InfoPanel();
  T().SendCtrl('u');
  ASSERT_TRUE(CopyBecomes(alpha_)) << T().Screen();
  EXPECT_TRUE(PanelShows("Song Name: Alpha")) << p_->InfoPanel();
  // Nothing more to undo: the item is greyed and refused, the key changes nothing.
  T().SendCtrl('u');
  p_->Menu('e', 'u');
  T().SendKey(PtyKey::Escape);
  T().WaitQuiet(0.5);
  EXPECT_EQ(Copy(), alpha_);

  T().SendCtrl('y');
  ASSERT_TRUE(CopyBecomes(one)) << T().Screen();
  p_->Menu('e', 'r');  // Edit > Redo
  ASSERT_TRUE(CopyBecomes(two)) << T().Screen();
  // Saved here; one undo away from it is unsaved, the redo back is not.
  p_->Menu('f', 's');
  ASSERT_TRUE(T().WaitFor([&] { return dir_.Read("alpha.mod") == two; }, 10)) << T().Screen();
  T().WaitQuiet(0.3);
  T().SendCtrl('u');
  ASSERT_TRUE(CopyBecomes(one)) << T().Screen();
  T().SendCtrl('y');
  ASSERT_TRUE(CopyBecomes(two)) << T().Screen();
  // A new edit drops the redo steps: the erase is gone for good.
  AcceptTitle("Three");
  T().SendCtrl('y');
  T().WaitQuiet(0.5);
  EXPECT_EQ(Copy(), WithTitle(alpha_, "Three"));
  T().SendCtrl('u');
  ASSERT_TRUE(CopyBecomes(two)) << T().Screen();
  ExitCleanly();
  EXPECT_EQ(dir_.Read("alpha.mod"), two);
}

// File > New is a step too: undone, the module and its name come back, with
// its unsaved edit still to be asked about.
TEST_F(EditHistoryE2E, NewIsUndoneWithTheModulesName) {
  StartMain();
  AcceptTitle("Unsaved");
  p_->Menu('f', 'n');
  ASSERT_TRUE(T().WaitForText("Save changes?  (Y/N)", 5)) << T().Screen();
  T().Send("n");
  ASSERT_TRUE(PanelShows("NONAME.MOD")) << T().Screen();
  T().SendAlt('\x7f');
  ASSERT_TRUE(CopyBecomes(WithTitle(alpha_, "Unsaved"))) << T().Screen();
  EXPECT_TRUE(PanelShows("alpha.mod")) << p_->InfoPanel();
  EXPECT_TRUE(PanelShows("Total Samples: 2")) << p_->InfoPanel();
  auto end = p_->ExitDiscardingEdits();
  ASSERT_TRUE(end.has_value()) << T().Screen();
  EXPECT_EQ(dir_.Read("alpha.mod"), alpha_);
}

// Opening another module starts the history again.
TEST_F(EditHistoryE2E, OpeningAnotherModuleClearsTheHistory) {
  const Bytes beta = Module("Beta", 3);
  dir_.Write("beta.mod", beta);
  StartMain();
  AcceptTitle("Edited");
  p_->Menu('f', 's');
  ASSERT_TRUE(T().WaitFor([&] { return dir_.Read("alpha.mod") == WithTitle(alpha_, "Edited"); }, 10));
  T().WaitQuiet(0.3);
  p_->Menu('f', 'o');
  ASSERT_TRUE(T().WaitForText("Open Module")) << T().Screen();
  p_->Type("beta.mod");
  T().SendKey(PtyKey::Enter);
  ASSERT_TRUE(PanelShows("beta.mod")) << T().Screen();
  T().SendCtrl('u');
  T().WaitQuiet(0.5);
  EXPECT_EQ(Copy(), beta);
  EXPECT_TRUE(PanelShows("beta.mod"));
  ExitCleanly();
}

// An untitled song's Save is a Save As, so an existing NONAME.MOD is never
// replaced without the question; "N" leaves it byte for byte.
TEST_F(EditHistoryE2E, AnUntitledSongIsSavedThroughSaveAs) {
  const Bytes existing = Module("Someone's song", 5);
  dir_.Write("NONAME.MOD", existing);
  StartMain({});
  ASSERT_TRUE(PanelShows("NONAME.MOD")) << T().Screen();
  AcceptTitle("Fresh");
  p_->Menu('f', 's');
  ASSERT_TRUE(T().WaitForText("Save As", 5)) << T().Screen();
  p_->Type("NONAME.MOD");
  T().SendKey(PtyKey::Enter);
  ASSERT_TRUE(T().WaitForText("File exists.  Overwrite? (Y/N)", 5)) << T().Screen();
  T().Send("n");
  T().WaitQuiet(0.5);
  EXPECT_EQ(dir_.Read("NONAME.MOD"), existing);
  // Exit asks about the edit, and "Y" goes through Save As too.
  p_->Menu('f', 'x');
  ASSERT_TRUE(T().WaitForText("Save changes?  (Y/N)", 5)) << T().Screen();
  T().Send("y");
  ASSERT_TRUE(T().WaitForText("Save As", 5)) << T().Screen();
  p_->Type("fresh.mod");
  T().SendKey(PtyKey::Enter);
  ASSERT_TRUE(T().WaitFor([&] { return dir_.Exists("fresh.mod"); }, 10)) << T().Screen();
  EXPECT_EQ(dir_.Read("NONAME.MOD"), existing);
  const Bytes fresh = dir_.Read("fresh.mod");
  ASSERT_GE(fresh.size(), 20u);
  EXPECT_EQ(std::string(fresh.begin(), fresh.begin() + 5), "Fresh");
  ExitCleanly();
}

// Save As onto the working copy (by its name, a symbolic link or a hard link
// to it) is no file name; onto a FIFO it is refused as Open refuses one.
// Blanks around a typed name are dropped.
TEST_F(EditHistoryE2E, SaveAsRefusesTheWorkingCopyAndFifos) {
  StartMain();
  AcceptTitle("Edited");
  ASSERT_EQ(::symlink("TARNWICK.$$$", (dir_ / "link.mod").c_str()), 0);
  ASSERT_EQ(::link((dir_ / "TARNWICK.$$$").c_str(), (dir_ / "hard.mod").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir_ / "pipe.mod").c_str(), 0644), 0);
  struct Case {
    const char* name;
    int error;
  };
  for (const Case& c : {Case{"TARNWICK.$$$", 64}, Case{"link.mod", 64}, Case{"hard.mod", 64}, Case{"pipe.mod", 75}}) {
    SCOPED_TRACE(c.name);
    p_->SaveAs(c.name);
    ASSERT_TRUE(p_->WaitBox(c.error)) << T().Screen();
    p_->CloseBox();
  }
  EXPECT_TRUE(fs::is_fifo(dir_ / "pipe.mod"));
  p_->SaveAs("  blanks.mod  ");
  ASSERT_TRUE(PanelShows("blanks.mod")) << T().Screen();
  EXPECT_EQ(dir_.Read("blanks.mod"), WithTitle(alpha_, "Edited"));
  ExitCleanly();
  EXPECT_FALSE(dir_.Exists("  blanks.mod  "));
  EXPECT_EQ(dir_.Read("alpha.mod"), alpha_);
}

// A module another program wrote since it was opened is asked about at
// Save: "N" keeps the other program's bytes, "Y" writes the edit.
TEST_F(EditHistoryE2E, SaveAsksBeforeReplacingAModuleChangedOnDisk) {
  StartMain();
  AcceptTitle("Mine");
  const Bytes theirs = Module("Theirs", 4);
  dir_.Write("alpha.mod", theirs);
  p_->Menu('f', 's');
  ASSERT_TRUE(T().WaitForText("File changed on disk.  Overwrite? (Y/N)", 5)) << T().Screen();
  T().Send("n");
  T().WaitQuiet(0.5);
  EXPECT_EQ(dir_.Read("alpha.mod"), theirs);
  p_->Menu('f', 's');
  ASSERT_TRUE(T().WaitForText("File changed on disk.  Overwrite? (Y/N)", 5)) << T().Screen();
  T().Send("y");
  ASSERT_TRUE(T().WaitFor([&] { return dir_.Read("alpha.mod") == WithTitle(alpha_, "Mine"); }, 10));
  T().WaitQuiet(0.3);
  // Saved by this program: the next Save asks nothing.
  AcceptTitle("Mine again");
  p_->Menu('f', 's');
  ASSERT_TRUE(T().WaitFor([&] { return dir_.Read("alpha.mod") == WithTitle(alpha_, "Mine again"); }, 10))
      << T().Screen();
  ExitCleanly();
}

// The working copy replaced under the program by something it cannot
// replace in turn (a directory here): the user is told there is no backup,
// and the edits made before and after are still saved whole.
TEST_F(EditHistoryE2E, AWorkingCopyThatCannotBePutBackStillSavesTheEdits) {
  StartMain();
  AcceptTitle("Before");
  fs::remove(dir_ / "TARNWICK.$$$");
  fs::create_directory(dir_ / "TARNWICK.$$$");
  EraseSample();
  ASSERT_TRUE(T().WaitForText("TARNWICK.$$$ replaced and cannot be written: no backup.  Press a key.", 5))
      << T().Screen();
  T().Send(" ");
  T().WaitQuiet(0.3);
  AcceptTitle("After");
  // Undo works on the program's own copy as well.
  T().SendCtrl('u');
  ASSERT_TRUE(PanelShows("Song Name: Before")) << T().Screen();
  T().SendCtrl('y');
  ASSERT_TRUE(PanelShows("Song Name: After")) << T().Screen();
  p_->Menu('f', 's');
  ASSERT_TRUE(T().WaitFor([&] { return dir_.Read("alpha.mod").size() < alpha_.size(); }, 10)) << T().Screen();
  const Bytes saved = dir_.Read("alpha.mod");
  EXPECT_EQ(std::string(saved.begin(), saved.begin() + 5), "After");
  EXPECT_EQ(saved.size(), alpha_.size() - 128) << "sample 1 (64 words) erased";
  EXPECT_TRUE(fs::is_directory(dir_ / "TARNWICK.$$$"));
  auto end = p_->Exit();
  ASSERT_TRUE(end.has_value()) << T().Screen();
  EXPECT_EQ(end->code, 0);
  EXPECT_TRUE(fs::is_directory(dir_ / "TARNWICK.$$$")) << "not the program's: left alone";
}

}  // namespace
}  // namespace tw
