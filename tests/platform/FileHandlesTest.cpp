// The owners of open files: a descriptor, a DOS handle and a replacement file
// each end with their owner, a move hands them over, and a replacement file
// leaves nothing behind unless it was committed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>

#include "platform/Dos.h"
#include "platform/DosFile.h"
#include "platform/FileDescriptor.h"
#include "platform/ReplacementFile.h"
#include "platform/RuntimeError.h"
#include "support/TempDir.h"

namespace tw {
namespace {

bool DescriptorOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// Whether dos still knows the handle (a closed one is "bad file handle").
bool HandleOpen(Dos& dos, int handle) {
  try {
    dos.Length(handle);
    return true;
  } catch (const RuntimeError& e) {
    EXPECT_EQ(NumberOf(e.Number()), 52);
    return false;
  }
}

std::set<std::string> Names(const test::TempDir& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.insert(e.path().filename().string());
  return names;
}

std::string Text(const test::TempDir& dir, const std::string& name) {
  auto bytes = dir.Read(name);
  return {bytes.begin(), bytes.end()};
}

TEST(FileDescriptor, ClosesWhenItsOwnerGoesAndAMoveHandsItOver) {
  const int a = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int b = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  {
    FileDescriptor first(a);
    FileDescriptor moved(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(moved.Get(), a);
    EXPECT_TRUE(DescriptorOpen(a));
    FileDescriptor other(b);
    other = std::move(moved);  // the descriptor assigned over is closed
    EXPECT_FALSE(DescriptorOpen(b));
    EXPECT_TRUE(DescriptorOpen(a));
    EXPECT_EQ(other.Get(), a);
  }
  EXPECT_FALSE(DescriptorOpen(a));
  EXPECT_FALSE(FileDescriptor(-1));
  EXPECT_EQ(FileDescriptor(-1).Close(), 0);
}

TEST(DosFile, ClosesItsHandleWhenItsOwnerGoesOrAMoveReplacesIt) {
  test::TempDir dir;
  Dos dos(dir.Path());
  dir.Write("song.mod", std::string("abc"));
  int h = -1;
  {
    DosFile first = DosFile::Open(dos, "song.mod", OpenMode::Read);
    h = first.Handle();
    DosFile moved(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_TRUE(HandleOpen(dos, h));
    DosFile other = DosFile::Open(dos, "song.mod", OpenMode::Read);
    const int replaced = other.Handle();
    other = std::move(moved);
    EXPECT_FALSE(HandleOpen(dos, replaced));
    EXPECT_EQ(other.Handle(), h);
    EXPECT_TRUE(HandleOpen(dos, h));
  }
  EXPECT_FALSE(HandleOpen(dos, h));

  // An error on the way out closes it too; a released handle stays open.
  try {
    DosFile failing = DosFile::Open(dos, "song.mod", OpenMode::Read);
    h = failing.Handle();
    throw RuntimeError(ErrorNumber::kInputPastEndOfFile, "shorter than it was");
  } catch (const RuntimeError&) {
  }
  EXPECT_FALSE(HandleOpen(dos, h));
  const int kept = DosFile::Open(dos, "song.mod", OpenMode::Read).Release();
  EXPECT_TRUE(HandleOpen(dos, kept));
  dos.Close(kept);
}

// Nothing stays of a replacement that was never committed, or whose commit
// failed: the target is as it was (or still missing) and no file is left beside it.
TEST(ReplacementFile, WithoutACommitNothingOfItStays) {
  test::TempDir dir;
  Dos dos(dir.Path());
  dir.Write("song.mod", std::string("old"));
  {
    ReplacementFile r = dos.BeginReplace("song.mod");
    dos.Write(r.Handle(), 0, "half a save", 11);
    ReplacementFile fresh = dos.BeginReplace("new.mod");
    dos.Write(fresh.Handle(), 0, "x", 1);
    EXPECT_EQ(Names(dir).size(), 3u);
  }
  EXPECT_EQ(Names(dir), std::set<std::string>{"song.mod"});
  EXPECT_EQ(Text(dir, "song.mod"), "old");

  // The name turns into a directory before the commit: the rename fails.
  ReplacementFile r = dos.BeginReplace("taken.mod");
  const int h = r.Handle();
  dos.Write(h, 0, "new", 3);
  std::filesystem::create_directory(dir / "taken.mod");
  dir.Write("taken.mod/inside", std::string("kept"));
  EXPECT_THROW(r.Commit(), RuntimeError);
  EXPECT_FALSE(HandleOpen(dos, h));
  EXPECT_EQ(Names(dir), (std::set<std::string>{"song.mod", "taken.mod"}));
  EXPECT_EQ(Text(dir, "taken.mod/inside"), "kept");
}

// The target is either the old file or the whole new one: until the commit
// it reads old, and the commit puts a new file under the name rather than
// writing over the old one (a reader of the old file still reads it whole).
TEST(ReplacementFile, CommitPutsTheNewFileInTheTargetsPlaceAtOnce) {
  test::TempDir dir;
  Dos dos(dir.Path());
  dir.Write("song.mod", std::string("old"));
  DosFile reader = DosFile::Open(dos, "song.mod", OpenMode::Read);
  ReplacementFile started = dos.BeginReplace("song.mod");
  ReplacementFile r = std::move(started);  // a move hands the file over, discarding nothing
  started = ReplacementFile();
  dos.Write(r.Handle(), 0, "new!", 4);
  EXPECT_EQ(Text(dir, "song.mod"), "old");
  r.Commit();
  EXPECT_EQ(Text(dir, "song.mod"), "new!");
  EXPECT_EQ(Names(dir), std::set<std::string>{"song.mod"});
  char old[4] = {};
  EXPECT_EQ(dos.Read(reader.Handle(), 0, old, sizeof old), 3u);
  EXPECT_EQ(std::string(old, 3), "old");

  // Kept open, the handle is the named file's and its new owner's.
  ReplacementFile again = dos.BeginReplace("song.mod");
  dos.Write(again.Handle(), 0, "newer", 5);
  DosFile held = again.CommitKeepingOpen();
  again = ReplacementFile();
  EXPECT_TRUE(dos.NamesHandle(held.Handle(), "song.mod"));
  EXPECT_EQ(dos.Length(held.Handle()), 5u);
  EXPECT_EQ(Names(dir), std::set<std::string>{"song.mod"});
  EXPECT_THROW(again.Commit(), RuntimeError);
}

// Of two programs making the same new file at once, exactly one gets the
// name: the other's commit finds it taken, leaves it untouched and discards
// its own file.
TEST(ReplacementFile, CommitIfAbsentNeverTakesANameAnotherFileHas) {
  test::TempDir dir;
  Dos dos(dir.Path());
  ReplacementFile first = dos.BeginReplace("TARNWICK.$$$");
  ReplacementFile second = dos.BeginReplace("TARNWICK.$$$");
  dos.Write(first.Handle(), 0, "first", 5);
  dos.Write(second.Handle(), 0, "second", 6);
  DosFile won = first.CommitKeepingOpenIfAbsent();
  ASSERT_TRUE(won);
  DosFile lost = second.CommitKeepingOpenIfAbsent();
  EXPECT_FALSE(lost);
  EXPECT_EQ(Names(dir), std::set<std::string>{"TARNWICK.$$$"});
  EXPECT_EQ(Text(dir, "TARNWICK.$$$"), "first");
  EXPECT_TRUE(HandleOpen(dos, won.Handle()));
}

}  // namespace
}  // namespace tw
