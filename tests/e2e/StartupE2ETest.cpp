// The real program on a pseudo-terminal: what a person sees after opening a
// module, what a SIGTERM leaves behind, and where SDL's own messages go.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>

#include "e2e/ProgramOnPty.h"
#include "e2e/PtyTerminal.h"
#include "support/Corpus.h"
#include "support/DefaultConfiguration.h"
#include "support/TempDir.h"

namespace tw {
namespace {

using test::TempDir;

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

PtyOptions OptionsFor(const TempDir& dir, std::vector<std::string> args) {
  PtyOptions o;
  o.argv = {TARNWICK_BINARY};
  for (auto& a : args) o.argv.push_back(a);
  o.workingDirectory = dir.Path();
  o.environment = {{"SDL_AUDIODRIVER", "dummy"}};
  return o;
}

TEST(StartupE2E, ARealModuleShowsItsInformationWhereAPersonLooks) {
  std::string mods = TARNWICK_MODS_DIR;
  TARNWICK_NEED_CORPUS(std::filesystem::exists(mods + "/tecnoballz.mod"), "no tecnoballz.mod in " << mods);
  TempDir dir;
  std::vector<uint8_t> bytes = ReadAll(mods + "/tecnoballz.mod");
  dir.Write("tecnoballz.mod", bytes);
  dir.Write("TARNWICK.CFG", test::kDefaultConfig);

  // What the header says, worked out here from the bytes.
  std::string title(bytes.begin(), bytes.begin() + 20);
  title = title.substr(0, title.find('\0'));
  int songLength = std::min<int>(bytes[950], 128);
  int highest = -1, samples = 0;
  for (size_t i = 0; i < static_cast<size_t>(songLength); ++i) highest = std::max<int>(highest, bytes[952 + i]);
  for (size_t s = 0; s < 31; ++s) {
    int16_t len = static_cast<int16_t>(bytes[20 + 30 * s + 22] << 8 | bytes[20 + 30 * s + 23]);
    samples += len > 1;
  }

  PtyTerminal t(OptionsFor(dir, {"tecnoballz.mod"}));
  // The labels come first; the values once the module is read and its samples loaded.
  ASSERT_TRUE(t.WaitForText("Total Samples: " + std::to_string(samples), 30)) << t.Screen();
  t.WaitQuiet(0.3);
  EXPECT_TRUE(t.AltScreen());
  EXPECT_EQ(t.Text(1).substr(0, 43), "   File  Edit  Play  Samples  Configuration");
  EXPECT_EQ(t.Cell(1, 60).bgPc, 7);  // black on light grey
  EXPECT_EQ(t.Text32(2)[0], U'\u2591');  // the desk's light shade
  EXPECT_EQ(t.Cell(2, 1).bgPc, 1);    // on blue

  std::u32string r49 = t.Text32(49), r50 = t.Text32(50);
  auto at = [](const std::u32string& row, int col, size_t n) {
    std::string s;
    for (char32_t c : row.substr(static_cast<size_t>(col - 1), n)) s += c < 0x80 ? static_cast<char>(c) : '?';
    return s;
  };
  // A name longer than its field is cut with a mark, a blank before the next label.
  EXPECT_EQ(at(r49, 2, 25), "File Name: tecnoballz.m? ");
  EXPECT_EQ(r49[24], U'\u00BB');
  EXPECT_EQ(at(r49, 27, 11 + std::to_string(bytes.size()).size()), "File Size: " + std::to_string(bytes.size()));
  EXPECT_EQ(at(r49, 48, 11 + title.size()), "Song Name: " + title);
  EXPECT_EQ(r49[58 + title.size()], U'\u2219');  // the dots after the title
  std::string patterns = std::to_string(highest + 1), length = std::to_string(songLength),
              count = std::to_string(samples), size = std::to_string(bytes.size());
  EXPECT_EQ(at(r50, 2, 16 + patterns.size()), "Total Patterns: " + patterns);
  EXPECT_EQ(at(r50, 27, 13 + length.size()), "Song Length: " + length);
  EXPECT_EQ(at(r50, 48, 15 + count.size()), "Total Samples: " + count);
  EXPECT_EQ(t.Cell(49, 2).fgPc, 14);  // yellow labels
  EXPECT_EQ(t.Cell(49, 13).fgPc, 15); // bright white values
  EXPECT_EQ(t.Cell(49, 13).bgPc, 1);
}

TEST(StartupE2E, SigtermRestoresTheTerminalAndTheNextStartOffersTheBackup) {
  TempDir dir;
  dir.Write("TARNWICK.CFG", test::kDefaultConfig);
  std::vector<uint8_t> module(1084 + 1024, 0);
  std::string title = "kept title";
  std::copy(title.begin(), title.end(), module.begin());
  module[950] = 1;
  dir.Write("tune.mod", module);
  {
    PtyTerminal t(OptionsFor(dir, {"tune.mod"}));
    ASSERT_TRUE(t.WaitForText("kept title", 20)) << t.Screen();
    t.Kill(SIGTERM);
    auto exit = t.WaitExit(10);
    ASSERT_TRUE(exit.has_value());
    EXPECT_TRUE(exit->signaled || exit->code != 0);
    EXPECT_FALSE(t.AltScreen());
    EXPECT_TRUE(t.CursorVisible());
    EXPECT_TRUE(dir.Exists("TARNWICK.$$$"));
  }
  PtyTerminal t(OptionsFor(dir, {"tune.mod"}));
  ASSERT_TRUE(t.WaitForText("Backup file found.  Load? (Y/N)", 20)) << t.Screen();
  t.Send("y");
  // Under the module's own name, which the working copy remembers.
  ASSERT_TRUE(t.WaitForText("tune.mod", 20)) << t.Screen();
  EXPECT_TRUE(t.ScreenContains("kept title"));
}

// However the program ends, by File > Exit or by an ending signal.
TEST(StartupE2E, SdlsOwnMessagesWaitUntilTheTerminalIsGivenBack) {
  for (bool bySignal : {false, true}) {
    SCOPED_TRACE(bySignal ? "SIGTERM" : "File > Exit");
    TempDir dir;
    dir.Write("TARNWICK.CFG", test::kDefaultConfig);
    test::ProgramOptions options;
    // The disk driver warns on standard error each time the device opens.
    options.environment = {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", "/dev/null"}};
    test::ProgramOnPty program(dir.Path(), options);
    ASSERT_TRUE(program.WaitMainScreen()) << program.Term().Screen();
    EXPECT_EQ(program.Term().RawOutput().find("CRITICAL"), std::string::npos) << program.Term().Screen();

    if (bySignal) program.Term().Kill(SIGTERM);
    auto exit = bySignal ? program.Term().WaitExit(10) : program.Exit();
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->code, bySignal ? 128 + SIGTERM : 0);
    const std::string& raw = program.Term().RawOutput();
    size_t notice = raw.find("CRITICAL: You are using the SDL disk i/o audio driver!");
    ASSERT_NE(notice, std::string::npos) << "the message is lost";
    // After the terminal's own screen is back, where the shell's prompt comes.
    size_t leftFullScreen = raw.rfind("\x1b[?1049l");
    ASSERT_NE(leftFullScreen, std::string::npos);
    EXPECT_GT(notice, leftFullScreen);
  }
}

}  // namespace
}  // namespace tw
