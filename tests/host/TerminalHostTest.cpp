// The terminal host end to end: this test binary runs itself on a
// pseudo-terminal as a small program on the emulated PC (the disabled child
// test below), and the tests drive it through the harness.
#include "host/TerminalHost.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>

#include "e2e/PtyTerminal.h"
#include "platform/CodePage437.h"
#include "platform/Pc.h"

namespace tw {
namespace {

void Put(Pc& pc, int row, int col, const std::string& text, uint8_t attr = 0x1F) {
  for (size_t i = 0; i < text.size(); ++i)
    pc.video.Set(row, col + static_cast<int>(i), {static_cast<uint8_t>(text[i]), attr});
}

void Beep(Pc& pc) {
  pc.bus.Out8(0x43, 0xB6);
  pc.bus.Out8(0x42, 0xA9);  // divisor 04A9h: 1000 Hz
  pc.bus.Out8(0x42, 0x04);
  pc.bus.Out8(0x61, 0x03);
  pc.bus.Out8(0x61, 0x00);
}

// A crash handler of the program's own, there before the host starts.
void OnFaultBeforeTheHost(int) {
  const char text[] = "OWN FAULT HANDLER\r\n";
  if (write(STDOUT_FILENO, text, sizeof text - 1) < 0) _exit(41);
  _exit(42);
}

// A fault the hardware reports: a write to a read-only page.
void Fault() {
  void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  *static_cast<volatile char*>(page) = 1;
}

// The program the tests drive: shows what arrives, acts on a few keys.
TEST(TerminalHostChild, DISABLED_Run) {
  if (!std::getenv("TARNWICK_HOST_CHILD")) GTEST_SKIP() << "runs only as the child of the TerminalHost tests";
  rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);  // the fatal-signal test needs no core file
  if (std::getenv("TARNWICK_HOST_CHILD_FAULT_HANDLER")) signal(SIGSEGV, OnFaultBeforeTheHost);
  RealClock clock;
  Pc pc(clock);
  TerminalHost host;
  host.Start();
  if (std::getenv("TARNWICK_HOST_CHILD_WORKER")) {
    // A thread of some library that takes every signal it can: the ending
    // ones sent to the process land in it.
    std::thread([] {
      sigset_t all;
      sigfillset(&all);
      pthread_sigmask(SIG_UNBLOCK, &all, nullptr);
      for (;;) pause();
    }).detach();
  }
  pc.SetHost(&host);
  pc.Poll();  // the host gives the PC its mouse driver
  if (pc.dos.InterruptVectorSegment(0x33) == 0) return;
  MouseRegisters reset{};
  pc.mouse.Call(reset);
  pc.video.Set50Lines();
  pc.video.Clear(0x1F);
  Put(pc, 0, 0, "HOST READY");
  for (int b = 0; b < 256; ++b) pc.video.Set(10 + b / 64, b % 64, {static_cast<uint8_t>(b), 0x07});
  pc.video.Set(20, 0, {'X', 0x4E});
  pc.video.Set(49, 79, {'Z', 0x1F});
  pc.video.SetCursor(5, 10);
  int keys = 0;
  int presses = 0;  // left button presses as seen by watching the button state
  bool wasDown = false;
  bool quit = false;
  bool slow = false;  // one key a tick, as the song player takes them
  char line[80];
  while (!quit) {
    if (slow) {
      uint8_t tick = pc.BiosByte(bios::kTickCount);
      while (pc.BiosByte(bios::kTickCount) == tick) {
      }
    } else {
      pc.Poll();
    }
    for (int taken = 0; !(slow && taken == 1); ++taken) {
      auto word = pc.keyboard.Pop();
      if (!word) break;
      std::snprintf(line, sizeof line, "KEY %04X #%d    ", *word, ++keys);
      Put(pc, 1, 0, line);
      switch (*word & 0xFF) {
        case 'q': quit = true; break;
        case 'w': slow = !slow; break;
        case 's': {
          pc.dos.ChangeDirectory("/");  // the shell starts here, not in the test's directory
          int status = host.RunShell(pc, "/bin/sh", "SHELL BANNER");
          std::snprintf(line, sizeof line, "SHELL %d   ", status);
          Put(pc, 3, 0, line);
          break;
        }
        case 'b': Beep(pc); break;
        case 'f': Fault(); break;
        case 'm':
          host.SetSpeakerAudible(true);
          Beep(pc);
          host.SetSpeakerAudible(false);
          Put(pc, 4, 0, "MUTED BEEP");
          break;
        default: break;
      }
    }
    std::snprintf(line, sizeof line, "MOUSE %d %d %d    ", pc.mouse.PointerRow(), pc.mouse.PointerCol(),
                  pc.mouse.ButtonBits());
    Put(pc, 2, 0, line);
    Put(pc, 6, 0, pc.keyboard.AltHeld() ? "ALT 1" : "ALT 0");
    bool down = pc.mouse.ButtonBits() & 1;
    if (down && !wasDown) ++presses;
    wasDown = down;
    std::snprintf(line, sizeof line, "PRESSES %d", presses);
    Put(pc, 7, 0, line);
  }
  host.Stop();
}

std::string SelfPath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

constexpr const char* kRestoreEnd = "\x1b[?7h\x1b[?1049l\x1b[?25h";

// The restore bytes are the last the program wrote; if not, what followed them.
::testing::AssertionResult EndsWithRestore(const std::string& raw) {
  const size_t n = std::strlen(kRestoreEnd);
  if (raw.size() >= n && raw.compare(raw.size() - n, std::string::npos, kRestoreEnd) == 0)
    return ::testing::AssertionSuccess();
  const size_t at = raw.rfind(kRestoreEnd);
  return ::testing::AssertionFailure()
         << "after the restore: "
         << ::testing::PrintToString(at == std::string::npos ? std::string("(no restore)") : raw.substr(at + n))
         << ", the output's tail: " << ::testing::PrintToString(raw.substr(raw.size() > 200 ? raw.size() - 200 : 0));
}

class TerminalHostTest : public ::testing::Test {
 protected:
  // answersHeld: the terminal's answers wait for SendHeldAnswers(), and the
  // program runs under a shell that keeps the terminal open after it ends,
  // as a user's shell would (its pid is then ShellChild()).
  void StartChild(std::vector<std::pair<std::string, std::string>> env = {}, bool answersHeld = false) {
    PtyOptions o;
    o.answersHeld = answersHeld;
    o.argv = {SelfPath(), "--gtest_filter=TerminalHostChild.DISABLED_Run", "--gtest_also_run_disabled_tests"};
    if (answersHeld) o.argv.insert(o.argv.begin(), {"/bin/sh", "-c", "\"$0\" \"$@\"; s=$?; sleep 0.3; exit $s"});
    o.environment = std::move(env);
    o.environment.emplace_back("TARNWICK_HOST_CHILD", "1");
    t = std::make_unique<PtyTerminal>(o);
    ASSERT_TRUE(ScreenShown(20)) << t->Screen();
  }
  pid_t ShellChild() const {
    std::ifstream children("/proc/" + std::to_string(t->Pid()) + "/task/" + std::to_string(t->Pid()) + "/children");
    pid_t pid = -1;
    children >> pid;
    return pid;
  }
  // The whole screen is drawn: a frame is complete once its last cell is there.
  bool ScreenShown(double timeout = 5) {
    return t->WaitFor([&] { return t->ScreenContains("HOST READY") && t->Cell(50, 80).glyph == U"Z"; }, timeout);
  }
  bool RowStarts(int row, const std::string& text, double timeout = 5) {
    return t->WaitFor([&] { return t->Text(row).rfind(text, 0) == 0; }, timeout);
  }
  // What the program wrote since it took the terminal over.
  std::string SinceStart() const {
    const std::string& raw = t->RawOutput();
    size_t at = raw.find("\x1b[?1049h");
    return at == std::string::npos ? std::string() : raw.substr(at);
  }
  // Sends an ending signal: the process exits with 128 + its number, off the
  // alternate screen, its last bytes the restore sequence.
  void ExpectEndedBySignalWithTheTerminalRestored(int sig) {
    t->Kill(sig);
    auto e = t->WaitExit(10);
    ASSERT_TRUE(e.has_value()) << "signal " << sig;
    EXPECT_FALSE(e->signaled) << "signal " << sig;
    EXPECT_EQ(e->code, 128 + sig);
    EXPECT_FALSE(t->AltScreen()) << "signal " << sig;
    EXPECT_TRUE(EndsWithRestore(t->RawOutput())) << "signal " << sig;
  }
  // All rows with runs of blanks collapsed: a wrapped message reads as one line.
  std::string ScreenWords() const {
    std::string all, out;
    for (int r = 1; r <= t->Rows(); ++r) all += t->Text(r) + " ";
    for (char c : all)
      if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
    return out;
  }
  std::unique_ptr<PtyTerminal> t;
};

TEST_F(TerminalHostTest, DrawsTheScreenAndRestoresTheTerminalOnExit) {
  StartChild();
  EXPECT_TRUE(t->AltScreen());
  PtyCell title = t->Cell(1, 1);
  EXPECT_EQ(title.glyph, U"H");
  EXPECT_EQ(title.fgPc, 15);  // 1Fh: bright white on blue
  EXPECT_EQ(title.bgPc, 1);
  PtyCell x = t->Cell(21, 1);
  EXPECT_EQ(x.fgPc, 14);  // 4Eh: yellow on red
  EXPECT_EQ(x.bgPc, 4);
  std::u32string glyphs;
  for (int r = 11; r <= 14; ++r) glyphs += t->Text32(r).substr(0, 64);
  for (size_t b = 0; b < 256; ++b) EXPECT_EQ(glyphs[b], Cp437ToUnicode(static_cast<uint8_t>(b))) << "byte " << b;
  EXPECT_EQ(t->Cell(50, 80).glyph, U"Z");  // the last cell, and the screen did not scroll
  EXPECT_EQ(t->Text(1).rfind("HOST READY", 0), 0u);
  EXPECT_TRUE(t->WaitFor([&] { return t->CursorPos() == std::make_pair(6, 11) && t->CursorVisible(); }));

  std::string raw = SinceStart();
  EXPECT_NE(raw.find("\x1b[?1000h\x1b[?1002h\x1b[?1006h\x1b[?2004h"), std::string::npos);
  EXPECT_NE(raw.find("\x1b[?7l"), std::string::npos);
  EXPECT_NE(raw.find("\x1b[?u"), std::string::npos);         // kitty query ...
  EXPECT_EQ(raw.find("\x1b[>31u"), std::string::npos);       // ... unanswered here: nothing pushed
  for (char c : raw) {
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(byte >= 0x20 || byte == 0x1B) << "control byte " << int(byte);
  }
  EXPECT_EQ(raw.find('\x7f'), std::string::npos);

  t->Send("q");
  auto e = t->WaitExit(10);
  ASSERT_TRUE(e.has_value());
  EXPECT_FALSE(e->signaled);
  EXPECT_EQ(e->code, 0);
  EXPECT_FALSE(t->AltScreen());
  EXPECT_TRUE(t->CursorVisible());
  EXPECT_NE(t->RawOutput().find(std::string("\x1b[?2004l\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b[0m\x1b[H\x1b[2J") + kRestoreEnd),
            std::string::npos);
}

TEST_F(TerminalHostTest, DeliversKeysAndMouse) {
  StartChild();
  struct Step {
    std::string bytes, shown;
  };
  const Step steps[] = {
      {"a", "KEY 1E61 #1"},        {"\x1b[A", "KEY 4800 #2"},   {"\x1b[21~", "KEY 4400 #3"},
      {"\x1b" "f", "KEY 2100 #4"}, {"\x03", "KEY 2E03 #5"},     {"\xc3\xa9", "KEY 0082 #6"},
      {"\x1b[1;5D", "KEY 7300 #7"}, {"\x1b", "KEY 011B #8"},    {"\r", "KEY 1C0D #9"},
  };
  for (const Step& s : steps) {
    t->Send(s.bytes);
    ASSERT_TRUE(RowStarts(2, s.shown)) << s.shown << "\n" << t->Screen();
  }
  t->MousePress(10, 20);
  ASSERT_TRUE(RowStarts(3, "MOUSE 10 20 1")) << t->Screen();
  t->MouseMove(11, 22);
  t->MouseMove(12, 25);
  ASSERT_TRUE(RowStarts(3, "MOUSE 12 25 1")) << t->Screen();
  t->MouseRelease(12, 25);
  ASSERT_TRUE(RowStarts(3, "MOUSE 12 25 0")) << t->Screen();
  // Press and release in one read still show the button down for a while.
  t->MouseClick(40, 5);
  ASSERT_TRUE(RowStarts(8, "PRESSES 2")) << t->Screen();
  ASSERT_TRUE(RowStarts(3, "MOUSE 40 5 0")) << t->Screen();
  t->MousePress(30, 70, MouseButton::Right);
  ASSERT_TRUE(RowStarts(3, "MOUSE 30 70 2")) << t->Screen();
  t->MouseRelease(30, 70, MouseButton::Right);
  ASSERT_TRUE(RowStarts(3, "MOUSE 30 70 0")) << t->Screen();
}

// The keys the program has taken, from the child's "KEY wxyz #n" line.
int KeysTaken(PtyTerminal& t) {
  std::string row = t.Text(2);
  size_t at = row.find('#');
  return at == std::string::npos ? 0 : std::atoi(row.c_str() + at + 1);
}

size_t Bells(const std::string& output) { return static_cast<size_t>(std::count(output.begin(), output.end(), '\a')); }

// The child takes one key a tick (as the song player does) while keys pour in.
TEST_F(TerminalHostTest, KeysThatFindNoRoomWaitBrieflyThenGoWithOneBell) {
  StartChild();
  t->Send("w");
  ASSERT_TRUE(RowStarts(2, "KEY 1177 #1")) << t->Screen();
  size_t bells = Bells(SinceStart());
  t->Send(std::string(300, 'j'));
  // The 15-key buffer and the few that found room within the wait; the
  // rest are gone, not taken one a tick for the next 15 seconds.
  int before = -1;
  for (int i = 0; i < 40 && KeysTaken(*t) != before; ++i) {
    before = KeysTaken(*t);
    t->WaitFor([] { return false; }, 0.3);
  }
  int taken = KeysTaken(*t) - 1;
  EXPECT_GE(taken, 15);
  EXPECT_LE(taken, 20);
  EXPECT_EQ(Bells(SinceStart()) - bells, 1u);
}

// The hang of a menu that waits for the button's release while keys fill the
// buffer, and Escape behind a burst of keys.
TEST_F(TerminalHostTest, EscapeAndMouseButtonsPassKeysWaitingForRoom) {
  StartChild();
  t->Send("w");
  ASSERT_TRUE(RowStarts(2, "KEY 1177 #1")) << t->Screen();
  t->Send(std::string(40, 'j'));
  t->MousePress(10, 20);
  ASSERT_TRUE(RowStarts(3, "MOUSE 10 20 1", 1)) << t->Screen();
  t->MouseRelease(10, 20);
  ASSERT_TRUE(RowStarts(3, "MOUSE 10 20 0", 1)) << t->Screen();
  t->Send("\x1b");
  ASSERT_TRUE(RowStarts(2, "KEY 011B", 0.5)) << t->Screen();
}

TEST_F(TerminalHostTest, APastedNameArrivesWholeWhenTheProgramKeepsUp) {
  StartChild();
  t->Send(std::string(200, 'a'));
  ASSERT_TRUE(RowStarts(2, "KEY 1E61 #200")) << t->Screen();
}

TEST_F(TerminalHostTest, UsesTheKittyKeyboardProtocolWhenTheTerminalAnswers) {
  StartChild();
  ASSERT_TRUE(t->WaitFor([&] { return SinceStart().find("\x1b[?u") != std::string::npos; }));
  t->Send("\x1b[?0u");
  ASSERT_TRUE(t->WaitFor([&] { return SinceStart().find("\x1b[>31u") != std::string::npos; })) << SinceStart();
  EXPECT_TRUE(RowStarts(7, "ALT 0"));
  t->Send("\x1b[57443;3:1u");
  ASSERT_TRUE(RowStarts(7, "ALT 1")) << t->Screen();
  t->Send("\x1b[57443;1:3u");
  ASSERT_TRUE(RowStarts(7, "ALT 0")) << t->Screen();
  t->Send("\x1b[97;;97u\x1b[97;1:3u");
  ASSERT_TRUE(RowStarts(2, "KEY 1E61 #1")) << t->Screen();
  t->Send("\x1b[113;;113u");  // q
  auto e = t->WaitExit(10);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->code, 0);
  std::string raw = SinceStart();
  size_t push = raw.find("\x1b[>31u");
  EXPECT_NE(raw.find(std::string("\x1b[<u\x1b[?1036r\x1b[?2004l\x1b[?1006l"), push), std::string::npos);  // popped on the way out
}

