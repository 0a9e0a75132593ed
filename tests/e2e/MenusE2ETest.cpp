// The menus on a real pseudo-terminal, with nothing but what any terminal
// sends: F10, F9 and the arrows, ESC-prefixed Alt, xterm's eighth-bit Alt,
// and SGR mouse reports.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "e2e/PtyTerminal.h"
#include "support/DefaultConfiguration.h"
#include "support/ModuleBuilder.h"
#include "support/TempDir.h"

namespace tw {
namespace {

class MenusOnATerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("TARNWICK.CFG", test::kDefaultConfig);
    test::ModuleBuilder b;
    b.SetTitle("On a terminal").SetSample(1, "lead", 64, 0, 64, 0, 1);
    dir_.Write("song.mod", b.Build());
    PtyOptions o;
    o.argv = {TARNWICK_BINARY, "song.mod"};
    o.workingDirectory = dir_.Path();
    o.environment = {{"SDL_AUDIODRIVER", "dummy"}};
    if (!term.empty()) o.environment.emplace_back("TERM", term);
    term_ = std::make_unique<PtyTerminal>(o);
    // The song's title in the information panel comes with the last step of
    // start-up, after the mouse is set up.
    ASSERT_TRUE(term_->WaitFor([&] { return T().Text(1).find("Configuration") != std::string::npos &&
                                             T().Text(49).find("On a terminal") != std::string::npos; },
                               10))
        << T().Screen();
    T().WaitQuiet(0.2);
    ASSERT_TRUE(dir_.Exists("TARNWICK.$$$"));
  }

  PtyTerminal& T() { return *term_; }

  std::string term;  // TERM for the program, when not the harness's own

  // Whether the pull-down of File is on the screen.
  bool FileMenuOpen() { return T().ScreenContains("DOS Shell"); }

  void ExpectCleanExit() {
    auto end = T().WaitExit(10);
    ASSERT_TRUE(end.has_value()) << T().Screen();
    EXPECT_FALSE(end->signaled);
    EXPECT_EQ(end->code, 0);
    EXPECT_FALSE(dir_.Exists("TARNWICK.$$$"));
    EXPECT_TRUE(dir_.Exists("song.mod"));
    EXPECT_FALSE(T().AltScreen());
    EXPECT_TRUE(T().CursorVisible());
  }

  test::TempDir dir_;
  std::unique_ptr<PtyTerminal> term_;
};

TEST_F(MenusOnATerminal, F10ArrowsAndEnterReachFileExit) {
  T().SendKey(PtyKey::F10);
  T().WaitQuiet(0.2);
  EXPECT_FALSE(FileMenuOpen());
  T().SendKey(PtyKey::Enter);
  ASSERT_TRUE(T().WaitFor([&] { return FileMenuOpen(); })) << T().Screen();
  T().SendKey(PtyKey::Up);  // from "New" round to "Exit"
  T().WaitQuiet(0.2);
  T().SendKey(PtyKey::Enter);
  ExpectCleanExit();
}

TEST_F(MenusOnATerminal, EscapeThenLetterOpensThatMenu) {
  T().SendAlt('f');
  ASSERT_TRUE(T().WaitFor([&] { return FileMenuOpen(); })) << T().Screen();
  EXPECT_NE(T().Text(3).find("New"), std::string::npos);
  T().SendKey(PtyKey::Escape);
  ASSERT_TRUE(T().WaitFor([&] { return !FileMenuOpen(); })) << T().Screen();
  T().WaitQuiet(0.2);
  T().SendAlt('c');
  ASSERT_TRUE(T().WaitForText("Hex Mode Toggle")) << T().Screen();
  T().SendKey(PtyKey::Escape);
  ASSERT_TRUE(T().WaitFor([&] { return !T().ScreenContains("Hex Mode Toggle"); })) << T().Screen();
  T().WaitQuiet(0.2);
  T().SendAlt('f');
  ASSERT_TRUE(T().WaitFor([&] { return FileMenuOpen(); })) << T().Screen();
  T().Send("x");
  ExpectCleanExit();
}

TEST_F(MenusOnATerminal, MousePressOnPlayOpensThatMenu) {
  T().MousePress(1, 17);
  ASSERT_TRUE(T().WaitForText("Entire Song")) << T().Screen();
  EXPECT_NE(T().Text(3).find("Entire Song"), std::string::npos);
  EXPECT_FALSE(FileMenuOpen());
  T().MouseRelease(1, 17);
  T().WaitQuiet(0.2);
  EXPECT_TRUE(T().ScreenContains("Entire Song"));  // still open after the release
  // A click on "File" switches to it, a click on "Exit" chooses it.
  T().MouseClick(1, 5);
  ASSERT_TRUE(T().WaitFor([&] { return FileMenuOpen(); })) << T().Screen();
  EXPECT_FALSE(T().ScreenContains("Entire Song"));
  T().MouseClick(11, 6);
  ExpectCleanExit();
}

class MenusOnXterm : public MenusOnATerminal {
 protected:
  void SetUp() override {
    term = "xterm";
    MenusOnATerminal::SetUp();
  }
};

// xterm as Debian ships it sends Alt+F as "æ" (c3 a6); F9 is the way in where
// the terminal keeps F10 and Alt+F for its own menus.
TEST_F(MenusOnXterm, EighthBitAltAndF9OpenTheMenus) {
  T().Send("\xc3\xa6");
  ASSERT_TRUE(T().WaitFor([&] { return FileMenuOpen(); })) << T().Screen();
  T().SendKey(PtyKey::Escape);
  ASSERT_TRUE(T().WaitFor([&] { return !FileMenuOpen(); })) << T().Screen();
  T().WaitQuiet(0.2);
  T().SendKey(PtyKey::F9);
  T().WaitQuiet(0.2);
  EXPECT_EQ(T().Cell(1, 5).bgPc, 0);  // "File" highlighted on the bar
  T().Send("c");
  ASSERT_TRUE(T().WaitForText("Hex Mode Toggle")) << T().Screen();
  T().SendKey(PtyKey::Escape);
  ASSERT_TRUE(T().WaitFor([&] { return !T().ScreenContains("Hex Mode Toggle"); })) << T().Screen();
  T().WaitQuiet(0.2);
  T().Send("\xc3\xa6");
  ASSERT_TRUE(T().WaitFor([&] { return FileMenuOpen(); })) << T().Screen();
  T().Send("x");
  ExpectCleanExit();
}

}  // namespace
}  // namespace tw
