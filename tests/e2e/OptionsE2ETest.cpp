// The command line as a Linux user meets it: short and long forms, the usage
// on a mistake, and a failed write that is not reported as success.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "TarnwickVersion.h"

extern char** environ;

namespace tw {
namespace {

struct Outcome {
  int status = -1;
  std::string out, err;
};

std::string Drain(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  return text;
}

// Runs the program with no terminal; standard output goes to a pipe, or to
// the named file when one is given.
Outcome RunProgram(const std::vector<std::string>& args, const char* stdoutFile) {
  int outPipe[2], errPipe[2];
  EXPECT_EQ(pipe(outPipe), 0);
  EXPECT_EQ(pipe(errPipe), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (stdoutFile)
    posix_spawn_file_actions_addopen(&actions, 1, stdoutFile, O_WRONLY, 0);
  else
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) posix_spawn_file_actions_addclose(&actions, fd);

  std::vector<std::string> argv = {TARNWICK_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(outPipe[1]);
  close(errPipe[1]);

  Outcome run;
  run.out = Drain(outPipe[0]);
  run.err = Drain(errPipe[0]);
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

TEST(OptionsE2E, EachFormAnswersOnTheRightStreamWithTheRightStatus) {
  // With a display the program would open its window instead of asking for a terminal.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  const std::string usage = RunProgram({"--help"}, nullptr).out;
  ASSERT_EQ(usage.rfind("Usage: tarnwick", 0), 0u) << usage;
  const std::string version = std::string("tarnwick ") + kVersion + "\n";

  struct Case {
    std::vector<std::string> args;
    const char* stdoutFile;
    int status;
    std::string out;        // all of standard output
    std::string errFirst;   // the first line of standard error
    bool usageOnStderr;     // the rest of standard error is the usage
  };
  const Case cases[] = {
      {{"-h"}, nullptr, 0, usage, "", false},
      {{"-V"}, nullptr, 0, version, "", false},
      {{"--version"}, nullptr, 0, version, "", false},
      {{"--bogus"}, nullptr, 2, "", "tarnwick: unknown option '--bogus'", true},
      {{"-x", "song.mod"}, nullptr, 2, "", "tarnwick: unknown option '-x'", true},
      {{"song.mod", "--seconds"}, nullptr, 2, "", "tarnwick: option '--seconds' needs a value", true},
      {{"--seconds", "soon"}, nullptr, 2, "",
       "tarnwick: '--seconds' needs a positive number of seconds, not 'soon'", true},
      {{"--render", "out.wav"}, nullptr, 2, "", "tarnwick: --render needs a module to play", true},
      // After "--" a dash is a module name: the program wants its terminal.
      {{"--", "-h"}, nullptr, 1, "",
       "tarnwick: standard input and output must be a terminal (or use --window or --render)", false},
      {{"--window", "--terminal"}, nullptr, 2, "", "tarnwick: '--window' and '--terminal' cannot go together", true},
      {{"--true", "song.mod"}, nullptr, 2, "",
       "tarnwick: --true goes with --render (in the program, see Configuration > True Playback)", true},
      {{"--force", "song.mod"}, nullptr, 2, "", "tarnwick: --force goes with --render", true},
      {{"--help"}, "/dev/full", 1, "", "tarnwick: cannot write to standard output: No space left on device", false},
      {{"-V"}, "/dev/full", 1, "", "tarnwick: cannot write to standard output: No space left on device", false},
  };
  for (const Case& c : cases) {
    std::string name = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "") + (c.stdoutFile ? " >/dev/full" : "");
    SCOPED_TRACE(name);
    Outcome run = RunProgram(c.args, c.stdoutFile);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    std::string first = run.err.substr(0, run.err.find('\n'));
    EXPECT_EQ(first, c.errFirst);
    std::string rest = run.err.find('\n') == std::string::npos ? "" : run.err.substr(run.err.find('\n') + 1);
    EXPECT_EQ(rest, c.usageOnStderr ? usage : "");
  }
}

}  // namespace
}  // namespace tw