TEST_F(TerminalHostTest, EndingSignalsRestoreTheTerminal) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    StartChild();
    ExpectEndedBySignalWithTheTerminalRestored(sig);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(t->CursorVisible()) << "signal " << sig;
  }
}

// A terminal at the end of a slow link answers the start-up queries late. A
// program that ends first must not leave the answers to be echoed into the
// shell: it waits a little for them, and drops them.
TEST_F(TerminalHostTest, AnswersStillOnTheirWayAtTheEndAreNotEchoedIntoTheShell) {
  for (int sig : {0, SIGTERM}) {
    StartChild({}, true);
    if (sig == 0) {
      t->Send("q");
    } else {
      pid_t program = ShellChild();
      ASSERT_GT(program, 0);
      kill(program, sig);
    }
    usleep(50'000);
    t->SendHeldAnswers();
    auto e = t->WaitExit(10);
    ASSERT_TRUE(e.has_value()) << "signal " << sig;
    EXPECT_EQ(e->code, sig == 0 ? 0 : 128 + sig);
    const std::string& raw = t->RawOutput();
    size_t restored = raw.rfind(kRestoreEnd);
    ASSERT_NE(restored, std::string::npos) << "signal " << sig;
    // Echoed, an answer would read ^[[?1;2c.
    EXPECT_EQ(raw.find("^["), std::string::npos) << "signal " << sig << ": " << raw.substr(restored);
  }
  // Answers that never come hold nothing up for good.
  StartChild({}, true);
  t->Send("q");
  auto e = t->WaitExit(10);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->code, 0);
  EXPECT_NE(t->RawOutput().rfind(kRestoreEnd), std::string::npos);
}

