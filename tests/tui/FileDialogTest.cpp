#include "tui/FileDialog.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/HeadlessHost.h"
#include "support/TempDir.h"
#include "tui/DriveServices.h"
#include "tui/Input.h"

namespace tw {
namespace {

using test::TempDir;

// Screen places of the dialog's elements (1-based rows and columns).
constexpr int kNameRow = 17, kNameCol = 23;
constexpr int kPathRow = 20;
constexpr int kListTop = 23;
constexpr int kFileNameCol = 14;  // first column of names; columns 14 apart
constexpr int kDirNameCol = 60;
constexpr int kFileBarRow = 32, kFileBarLeft = 12, kFileBarRight = 55;
constexpr int kDirBarCol = 73;
constexpr int kButtonRow = 34, kOkCol = 26;

void Touch(const std::string& path) { std::FILE* f = std::fopen(path.c_str(), "wb"); if (f) std::fclose(f); }

// Runs the dialog on a headless PC over a screen filled with a known pattern.
class DialogRun {
 public:
  // start: the PC's current directory.
  explicit DialogRun(const std::string& start, FileDialogMode mode = FileDialogMode::kOpen, bool mouse = true) {
    h_.pc().dos.ChangeDirectory(start);
    h_.Start([this, mode, mouse](Pc& pc) {
      for (int r = 0; r < 50; ++r)
        for (int c = 0; c < 80; ++c)
          pc.video.Set(r, c, Cell{static_cast<uint8_t>('A' + (r + c) % 26), static_cast<uint8_t>((r * 7 + c) & 0xFF)});
      Tui tui(pc);
      tui.mousePresent = mouse && MouseDriverPresent(pc);
      if (tui.mousePresent) MouseReset(tui, MouseResetKind::kSoftware);
      ok_ = FileDialog(tui, name_, mode);
      return ok_ ? 1 : 0;
    });
    h_.RunFor(0.05);
  }

  HeadlessHost& h() { return h_; }
  std::string Cwd() { return h_.pc().dos.CurrentDirectory(); }
  // Lets the queued input play out.
  void Settle(double extra = 0.1) {
    for (int i = 0; i < 200 && h_.InputPending(); ++i) h_.RunFor(0.05);
    h_.RunFor(extra);
  }
  int Finish() { return h_.Finish(5); }
  const std::string& Name() const { return name_; }

  std::string NameField() const { return Trim(h_.Text(kNameRow).substr(kNameCol - 1, 50)); }
  std::string FileCell(int k) const {
    return Trim(h_.Text(kListTop + k % 9).substr(static_cast<size_t>(kFileNameCol - 1 + 14 * (k / 9)), 12));
  }
  std::string DirCell(int k) const { return Trim(h_.Text(kListTop + k).substr(kDirNameCol - 1, 12)); }
  bool PatternIntact() const {
    for (int r = 1; r <= 50; ++r)
      for (int c = 1; c <= 80; ++c)
        if (h_.Char(r, c) != 'A' + (r - 1 + c - 1) % 26 || h_.Attr(r, c) != (((r - 1) * 7 + c - 1) & 0xFF))
          return false;
    return true;
  }
  int DialogBeeps() const {
    int n = 0;
    for (const HeardTone& t : h_.Beeps())
      if (t.frequency > 540 && t.frequency < 560) ++n;
    return n;
  }

 private:
  static std::string Trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  HeadlessHost h_;
  std::string name_;
  bool ok_ = false;
};

TEST(DriveServicesTest, ListsModulesWithoutRegardToCaseSortedAndCutLongNames) {
  TempDir dir;
  for (const char* n : {"song.mod", "Song2.Mod", "ALPHA.MOD", "notes.txt", "a_very_long_module_name.mod", ".hidden.mod"})
    Touch(dir / n);
  std::filesystem::create_directory(dir / "sub.mod");
  std::filesystem::create_directory(dir / "Beta");
  std::filesystem::create_directory(dir / "alpha");
  std::filesystem::create_directory(dir / ".git");
  VirtualClock clock;
  Pc pc(clock);
  pc.dos.ChangeDirectory(dir.Path());

  auto files = ListFiles(pc, "*.MOD", 150);
  std::vector<std::string> names;
  for (auto& e : files) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{".hidden.mod", "a_very_long_module_name.mod", "ALPHA.MOD", "song.mod",
                                             "Song2.Mod"}));
  EXPECT_EQ(files[1].field, "a_very_long\xAF");
  EXPECT_EQ(files[2].field, "ALPHA.MOD   ");

  auto dirs = ListDirectories(pc, 50);
  names.clear();
  for (auto& e : dirs) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"..", "alpha", "Beta", "sub.mod"}));
}

