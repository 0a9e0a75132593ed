// A long name pasted into the file dialog with the real program on a
// pseudo-terminal: a bracketed paste (and a burst of keys sent in one write)
// of up to 4,096 bytes arrives whole and opens the file it names; one that
// is longer is refused whole, so a cut name never opens another file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/ProgramOnPty.h"
#include "support/TempDir.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using test::ProgramOnPty;
using test::TempDir;

constexpr int kTitleRow = 15;
constexpr int kNameRow = 17;

std::vector<uint8_t> Module(const std::string& title, int samples) { return test::TitledModule(title, samples, 32); }

std::string Bracketed(const std::string& text) { return "\x1b[200~" + text + "\x1b[201~"; }

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The terminal bells the program rang so far.
size_t Bells(const PtyTerminal& t) { return static_cast<size_t>(std::count(t.RawOutput().begin(), t.RawOutput().end(), '\a')); }

class PasteIntoTheFileDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("TARNWICK.CFG", test::kDefaultConfig);
    test::ProgramOptions o;
    program_ = std::make_unique<ProgramOnPty>(dir_.Path(), o);
    ASSERT_TRUE(program_->WaitMainScreen()) << T().Screen();
  }
  PtyTerminal& T() { return program_->Term(); }
  ProgramOnPty& P() { return *program_; }

  // A module at a path of exactly `length` bytes (relative to the test's
  // directory, or absolute), in directories of names of up to 200 bytes, its
  // own name of the letter given.
  std::string PlaceModule(size_t length, bool absolute, const std::vector<uint8_t>& bytes, char name = 'n') {
    std::string path = absolute ? dir_.Path() + "/" : "";
    const std::string tail = ".mod";
    char letter = 'a';
    while (length - path.size() > 255) {
      const size_t part = std::min<size_t>(200, length - path.size() - 60);
      path += std::string(part, letter++) + "/";
    }
    path += std::string(length - path.size() - tail.size(), name) + tail;
    EXPECT_EQ(path.size(), length);
    const fs::path full = absolute ? fs::path(path) : fs::path(dir_ / path);
    fs::create_directories(full.parent_path());
    WriteFile(full, bytes);
    return path;
  }

  void OpenDialog() {
    P().Menu('f', 'o');
    ASSERT_TRUE(T().WaitFor([&] { return T().Text(kTitleRow).find("Open Module") != std::string::npos; }))
        << T().Screen();
    T().WaitQuiet(0.2);
  }
  // The working copy holds the module once the main screen is back.
  bool Opened(const std::vector<uint8_t>& module) {
    return T().WaitFor([&] { return P().MainScreen() && dir_.Read("TARNWICK.$$$") == module; }, 60);
  }

  TempDir dir_;
  std::unique_ptr<ProgramOnPty> program_;
};

// Before, the queue kept 256 keys of a paste: a name of 300 bytes was cut at
// 256 and the cut name, a module that exists too, was opened.
TEST_F(PasteIntoTheFileDialog, ANameOfThreeHundredBytesOpensItsFileNotTheCutOne) {
  for (const bool bracketed : {true, false}) {
    SCOPED_TRACE(bracketed ? "bracketed paste" : "one burst of keys");
    const std::vector<uint8_t> target = Module(bracketed ? "Pasted" : "Burst", bracketed ? 5 : 6);
    const std::string path = PlaceModule(300, false, target, bracketed ? 'p' : 'q');
    WriteFile(dir_ / path.substr(0, 256), Module("Decoy", 2));
    OpenDialog();
    T().Send(bracketed ? Bracketed(path) : path);
    T().WaitQuiet(0.5, 20);
    T().SendKey(PtyKey::Enter);
    EXPECT_TRUE(Opened(target)) << T().Screen();
    T().WaitQuiet(0.3);
  }
}

TEST_F(PasteIntoTheFileDialog, AnAbsolutePathOfFourThousandBytesOpensItsFile) {
  const std::vector<uint8_t> target = Module("Deep", 7);
  const std::string path = PlaceModule(4000, true, target);
  OpenDialog();
  T().Send(Bracketed(path));
  T().WaitQuiet(1.0, 60);
  // The end of the name is in the field (its view follows the cursor).
  EXPECT_NE(T().Text(kNameRow).find("nnnn.mod"), std::string::npos) << T().Text(kNameRow);
  T().SendKey(PtyKey::Enter);
  EXPECT_TRUE(Opened(target)) << T().Screen();
}

// Longer than a name may be: refused whole with the bell, the field as it was.
TEST_F(PasteIntoTheFileDialog, APasteLongerThanANameIsRefusedWhole) {
  const std::vector<uint8_t> before = dir_.Read("TARNWICK.$$$");
  OpenDialog();
  const size_t bells = Bells(T());
  T().Send(Bracketed(std::string(4200, 'x')));
  T().WaitQuiet(1.0, 20);
  EXPECT_GT(Bells(T()), bells);
  EXPECT_NE(T().Text(kNameRow).find("*.MOD "), std::string::npos) << T().Text(kNameRow);
  EXPECT_EQ(T().Text(kNameRow).find('x'), std::string::npos) << T().Text(kNameRow);
  // Typing still works: the next name goes in as typed.
  P().Type("ab");
  T().WaitQuiet(0.3);
  EXPECT_NE(T().Text(kNameRow).find("ab "), std::string::npos) << T().Text(kNameRow);
  T().SendKey(PtyKey::Escape);
  T().WaitFor([&] { return P().MainScreen(); }, 5);
  EXPECT_EQ(dir_.Read("TARNWICK.$$$"), before);
}

}  // namespace
}  // namespace tw
