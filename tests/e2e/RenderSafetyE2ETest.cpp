// tarnwick --render as a user meets its mistakes: an output that is the module
// or another module, names the system refuses, FIFOs, files that hold no song
// and a disk that fills up. Each ends with one line naming the file and status
// 1, leaves every file as it was, and never hangs.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "e2e/ProgramOnPty.h"
#include "support/ModuleBuilder.h"
#include "support/TempDir.h"

// Runs the real binary as a child process in a scratch directory and judges it by exit status,
// standard error and the files left behind. A test lays out its files with Song() and the module
// builder, often takes a snapshot, then calls RunRender(), whose Outcome it compares with exact
// text. The child inherits this process's environment, so a variable set before RunRender()
// reaches the program and stays set for later runs unless it is removed. Song() builds the same
// bytes on each call, so a fresh call serves as the expected content of a file written earlier.
extern char** environ;

namespace tw {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty vector, not as an error, so a comparison with
// non-empty expected bytes still fails.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Replaces whatever the file held. The stream closes on return, so a program started afterwards
// finds the bytes in the file.
void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct Outcome {
  int status = -1;  // 128 + signal when killed; -1 when it had to be killed after the time limit
  std::string err;
};

// The program in directory with no terminal, standard error kept, killed
// after seconds. Runs as nobody when asked (and the tests run as root).
Outcome RunRender(const std::string& directory, std::vector<std::string> args, bool unprivileged = false,
            double seconds = 60) {
  // The error file lies beside the working directory, not in it, so snapshots of that directory
  // don't see it. The process id keeps test processes running side by side from sharing one file.
  std::string errPath = directory + "/../stderr-" + std::to_string(::getpid()) + ".txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child carries out these actions in the order they are added. The error file is opened
  // before the change of directory, and before setpriv gives up root, so neither affects where or
  // whether it opens.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  std::vector<std::string> argv;
  // setpriv changes the ids and then becomes the program by exec, so the pid waited on and the
  // exit status are the program's own. The closing "--" keeps setpriv from reading --render as an
  // option of its own. A test user who isn't root is already bound by permissions and needs no
  // prefix.
  if (unprivileged && ::geteuid() == 0)
    argv = {"/usr/bin/setpriv", "--reuid=" + std::to_string(test::kUnprivilegedId),
            "--regid=" + std::to_string(test::kUnprivilegedId), "--clear-groups", "--"};
  argv.push_back(TARNWICK_BINARY);
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  // These pointers lead into the strings of argv, so they are taken only once argv is complete: a
  // later push_back could move the strings. The null pointer added below ends the list for
  // posix_spawn.
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  Outcome run;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  // waitpid has no timeout, so the child is polled every 10 ms against a steady clock, which
  // changes to the system time don't disturb.
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      // A normal exit gives its own code, and a death by signal gives 128 plus the number:
      // SIGSEGV, 11, becomes 139, which can't be taken for the expected 0 or 1.
      run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      // Reaps the killed child so that no zombie stays behind. Its status is not copied into run,
      // which keeps -1, so a hang fails the status check of the test.
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Read only after the child has ended, when its error text is complete.
  std::vector<uint8_t> err = ReadAll(errPath);
  run.err.assign(err.begin(), err.end());
  fs::remove(errPath);
  return run;
}

// A short song that plays: one note of a looped sample.
std::vector<uint8_t> Song() {
  // The effect D at row 3 is a pattern break, which ends the pattern after four of its 64 rows and
  // keeps the song short.
  test::ModuleBuilder b;
  b.SetTitle("song").SetSample(1, "tone", 200, 0, 64, 0, 200);
  b.SetCell(0, 0, 0, 428, 1, 0, 0);
  b.SetCell(0, 3, 0, 0, 0, 0xD, 0);
  return b.Build();
}

// The last line of standard error: the progress line ends in a carriage return
// before it, where the render got that far.
std::string LastLine(const std::string& err) {
  // Trailing newlines go first, or the search below would stop at the last one and return an empty
  // line. For "50%\rtarnwick: a: Disk full\n" the result is "tarnwick: a: Disk full"; text with no
  // line break comes back whole.
  std::string text = err;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text.substr(text.find_last_of("\r\n") == std::string::npos ? 0 : text.find_last_of("\r\n") + 1);
}

// Every file in the directory with its bytes and kind: what a refused render must not change.
test::DirectorySnapshot Files(const test::TempDir& dir) { return test::Snapshot(dir.Path()); }

// The five names reach one file by its plain name, through "." and "..", by a symbolic link and by
// a hard link. The last two share no text with the module's name, so comparing paths as strings
// would not find them. --force must not lift this refusal.
TEST(RenderSafetyE2E, AnOutputThatIsTheModuleLeavesItByteForByte) {
  test::TempDir dir;
  dir.Write("same.mod", Song());
  fs::create_directory(dir / "sub");
  fs::create_symlink("same.mod", dir / "link.wav");
  fs::create_hard_link(dir / "same.mod", dir / "hard.wav");
  const test::DirectorySnapshot before = Files(dir);
  for (const std::string out : {"same.mod", "./same.mod", "sub/../same.mod", "link.wav", "hard.wav"}) {
    for (bool force : {false, true}) {
      SCOPED_TRACE(out + (force ? " --force" : ""));
      std::vector<std::string> args = {"--render", out, "same.mod"};
      if (force) args.insert(args.begin(), "--force");
      Outcome run = RunRender(dir.Path(), args);
      EXPECT_EQ(run.status, 1);
      // The whole of standard error is compared, so even a progress line ahead of the message
      // would fail. The output is named as it was typed, not as it resolves.
      EXPECT_EQ(run.err, "tarnwick: " + out + ": Is the module being rendered\n");
      EXPECT_EQ(Files(dir), before);
    }
  }
}

TEST(RenderSafetyE2E, AnotherModuleIsWrittenOverOnlyWithForce) {
  test::TempDir dir;
  dir.Write("song.mod", Song());
  dir.Write("other.mod", Song());
  dir.Write("keep", Song());  // a module without an extension
  dir.Write("NOTES.XM", std::string("anything"));
  const test::DirectorySnapshot before = Files(dir);
  struct Case {
    std::string out, reason;
  };
  // The first three are refused for the name alone: new.mod doesn't exist, and NOTES.XM, in
  // capitals, holds no module. "keep" has a harmless name and is refused for its content.
  const Case refused[] = {
      {"other.mod", "Named as a module (--force writes it all the same)"},
      {"new.mod", "Named as a module (--force writes it all the same)"},
      {"NOTES.XM", "Named as a module (--force writes it all the same)"},
      {"keep", "Holds a module (--force writes over it)"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.out);
    Outcome run = RunRender(dir.Path(), {"--render", c.out, "song.mod"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tarnwick: " + c.out + ": " + c.reason + "\n");
    EXPECT_EQ(Files(dir), before);
  }
  Outcome forced = RunRender(dir.Path(), {"--render", "keep", "--force", "song.mod"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  std::vector<uint8_t> wav = dir.Read("keep");
  // 44 bytes is the size of a plain PCM WAV header, so more means there is sound after it. The
  // assertion also stops the test before the next line reads four bytes of a file too short to
  // have them.
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(dir.Read("other.mod"), Song());
}

TEST(RenderSafetyE2E, NamesTheSystemRefusesGetTheScreenProgramsMessages) {
  test::TempDir dir;
  dir.Write("song.mod", Song());
  dir.Write("old.wav", std::string("an earlier render"));
  // Apart, as a snapshot cannot look at a loop of links.
  test::TempDir links;
  // Each link names the other relative to its own directory, so following either never ends. A
  // link can be made before its target exists.
  fs::create_symlink("loop-b", links / "loop-a");
  fs::create_symlink("loop-a", links / "loop-b");
  const std::string loop = links / "loop-a";
  // Opening a FIFO that nobody holds at the other end can block for good, which is the hang these
  // two entries provoke.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((dir / "pipe.wav").c_str(), 0644), 0);
  fs::create_directory(dir / "folder");
  // With its extension the name has 304 characters, beyond the 255 that common Linux file systems
  // allow.
  const std::string longName(300, 'n');
  struct Case {
    std::vector<std::string> args;
    std::string line;  // all of standard error
  };
  const Case cases[] = {
      {{"--render", "out.wav", loop}, "tarnwick: " + loop + ": Path/File access error"},
      {{"--render", loop, "song.mod"}, "tarnwick: " + loop + ": Path/File access error"},
      {{"--render", "out.wav", longName + ".mod"}, "tarnwick: " + longName + ".mod: Bad file name"},
      {{"--render", longName + ".wav", "song.mod"}, "tarnwick: " + longName + ".wav: Bad file name"},
      {{"--render", "out.wav", "pipe"}, "tarnwick: pipe: Path/File access error"},
      {{"--render", "pipe.wav", "song.mod"}, "tarnwick: pipe.wav: Path/File access error"},
      {{"--render", "/dev/null", "song.mod"}, "tarnwick: /dev/null: Path/File access error"},
      {{"--render", "out.wav", "folder"}, "tarnwick: folder: Path/File access error"},
      {{"--render", "folder", "song.mod"}, "tarnwick: folder: Path/File access error"},
      {{"--render", "out.wav", "missing.mod"}, "tarnwick: missing.mod: File not found"},
      {{"--render", "no-such-dir/out.wav", "song.mod"}, "tarnwick: no-such-dir/out.wav: Path not found"},
  };
  // What a snapshot cannot read without hanging or failing; the FIFO's kind is checked apart.
  const std::vector<std::string> kUnreadable = {"pipe", "pipe.wav"};
  const test::DirectorySnapshot before = test::Snapshot(dir.Path(), kUnreadable);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Twenty seconds instead of the usual sixty, so a program stuck on a FIFO fails sooner.
    Outcome run = RunRender(dir.Path(), c.args, false, 20);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.line + "\n");
    EXPECT_EQ(test::Snapshot(dir.Path(), kUnreadable), before);
    // lstat looks at the entry itself, without opening it. A render that put a regular file in the
    // FIFO's place would show here, as the snapshots leave that name out.
    struct stat st {};
    EXPECT_TRUE(::lstat((dir / "pipe.wav").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
  }
}

TEST(RenderSafetyE2E, ADirectoryItCannotEnterIsPermissionDenied) {
  if (!test::PermissionsEnforceable()) GTEST_SKIP() << "running as root without setpriv";
  test::TempDir dir;
  fs::create_directory(dir / "work");
  fs::create_directory(dir / "work/locked");
  // The unprivileged user must be able to pass through the outer directory to reach work.
  fs::permissions(dir.Path(), fs::perms::all);
  const std::string work = dir / "work";
  WriteAll(work + "/song.mod", Song());
  WriteAll(work + "/locked/inner.mod", Song());
  test::GiveToUnprivileged(work);
  // Locked last, after the inner file is written and ownership handed over. Without search
  // permission even the owner can't look up a name inside, so both reading inner.mod and creating
  // out.wav there fail.
  fs::permissions(work + "/locked", fs::perms::none);
  Outcome in = RunRender(work, {"--render", "out.wav", "locked/inner.mod"}, true);
  EXPECT_EQ(in.status, 1);
  EXPECT_EQ(in.err, "tarnwick: locked/inner.mod: Permission denied\n");
  Outcome out = RunRender(work, {"--render", "locked/out.wav", "song.mod"}, true);
  EXPECT_EQ(out.status, 1);
  EXPECT_EQ(out.err, "tarnwick: locked/out.wav: Permission denied\n");
  EXPECT_FALSE(fs::exists(work + "/out.wav"));
}

TEST(RenderSafetyE2E, WhatHoldsNoSongIsRefusedAndWritesNothing) {
  test::TempDir dir;
  std::vector<uint8_t> noise(20000);
  uint32_t seed = 12345;
  // A linear congruential generator that wraps at 32 bits, so the noise is the same on each run.
  // The top byte is kept because the low bits of such a generator repeat after short cycles. The
  // first step gives 87628868, whose top byte is 5.
  for (uint8_t& byte : noise) byte = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  test::ModuleBuilder noPositions;
  // The two builders differ in what is absent: the first has a sample but a song length of 0, the
  // second has a note to play but a sample of length 0.
  noPositions.SetSample(1, "tone", 200, 0, 64, 0, 200).SetSongLength(0).SetPatternCount(1);
  test::ModuleBuilder noSampleData;
  noSampleData.SetSample(1, "silent", 0, 0, 64, 0, 1).SetCell(0, 0, 0, 428, 1, 0, 0);
  std::vector<uint8_t> cutBeforeSamples = Song();
  // The song has a single pattern, so the offset where pattern 1 would start is the end of pattern
  // 0. The sample's record still promises data that the file no longer has.
  cutBeforeSamples.resize(test::ModPatternOffset(1));
  std::vector<uint8_t> xm(4000, 0), it(4000, 0);
  // Just the opening signatures are real, and zeros fill the rest, so the formats must be told by
  // their first bytes. The 21 bytes are the 17 of the XM signature with its blank, then "tune".
  std::memcpy(xm.data(), "Extended Module: tune", 21);
  std::memcpy(it.data(), "IMPM", 4);
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    std::string reason;
  };
  // The file of zeros is 64u << 20, or 67108864, bytes long, so a large file without a song also
  // has to be refused within the time limit.
  const Case cases[] = {
      {"empty.mod", {}, "Empty file"},
      {"noise.mod", noise, "Not a MOD module"},
      {"zeros.mod", std::vector<uint8_t>(64u << 20, 0), "No sequence position to play"},
      {"no-positions.mod", noPositions.Build(), "No sequence position to play"},
      {"no-sample-data.mod", noSampleData.Build(), "No sample data"},
      {"cut.mod", cutBeforeSamples, "No sample data"},
      // Another format, named as the screen program names it.
      {"tune.mod", xm, "is an XM module, not a MOD."},
      {"song.it", it, "is an IT module, not a MOD."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write(c.name, c.bytes);
    Outcome run = RunRender(dir.Path(), {"--render", "out.wav", c.name});
    EXPECT_EQ(run.status, 1);
    // A reason that starts with "is " carries the name on as a sentence, "tune.mod is an XM
    // module, not a MOD.", while others follow a colon, as in "empty.mod: Empty file".
    const std::string separator = c.reason.starts_with("is ") ? " " : ": ";
    EXPECT_EQ(run.err, "tarnwick: " + c.name + separator + c.reason + "\n");
    EXPECT_FALSE(dir.Exists("out.wav"));
    fs::remove(dir / c.name);
  }
}

// Every layout of the family renders: 15 samples, 2, 6 and 8 channels.
TEST(RenderSafetyE2E, EveryLayoutOfTheFamilyRenders) {
  test::TempDir dir;
  // Returns the builder and not its bytes, so the last case can still switch it to fifteen samples
  // before building.
  auto song = [](int channels, const char* tag) {
    test::ModuleBuilder b;
    b.SetChannels(channels).SetSignature(tag).SetSample(1, "tone", 400, 0, 64, 0, 400).SetSongLength(1);
    // Each channel gets its own period, from entries 12 to 19 of the table when there are eight
    // channels.
    for (int c = 0; c < channels; ++c) b.SetCell(0, 0, c, test::kModPeriods[static_cast<size_t>(12 + c)], 1, 0, 0);
    return b;
  };
  const std::pair<std::string, std::vector<uint8_t>> cases[] = {
      {"two.mod", song(2, "2CHN").Build()},
      {"six.mod", song(6, "6CHN").Build()},
      {"eight.mod", song(8, "8CHN").Build()},
      {"fifteen.mod", song(4, "").SetFifteenSamples().Build()},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    dir.Write(name, bytes);
    // "--render" here merely stands for the default player and adds no argument; only "--true"
    // changes the command.
    for (const char* player : {"--render", "--true"}) {
      std::vector<std::string> args = {"--render", "out.wav", "--seconds", "2", name};
      if (std::string(player) == "--true") args.insert(args.begin(), "--true");
      Outcome run = RunRender(dir.Path(), args);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_GT(fs::file_size(dir / "out.wav"), 44u);
      // Removed so that the next size check can't pass on the file of the previous run.
      fs::remove(dir / "out.wav");
    }
  }
}

// A render opens no window and no device, so SDL2 is never loaded into its
// process (the dynamic linker's own report of every object it loads, those
// opened later included); the same report names the libraries it did load.
TEST(RenderSafetyE2E, ARenderNeverLoadsSdl) {
  test::TempDir dir;
  dir.Write("song.mod", Song());
  for (const char* player : {"", "--true"}) {
    SCOPED_TRACE(player);
    std::vector<std::string> args = {"--render", "out.wav", "--seconds", "1", "song.mod"};
    if (*player) args.insert(args.begin(), player);
    ::setenv("LD_DEBUG", "files", 1);
    // LD_DEBUG is set just around this run. Left in place, it would put the linker's report into
    // the standard error that other tests compare whole.
    Outcome run = RunRender(dir.Path(), args);
    ::unsetenv("LD_DEBUG");
    EXPECT_EQ(run.status, 0) << run.err;
    // Shows that the report was really written; without it, the search for libSDL2 below would
    // succeed on empty text.
    EXPECT_NE(run.err.find("libc.so"), std::string::npos) << "no report from the dynamic linker:\n" << run.err;
    EXPECT_EQ(run.err.find("libSDL2"), std::string::npos) << run.err;
    EXPECT_GT(fs::file_size(dir / "out.wav"), 44u);
  }
}

// The render is written beside its target and takes its place only once
// whole: a disk that fills up leaves the earlier file as it was, and nothing
// beside it.
TEST(RenderSafetyE2E, AFullDiskLeavesWhatWasThere) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  test::TempDir dir;
  dir.Write("song.mod", Song());
  const std::string small = dir / "small";
  fs::create_directory(small);
  if (::mount("tmpfs", small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here";
  // Declared after dir and so destroyed before it: the mount is gone when the temporary directory
  // is cleaned up, also when the test ends early. MNT_DETACH takes it off the tree even if
  // something still uses it.
  struct Unmount {
    std::string at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{small};
  const std::vector<uint8_t> earlier(1000, 'e');
  // Written after the mount, as a file put there earlier would be hidden beneath it. Its 1000
  // bytes fit easily in the 65536 the file system holds.
  WriteAll(small + "/out.wav", earlier);
  Outcome run = RunRender(dir.Path(), {"--render", "small/out.wav", "--seconds", "10", "song.mod"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(LastLine(run.err), "tarnwick: small/out.wav: Disk full") << run.err;
  EXPECT_EQ(ReadAll(small + "/out.wav"), earlier);
  // Exactly one name may remain, so a partial file left beside the target fails the test whatever
  // it is called.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(small)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"out.wav"});
}

TEST(RenderSafetyE2E, ASuccessfulRenderReplacesTheOutputAndKeepsALinkToIt) {
  test::TempDir dir;
  dir.Write("song.mod", Song());
  dir.Write("real.wav", std::string("an earlier render"));
  fs::create_symlink("real.wav", dir / "latest.wav");
  Outcome run = RunRender(dir.Path(), {"--render", "latest.wav", "song.mod"});
  EXPECT_EQ(run.status, 0) << run.err;
  // Renaming a finished file onto the link's own name would replace the link with a regular file.
  // The link must survive and the new bytes must arrive in real.wav, the file it points to.
  EXPECT_TRUE(fs::is_symlink(dir / "latest.wav"));
  std::vector<uint8_t> wav = dir.Read("real.wav");
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(dir.Read("song.mod"), Song());
}

}  // namespace
}  // namespace tw
