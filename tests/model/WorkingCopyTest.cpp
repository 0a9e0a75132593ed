/*
 * Checks how a WorkingCopy keeps the module being edited in a named file that other programs may
 * hold, remove, replace or cut short. A copy is claimed first, then filled and edited, and saved
 * to another name; the tests compare the bytes on disk with those read through the object.
 * Separate Dos objects play the part of separate running programs. Failures are compared by their
 * DOS error number, along with what must have stayed untouched.
 */
#include "model/WorkingCopy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/RuntimeError.h"
#include "support/TempDir.h"
#include "support/ThrownError.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using test::TempDir;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

using test::NumberOf;

TEST(WorkingCopy, ASecondClaimInTheDirectoryFindsItHeldAndLeavesIt) {
  TempDir dir;
  Dos first, second;
  WorkingCopy theirs(second, dir / "TARNWICK.$$$");
  {
    // The inner scope is the first program's run: leaving it destroys the copy and gives up the
    // claim, but the file stays because Delete was not called.
    WorkingCopy mine(first, dir / "TARNWICK.$$$");
    EXPECT_EQ(mine.Claim(), WorkingCopy::Claimed::Fresh);
    mine.ReplaceWith(Text("first module"));
    EXPECT_EQ(theirs.Claim(), WorkingCopy::Claimed::HeldElsewhere);
    EXPECT_EQ(dir.Read("TARNWICK.$$$"), Text("first module"));
    // Written after the refused claim, so the holder can still edit, and the backup found later
    // must hold this text and not the earlier one.
    mine.ReplaceWith(Text("left behind"));
  }
  // Once the first run is over, what it left is a backup to offer.
  EXPECT_EQ(theirs.Claim(), WorkingCopy::Claimed::Backup);
  EXPECT_EQ(theirs.Read(0, 11), Text("left behind"));
}

TEST(WorkingCopy, ALinkUnderItsNameIsReplacedNeverFollowed) {
  for (bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "dangling link" : "link to a file");
    TempDir dir;
    Dos dos(dir.Path());
    if (!dangling) dir.Write("victim.bin", Text("not yours"));
    fs::create_symlink(dir / "victim.bin", dir / "TARNWICK.$$$");
    WorkingCopy copy(dos, dir / "TARNWICK.$$$");
    EXPECT_EQ(copy.Claim(), WorkingCopy::Claimed::LinkReplaced);
    copy.Write(0, Text("edit"));
    EXPECT_FALSE(fs::is_symlink(dir / "TARNWICK.$$$"));
    EXPECT_EQ(dir.Read("TARNWICK.$$$"), Text("edit"));
    // In the dangling case a write that followed the link would create victim.bin, so it must
    // still be missing.
    EXPECT_EQ(dir.Exists("victim.bin"), !dangling);
    if (!dangling) {
      EXPECT_EQ(dir.Read("victim.bin"), Text("not yours"));
    }
  }
}

// The name removed (a cleaner, another program's Exit) or replaced by another
// file: the next edit puts the whole copy back under it, edit included.
TEST(WorkingCopy, ANameRemovedOrReplacedIsPutBackWhole) {
  for (bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "replaced" : "removed");
    TempDir dir;
    Dos dos(dir.Path());
    WorkingCopy copy(dos, dir / "TARNWICK.$$$");
    copy.Claim();
    copy.ReplaceWith(Text("0123456789abcdefghijKLMNOP"));
    fs::remove(dir / "TARNWICK.$$$");
    if (replaced) dir.Write("TARNWICK.$$$", Text("stray"));
    // Only 5 bytes are written, yet all 26 must be back under the name, with the first five
    // replaced. Neither a missing file nor "stray" could supply the other 21.
    copy.Write(0, Text("TITLE"));
    EXPECT_EQ(dir.Read("TARNWICK.$$$"), Text("TITLE56789abcdefghijKLMNOP"));
    EXPECT_TRUE(copy.Changed());
    copy.SaveTo(dir / "saved.mod");
    EXPECT_EQ(dir.Read("saved.mod"), Text("TITLE56789abcdefghijKLMNOP"));
    // A name that could be put back does not count as lost.
    EXPECT_FALSE(copy.TakeNameLost());
  }
}