TEST_F(TerminalHostTest, FatalSignalsRestoreTheTerminalAndStillKill) {
  for (int sig : {SIGSEGV, SIGABRT, SIGFPE}) {
    StartChild();
    t->Kill(sig);
    auto e = t->WaitExit(10);
    ASSERT_TRUE(e.has_value()) << "signal " << sig;
    EXPECT_TRUE(e->signaled) << "signal " << sig;
    EXPECT_EQ(e->signal, sig);
    EXPECT_FALSE(t->AltScreen()) << "signal " << sig;
    EXPECT_NE(t->RawOutput().find(kRestoreEnd), std::string::npos) << "signal " << sig;
  }
}

// However the process is set up: a thread that has the ending signals
// unblocked takes them, and the ending is still the host's.
TEST_F(TerminalHostTest, EndingSignalsTakenByAnotherThreadStillRestoreTheTerminal) {
  for (int sig : {SIGTERM, SIGINT}) {
    StartChild({{"TARNWICK_HOST_CHILD_WORKER", "1"}});
    ExpectEndedBySignalWithTheTerminalRestored(sig);
    if (HasFatalFailure()) return;
  }
}

// A real fault restores the terminal first, then goes on to the handler that
// was there before the host (a sanitizer's, say) rather than being swallowed.
TEST_F(TerminalHostTest, AFaultRestoresTheTerminalThenReachesTheHandlerFoundAtStart) {
  StartChild({{"TARNWICK_HOST_CHILD_FAULT_HANDLER", "1"}});
  t->Send("f");
  auto e = t->WaitExit(10);
  ASSERT_TRUE(e.has_value());
  EXPECT_FALSE(e->signaled);
  EXPECT_EQ(e->code, 42);
  const std::string& raw = t->RawOutput();
  size_t restored = raw.rfind(kRestoreEnd);
  ASSERT_NE(restored, std::string::npos);
  EXPECT_NE(raw.find("OWN FAULT HANDLER", restored), std::string::npos);
  EXPECT_FALSE(t->AltScreen());
}