// One rule for every place a name is shown: UTF-8 decoded, a stray byte as
// its own glyph, controls as "?", and a cut between characters, never inside one.
TEST(DriveServicesTest, NamesShowAsTheirGlyphsAndAreCutByCharacters) {
  struct Case {
    const char* name;
    std::string glyphs;
    std::string field;      // the lists' 12 cells
    std::string tail8;      // cut to 8 keeping the end (the directory line)
  };
  const Case cases[] = {
      {"caf\xC3\xA9.mod", "caf\x82.mod", "caf\x82.mod    ", "caf\x82.mod"},  // é is 82h
      {"m\xC3\xB6" "d\xC3\xBC" "l.mod", "m\x94" "d\x81l.mod", "m\x94" "d\x81l.mod   ", "\xAF" "d\x81l.mod"},
      // Eleven characters of two bytes each: cut after the eleventh character.
      {"\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4",
       std::string(13, '\x84'), std::string(11, '\x84') + "\xAF", "\xAF" + std::string(7, '\x84')},
      {"bad\xFF\x01.mod", "bad\xFF?.mod", "bad\xFF?.mod   ", "\xAF" "d\xFF?.mod"},
      // A lead byte without its continuation, an overlong form, a surrogate.
      {"a\xC3", "a\xC3", "a\xC3          ", "a\xC3"},
      {"\xC0\xAF", "\xC0\xAF", "\xC0\xAF          ", "\xC0\xAF"},
      {"\xED\xA0\x80", "\xED\xA0\x80", "\xED\xA0\x80         ", "\xED\xA0\x80"},
      // A character the code page lacks is one "?".
      {"\xE2\x82\xAC.mod", "?.mod", "?.mod       ", "?.mod"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NameGlyphs(c.name), c.glyphs);
    EXPECT_EQ(ListField(c.name), c.field);
    EXPECT_EQ(FitGlyphs(NameGlyphs(c.name), 8, GlyphsKept::kEnd), c.tail8);
    EXPECT_EQ(NameCharacterStarts(c.name).size(), c.glyphs.size());  // one start per glyph
  }
}

TEST(DriveServicesTest, TwoHundredModulesAreStoredAs150) {
  TempDir dir;
  for (int i = 0; i < 200; ++i) Touch(dir / ("m" + std::to_string(1000 + i) + ".mod"));
  VirtualClock clock;
  Pc pc(clock);
  pc.dos.ChangeDirectory(dir.Path());
  auto files = ListFiles(pc, "*.MOD", 150);
  ASSERT_EQ(files.size(), 150u);
  EXPECT_EQ(files.front().name, "m1000.mod");
  EXPECT_EQ(files.back().name, "m1149.mod");
}

TEST(DriveServicesTest, DirectoriesAreNotFiles) {
  TempDir dir;
  std::filesystem::create_directory(dir / "songs");
  Touch(dir / "tune.mod");
  VirtualClock clock;
  Pc pc(clock);
  pc.dos.ChangeDirectory(dir.Path());
  EXPECT_TRUE(FileExists(pc, "tune.mod"));
  EXPECT_TRUE(FileExists(pc, "*.MOD"));
  EXPECT_FALSE(FileExists(pc, "songs"));
  EXPECT_FALSE(FileExists(pc, "missing.mod"));
  EXPECT_FALSE(FileExists(pc, ""));
}

TEST(FileDialogTest, OpensWithTitlePatternAndLists) {
  TempDir dir;
  Touch(dir / "one.mod");
  std::filesystem::create_directory(dir / "inner");
  DialogRun run(dir.Path());
  EXPECT_EQ(run.h().Text(15).substr(34, 13), " Open Module ");
  EXPECT_EQ(run.NameField(), "*.MOD");
  EXPECT_EQ(run.h().Attr(kNameRow, kNameCol), 0x07);  // fresh text shows highlighted
  EXPECT_EQ(run.h().Text(kPathRow).substr(10, dir.Path().size()), dir.Path());
  EXPECT_EQ(run.FileCell(0), "one.mod");
  EXPECT_EQ(run.DirCell(0), "..");
  EXPECT_EQ(run.DirCell(1), "inner");
  EXPECT_EQ(run.h().CursorRow(), kNameRow);
  EXPECT_EQ(run.h().CursorCol(), kNameCol + 5);
  run.h().Key(KeyCode::Escape);
  EXPECT_EQ(run.Finish(), 0);

  DialogRun save(dir.Path(), FileDialogMode::kSaveAs);
  EXPECT_EQ(save.h().Text(15).substr(36, 9), " Save As ");
}

