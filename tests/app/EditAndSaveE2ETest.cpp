// A real module edited through the menus and dialogs, saved, and compared
// with the original byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model/ModuleFile.h"
#include "app/Program.h"
#include "host/HeadlessHost.h"
#include "support/Corpus.h"
#include "support/RunningProgram.h"
#include "support/TempDir.h"

namespace tw {
namespace {

using Bytes = std::vector<uint8_t>;

const char* const kModule = "high-score.mod";

Bytes Slice(const Bytes& b, size_t at, size_t n) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

bool ScreenShows(const HeadlessHost& h, const std::string& text) {
  for (int r = 1; r <= 50; ++r)
    if (h.Text(r).find(text) != std::string::npos) return true;
  return false;
}

// Opens a menu with Alt and its title letter, then picks the item by its letter.
void Menu(HeadlessHost& h, char title, char item) {
  h.AltKey(title);
  h.RunFor(0.3);
  h.Type(std::string(1, item));
  h.RunFor(0.5);
}

// Replaces a decimal field's value: emptied, the field shows 0, so the
// digits go in before that 0, which Del then removes.
void Retype(HeadlessHost& h, const std::string& digits) {
  h.Key(KeyCode::Home);
  for (int i = 0; i < 5; ++i) h.Key(KeyCode::Delete);
  h.Type(digits);
  h.Key(KeyCode::Delete);
}

TEST(EditAndSave, OnlyTheTitleAndTheEditedSampleRecordChange) {
  const std::filesystem::path source = std::filesystem::path(TARNWICK_MODS_DIR) / kModule;
  TARNWICK_NEED_CORPUS(std::filesystem::exists(source), "no " << source);

  test::RunningProgram program;
  const test::TempDir& dir = program.dir;
  std::filesystem::copy_file(source, dir / "SONG.MOD");
  const Bytes original = dir.Read("SONG.MOD");
  ASSERT_GT(original.size(), kStandardLayout.HeaderSize());

  HeadlessHost& h = program.host;
  program.Start("SONG.MOD", 3.0);
  ASSERT_FALSE(h.Finished()) << h.Failure();

  Menu(h, 'e', 't');  // Edit > Song Title...
  ASSERT_EQ(h.Text(18).substr(29, 17), " Edit Song Title ") << "the title dialog did not open";
  h.Type("Saved by a test\r");
  h.RunFor(0.5);
  EXPECT_EQ(h.Text(49).substr(58, 20), "Saved by a test" + std::string(5, '\xF9'));

  Menu(h, 's', 'm');  // Samples > Modify Sample Attributes... (sample 1)
  ASSERT_EQ(h.Text(16).substr(24, 26), " Modify Sample Attributes ") << "the sample dialog did not open";
  h.Type("Edited lead");
  h.Key(KeyCode::Tab);  // length stays
  h.Key(KeyCode::Tab);
  Retype(h, "33");  // volume 33, finetune 0
  h.Key(KeyCode::Tab);
  Retype(h, "100");
  h.Key(KeyCode::Tab);
  Retype(h, "250");
  h.Type("\r");
  h.RunFor(0.5);
  EXPECT_TRUE(ScreenShows(h, "Edited lead")) << "the Instruments pane shows the new name";

  Menu(h, 'f', 's');  // File > Save
  h.RunFor(1.0);
  Menu(h, 'f', 'x');  // File > Exit
  EXPECT_EQ(h.Finish(10), 0) << h.Failure();

  const Bytes saved = dir.Read("SONG.MOD");
  ASSERT_EQ(saved.size(), original.size());
  Bytes title(20, 0);
  std::string t = "Saved by a test";
  std::copy(t.begin(), t.end(), title.begin());
  EXPECT_EQ(Slice(saved, 0, 20), title);

  const size_t at = SampleRecordOffset(1);
  Bytes record = Slice(original, at, 30);
  std::fill(record.begin(), record.begin() + 22, 0);
  std::string name = "Edited lead";
  std::copy(name.begin(), name.end(), record.begin());
  record[24] = 0;  // finetune: a decimal volume below 256 sets it to 0
  record[25] = 33;
  record[26] = 0;
  record[27] = 100;
  record[28] = 0;
  record[29] = 250;
  EXPECT_EQ(Slice(saved, at, 30), record);

  for (size_t i = 0; i < saved.size(); ++i) {
    if (i < 20 || (i >= at && i < at + 30)) continue;
    ASSERT_EQ(saved[i], original[i]) << "byte " << i << " changed";
  }
  EXPECT_FALSE(dir.Exists("TARNWICK.$$$"));
}

}  // namespace
}  // namespace tw