TEST_F(TerminalHostTest, SmallTerminalShowsAMessageUntilEnlarged) {
  StartChild();
  t->Resize(24, 80);
  const std::string message =
      "Tarnwick needs a terminal of at least 80 x 50 (this one is 80 x 24). Please enlarge the window.";
  ASSERT_TRUE(t->WaitFor([&] { return ScreenWords().find(message) != std::string::npos; })) << t->Screen();
  EXPECT_FALSE(t->ScreenContains("HOST READY"));
  // Typed at the message, keys and clicks reach nothing beneath it.
  t->Send("a");
  t->MouseClick(5, 5);
  t->WaitQuiet(0.2);
  t->Resize(50, 60);
  ASSERT_TRUE(t->WaitFor([&] { return ScreenWords().find("(this one is 60 x 50)") != std::string::npos; }))
      << t->Screen();
  t->Resize(50, 80);
  ASSERT_TRUE(ScreenShown()) << t->Screen();
  t->WaitQuiet(0.2);
  EXPECT_EQ(t->Text(2).find("KEY"), std::string::npos) << t->Screen();
  EXPECT_TRUE(RowStarts(8, "PRESSES 0")) << t->Screen();
  t->Send("b");  // the program kept running meanwhile
  EXPECT_TRUE(RowStarts(2, "KEY 3062 #1")) << t->Screen();
  EXPECT_EQ(t->Cell(50, 80).glyph, U"Z");
  // Larger than needed: redrawn in full, at the top left.
  size_t before = t->RawOutput().size();
  t->Resize(60, 100);
  ASSERT_TRUE(t->WaitFor([&] { return t->RawOutput().find("\x1b[2J", before) != std::string::npos; }));
  ASSERT_TRUE(ScreenShown()) << t->Screen();
  EXPECT_EQ(t->Text(1).rfind("HOST READY", 0), 0u);
  EXPECT_EQ(t->Text(51), std::string(100, ' '));
}