TEST(FileDialogTest, RightKeysWalkThirtyFilesByColumns) {
  TempDir dir;
  for (int i = 1; i <= 30; ++i) Touch(dir / (std::string(i < 10 ? "f0" : "f") + std::to_string(i) + ".mod"));
  DialogRun run(dir.Path(), FileDialogMode::kOpen, false);
  run.h().Key(KeyCode::Tab);
  const char* expected[] = {"f01.mod", "f10.mod", "f19.mod", "f28.mod", "f30.mod"};
  for (const char* want : expected) {
    run.h().Key(KeyCode::Right);
    run.Settle();
    EXPECT_EQ(run.NameField(), want);
  }
  // After 28 the view moved on by one column of nine: f10 heads it.
  EXPECT_EQ(run.FileCell(0), "f10.mod");
  EXPECT_EQ(run.FileCell(20), "f30.mod");
  EXPECT_EQ(run.FileCell(21), "");
  EXPECT_EQ(run.h().Attr(kListTop + 20 % 9, kFileNameCol + 14 * 2), 0x07);
  // The cursor sits on the selected entry, the marker at the end of the bar.
  EXPECT_EQ(run.h().CursorRow(), kListTop + 2);
  EXPECT_EQ(run.h().CursorCol(), kFileNameCol + 28);
  EXPECT_EQ(run.h().Attr(kFileBarRow, kFileBarLeft + 42), 0x07);
  // Up from 30 gives 29; Left by nine and back above the view scrolls up again.
  run.h().Key(KeyCode::Up);
  run.h().Key(KeyCode::Left);
  run.h().Key(KeyCode::Left);
  run.h().Key(KeyCode::Left);
  run.Settle();
  EXPECT_EQ(run.NameField(), "f02.mod");
  EXPECT_EQ(run.FileCell(0), "f01.mod");
  run.h().Key(KeyCode::Enter);
  EXPECT_EQ(run.Finish(), 1);
  EXPECT_EQ(run.Name(), "f02.mod");
}