TEST(WorkingCopy, ANameTakenByAnotherRunningProgramIsLeftToIt) {
  TempDir dir;
  Dos mine, theirs;
  WorkingCopy copy(mine, dir / "TARNWICK.$$$");
  copy.Claim();
  copy.ReplaceWith(Text("my whole module"));
  fs::remove(dir / "TARNWICK.$$$");
  WorkingCopy other(theirs, dir / "TARNWICK.$$$");
  // With the old file's name gone, the claim is Fresh although the first copy is still in use.
  ASSERT_EQ(other.Claim(), WorkingCopy::Claimed::Fresh);
  other.ReplaceWith(Text("theirs"));
  copy.Write(0, Text("MY"));
  // Asking clears the report, so the second call returns false.
  EXPECT_TRUE(copy.TakeNameLost());
  EXPECT_FALSE(copy.TakeNameLost());
  EXPECT_EQ(dir.Read("TARNWICK.$$$"), Text("theirs"));
  copy.SaveTo(dir / "saved.mod");
  EXPECT_EQ(dir.Read("saved.mod"), Text("MY whole module"));
  // The name now belongs to the other program's file, so deleting this copy must not remove it.
  copy.Delete();
  EXPECT_EQ(dir.Read("TARNWICK.$$$"), Text("theirs"));
}

TEST(WorkingCopy, AFailedReplaceLeavesTheCopyAsItWas) {
  TempDir dir;
  Dos dos(dir.Path());
  WorkingCopy copy(dos, dir / "TARNWICK.$$$");
  copy.Claim();
  copy.ReplaceWith(Text("the open module"));
  copy.Write(0, Text("THE"));
  dir.Write("next.mod", Text("the next one"));
  EXPECT_EQ(NumberOf([&] {
              // The check runs once the new bytes can be read through the copy but before the
              // replacement is final, so throwing from it brings the old contents back.
              copy.ReplaceFrom(dir / "next.mod", [&] {
                EXPECT_EQ(copy.Read(0, 12), Text("the next one"));  // the check reads the new bytes
                throw RuntimeError(ErrorNumber::kDeviceIoError, "header");
              });
            }),
            57);
  // Four bytes are too few for the 12 of next.mod, so the copying fails partway. The budget is
  // lifted afterwards so that the next call fails only for its missing source.
  dos.SetWriteBudget(4);
  EXPECT_EQ(NumberOf([&] { copy.ReplaceFrom(dir / "next.mod"); }), 61);
  dos.SetWriteBudget(std::nullopt);
  EXPECT_EQ(NumberOf([&] { copy.ReplaceFrom(dir / "missing.mod"); }), 53);
  EXPECT_EQ(copy.Read(0, 15), Text("THE open module"));
  EXPECT_EQ(dir.Read("TARNWICK.$$$"), Text("THE open module"));
  // The edit made before the failed calls is still unsaved.
  EXPECT_TRUE(copy.Changed());
  // The two entries are the working copy and next.mod.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), {}), 2);  // no leftovers beside it
}

TEST(WorkingCopy, OnlyAnEditThatChangesABytesCountsAsAChange) {
  TempDir dir;
  Dos dos(dir.Path());
  WorkingCopy copy(dos, dir / "TARNWICK.$$$");
  copy.Claim();
  copy.ReplaceWith(Text("ABCDEF"));
  EXPECT_FALSE(copy.Changed());
  // These are the bytes already at offset 1, so nothing differs.
  copy.Write(1, Text("BC"));
  EXPECT_FALSE(copy.Changed());
  copy.Write(1, Text("bc"));
  EXPECT_TRUE(copy.Changed());
  copy.SaveTo(dir / "out.mod");
  EXPECT_FALSE(copy.Changed());
}

TEST(WorkingCopy, ACopyCutBehindTheProgramsBackIsNotSaved) {
  TempDir dir;
  Dos dos(dir.Path());
  WorkingCopy copy(dos, dir / "TARNWICK.$$$");
  copy.Claim();
  copy.ReplaceWith(Bytes(3000, 7));
  // The cut goes through the file system, so the object is not told that 2980 of its 3000 bytes
  // are gone. Saving must notice before song.mod is replaced.
  fs::resize_file(dir / "TARNWICK.$$$", 20);
  dir.Write("song.mod", Text("old"));
  EXPECT_EQ(NumberOf([&] { copy.SaveTo(dir / "song.mod"); }), 75);
  EXPECT_EQ(dir.Read("song.mod"), Text("old"));
}

}  // namespace
}  // namespace tw
