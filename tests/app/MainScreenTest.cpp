/*
 * Runs the program on a headless host and reads its text screen back, characters and colour
 * attributes alike, to check what stands there after start-up. One case opens a module that
 * exists; the other two name one that does not and look at the error box. The information panel
 * and the working copy TARNWICK.$$$ are both checked, so neither can go wrong behind the other.
 */
#include <gtest/gtest.h>

#include "app/Program.h"
#include "host/HeadlessHost.h"
#include "support/ModuleBuilder.h"
#include "support/RunningProgram.h"

namespace tw {
namespace {


// Screen columns count from 1 and substr from 0, hence col - 1: column 2 starts at index 1.
std::string Row(HeadlessHost& h, int row, int col, size_t n) { return h.Text(row).substr(static_cast<size_t>(col - 1), n); }

using Started = test::RunningProgram;

TEST(MainScreen, ShowsMenuBarDeskAndInformationPanel) {
  Started s;
  test::ModuleBuilder b;
  b.SetTitle("Test tune").SetSample(1, "lead", 100, 0, 64, 0, 1).SetSample(2, "bass", 50, 0, 64, 0, 1);
  // Three positions naming patterns 0, 2 and 1: the highest is 2, so the panel must count three
  // patterns.
  b.SetSongLength(3).SetOrder(0, 0).SetOrder(1, 2).SetOrder(2, 1);
  s.dir.Write("Song.mod", b.Build());
  s.Start("Song.mod");
  HeadlessHost& h = s.host;

  std::string bar = "   File  Edit  Play  Samples  Configuration";
  bar.resize(80, ' ');
  EXPECT_EQ(h.Text(1), bar);
  EXPECT_EQ(h.Attr(1, 60), 0x70);
  EXPECT_EQ(h.Char(2, 1), 0xB0);
  EXPECT_EQ(h.Attr(2, 1), 0x1F);
  EXPECT_EQ(h.Char(48, 80), 0xB0);

  EXPECT_EQ(Row(h, 49, 2, 11), "File Name: ");
  EXPECT_EQ(h.Attr(49, 2), 0x1E);
  EXPECT_EQ(Row(h, 49, 13, 8), "Song.mod");  // the name keeps its case
  EXPECT_EQ(h.Attr(49, 13), 0x1F);
  EXPECT_EQ(Row(h, 49, 27, 11), "File Size: ");
  EXPECT_EQ(Row(h, 49, 38, 4), std::to_string(b.Build().size()).substr(0, 4));
  EXPECT_EQ(Row(h, 49, 48, 11), "Song Name: ");
  // The title field is 20 columns wide: 9 characters of title and 11 of filler.
  EXPECT_EQ(Row(h, 49, 59, 20), "Test tune" + std::string(11, '\xF9'));
  EXPECT_EQ(Row(h, 50, 2, 17), "Total Patterns: 3");
  EXPECT_EQ(Row(h, 50, 27, 14), "Song Length: 3");
  EXPECT_EQ(Row(h, 50, 48, 16), "Total Samples: 2");
  EXPECT_TRUE(s.dir.Exists("TARNWICK.$$$"));
  EXPECT_EQ(s.dir.Read("TARNWICK.$$$"), b.Build());
}

TEST(MainScreen, MissingModuleShowsFileNotFoundThenAnEmptySong) {
  Started s;
  s.Start("missing.mod");
  HeadlessHost& h = s.host;
  EXPECT_NE(h.Text(11).find("File not found"), std::string::npos);
  EXPECT_EQ(h.Attr(11, 38), 79);  // message in bright white on red
  EXPECT_NE(h.Text(12).find("missing.mod"), std::string::npos);
  h.Type("\r");
  h.RunFor(0.5);
  EXPECT_EQ(h.Text(11).find("File not found"), std::string::npos);
  EXPECT_EQ(Row(h, 49, 13, 10), "NONAME.MOD");
  // A 1084-byte header and one 1024-byte pattern make 2108.
  EXPECT_EQ(Row(h, 49, 38, 4), "2108");
  EXPECT_EQ(Row(h, 49, 59, 20), "Untitled song" + std::string(7, '\xF9'));
  EXPECT_EQ(Row(h, 50, 18, 1), "1");
  EXPECT_EQ(Row(h, 50, 40, 1), "1");
  EXPECT_EQ(Row(h, 50, 63, 1), "0");
  // The box names the file; the working copy holds the song shown.
  Song empty;
  NewSong(empty);
  EXPECT_EQ(s.dir.Read("TARNWICK.$$$"), EncodeSongFile(empty));
}

TEST(MainScreen, AKeyTypedBeforeTheErrorDoesNotCloseTheBox) {
  Started s;
  KeyEvent enter;
  enter.code = KeyCode::Enter;
  s.host.Key(enter, 0.0);  // in the buffer before the box appears
  // Started through the host directly, because the key has to be queued before the program runs.
  s.host.Start([](Pc& pc) { return RunProgram(pc, "missing.mod"); });
  s.host.RunFor(1.0);
  EXPECT_NE(s.host.Text(11).find("File not found"), std::string::npos);
}

}  // namespace
}  // namespace tw