char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t close = all.rfind(')');
  return close != std::string::npos && close + 2 < all.size() ? all[close + 2] : '?';
}

// Started straight on the terminal, as a terminal emulator's -e starts it,
// the program has nobody to continue it: Ctrl+Z beeps, a stop request sent
// from elsewhere is ignored, and it carries on. (Under a job-control shell
// it stops: see the end-to-end tests.)
TEST_F(TerminalHostTest, CtrlZWhereNoShellCanContinueItBeepsAndCarriesOn) {
  StartChild();
  size_t before = t->RawOutput().size();
  t->Send("\x1a");
  ASSERT_TRUE(t->WaitFor([&] { return t->RawOutput().find('\a', before) != std::string::npos; })) << t->Screen();
  t->Kill(SIGTSTP);
  t->WaitQuiet(0.3);
  EXPECT_NE(ProcessState(t->Pid()), 'T');
  EXPECT_TRUE(t->AltScreen());
  t->Send("a");
  EXPECT_TRUE(RowStarts(2, "KEY 1E61 #1")) << t->Screen();
}

TEST_F(TerminalHostTest, RunShellHandsTheTerminalOverAndTakesItBack) {
  StartChild();
  t->Send("s");
  ASSERT_TRUE(t->WaitFor([&] { return !t->AltScreen() && t->ScreenContains("SHELL BANNER"); })) << t->Screen();
  EXPECT_TRUE(t->CursorVisible());
  // The command's output, not the typed line the terminal echoes: the shell runs,
  // in the PC's current directory.
  t->Send("echo from-the-$((40+2)) in-$(pwd -P)-here\r");
  ASSERT_TRUE(t->WaitForText("from-the-42 in-/-here")) << t->Screen();
  // Ctrl+C belongs to the shell now: it gives a fresh prompt (#) and the host lives on.
  auto prompts = [&] {
    std::string screen = t->Screen();
    return std::count(screen.begin(), screen.end(), '#');
  };
  ASSERT_TRUE(t->WaitFor([&] { return prompts() == 2; })) << t->Screen();
  t->Send("\x03");
  ASSERT_TRUE(t->WaitFor([&] { return prompts() == 3; })) << t->Screen();
  t->Send("exit 3\r");
  ASSERT_TRUE(t->WaitFor([&] { return t->AltScreen() && t->ScreenContains("SHELL 3"); })) << t->Screen();
  EXPECT_TRUE(ScreenShown());
  t->Send("a");
  EXPECT_TRUE(RowStarts(2, "KEY 1E61 #2")) << t->Screen();
}

