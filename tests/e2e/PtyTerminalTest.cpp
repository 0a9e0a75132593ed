// The harness itself, proved on /bin/sh before other tests lean on it.
#include "e2e/PtyTerminal.h"

#include <gtest/gtest.h>

#include <csignal>

namespace tw {
namespace {

// Runs small shell scripts on a pseudo-terminal and checks what the harness reports of their text,
// colours, modes, exit and input. A script handed to this helper runs under sh -c, so its printf
// escapes are decoded by the shell and not by C++. Scripts that must stay inspectable end in a
// sleep, and those needing steps stop at a read until the test sends Enter. The tests wait for the
// last thing a script writes before they look at the screen, because output arrives in pieces.
PtyOptions Sh(const std::string& script) {
  PtyOptions o;
  o.argv = {"/bin/sh", "-c", script};
  return o;
}

TEST(PtyTerminal, ReadsTextColoursAndCursor) {
  PtyTerminal t(Sh("printf 'hello\\r\\n\\033[31mR\\033[44mB\\033[0m\\033[38;2;10;20;30mT\\033[0m"
                   "\\342\\225\\224\\033[5;10H'; sleep 5"));
  // The cursor move is the last thing printed, so once it shows, the text and colours before it
  // have been taken in too.
  ASSERT_TRUE(t.WaitFor([&] { return t.CursorPos() == std::make_pair(5, 10); })) << t.Screen();
  EXPECT_EQ(t.Text(1).substr(0, 6), "hello ");
  // Blank cells read as spaces, so an ASCII row has as many bytes as the terminal has columns.
  EXPECT_EQ(t.Text(1).size(), 80u);
  EXPECT_EQ(t.Text32(2).substr(0, 4), U"RBT\u2554");

  PtyCell red = t.Cell(2, 1);
  EXPECT_EQ(red.glyph, U"R");
  EXPECT_EQ(red.fgIndex, 1);
  EXPECT_TRUE(red.defaultBg);
  PtyCell blue = t.Cell(2, 2);
  // The 44 sequence sets the background alone, so the red foreground of the R carries over to the
  // B.
  EXPECT_EQ(blue.fgIndex, 1);
  EXPECT_EQ(blue.bgIndex, 4);
  PtyCell rgb = t.Cell(2, 3);
  EXPECT_EQ(rgb.fgIndex, -1);
  EXPECT_EQ(rgb.fgRgb, (PtyRgb{10, 20, 30}));
  // Column 5 is the first cell after R, B, T and the box corner, so nothing was printed there.
  EXPECT_TRUE(t.Cell(2, 5).defaultFg);
  EXPECT_EQ(t.Cell(2, 5).glyph, U" ");
  EXPECT_NE(t.RawOutput().find("\x1b[31m"), std::string::npos);
}

// The program's writes reach us in reads of any size; a character cut between
// two of them still shows as one glyph.
TEST(PtyTerminal, ACharacterSplitBetweenTwoReadsShowsWhole) {
  // The cuts fall inside U+2660 (E2 | 99 A0) and U+10348 (F0 90 | 8D 88). Echo is off so that the
  // Enter sent later adds nothing to the output being counted.
  PtyTerminal t(Sh("stty -echo; printf 'A\\342'; read x; printf '\\231\\240B\\360\\220'; read x; printf '\\215\\210C'; sleep 5"));
  // Half a character cannot be waited for on the screen, so the raw byte count is used: A and the
  // lead byte make 2.
  ASSERT_TRUE(t.WaitFor([&] { return t.RawOutput().size() == 2; })) << t.RawOutput().size();
  t.SendKey(PtyKey::Enter);
  ASSERT_TRUE(t.WaitFor([&] { return t.RawOutput().find('B') != std::string::npos; }));
  t.SendKey(PtyKey::Enter);
  ASSERT_TRUE(t.WaitForText("C")) << t.Screen();
  EXPECT_EQ(t.Text32(1).substr(0, 5), U"A\u2660B\U00010348C") << t.Screen();
}

TEST(PtyTerminal, TracksAlternateScreenAndCursorVisibility) {
  // The cursor is shown again before the alternate screen is left, so a test that sees the screen
  // switch back can check the cursor at once.
  PtyTerminal t(Sh("printf '\\033[?1049h\\033[?25lALT'; read x; printf '\\033[?25h\\033[?1049l'; sleep 5"));
  ASSERT_TRUE(t.WaitForText("ALT"));
  EXPECT_TRUE(t.AltScreen());
  EXPECT_FALSE(t.CursorVisible());
  t.SendKey(PtyKey::Enter);
  ASSERT_TRUE(t.WaitFor([&] { return !t.AltScreen(); })) << t.Screen();
  EXPECT_TRUE(t.CursorVisible());
  EXPECT_FALSE(t.ScreenContains("ALT"));
}

TEST(PtyTerminal, ReportsExitCodesAndSignals) {
  {
    PtyTerminal t(Sh("echo bye; exit 7"));
    auto e = t.WaitExit();
    ASSERT_TRUE(e.has_value());
    EXPECT_FALSE(e->signaled);
    EXPECT_EQ(e->code, 7);
    EXPECT_TRUE(t.ScreenContains("bye"));  // output written just before exit is kept
  }
  {
    PtyTerminal t(Sh("echo up; sleep 30"));
    ASSERT_TRUE(t.WaitForText("up"));
    t.Kill(SIGTERM);
    auto e = t.WaitExit();
    ASSERT_TRUE(e.has_value());
    EXPECT_TRUE(e->signaled);
    EXPECT_EQ(e->signal, SIGTERM);
  }
  {
    PtyTerminal t(Sh("sleep 30"));
    EXPECT_FALSE(t.WaitExit(0.05).has_value());  // still running: the destructor kills it
  }
}

TEST(PtyTerminal, PassesSizeResizeDirectoryAndEnvironment) {
  // The trap is set before "ready" is printed, so a resize sent after that text finds it in place.
  // The shell runs a trap between commands, hence the loop of short sleeps. ${COLORTERM-unset}
  // prints "unset" when the variable does not exist, not when it is empty.
  PtyOptions o = Sh("stty size; pwd; echo \"[$FOO] [$TERM] [${COLORTERM-unset}]\"; "
                    "trap 'stty size; exit 0' WINCH; echo ready; while :; do sleep 0.02; done");
  o.rows = 30;
  o.cols = 100;
  o.workingDirectory = "/tmp";
  o.environment = {{"FOO", "bar"}};
  PtyTerminal t(o);
  ASSERT_TRUE(t.WaitForText("ready")) << t.Screen();
  EXPECT_EQ(t.Text(1).substr(0, 6), "30 100");
  EXPECT_EQ(t.Text(1).size(), 100u);
  EXPECT_EQ(t.Text(2).substr(0, 4), "/tmp");
  EXPECT_TRUE(t.ScreenContains("[bar] [xterm-256color] [unset]"));
  t.Resize(40, 90);
  ASSERT_TRUE(t.WaitForText("40 90")) << t.Screen();
  auto e = t.WaitExit();
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->code, 0);
}

TEST(PtyTerminal, SendsKeysAndSgrMouseBytes) {
  // The program shows in hex what it reads from the terminal.
  PtyTerminal t(Sh("stty raw -echo; echo ready; head -c 39 | od -An -tx1 | tr -d ' \\n'; echo; echo done; sleep 5"));
  ASSERT_TRUE(t.WaitForText("ready"));
  t.SendKey(PtyKey::Up);
  t.SendKey(PtyKey::F10);
  t.SendCtrl('c');
  t.MouseClick(3, 7);
  t.MouseMove(4, 8, MouseButton::Right);
  t.SendAlt('x');
  ASSERT_TRUE(t.WaitForText("done")) << t.Screen();
  // ESC[A  ESC[21~  ^C  ESC[<0;7;3M  ESC[<0;7;3m  ESC[<34;8;4M  ESC x
  EXPECT_NE(t.RawOutput().find("1b5b41" "1b5b32317e" "03" "1b5b3c303b373b334d" "1b5b3c303b373b336d"
                               "1b5b3c33343b383b344d" "1b78"),
            std::string::npos)
      << t.Screen();
}

TEST(PtyTerminal, AnswersTerminalQueries) {
  // A program asking for the device attributes gets libvterm's answer.
  PtyTerminal t(Sh("stty raw -echo; printf '\\033[c'; head -c 3 | od -An -c | tr -d ' \\n'; echo; echo done; sleep 5"));
  ASSERT_TRUE(t.WaitForText("done")) << t.Screen();
  EXPECT_TRUE(t.ScreenContains("033[?")) << t.Screen();
}

TEST(PtyTerminal, StartFailureIsReported) {
  // The constructor does not throw for a missing program; the failure arrives as exit status 127,
  // the shell's code for a command not found.
  PtyTerminal t(PtyOptions{{"/nonexistent/program"}, {}, {}, 50, 80});
  auto e = t.WaitExit();
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->code, 127);
}

}  // namespace
}  // namespace tw
