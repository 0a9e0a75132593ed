// The real program on a pseudo-terminal: modules opened through the file
// dialog by typing, by arrows and by double click; Save As into another
// directory; and an edit that survives a SIGKILL through the backup.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/ProgramOnPty.h"
#include "support/TempDir.h"

namespace tw {
namespace {

using test::ProgramOnPty;
using test::TempDir;

// Screen places of the dialog (1-based).
constexpr int kFirstFileRow = 23, kFirstFileCol = 14;
constexpr int kTitleRow = 15;

std::vector<uint8_t> Module(const std::string& title, int samples) { return test::TitledModule(title, samples, 32); }

class FilesOnATerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("TARNWICK.CFG", test::kDefaultConfig);
    // Two modules told apart by their sample counts on the information panel.
    dir_.Write("alpha.mod", Module("Alpha", 2));
    dir_.Write("beta.mod", Module("Beta", 5));
    std::filesystem::create_directory(dir_ / "sub");
  }

  void Start(std::vector<std::string> args = {}) {
    test::ProgramOptions o;
    o.args = std::move(args);
    program_ = std::make_unique<ProgramOnPty>(dir_.Path(), o);
    ASSERT_TRUE(program_->WaitMainScreen()) << T().Screen();
  }

  PtyTerminal& T() { return program_->Term(); }
  ProgramOnPty& P() { return *program_; }

  void OpenDialog() {
    P().Menu('f', 'o');
    ASSERT_TRUE(T().WaitFor([&] { return T().Text(kTitleRow).find("Open Module") != std::string::npos; }))
        << T().Screen();
    T().WaitQuiet(0.2);
  }
  // The name and sample count the information panel shows.
  bool Shows(const std::string& name, int samples) {
    return T().WaitFor([&] {
      return P().MainScreen() && T().Text(49).find(name) != std::string::npos &&
             T().Text(50).find("Total Samples: " + std::to_string(samples)) != std::string::npos;
    });
  }
  void ExitCleanly() {
    auto end = P().Exit();
    ASSERT_TRUE(end.has_value()) << T().Screen();
    EXPECT_FALSE(end->signaled);
    EXPECT_EQ(end->code, 0);
    EXPECT_FALSE(dir_.Exists("TARNWICK.$$$"));
  }
  // Press and release apart, as a hand makes them.
  void Click(int row, int col) {
    T().MousePress(row, col);
    T().WaitQuiet(0.1);
    T().MouseRelease(row, col);
    T().WaitQuiet(0.1);
  }

  TempDir dir_;
  std::unique_ptr<ProgramOnPty> program_;
};

TEST_F(FilesOnATerminal, OpenByTypingTheName) {
  Start();
  ASSERT_TRUE(Shows("NONAME.MOD", 0)) << T().Screen();
  OpenDialog();
  T().Send("beta.mod");
  T().SendKey(PtyKey::Enter);
  EXPECT_TRUE(Shows("beta.mod", 5)) << T().Screen();
  EXPECT_EQ(dir_.Read("TARNWICK.$$$"), Module("Beta", 5));
  ExitCleanly();
}

TEST_F(FilesOnATerminal, OpenByArrowsInTheFileList) {
  Start({"alpha.mod"});
  ASSERT_TRUE(Shows("alpha.mod", 2)) << T().Screen();
  OpenDialog();
  T().SendKey(PtyKey::Tab);   // to the file list
  T().SendKey(PtyKey::Down);  // selects alpha.mod
  T().SendKey(PtyKey::Down);  // beta.mod
  T().WaitQuiet(0.2);
  EXPECT_NE(T().Text(17).find("beta.mod"), std::string::npos) << T().Screen();
  T().SendKey(PtyKey::Enter);
  EXPECT_TRUE(Shows("beta.mod", 5)) << T().Screen();
  ExitCleanly();
}

TEST_F(FilesOnATerminal, OpenByDoubleClick) {
  Start();
  OpenDialog();
  Click(kFirstFileRow + 1, kFirstFileCol + 1);  // beta.mod, selected
  EXPECT_NE(T().Text(17).find("beta.mod"), std::string::npos) << T().Screen();
  EXPECT_NE(T().Text(kTitleRow).find("Open Module"), std::string::npos);
  Click(kFirstFileRow + 1, kFirstFileCol + 1);  // again: chosen
  EXPECT_TRUE(Shows("beta.mod", 5)) << T().Screen();
  ExitCleanly();
}