TEST(FileDialogTest, NameFieldEditing) {
  TempDir dir;
  struct Case {
    const char* what;
    std::vector<KeyEvent> keys;
    const char* typed;
    std::string result;
  };
  auto key = [](KeyCode c) { KeyEvent k; k.code = c; return k; };
  const Case cases[] = {
      {"a letter replaces the fresh text", {}, "x", "x"},
      {"Home keeps it and inserts in front", {key(KeyCode::Home)}, "x", "x*.MOD"},
      {"Backspace takes the last character", {key(KeyCode::Backspace)}, "", "*.MO"},
      {"Home then Delete takes the first character", {key(KeyCode::Home), key(KeyCode::Delete)}, "ab", "ab.MOD"},
      {"editing in the middle", {key(KeyCode::Left), key(KeyCode::Left), key(KeyCode::Delete)}, "Q", "*.MQD"},
      {"a typed path", {}, "../songs/tune.mod", "../songs/tune.mod"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DialogRun run(dir.Path(), FileDialogMode::kOpen, false);
    for (const KeyEvent& k : c.keys) run.h().Key(k);
    run.h().Type(c.typed);
    run.h().Key(KeyCode::Enter);
    EXPECT_EQ(run.Finish(), 1);
    EXPECT_EQ(run.Name(), c.result);
    EXPECT_EQ(run.DialogBeeps(), 0);
  }
}

TEST(FileDialogTest, RefusedKeysBeep) {
  TempDir dir;
  DialogRun run(dir.Path(), FileDialogMode::kOpen, false);
  run.h().Key(KeyCode::Delete);  // the cursor stands after the text
  run.Settle();
  EXPECT_EQ(run.DialogBeeps(), 1);
  EXPECT_EQ(run.NameField(), "*.MOD");
  // The field holds a name as long as a path may be (in bytes), and then
  // refuses: a two-byte character does not fit in the last byte.
  run.h().Type(std::string(4095, 'n'));
  run.Settle(15);  // 4,095 keys typed 5 ms apart
  EXPECT_EQ(run.DialogBeeps(), 1);
  KeyEvent eAcute;
  eAcute.ch = U'\u00E9';
  run.h().Key(eAcute);
  run.Settle();
  EXPECT_EQ(run.DialogBeeps(), 2);
  run.h().Type("n");
  run.Settle();
  EXPECT_EQ(run.DialogBeeps(), 2);
  run.h().Type("z");
  run.Settle();
  EXPECT_EQ(run.DialogBeeps(), 3);
  run.h().Key(KeyCode::Enter);
  EXPECT_EQ(run.Finish(), 1);
  EXPECT_EQ(run.Name(), std::string(4096, 'n'));
}

// A path longer than the field's 50 cells: the view follows the cursor, a
// click lands on the character shown there, and the whole text is returned.
TEST(FileDialogTest, APathLongerThanTheFieldScrollsWithTheCursor) {
  TempDir dir;
  std::string path;
  for (int i = 0; path.size() < 200; ++i) path += "/directory" + std::to_string(i);
  path.resize(196);
  path += ".mod";
  DialogRun run(dir.Path());
  run.h().Type(path);
  run.Settle();
  EXPECT_EQ(run.NameField(), path.substr(200 - 49));  // the cursor in the last cell
  run.h().Key(KeyCode::Home);
  run.Settle();
  EXPECT_EQ(run.NameField(), path.substr(0, 50));
  run.h().Key(KeyCode::End);
  run.Settle();
  run.h().Click(kNameRow, kNameCol);  // on the first character shown
  run.h().Type("X");
  run.h().Key(KeyCode::Enter);
  EXPECT_EQ(run.Finish(), 1);
  EXPECT_EQ(run.Name(), path.substr(0, 151) + "X" + path.substr(151));
  EXPECT_EQ(run.DialogBeeps(), 0);
}

TEST(FileDialogTest, EscapeInEveryFocusRestoresTheScreen) {
  TempDir dir;
  Touch(dir / "one.mod");
  for (int tabs = 0; tabs < 5; ++tabs) {
    SCOPED_TRACE(tabs);
    DialogRun run(dir.Path());
    EXPECT_FALSE(run.PatternIntact());
    for (int i = 0; i < tabs; ++i) run.h().Key(KeyCode::Tab);
    run.h().Key(KeyCode::Escape);
    EXPECT_EQ(run.Finish(), 0);
    EXPECT_TRUE(run.PatternIntact());
    EXPECT_FALSE(run.h().CursorVisible());
    EXPECT_EQ(run.Name(), "");
  }
}

TEST(FileDialogTest, ShiftTabWalksBackAndFocusPlacesTheCursor) {
  TempDir dir;  // no files: Tab skips the file list
  DialogRun run(dir.Path(), FileDialogMode::kOpen, false);
  const std::pair<int, int> expected[] = {{kButtonRow, 49}, {kButtonRow, 28}, {kListTop, 60}, {kNameRow, 28}};
  for (auto [row, col] : expected) {
    run.h().Key(KeyCode::Tab, true);
    run.Settle();
    EXPECT_EQ(run.h().CursorRow(), row);
    EXPECT_EQ(run.h().CursorCol(), col);
  }
  run.h().Key(KeyCode::Tab);
  run.Settle();
  EXPECT_EQ(run.h().CursorCol(), 60);  // straight to the directory list
  // Focus on Cancel exchanges the button looks; Enter there cancels.
  run.h().Key(KeyCode::Tab);
  run.h().Key(KeyCode::Tab);
  run.Settle();
  EXPECT_EQ(run.h().Attr(kButtonRow, kOkCol), 0x70);
  EXPECT_EQ(run.h().Attr(kButtonRow, 47), 0x7F);
  run.h().Key(KeyCode::Enter);
  EXPECT_EQ(run.Finish(), 0);
}

TEST(FileDialogTest, DotDotLeadsUpAndADirectoryLeadsIn) {
  TempDir dir;
  std::filesystem::create_directories(dir / "inner/deeper");
  Touch(dir / "top.mod");
  Touch(dir / "inner/in.mod");
  DialogRun run(dir / "inner", FileDialogMode::kOpen, false);
  EXPECT_EQ(run.FileCell(0), "in.mod");
  run.h().Key(KeyCode::Tab);
  run.h().Key(KeyCode::Tab);
  run.h().Key(KeyCode::Down);  // selects ".."
  run.Settle();
  EXPECT_EQ(run.NameField(), "../");
  run.h().Key(KeyCode::Enter);
  run.Settle();
  EXPECT_EQ(run.Cwd(), dir.Path());
  EXPECT_EQ(run.FileCell(0), "top.mod");
  EXPECT_EQ(run.DirCell(1), "inner");
  EXPECT_EQ(run.NameField(), "*.MOD");
  EXPECT_EQ(run.h().CursorRow(), kNameRow);
  EXPECT_EQ(run.h().Text(kPathRow).substr(10, dir.Path().size() + 1), dir.Path() + " ");
  // Back in: Tab, Tab, Down (select ".."), Down ("inner"), Enter.
  run.h().Key(KeyCode::Tab);
  run.h().Key(KeyCode::Tab);
  run.h().Key(KeyCode::Down);
  run.h().Key(KeyCode::Down);
  run.h().Key(KeyCode::Enter);
  run.Settle();
  EXPECT_EQ(run.Cwd(), dir / "inner");
  // A drive letter names nothing here: the dialog stays where it is.
  run.h().Type("C:");
  run.h().Key(KeyCode::Tab);
  run.h().Key(KeyCode::Tab);
  run.h().Key(KeyCode::Enter);
  run.Settle();
  EXPECT_EQ(run.Cwd(), dir / "inner");
  EXPECT_EQ(run.NameField(), "C:");
  run.h().Key(KeyCode::Escape);
  EXPECT_EQ(run.Finish(), 0);
  EXPECT_EQ(run.Cwd(), dir / "inner");  // the change outlives the dialog
}

TEST(FileDialogTest, ATypedDirectoryIsEnteredFromTheDirectoryList) {
  TempDir dir;
  std::filesystem::create_directories(dir / "a b/c");
  DialogRun run(dir.Path(), FileDialogMode::kOpen, false);
  run.h().Type("a b/c/");
  run.h().Key(KeyCode::Tab);  // no files: to the directory list
  run.h().Key(KeyCode::Enter);
  run.Settle();
  EXPECT_EQ(run.Cwd(), dir / "a b/c");
  run.h().Key(KeyCode::Escape);
  EXPECT_EQ(run.Finish(), 0);
}

// Names are UTF-8 bytes on disk; the field shows one glyph per character,
// edits whole characters, and gives back exactly the bytes picked or typed.
TEST(FileDialogTest, NonAsciiNamesAreShownAndEditedByCharacter) {
  auto key = [](KeyCode c) { KeyEvent k; k.code = c; return k; };
  auto chr = [](char32_t c) { KeyEvent k; k.ch = c; return k; };
  auto keys = [&](KeyCode c, int n) { return std::vector<KeyEvent>(static_cast<size_t>(n), key(c)); };
  auto join = [](std::vector<std::vector<KeyEvent>> parts) {
    std::vector<KeyEvent> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  const std::vector<KeyEvent> pick = {key(KeyCode::Tab), key(KeyCode::Down), key(KeyCode::Tab), key(KeyCode::Tab),
                                      key(KeyCode::Tab), key(KeyCode::Tab)};  // back in the name field
  struct Case {
    const char* what;
    std::string file;  // the one file in the directory ("" for none)
    std::vector<KeyEvent> keys;
    std::string field;   // the field's glyphs afterwards
    int cursor;          // cells from the field's start
    std::string result;  // the bytes returned
  };
  const Case cases[] = {
      {"a picked name shows its glyphs", "m\xC3\xA9lodie.mod", pick, "m\x82lodie.mod", 11, "m\xC3\xA9lodie.mod"},
      {"a picked name with stray bytes comes back unchanged", "bad\xFF\xC3.mod", pick, "bad\xFF\xC3.mod", 9,
       "bad\xFF\xC3.mod"},
      {"typed characters go in as UTF-8", "",
       {chr('m'), chr(U'\u00E9'), chr('l'), chr(U'\u00FC'), chr(U'\u00DF'), chr(U'\u00A3')}, "m\x82l\x81\xE1\x9C", 6,
       "m\xC3\xA9l\xC3\xBC\xC3\x9F\xC2\xA3"},
      {"Backspace takes a whole character", "caf\xC3\xA9.mod", join({pick, keys(KeyCode::Left, 4), {key(KeyCode::Backspace)}}),
       "caf.mod", 3, "caf.mod"},
      {"Delete takes a whole character", "caf\xC3\xA9.mod",
       join({pick, {key(KeyCode::Home)}, keys(KeyCode::Right, 3), {key(KeyCode::Delete)}}), "caf.mod", 3, "caf.mod"},
      {"Left steps over a character", "caf\xC3\xA9.mod", join({pick, keys(KeyCode::Left, 5), {chr('x')}}),
       "cafx\x82.mod", 4, "cafx\xC3\xA9.mod"},
      {"End goes after the last character", "\xC3\xA9t\xC3\xA9.mod",
       join({pick, {key(KeyCode::Home), key(KeyCode::End)}}), "\x82t\x82.mod", 7, "\xC3\xA9t\xC3\xA9.mod"},
      // Deleting what stood between two stray bytes joins them into one
      // character: the cursor goes after it, not into it.
      {"stray bytes joined by a deletion", "a\xC3Z\xA9.mod",
       join({pick, {key(KeyCode::Home)}, keys(KeyCode::Right, 2), {key(KeyCode::Delete), chr('x')}}), "a\x82x.mod", 3,
       "a\xC3\xA9x.mod"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    if (!c.file.empty()) Touch(dir / c.file);
    DialogRun run(dir.Path(), FileDialogMode::kOpen, false);
    for (const KeyEvent& k : c.keys) run.h().Key(k);
    run.Settle();
    EXPECT_EQ(run.NameField(), c.field);
    EXPECT_EQ(run.h().CursorCol(), kNameCol + c.cursor);
    run.h().Key(KeyCode::Enter);
    EXPECT_EQ(run.Finish(), 1);
    EXPECT_EQ(run.Name(), c.result);
    if (!c.file.empty() && c.result == c.file) {
      EXPECT_TRUE(std::filesystem::exists(dir / run.Name()));
    }
    EXPECT_EQ(run.DialogBeeps(), 0);
  }
}

// A name of more characters than the field's cells scrolls by characters,
// and a click lands on the character shown in that cell.
TEST(FileDialogTest, ALongNonAsciiNameScrollsByCharacters) {
  TempDir dir;
  std::string bytes, glyphs;
  std::vector<KeyEvent> typed;
  for (int i = 0; i < 70; ++i) {
    const bool accented = i % 3 != 2;
    KeyEvent k;
    k.ch = accented ? U'\u00F1' : U'a' + static_cast<char32_t>(i % 26);  // ñ is A4h
    typed.push_back(k);
    bytes += accented ? std::string("\xC3\xB1") : std::string(1, static_cast<char>('a' + i % 26));
    glyphs += accented ? '\xA4' : static_cast<char>('a' + i % 26);
  }
  DialogRun run(dir.Path());
  for (const KeyEvent& k : typed) run.h().Key(k);
  run.Settle();
  EXPECT_EQ(run.NameField(), glyphs.substr(70 - 49));  // the cursor in the last cell
  EXPECT_EQ(run.h().CursorCol(), kNameCol + 49);
  run.h().Key(KeyCode::Home);
  run.Settle();
  EXPECT_EQ(run.NameField(), glyphs.substr(0, 50));
  run.h().Key(KeyCode::End);
  run.Settle();
  run.h().Click(kNameRow, kNameCol + 1);  // the view starts at the 22nd: before the 23rd
  run.h().Type("X");
  run.h().Key(KeyCode::Enter);
  EXPECT_EQ(run.Finish(), 1);
  size_t at = 0;
  for (int i = 0; i < 22; ++i) at += i % 3 != 2 ? 2 : 1;
  EXPECT_EQ(run.Name(), bytes.substr(0, at) + "X" + bytes.substr(at));
  EXPECT_EQ(run.DialogBeeps(), 0);
}

TEST(FileDialogTest, LongNamesAreShownCutAndPickedInFull) {
  TempDir dir;
  Touch(dir / "a_very_long_module_name.mod");
  DialogRun run(dir.Path(), FileDialogMode::kOpen, false);
  EXPECT_EQ(run.FileCell(0), "a_very_long\xAF");
  run.h().Key(KeyCode::Tab);
  run.h().Key(KeyCode::Down);
  run.h().Key(KeyCode::Enter);
  EXPECT_EQ(run.Finish(), 1);
  EXPECT_EQ(run.Name(), "a_very_long_module_name.mod");
}

TEST(FileDialogTest, DoubleClickOnAFileChoosesIt) {
  TempDir dir;
  Touch(dir / "one.mod");
  Touch(dir / "two.mod");
  DialogRun run(dir.Path());
  run.h().Click(kListTop + 1, kFileNameCol + 2);
  run.Settle();
  EXPECT_EQ(run.NameField(), "two.mod");
  EXPECT_FALSE(run.h().Finished());
  run.h().Click(kListTop + 1, kFileNameCol + 2);
  EXPECT_EQ(run.Finish(), 1);
  EXPECT_EQ(run.Name(), "two.mod");
  EXPECT_TRUE(run.PatternIntact());
}

TEST(FileDialogTest, ClicksOnDifferentEntriesOnlySelect) {
  TempDir dir;
  Touch(dir / "one.mod");
  Touch(dir / "two.mod");
  DialogRun run(dir.Path());
  run.h().Click(kListTop, kFileNameCol);
  run.h().Click(kListTop + 1, kFileNameCol);
  run.h().Click(kListTop, kFileNameCol);
  run.Settle();
  EXPECT_FALSE(run.h().Finished());
  EXPECT_EQ(run.NameField(), "one.mod");
  // Past the last entry counts as the last one; a click on the selected entry chooses it.
  run.h().Click(kListTop + 5, kFileNameCol);
  run.h().Click(kListTop + 5, kFileNameCol);
  EXPECT_EQ(run.Finish(), 1);
  EXPECT_EQ(run.Name(), "two.mod");
}

TEST(FileDialogTest, DoubleClickOnDotDotLeadsUp) {
  TempDir dir;
  std::filesystem::create_directory(dir / "inner");
  DialogRun run(dir / "inner", FileDialogMode::kOpen, true);
  run.h().Click(kListTop, kDirNameCol);
  run.h().Click(kListTop, kDirNameCol);
  run.Settle();
  EXPECT_EQ(run.Cwd(), dir.Path());
  EXPECT_FALSE(run.h().Finished());
  EXPECT_EQ(run.DirCell(1), "inner");
  run.h().Key(KeyCode::Escape);
  EXPECT_EQ(run.Finish(), 0);
}

TEST(FileDialogTest, OkButtonActsOnReleaseOverIt) {
  TempDir dir;
  DialogRun run(dir.Path());
  run.h().MouseMove(kButtonRow, kOkCol + 2);
  run.h().MousePress(kButtonRow, kOkCol + 2);
  run.Settle();
  EXPECT_EQ(run.h().Attr(kButtonRow, kOkCol), 0x07);
  run.h().MouseMove(kButtonRow + 3, kOkCol + 2);
  run.h().MouseRelease(kButtonRow + 3, kOkCol + 2);
  run.Settle();
  EXPECT_FALSE(run.h().Finished());
  EXPECT_EQ(run.h().Attr(kButtonRow, kOkCol), 0x7F);
  run.h().Click(kButtonRow, kOkCol);
  EXPECT_EQ(run.Finish(), 1);
  EXPECT_EQ(run.Name(), "*.MOD");
}

TEST(FileDialogTest, CancelButtonAndNameFieldClicks) {
  TempDir dir;
  DialogRun run(dir.Path());
  run.h().Click(kNameRow, kNameCol + 1);  // the cursor goes there, the text turns plain
  run.h().Type("x");
  run.Settle();
  EXPECT_EQ(run.NameField(), "*x.MOD");
  run.h().Click(kButtonRow, 50);
  EXPECT_EQ(run.Finish(), 0);
}

TEST(FileDialogTest, HeldScrollArrowsRepeat) {
  TempDir dir;
  for (int i = 1; i <= 30; ++i) Touch(dir / (std::string(i < 10 ? "f0" : "f") + std::to_string(i) + ".mod"));
  for (int i = 1; i <= 12; ++i) std::filesystem::create_directory(dir / ("d" + std::to_string(10 + i)));
  DialogRun run(dir.Path());
  run.h().MouseMove(kFileBarRow, kFileBarRight);
  run.h().MousePress(kFileBarRow, kFileBarRight);
  run.h().RunFor(0.1);
  EXPECT_EQ(run.NameField(), "f01.mod");  // the first step only selects
  run.h().RunFor(1.0);                   // three ticks a step
  EXPECT_EQ(run.NameField(), "f30.mod");
  run.h().MouseRelease(kFileBarRow, kFileBarRight);
  // The directory bar's down arrow: one step a tick.
  run.h().MouseMove(31, kDirBarCol);
  run.h().MousePress(31, kDirBarCol);
  run.h().RunFor(0.1);
  EXPECT_EQ(run.NameField(), "../");
  run.h().RunFor(1.0);
  EXPECT_EQ(run.NameField(), "d22/");
  EXPECT_EQ(run.DirCell(8), "d22");
  run.h().MouseRelease(31, kDirBarCol);
  run.Settle();
  EXPECT_EQ(run.FileCell(0), "f01.mod");  // the file list lost its selection
  run.h().Key(KeyCode::Escape);
  EXPECT_EQ(run.Finish(), 0);
}

// Every entry is listed and reached, with the scroll markers following.
TEST(FileDialogTest, AThousandFilesAndTwoHundredDirectoriesAreAllReached) {
  TempDir dir;
  for (int i = 0; i < 1000; ++i) Touch(dir / ("m" + std::to_string(1000 + i) + ".mod"));
  for (int i = 0; i < 200; ++i) std::filesystem::create_directory(dir / ("d" + std::to_string(100 + i)));
  DialogRun run(dir.Path(), FileDialogMode::kOpen, false);
  run.h().Key(KeyCode::Tab);
  for (int i = 0; i < 112; ++i) run.h().Key(KeyCode::Right);  // nine entries a step
  run.h().Key(KeyCode::Down);
  run.Settle();
  EXPECT_EQ(run.NameField(), "m1999.mod");
  EXPECT_EQ(run.h().Char(kFileBarRow, kFileBarLeft + 42), ' ');  // the marker at the right end
  run.h().Key(KeyCode::Tab);
  for (int i = 0; i < 205; ++i) run.h().Key(KeyCode::Down);
  run.Settle();
  EXPECT_EQ(run.NameField(), "d299/");
  EXPECT_EQ(run.DirCell(8), "d299");
  EXPECT_EQ(run.h().Char(kListTop + 7, kDirBarCol), ' ');
  run.h().Key(KeyCode::Escape);
  EXPECT_EQ(run.Finish(), 0);
}

TEST(FileDialogTest, ARemovedCurrentDirectoryShowsItsNearestParent) {
  TempDir dir;
  std::filesystem::create_directories(dir / "keep/gone/deeper");
  Touch(dir / "keep/tune.mod");
  HeadlessHost h;
  h.pc().dos.ChangeDirectory(dir / "keep/gone/deeper");
  h.Start([&](Pc& pc) {
    Tui tui(pc);
    std::string name;
    FileDialog(tui, name, FileDialogMode::kOpen);  // shows the directory, then Escape
    std::filesystem::remove_all(dir / "keep/gone");
    return FileDialog(tui, name, FileDialogMode::kOpen) ? 1 : 0;
  });
  h.RunFor(0.2);
  h.Key(KeyCode::Escape);
  h.RunFor(0.3);
  for (int r = 1; r <= 50; ++r) EXPECT_EQ(h.Text(r).find("not found"), std::string::npos) << r;
  EXPECT_EQ(h.Text(kPathRow).substr(10, (dir / "keep").size() + 1), dir / "keep" + " ");
  EXPECT_EQ(h.Text(kListTop).substr(kFileNameCol - 1, 8), "tune.mod");
  EXPECT_EQ(h.Text(kListTop).substr(kDirNameCol - 1, 2), "..");
  h.Key(KeyCode::Escape);
  EXPECT_EQ(h.Finish(5), 0);
}

TEST(FileDialogTest, TypedNamesEndingInASlashOrStartingWithATildeAreDirectories) {
  TempDir dir;
  std::filesystem::create_directories(dir / "home/songs");
  std::filesystem::create_directory(dir / "sub");
  const char* home = std::getenv("HOME");
  const std::string oldHome = home ? home : "";
  ::setenv("HOME", (dir / "home").c_str(), 1);
  struct Restore {
    const std::string& old;
    ~Restore() { old.empty() ? ::unsetenv("HOME") : ::setenv("HOME", old.c_str(), 1); }
  } restore{oldHome};
  DialogRun run(dir.Path(), FileDialogMode::kSaveAs, false);
  run.h().Type("sub/\r");
  run.Settle();
  EXPECT_EQ(run.Cwd(), dir / "sub");
  EXPECT_FALSE(run.h().Finished());
  EXPECT_EQ(run.NameField(), "*.MOD");
  run.h().Type("~/songs/\r");
  run.Settle();
  EXPECT_EQ(run.Cwd(), dir / "home/songs");
  run.h().Type("~\r");
  run.Settle();
  EXPECT_EQ(run.Cwd(), dir / "home");
  // A name ending in "/" that is no directory is returned for the caller to refuse.
  run.h().Type("~/new.mod\r");
  EXPECT_EQ(run.Finish(), 1);
  EXPECT_EQ(run.Name(), dir / "home/new.mod");
  DialogRun refused(dir.Path(), FileDialogMode::kSaveAs, false);
  refused.h().Type("nodir/\r");
  EXPECT_EQ(refused.Finish(), 1);
  EXPECT_EQ(refused.Name(), "nodir/");
}

// Without HOME (a service, env -i) the tilde is the home the password file gives.
TEST(FileDialogTest, WithoutHomeTheTildeIsThePasswordFilesHome) {
  const passwd* user = ::getpwuid(::getuid());
  if (!user || !user->pw_dir || !*user->pw_dir) GTEST_SKIP() << "no home in the password file";
  const std::string passwordHome = user->pw_dir;
  const char* home = std::getenv("HOME");
  const std::string oldHome = home ? home : "";
  ::unsetenv("HOME");
  struct Restore {
    const std::string& old;
    ~Restore() { old.empty() ? ::unsetenv("HOME") : ::setenv("HOME", old.c_str(), 1); }
  } restore{oldHome};
  EXPECT_EQ(ExpandHome("~"), Dos::JoinPath(passwordHome, ""));
  EXPECT_EQ(ExpandHome("~/songs/a.mod"), Dos::JoinPath(passwordHome, "songs/a.mod"));
  EXPECT_EQ(ExpandHome("~other/a.mod"), "~other/a.mod");
  ::setenv("HOME", "", 1);
  EXPECT_EQ(ExpandHome("~/a.mod"), Dos::JoinPath(passwordHome, "a.mod"));
}

TEST(FileDialogTest, APressOnOkReleasedElsewhereWithoutMotionDoesNotAccept) {
  TempDir dir;
  for (bool cancel : {false, true}) {
    DialogRun run(dir.Path());
    const int col = cancel ? 48 : kOkCol + 2;
    run.h().MouseMove(kButtonRow, col);
    run.h().MousePress(kButtonRow, col);
    run.Settle();
    run.h().MouseRelease(kButtonRow - 10, 5);  // no motion report before it
    run.Settle();
    EXPECT_FALSE(run.h().Finished()) << (cancel ? "Cancel" : "OK");
    run.h().Key(KeyCode::Escape);
    EXPECT_EQ(run.Finish(), 0);
  }
}

}  // namespace
}  // namespace tw
