#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/Dos.h"
#include "platform/Pc.h"
#include "platform/ReplacementFile.h"
#include "platform/RuntimeError.h"
#include "support/TempDir.h"

namespace tw {
namespace {

TEST(Keyboard, KeysBecomeBiosWords) {
  struct Case {
    KeyEvent key;
    uint16_t word;
  } cases[] = {
      {{KeyCode::Enter}, 0x1C0D},
      {{KeyCode::Escape}, 0x011B},
      {{KeyCode::Backspace}, 0x0E08},
      {{KeyCode::Tab}, 0x0F09},
      {{KeyCode::Tab, 0, true}, 0x0F00},
      {{KeyCode::Up}, 0x4800},
      {{KeyCode::Down}, 0x5000},
      {{KeyCode::Left}, 0x4B00},
      {{KeyCode::Right}, 0x4D00},
      {{KeyCode::Left, 0, false, true}, 0x7300},  // Ctrl
      {{KeyCode::Right, 0, false, true}, 0x7400},
      {{KeyCode::Left, 0, true}, 0xBA00},  // Shift: a word of its own (read as Left but where it counts), and the flags
      {{KeyCode::Home}, 0x4700},
      {{KeyCode::End}, 0x4F00},
      {{KeyCode::PageUp}, 0x4900},
      {{KeyCode::PageDown}, 0x5100},
      {{KeyCode::Delete}, 0x5300},
      {{KeyCode::F10}, 0x4400},
      {{KeyCode::Char, 'a'}, 0x1E61},
      {{KeyCode::Char, 'A'}, 0x1E41},
      {{KeyCode::Char, '+'}, 0x0D2B},
      {{KeyCode::Char, 'f', false, false, true}, 0x2100},
      {{KeyCode::Char, U'é'}, 0x0082},
  };
  for (const Case& c : cases) {
    auto w = Keyboard::WordFor(c.key);
    ASSERT_TRUE(w.has_value());
    EXPECT_EQ(*w, c.word) << std::hex << c.word;
  }
  EXPECT_FALSE(Keyboard::WordFor({KeyCode::Char, U'€'}).has_value());
}

// A host that tells Shift only with each key: the flags show it while that
// key is taken, however many keys wait behind it, and not after; a Shift the
// flags already show (a window's held key) is left alone.
TEST(Keyboard, ShiftShowsWhileItsKeyIsTaken) {
  BiosDataArea bios;
  Keyboard k(bios);
  k.Press({KeyCode::Left, 0, true});
  k.Press({KeyCode::Left});
  k.Press({KeyCode::Right, 0, true});
  EXPECT_FALSE(k.ShiftHeld());  // nothing taken yet
  std::vector<bool> shown;
  while (k.Pop()) shown.push_back(k.ShiftHeld());
  EXPECT_EQ(shown, (std::vector<bool>{true, false, true}));
  k.Press({KeyCode::Up});
  k.Pop();
  EXPECT_FALSE(k.ShiftHeld());
  bios.SetByte(bios::kKeyboardFlags, 0x01);  // the right Shift held, as a window reports it
  k.Press({KeyCode::Left, 0, true});
  k.Press({KeyCode::Left});
  k.Pop();
  k.Pop();
  EXPECT_EQ(bios.Byte(bios::kKeyboardFlags), 0x01);
}

// The BIOS ring has 16 slots, but head equal to tail means empty, so one slot stays unused and 15
// keys fit. The sixteenth is refused with a beep and overwrites none of those waiting.
TEST(Keyboard, RingBufferHoldsFifteenKeysAndBeepsWhenFull) {
  BiosDataArea bios;
  Keyboard kb(bios);
  int beeps = 0;
  kb.SetFullBufferBeep([&] { ++beeps; });
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(kb.Push(static_cast<uint16_t>(0x1E00 + i)));
  EXPECT_FALSE(kb.Push(0x2000));
  EXPECT_EQ(beeps, 1);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(kb.Pop(), 0x1E00 + i);
  EXPECT_FALSE(kb.Pop().has_value());
  // Emptying by head := tail, as the program does.
  kb.Push(1);
  // Changes the pointers in the BIOS data area directly, so HasKey must read them from there and
  // not from a copy of its own.
  bios.SetWord(bios::kBufferHead, bios.Word(bios::kBufferTail));
  EXPECT_FALSE(kb.HasKey());
}

TEST(MouseDriver, ReportsPixelsButtonsAndCounts) {
  MouseDriver m;
  m.SetInstalled(true);
  MouseRegisters r{0, 0, 0, 0};
  m.Call(r);
  EXPECT_EQ(r.ax, 0xFFFF);
  // Events carry a row and column counted from 1, while the driver reports pixels in cells of 8 by
  // 8. Row 50, column 80 becomes x = 79 * 8 = 632 and y = 49 * 8 = 392.
  m.Deliver({MouseAction::Press, MouseButton::Left, 50, 80});
  r = {3, 0, 0, 0};
  m.Call(r);
  EXPECT_EQ(r.bx, 1);
  EXPECT_EQ(r.cx, 632);
  EXPECT_EQ(r.dx, 392);
  m.Deliver({MouseAction::Release, MouseButton::Left, 2, 3});
  // Function 5 gives the number of presses and where the last one was, which is still (632, 392)
  // although the release has since moved the pointer.
  r = {5, 0, 0, 0};
  m.Call(r);
  EXPECT_EQ(r.bx, 1);  // one press, at (632, 392)
  EXPECT_EQ(r.cx, 632);
  r = {5, 0, 0, 0};
  m.Call(r);
  EXPECT_EQ(r.bx, 0);  // counts clear on reading
  r = {6, 0, 0, 0};
  m.Call(r);
  EXPECT_EQ(r.bx, 1);
  EXPECT_EQ(r.cx, 16);
  EXPECT_EQ(r.dx, 8);
  // Limits keep the pointer inside.
  r = {7, 0, 80, 160};
  m.Call(r);
  r = {8, 0, 8, 16};
  m.Call(r);
  // Column 1 is x = 0, raised to the lower limit 80, which is column 11. Row 40 is y = 312,
  // lowered to 16, which is row 3.
  m.Deliver({MouseAction::Move, MouseButton::None, 40, 1});
  EXPECT_EQ(m.PointerRow(), 3);
  EXPECT_EQ(m.PointerCol(), 11);
}

// The wheel's steps since the last status call in BH, signed, cleared by the
// call; the buttons stay alone in BL.
TEST(MouseDriver, StatusReportsTheWheelSinceTheLastStatus) {
  MouseDriver m;
  m.SetInstalled(true);
  auto status = [&m] {
    MouseRegisters r{3, 0, 0, 0};
    m.Call(r);
    return r;
  };
  auto wheel = [&m](int steps, int row = 1, int col = 1) {
    MouseEvent e{MouseAction::Wheel, MouseButton::None, row, col};
    e.wheel = steps;
    m.Deliver(e);
  };
  m.Deliver({MouseAction::Press, MouseButton::Right, 1, 1});
  wheel(-1);
  wheel(-2, 5, 11);  // up, three steps in all, the pointer moved with it
  MouseRegisters r = status();
  EXPECT_EQ(r.bx, 0xFD02);  // -3 up, the right button down
  EXPECT_EQ(r.cx, 80);
  EXPECT_EQ(r.dx, 32);
  EXPECT_EQ(status().bx, 0x0002);  // read once
  wheel(2);
  wheel(-1);
  m.Deliver({MouseAction::Release, MouseButton::Right, 5, 11});
  EXPECT_EQ(status().bx, 0x0100);  // down one, no button
  // The count stops at a byte's range either way, however far the wheel turns.
  for (int i = 0; i < 300; ++i) wheel(1);
  EXPECT_EQ(status().bx >> 8, 127);
  wheel(-1000);
  EXPECT_EQ(static_cast<int8_t>(status().bx >> 8), -127);
  // A reset clears it; no other call reads it.
  wheel(4);
  MouseRegisters press{5, 0, 0, 0};
  m.Call(press);
  EXPECT_EQ(m.WheelSteps(), 4);
  MouseRegisters reset{0, 0, 0, 0};
  m.Call(reset);
  EXPECT_EQ(status().bx, 0);
  // Without a driver the wheel counts nothing.
  MouseDriver none;
  MouseEvent e{MouseAction::Wheel, MouseButton::None, 1, 1};
  e.wheel = 3;
  none.Deliver(e);
  EXPECT_EQ(none.WheelSteps(), 0);
}

TEST(MouseDriver, WithoutADriverCallsChangeNothing) {
  MouseDriver m;
  // Function 3 would overwrite bx and cx if a driver were installed; SetInstalled has not been
  // called here.
  MouseRegisters r{3, 7, 8, 9};
  m.Call(r);
  EXPECT_EQ(r.bx, 7);
  EXPECT_EQ(r.cx, 8);
}

TEST(VideoMemory, WritesAreClippedAndScrollsFillWithTheGivenAttribute) {
  VideoMemory v;
  // The screen is 50 rows of 80 cells at two bytes each, 8000 bytes in all. Offset 7999 is the
  // attribute of the last cell: (49 * 80 + 79) * 2 + 1.
  v.Poke(VideoMemory::kColourSegment, 7999, 0x4E);
  v.Poke(VideoMemory::kColourSegment, 8000, 0x41);  // past the end: ignored
  EXPECT_EQ(v.Peek(VideoMemory::kColourSegment, 8000), 0);
  EXPECT_EQ(v.At(49, 79).attr, 0x4E);
  v.Set(5, 5, {'A', 0x1F});
  v.Set(6, 5, {'B', 0x1F});
  // Scrolls a rectangle one cell wide, rows 5 to 6, by one line. Row 6 moves up with its own
  // attribute, and only the vacated row takes the fill attribute.
  v.ScrollUp(5, 5, 6, 5, 1, 0x30);
  EXPECT_EQ(v.At(5, 5), (Cell{'B', 0x1F}));
  EXPECT_EQ(v.At(6, 5), (Cell{' ', 0x30}));
  v.ScrollDown(5, 5, 6, 5, 1, 0x40);
  EXPECT_EQ(v.At(6, 5), (Cell{'B', 0x1F}));
  EXPECT_EQ(v.At(5, 5), (Cell{' ', 0x40}));
  v.ScrollUp(-3, -3, 90, 90, 1, 0);  // a rectangle off the screen is clipped
}

TEST(Dos, FileErrorsCarryTheirDosNumbers) {
  test::TempDir dir;
  Dos dos(dir.Path());
  auto number = [](auto&& f) {
    try {
      f();
    } catch (const RuntimeError& e) {
      return NumberOf(e.Number());
    }
    return 0;
  };
  EXPECT_EQ(number([&] { dos.Open("missing.mod", OpenMode::Read); }), 53);
  EXPECT_EQ(number([&] { dos.Open("nodir/x.mod", OpenMode::Create); }), 76);
  EXPECT_EQ(number([&] { dos.ChangeDirectory("nodir"); }), 76);
  std::filesystem::create_directory(dir / "sub");
  EXPECT_EQ(number([&] { dos.Open("sub", OpenMode::Read); }), 75);
  int h = dos.Open("a.bin", OpenMode::Create);
  dos.SetWriteBudget(10);
  EXPECT_EQ(number([&] {
              std::vector<uint8_t> data(100, 1);
              dos.Write(h, 0, data.data(), data.size());
            }),
            61);
  dos.SetWriteBudget(std::nullopt);
  dos.Close(h);
}

// Every errno a file operation here can meet, against the error box's table.
TEST(Dos, ErrnoMapsToTheErrorTable) {
  const std::pair<int, int> cases[] = {
      {ENOENT, 53},      {ENOTDIR, 76},   {ENOSPC, 61},   {EDQUOT, 61},    {EFBIG, 61},    {EACCES, 70},
      {EPERM, 70},       {EROFS, 70},     {EMFILE, 67},   {ENFILE, 67},    {EIO, 57},      {EISDIR, 75},
      {EEXIST, 58},      {ENAMETOOLONG, 64}, {EINVAL, 52}, {EBADF, 52},    {EXDEV, 74},    {ENOMEM, 7},
      {ENXIO, 68},       {ENODEV, 68},    {EBUSY, 75},    {EAGAIN, 55},    {ETIMEDOUT, 24}, {ENOMEDIUM, 71},
      {EMEDIUMTYPE, 72}, {ELOOP, 75},     {ETXTBSY, 75},  {ENOTEMPTY, 75},
  };
  for (auto [err, number] : cases) EXPECT_EQ(NumberOf(DosErrorFromErrno(err)), number) << std::strerror(err);
}

// A missing directory on the way is "Path not found" for every operation on
// a path; a missing file in an existing directory is "File not found".
TEST(Dos, AMissingDirectoryIsPathNotFoundEverywhere) {
  test::TempDir dir;
  Dos dos(dir.Path());
  dir.Write("file.mod", std::string("x"));
  auto number = [](auto&& f) {
    try {
      f();
    } catch (const RuntimeError& e) {
      return NumberOf(e.Number());
    }
    return 0;
  };
  for (const std::string& path : std::vector<std::string>{"nodir/x.mod", "file.mod/x.mod", dir / "nodir/x.mod"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(number([&] { dos.Open(path, OpenMode::Read); }), 76);
    EXPECT_EQ(number([&] { dos.Open(path, OpenMode::Create); }), 76);
    EXPECT_EQ(number([&] { dos.BeginReplace(path); }), 76);
    EXPECT_EQ(number([&] { dos.OpenHeld(path); }), 76);
  }
  EXPECT_EQ(number([&] { dos.Open("missing.mod", OpenMode::Read); }), 53);
  EXPECT_EQ(number([&] { dos.OpenHeld("missing.mod"); }), 53);
  EXPECT_EQ(number([&] { dos.Delete("missing.mod"); }), 53);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(Dos, LinkTargetFollowsLinksToTheFileTheyName) {
  test::TempDir dir;
  Dos dos(dir.Path());
  std::filesystem::create_directory(dir / "real");
  dir.Write("real/song.mod", std::string("x"));
  std::filesystem::create_symlink("real/song.mod", dir / "rel.mod");
  std::filesystem::create_symlink(dir / "rel.mod", dir / "chain.mod");
  // A relative link is resolved from the directory that holds it, not from the current one, so
  // this names real/made.mod. That file need not exist for LinkTarget to answer.
  std::filesystem::create_symlink("made.mod", dir / "real/dangling.mod");
  EXPECT_EQ(dos.LinkTarget(dir / "rel.mod"), dir / "real/song.mod");
  EXPECT_EQ(dos.LinkTarget(dir / "chain.mod"), dir / "real/song.mod");
  EXPECT_EQ(dos.LinkTarget(dir / "real/dangling.mod"), dir / "real/made.mod");
  // A path that is no link, here one that does not even exist, comes back unchanged.
  EXPECT_EQ(dos.LinkTarget(dir / "plain.mod"), dir / "plain.mod");
  std::filesystem::create_symlink("loop.mod", dir / "loop.mod");
  EXPECT_EQ(dos.LinkTarget(dir / "loop.mod"), dir / "loop.mod");  // left to fail when opened
}

TEST(Dos, ARemovedCurrentDirectoryFallsBackToItsNearestParent) {
  test::TempDir dir;
  Dos dos(dir.Path());
  std::filesystem::create_directories(dir / "a/b/c");
  dos.ChangeDirectory(dir / "a/b/c");
  EXPECT_FALSE(dos.RecoverCurrentDirectory());
  // Takes away both c and its parent b, so the search has to climb two levels to reach a.
  std::filesystem::remove_all(dir / "a/b");
  EXPECT_TRUE(dos.RecoverCurrentDirectory());
  EXPECT_EQ(dos.CurrentDirectory(), dir / "a");
}

// Each PC has its own current directory: relative names in one never reach
// the other's, and the process's own directory is left where it was.
TEST(Dos, TwoPcsKeepSeparateCurrentDirectories) {
  test::TempDir dir;
  const auto processDirectory = std::filesystem::current_path();
  std::filesystem::create_directories(dir / "one/sub");
  std::filesystem::create_directory(dir / "two");
  dir.Write("one/song.mod", std::string("first"));
  dir.Write("two/song.mod", std::string("second!"));
  VirtualClock clock;
  Pc first(clock), second(clock);
  first.dos.ChangeDirectory(dir / "one");
  second.dos.ChangeDirectory(dir / "two");
  EXPECT_EQ(first.dos.CurrentDirectory(), dir / "one");
  EXPECT_EQ(second.dos.CurrentDirectory(), dir / "two");
  // The two files called song.mod differ in length, 5 and 7 bytes, so the length shows which
  // directory the name was looked up in.
  for (auto [pc, size] : {std::pair<Pc*, uint64_t>{&first, 5}, {&second, 7}}) {
    int h = pc->dos.Open("song.mod", OpenMode::Read);
    EXPECT_EQ(pc->dos.Length(h), size);
    pc->dos.Close(h);
    EXPECT_EQ(pc->dos.Find("*.MOD", 0).size(), 1u);
  }
  // A relative change moves from the PC's own directory; a file made by a
  // relative name lands there.
  first.dos.ChangeDirectory("sub");
  EXPECT_EQ(first.dos.CurrentDirectory(), dir / "one/sub");
  // Goes up from two, into one/sub and back out, and must be stored in its resolved form, dir/one.
  second.dos.ChangeDirectory("../one/sub/..");
  EXPECT_EQ(second.dos.CurrentDirectory(), dir / "one");
  first.dos.Close(first.dos.Open("made.mod", OpenMode::Create));
  EXPECT_TRUE(dir.Exists("one/sub/made.mod"));
  // The second PC now stands in one, so it reaches the first PC's new file under sub/.
  EXPECT_TRUE(second.dos.FileExists("sub/made.mod"));
  EXPECT_EQ(std::filesystem::current_path(), processDirectory);
}

TEST(Dos, ReplacementKeepsTheOldFileUntilCommitAndItsPermissions) {
  test::TempDir dir;
  Dos dos(dir.Path());
  dir.Write("song.mod", std::string("old"));
  ::chmod((dir / "song.mod").c_str(), 0640);
  ReplacementFile r = dos.BeginReplace("song.mod");
  dos.Write(r.Handle(), 0, "new!", 4);
  // The new bytes are written but not committed, so the name still gives the 3 old ones.
  EXPECT_EQ(dir.Read("song.mod").size(), 3u);
  r.Commit();
  EXPECT_EQ(dir.Read("song.mod"), std::vector<uint8_t>({'n', 'e', 'w', '!'}));
  struct stat st {};
  ::stat((dir / "song.mod").c_str(), &st);
  // The committed file is a new one, so the old file's mode 0640 has to be carried over to it.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Discarding leaves no temporary file, as the count of one entry shows.
  dos.BeginReplace("song.mod").Discard();
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(Dos, ANewFileGetsTheModeTheUmaskLeaves) {
  test::TempDir dir;
  Dos dos(dir.Path());
  // The umask belongs to the whole process and can be read only by setting it, so the old value is
  // kept here and put back at the end.
  const mode_t saved = ::umask(0);
  // A new file starts from 0666 with the umask's bits removed: 022 leaves 0644, 077 leaves 0600
  // and 002 leaves 0664.
  for (const auto& [mask, expected] : {std::pair<mode_t, unsigned>{022, 0644}, {077, 0600}, {002, 0664}}) {
    ::umask(mask);
    // A different name each time, so there is no earlier file whose mode could be kept. The number
    // is in decimal: 0644 gives new420.mod.
    const std::string name = "new" + std::to_string(expected) + ".mod";
    ReplacementFile r = dos.BeginReplace(name);
    dos.Write(r.Handle(), 0, "x", 1);
    r.Commit();
    struct stat st {};
    ASSERT_EQ(::stat((dir / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, expected) << "umask " << std::oct << mask;
  }
  ::umask(saved);
}

TEST(Dos, FindMatchesWithoutRegardToCaseSortedWithParentFirst) {
  test::TempDir dir;
  Dos dos(dir.Path());
  for (const char* n : {"b.MOD", "A.mod", "c.Mod", "notes.txt", ".hidden.mod"}) dir.Write(n, std::string("x"));
  std::filesystem::create_directory(dir / "Zdir");
  std::vector<std::string> names;
  // The mask does not ask for hidden entries, so .hidden.mod is left out although it fits the
  // pattern.
  for (auto& e : dos.Find("*.MOD", dosattr::kReadOnly)) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"A.mod", "b.MOD", "c.Mod"}));
  names.clear();
  // The directory attribute adds directories to the ordinary files and does not exclude the files,
  // hence the filter in the loop.
  for (auto& e : dos.Find("*", dosattr::kDirectory | dosattr::kHidden))
    if (e.attributes & dosattr::kDirectory) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"..", "Zdir"}));
}

TEST(Dos, WildcardsAndPathJoining) {
  // The match must cover the whole name: *.MOD does not accept song.mod.bak. As in DOS, *.* also
  // accepts a name without a dot, and an empty pattern does not match x.
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {{"*.MOD", "song.mod", true}, {"*.MOD", "song.mod.bak", false}, {"S?NG.*", "song.xm", true},
               {"*.*", "README", true},     {"*", "x", true},                    {"a*b*c", "aXbYc", true},
               {"a*b*c", "aXbY", false},    {"", "x", false}};
  for (const Case& c : cases) EXPECT_EQ(Dos::WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
  EXPECT_EQ(Dos::JoinPath("/", "TARNWICK.CFG"), "/TARNWICK.CFG");
  EXPECT_EQ(Dos::JoinPath("/music", "TARNWICK.CFG"), "/music/TARNWICK.CFG");
  // A slash on both sides of the join is reduced to one.
  EXPECT_EQ(Dos::JoinPath("/music/", "/a.mod"), "/music/a.mod");
}

}  // namespace
}  // namespace tw