TEST_F(FilesOnATerminal, SaveAsIntoAnotherDirectory) {
  Start({"alpha.mod"});
  ASSERT_TRUE(Shows("alpha.mod", 2)) << T().Screen();
  // A path typed into the name field.
  P().SaveAs("sub/typed.mod");
  ASSERT_TRUE(T().WaitFor([&] { return dir_.Exists("sub/typed.mod"); })) << T().Screen();
  EXPECT_EQ(dir_.Read("sub/typed.mod"), Module("Alpha", 2));
  // Into the directory through the list, then a plain name.
  P().Menu('f', 'a');
  ASSERT_TRUE(T().WaitForText("Save As")) << T().Screen();
  T().SendKey(PtyKey::Tab);   // file list
  T().SendKey(PtyKey::Tab);   // directory list
  T().SendKey(PtyKey::Down);  // ".."
  T().SendKey(PtyKey::Down);  // "sub"
  T().SendKey(PtyKey::Enter);
  ASSERT_TRUE(T().WaitForText((dir_ / "sub"))) << T().Screen();
  EXPECT_TRUE(T().ScreenContains("typed.mod"));
  T().Send("listed.mod");
  T().SendKey(PtyKey::Enter);
  ASSERT_TRUE(T().WaitFor([&] { return dir_.Exists("sub/listed.mod"); })) << T().Screen();
  EXPECT_TRUE(Shows("listed.mod", 2)) << T().Screen();
  EXPECT_EQ(dir_.Read("sub/listed.mod"), Module("Alpha", 2));
  EXPECT_EQ(dir_.Read("alpha.mod"), Module("Alpha", 2));
  // Exit goes back to the start directory and deletes the working copy there.
  ExitCleanly();
  EXPECT_FALSE(dir_.Exists("sub/TARNWICK.$$$"));
}

TEST_F(FilesOnATerminal, AnEditSurvivesSigkillThroughTheBackup) {
  Start({"alpha.mod"});
  ASSERT_TRUE(Shows("alpha.mod", 2)) << T().Screen();
  P().Menu('e', 't');  // Edit > Song Title...
  ASSERT_TRUE(T().WaitForText("Edit Song Title")) << T().Screen();
  T().Send("After the crash");
  T().WaitQuiet(0.2);
  T().SendKey(PtyKey::Enter);
  ASSERT_TRUE(T().WaitFor([&] { return !T().ScreenContains("Edit Song Title"); })) << T().Screen();
  T().WaitQuiet(0.3);
  T().Kill(SIGKILL);
  auto end = T().WaitExit(5);
  ASSERT_TRUE(end.has_value());
  EXPECT_TRUE(end->signaled) << end->code << " " << end->signal;
  ASSERT_TRUE(dir_.Exists("TARNWICK.$$$"));

  test::ProgramOptions o;
  o.args = {"alpha.mod"};
  program_ = std::make_unique<ProgramOnPty>(dir_.Path(), o);
  ASSERT_TRUE(T().WaitForText("Backup file found.  Load? (Y/N)", 15)) << T().Screen();
  T().WaitQuiet(0.2);
  T().Send("Y");
  // The working copy remembers which module it holds: Save goes back there.
  ASSERT_TRUE(Shows("alpha.mod", 2)) << T().Screen();
  P().Menu('f', 's');  // Save
  ASSERT_TRUE(T().WaitFor([&] { return dir_.Read("alpha.mod") != Module("Alpha", 2); })) << T().Screen();
  EXPECT_FALSE(dir_.Exists("NONAME.MOD"));
  std::vector<uint8_t> saved = dir_.Read("alpha.mod");
  ASSERT_GE(saved.size(), 20u);
  std::string title(saved.begin(), saved.begin() + 20);
  EXPECT_EQ(title.substr(0, title.find('\0')), "After the crash");
  // Everything past the title is the module as it was.
  std::vector<uint8_t> original = Module("Alpha", 2);
  ASSERT_EQ(saved.size(), original.size());
  EXPECT_TRUE(std::equal(saved.begin() + 20, saved.end(), original.begin() + 20));
  ExitCleanly();
}