TEST_F(TerminalHostTest, SpeakerRingsTheBellUnlessAudibleAndRateLimited) {
  StartChild();
  auto bells = [&] {
    std::string raw = SinceStart();
    return std::count(raw.begin(), raw.end(), '\a');
  };
  t->Send("m");
  ASSERT_TRUE(t->WaitForText("MUTED BEEP"));
  EXPECT_EQ(bells(), 0);
  t->Send("bbb");  // three tones at once: one bell
  ASSERT_TRUE(RowStarts(2, "KEY 3062 #4")) << t->Screen();
  t->WaitQuiet(0.05);
  EXPECT_EQ(bells(), 1);
}

TEST_F(TerminalHostTest, TrueColourWhenColortermSaysSo) {
  StartChild({{"COLORTERM", "truecolor"}});
  PtyCell title = t->Cell(1, 1);
  EXPECT_EQ(title.fgIndex, -1);
  EXPECT_EQ(title.fgRgb, (PtyRgb{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(title.bgRgb, (PtyRgb{0x00, 0x00, 0xAA}));
  EXPECT_EQ(t->Cell(21, 1).bgRgb, (PtyRgb{0xAA, 0x00, 0x00}));
}

// xterm as installed: TERM=xterm and 16 colours until the terminal answers
// the colour queries (libvterm takes 24-bit colours and says so), Alt as the
// eighth bit set on the letter, and xterm's Meta mode saved, set and put back.
TEST_F(TerminalHostTest, XtermGetsItsColoursFromItsAnswersAndItsAltAsTheEighthBit) {
  StartChild({{"TERM", "xterm"}});
  ASSERT_TRUE(t->WaitFor([&] { return t->Cell(1, 1).fgIndex == -1; })) << "still in 16 colours";
  ASSERT_TRUE(ScreenShown()) << t->Screen();
  EXPECT_EQ(t->Cell(1, 1).fgRgb, (PtyRgb{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(t->Cell(1, 1).bgRgb, (PtyRgb{0x00, 0x00, 0xAA}));
  EXPECT_EQ(t->Cell(21, 1).bgRgb, (PtyRgb{0xAA, 0x00, 0x00}));
  EXPECT_NE(SinceStart().find("\x1b[?1036s\x1b[?1036h"), std::string::npos);
  t->Send("\xc3\xa6");  // Alt+F
  ASSERT_TRUE(RowStarts(2, "KEY 2100 #1")) << t->Screen();
  t->Send("\xc3\xa6\xc3\xa9");  // more than one key: text
  ASSERT_TRUE(RowStarts(2, "KEY 0082 #3")) << t->Screen();
  t->Send("q");
  ASSERT_TRUE(t->WaitExit(10).has_value());
  EXPECT_NE(t->RawOutput().find("\x1b[?1036r\x1b[?2004l\x1b[?1006l"), std::string::npos);
}

TEST(TerminalHost, StartNeedsATerminal) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    TerminalHost host;
    if (TerminalHost::IsTerminalUsable()) _exit(3);
    try {
      host.Start();
      _exit(1);
    } catch (const std::runtime_error& e) {
      _exit(std::string(e.what()).find("needs a terminal") != std::string::npos ? 0 : 2);
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace tw
