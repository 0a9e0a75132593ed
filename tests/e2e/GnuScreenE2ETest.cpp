// The program in a window of GNU screen, on a pseudo-terminal: a lone Escape
// closes a menu at once, and Escape followed by Alt+P does both, although
// screen keeps back an ESC at the end of what it read while mouse reporting
// is on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "e2e/PtyTerminal.h"
#include "support/DefaultConfiguration.h"
#include "support/ModuleBuilder.h"
#include "support/TempDir.h"

namespace tw {
namespace {

bool ScreenInstalled() {
  for (const char* dir : {"/usr/bin/screen", "/bin/screen", "/usr/local/bin/screen"})
    if (::access(dir, X_OK) == 0) return true;
  return false;
}

class InGnuScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ScreenInstalled()) GTEST_SKIP() << "GNU screen is not installed (apt-get install screen)";
    dir_.Write("TARNWICK.CFG", test::kDefaultConfig);
    test::ModuleBuilder b;
    b.SetTitle("In screen").SetSample(1, "lead", 64, 0, 64, 0, 1);
    dir_.Write("song.mod", b.Build());
    // Screen's sockets in a directory of the test's own; no settings file
    // of the system's or the user's.
    sockets_ = dir_.Path() + "/sockets";
    ASSERT_EQ(::mkdir(sockets_.c_str(), 0700), 0);
    PtyOptions o;
    o.argv = {"screen", "-q", "-c", "/dev/null", TARNWICK_BINARY, "song.mod"};
    o.workingDirectory = dir_.Path();
    o.environment = {{"SDL_AUDIODRIVER", "dummy"}, {"SCREENDIR", sockets_}, {"SYSSCREENRC", "/dev/null"},
                     {"TERM", "xterm"}, {"ASAN_OPTIONS", "detect_leaks=0"}};
    o.rows = 50;
    term_ = std::make_unique<PtyTerminal>(o);
    ASSERT_TRUE(term_->WaitFor([&] { return T().Text(1).find("Configuration") != std::string::npos &&
                                             T().Text(49).find("In screen") != std::string::npos; },
                               15))
        << T().Screen();
    Settle(0.3);
  }

  void TearDown() override {
    // Screen's session lives on when its terminal goes: it is ended, with
    // the program in it.
    if (!sockets_.empty()) {
      const std::string quit = "SCREENDIR='" + sockets_ + "' screen -X quit >/dev/null 2>&1";
      EXPECT_EQ(std::system(quit.c_str()), 0);
    }
    if (term_) {
      EXPECT_TRUE(term_->WaitExit(5).has_value());
    }
  }

  PtyTerminal& T() { return *term_; }
  // Lets the program take in what came (the terminal is never quiet under
  // screen: the program's queries pass through it all the time).
  void Settle(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) T().Pump(0.01);
  }
  bool FileMenuOpen() { return T().ScreenContains("DOS Shell"); }
  bool PlayMenuOpen() { return T().ScreenContains("Entire Song"); }

  test::TempDir dir_;
  std::string sockets_;
  std::unique_ptr<PtyTerminal> term_;
};

TEST_F(InGnuScreen, ALoneEscapeClosesTheMenuAtOnce) {
  T().SendAlt('f');
  ASSERT_TRUE(T().WaitFor([&] { return FileMenuOpen(); })) << T().Screen();
  Settle(0.2);
  const auto sent = std::chrono::steady_clock::now();
  T().SendKey(PtyKey::Escape);
  ASSERT_TRUE(T().WaitFor([&] { return !FileMenuOpen(); }, 2.0)) << T().Screen();
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count(), 0.5);
}

TEST_F(InGnuScreen, EscapeThenAltPClosesOneMenuAndOpensTheOther) {
  T().SendAlt('f');
  ASSERT_TRUE(T().WaitFor([&] { return FileMenuOpen(); })) << T().Screen();
  Settle(0.2);
  T().SendKey(PtyKey::Escape);
  Settle(0.3);
  T().SendAlt('p');
  ASSERT_TRUE(T().WaitFor([&] { return PlayMenuOpen(); }, 2.0)) << T().Screen();
  EXPECT_FALSE(FileMenuOpen());
  T().SendKey(PtyKey::Escape);
  EXPECT_TRUE(T().WaitFor([&] { return !PlayMenuOpen(); }, 2.0)) << T().Screen();
}

}  // namespace
}  // namespace tw