// Names that are not plain ASCII: picked from the list (even with a byte that
// is no UTF-8), typed, and saved under; each opens or writes exactly that file.
TEST_F(FilesOnATerminal, NonAsciiNamesArePickedTypedAndSavedByteForByte) {
  const std::string melodie = "m\xC3\xA9lodie.mod";  // mélodie.mod
  const std::string stray = "z\xFF.mod";              // FFh alone is no UTF-8
  dir_.Write(melodie, Module("Melodie", 3));
  dir_.Write(stray, Module("Stray", 4));
  Start();
  // alpha.mod, beta.mod, mélodie.mod, z?.mod: the third and the fourth picked.
  for (int entry : {3, 4}) {
    OpenDialog();
    T().SendKey(PtyKey::Tab);
    for (int i = 0; i < entry; ++i) T().SendKey(PtyKey::Down);
    T().WaitQuiet(0.2);
    const std::u32string field = T().Text32(17).substr(22, 12);
    EXPECT_TRUE(field == (entry == 3 ? U"m\u00E9lodie.mod " : U"z\u00A0.mod      ")) << T().Text(17);
    T().SendKey(PtyKey::Enter);
    ASSERT_TRUE(Shows(entry == 3 ? melodie : "z\xC2\xA0.mod", entry)) << T().Screen();  // FFh shows as its glyph
    EXPECT_EQ(dir_.Read("TARNWICK.$$$"), entry == 3 ? Module("Melodie", 3) : Module("Stray", 4));
  }
  // Typed: é comes from the terminal as UTF-8 and goes into the name so.
  OpenDialog();
  P().Type(melodie);
  T().WaitQuiet(0.2);
  EXPECT_NE(T().Text(17).find(melodie), std::string::npos) << T().Text(17);
  T().SendKey(PtyKey::Enter);
  ASSERT_TRUE(Shows(melodie, 3)) << T().Screen();
  const std::string saved = "\xC3\xB1" "and\xC3\xBA.mod";  // ñandú.mod
  P().SaveAs(saved);
  ASSERT_TRUE(T().WaitFor([&] { return dir_.Exists(saved); })) << T().Screen();
  EXPECT_TRUE(Shows(saved, 3)) << T().Screen();
  EXPECT_EQ(dir_.Read(saved), Module("Melodie", 3));
  ExitCleanly();
}

// A UTF-8 name shows as its characters alike in the information panel, the
// file dialog's directory line and its list.
TEST(FileNamesOnATerminal, AUtf8NameShowsTheSameEverywhere) {
  TempDir dir;
  const std::string sub = dir / "d\xC3\xAFr";
  std::filesystem::create_directory(sub);
  test::WriteFile(sub + "/TARNWICK.CFG", std::vector<uint8_t>(test::kDefaultConfig.begin(), test::kDefaultConfig.end()));
  test::WriteFile(sub + "/m\xC3\xB6" "d\xC3\xBC" "l.mod", Module("Umlaut", 1));
  test::ProgramOptions o;
  o.args = {"m\xC3\xB6" "d\xC3\xBC" "l.mod"};
  ProgramOnPty p(sub, o);
  ASSERT_TRUE(p.WaitMainScreen()) << p.Term().Screen();
  EXPECT_TRUE(p.Term().Text32(49).substr(12, 10) == U"m\u00F6d\u00FCl.mod ") << p.Term().Text(49);
  p.Menu('f', 'o');
  ASSERT_TRUE(p.Term().WaitForText("Open Module")) << p.Term().Screen();
  p.Term().WaitQuiet(0.2);
  EXPECT_TRUE(p.Term().Text32(kFirstFileRow).substr(kFirstFileCol - 1, 10) == U"m\u00F6d\u00FCl.mod ")
      << p.Term().Screen();
  const std::u32string path = p.Term().Text32(20);
  EXPECT_NE(path.find(U"/d\u00EFr "), std::u32string::npos) << p.Term().Text(20);
  p.Term().SendKey(PtyKey::Escape);
  ASSERT_TRUE(p.WaitMainScreen()) << p.Term().Screen();
  auto end = p.Exit();
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->code, 0);
}

}  // namespace
}  // namespace tw
