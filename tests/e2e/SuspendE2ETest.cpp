// Ctrl+Z as the user meets it: under a shell with job control the program
// stops, the shell says so and "fg" brings it back; where nobody could
// continue it (a terminal emulator's -e, bash -c) it beeps and carries on
// instead of freezing for good.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/ProgramOnPty.h"
#include "support/ModuleBuilder.h"
#include "support/TempDir.h"

namespace tw {
namespace {

char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t close = all.rfind(')');
  return close != std::string::npos && close + 2 < all.size() ? all[close + 2] : '?';
}

pid_t ChildOf(pid_t pid) {
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  pid_t child = -1;
  children >> child;
  return child;
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

struct Session {
  test::TempDir dir;
  std::unique_ptr<PtyTerminal> term;

  explicit Session(std::vector<std::string> argv) {
    test::ModuleBuilder b;
    b.SetTitle("suspend").SetSample(1, "tone", 200, 0, 64, 0, 200).SetCell(0, 0, 0, 428, 1, 0, 0);
    dir.Write("song.mod", b.Build());
    dir.Write("TARNWICK.CFG", test::kDefaultConfig);  // straight to the main screen
    PtyOptions o;
    o.argv = std::move(argv);
    o.workingDirectory = dir.Path();
    o.environment = {{"SDL_AUDIODRIVER", "dummy"}, {"ASAN_OPTIONS", "detect_leaks=0"}, {"PS1", "prompt$ "},
                     {"HISTFILE", "/dev/null"}};
    term = std::make_unique<PtyTerminal>(o);
  }
  bool MainScreen() const {
    return term->AltScreen() && term->Text(1).rfind(test::kMenuBar, 0) == 0 &&
           term->Text(49).rfind(" File Name: song.mod", 0) == 0;
  }
  bool WaitMainScreen() {
    bool ok = term->WaitFor([&] { return MainScreen(); }, 20);
    term->WaitQuiet(0.5);
    return ok;
  }
  int Prompts() const {
    std::string screen = term->Screen();
    int n = 0;
    for (size_t at = screen.find("prompt$"); at != std::string::npos; at = screen.find("prompt$", at + 1)) ++n;
    return n;
  }
  void Exit() {
    term->SendAlt('f');
    term->WaitQuiet(0.3);
    term->Send("x");
  }
};

TEST(SuspendE2E, UnderAJobControlShellCtrlZStopsAndFgBringsItBack) {
  Session s({"/bin/bash", "--norc", "--noprofile", "-i"});
  ASSERT_TRUE(s.term->WaitFor([&] { return s.Prompts() == 1; }, 10)) << s.term->Screen();
  s.term->Send(Quoted(TARNWICK_BINARY) + " song.mod\r");
  ASSERT_TRUE(s.WaitMainScreen()) << s.term->Screen();
  const pid_t program = ChildOf(s.term->Pid());
  ASSERT_GT(program, 0);

  s.term->Send("\x1a");
  ASSERT_TRUE(s.term->WaitFor(
      [&] { return !s.term->AltScreen() && s.term->ScreenContains("Stopped") && s.Prompts() == 2; }, 10))
      << s.term->Screen();
  EXPECT_EQ(ProcessState(program), 'T');
  EXPECT_TRUE(s.term->CursorVisible());

  s.term->Send("fg\r");
  ASSERT_TRUE(s.WaitMainScreen()) << s.term->Screen();
  EXPECT_NE(ProcessState(program), 'T');
  // Running, and answering keys: File > Exit ends it and the shell prompts again.
  s.Exit();
  ASSERT_TRUE(s.term->WaitFor([&] { return !s.term->AltScreen() && s.Prompts() == 3; }, 10)) << s.term->Screen();
  s.term->Send("exit\r");
  EXPECT_TRUE(s.term->WaitExit(10));
}

TEST(SuspendE2E, WhereNoShellCanContinueItCtrlZBeepsAndTheProgramCarriesOn) {
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    bool programIsChild;  // the program runs under the first process
  };
  const Case cases[] = {
      // As xterm -e or a desktop launcher starts it: alone in its session, its parent outside it.
      {"started straight on the terminal", {TARNWICK_BINARY, "song.mod"}, false},
      // A shell without job control keeps the program in its own process group.
      {"bash -c", {"/bin/bash", "-c", Quoted(TARNWICK_BINARY) + " song.mod; echo ended $?; sleep 1"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s(c.argv);
    ASSERT_TRUE(s.WaitMainScreen()) << s.term->Screen();
    const pid_t program = c.programIsChild ? ChildOf(s.term->Pid()) : s.term->Pid();
    ASSERT_GT(program, 0);
    size_t before = s.term->RawOutput().size();
    s.term->Send("\x1a");
    ASSERT_TRUE(s.term->WaitFor([&] { return s.term->RawOutput().find('\a', before) != std::string::npos; }, 10));
    s.term->WaitQuiet(0.5);
    EXPECT_NE(ProcessState(program), 'T');
    EXPECT_TRUE(s.MainScreen()) << s.term->Screen();
    s.Exit();
    if (c.programIsChild) {
      EXPECT_TRUE(s.term->WaitForText("ended 0", 10)) << s.term->Screen();
    } else {
      auto exit = s.term->WaitExit(10);
      ASSERT_TRUE(exit);
      EXPECT_FALSE(exit->signaled);
      EXPECT_EQ(exit->code, 0);
    }
  }
}

}  // namespace
}  // namespace tw
