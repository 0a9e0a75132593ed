// The edit history on its own: steps undone and redone in order, the saved
// state followed across them and across File > New, the bounds, and the
// record a working copy keeps of its module.
#include "model/EditHistory.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tw {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes State(uint8_t n, size_t size = 4) { return Bytes(size, n); }

std::shared_ptr<ModuleOnDisk> Named(const std::string& name) {
  auto m = std::make_shared<ModuleOnDisk>();
  m->name = name;
  return m;
}

// The copy as a test holds it: each edit records the bytes before it.
struct Editor {
  EditHistory history;
  Bytes copy = State(0);
  void Edit(uint8_t n) {
    history.Record(copy);
    copy = State(n);
  }
  bool Undo() {
    const EditHistory::Step* s = history.NextUndo();
    if (!s) return false;
    Bytes back = s->bytes;
    history.Undone(copy);
    copy = back;
    return true;
  }
  bool Redo() {
    const EditHistory::Step* s = history.NextRedo();
    if (!s) return false;
    Bytes forward = s->bytes;
    history.Redone(copy);
    copy = forward;
    return true;
  }
};

TEST(EditHistory, UndoAndRedoWalkTheStatesInOrderAndFollowTheSavedOne) {
  Editor e;
  e.history.Start(Named("/m/a.mod"), true);
  EXPECT_FALSE(e.history.Unsaved());
  EXPECT_FALSE(e.history.CanUndo());
  EXPECT_FALSE(e.Undo());
  e.Edit(1);
  e.Edit(2);
  e.Edit(3);
  EXPECT_TRUE(e.history.Unsaved());
  ASSERT_TRUE(e.Undo());
  EXPECT_EQ(e.copy, State(2));
  ASSERT_TRUE(e.Undo());
  EXPECT_EQ(e.copy, State(1));
  e.history.MarkSaved();  // saved with state 1
  ASSERT_TRUE(e.Undo());
  EXPECT_EQ(e.copy, State(0));
  EXPECT_TRUE(e.history.Unsaved()) << "the file holds state 1 now, not the opened one";
  EXPECT_FALSE(e.Undo());
  ASSERT_TRUE(e.Redo());
  EXPECT_EQ(e.copy, State(1));
  EXPECT_FALSE(e.history.Unsaved());
  ASSERT_TRUE(e.Redo());
  ASSERT_TRUE(e.Redo());
  EXPECT_EQ(e.copy, State(3));
  EXPECT_FALSE(e.Redo());
  // A new edit after undoing drops what could be redone.
  ASSERT_TRUE(e.Undo());
  e.Edit(9);
  EXPECT_FALSE(e.history.CanRedo());
  ASSERT_TRUE(e.Undo());
  EXPECT_EQ(e.copy, State(2));
  // Even an edit back to the same bytes is a state of its own: it was never saved.
  e.Edit(1);
  EXPECT_TRUE(e.history.Unsaved());
}

TEST(EditHistory, NewKeepsTheOldModuleBehindItsStep) {
  Editor e;
  auto a = Named("/m/a.mod");
  e.history.Start(a, true);
  e.Edit(1);  // not saved
  // File > New: the empty song, saved as far as anything is to lose.
  e.history.Record(e.copy, Named("NONAME.MOD"), true);
  e.copy = State(7);
  EXPECT_EQ(e.history.Module().name, "NONAME.MOD");
  EXPECT_FALSE(e.history.Unsaved());
  ASSERT_TRUE(e.Undo());
  EXPECT_EQ(e.history.Module().name, "/m/a.mod");
  EXPECT_TRUE(e.history.Unsaved()) << "the edit before New was never saved";
  // A Save As renames every state of that module, the ones behind it too.
  e.history.Module().name = "/m/b.mod";
  e.history.MarkSaved();
  ASSERT_TRUE(e.Undo());
  EXPECT_EQ(e.history.Module().name, "/m/b.mod");
  EXPECT_TRUE(e.history.Unsaved());
  ASSERT_TRUE(e.Redo());
  EXPECT_FALSE(e.history.Unsaved());
  ASSERT_TRUE(e.Redo());
  EXPECT_EQ(e.history.Module().name, "NONAME.MOD");
  EXPECT_FALSE(e.history.Unsaved());
}

TEST(EditHistory, ARecoveredSongIsUnsavedUntilSaved) {
  Editor e;
  e.history.Start(Named("/m/a.mod"), false);
  EXPECT_TRUE(e.history.Unsaved());
  e.Edit(1);
  ASSERT_TRUE(e.Undo());
  EXPECT_TRUE(e.history.Unsaved());
  // Starting again forgets every step.
  e.history.Start(Named("/m/b.mod"), true);
  EXPECT_FALSE(e.history.CanUndo());
  EXPECT_FALSE(e.history.CanRedo());
  EXPECT_EQ(e.history.BytesHeld(), 0u);
}

TEST(EditHistory, KeepsTheLastHundredStepsOrSixtyFourMegabytes) {
  struct Case {
    size_t stepBytes;
    int edits;
    size_t keptSteps;
  };
  for (const Case& c : {Case{4, 150, 100}, Case{10u << 20, 10, 6}, Case{65u << 20, 3, 1}}) {
    SCOPED_TRACE(std::to_string(c.stepBytes) + " bytes a step");
    Editor e;
    e.copy = State(0, c.stepBytes);
    e.history.Start(Named("/m/a.mod"), true);
    for (int i = 1; i <= c.edits; ++i) {
      e.history.Record(e.copy);
      e.copy = State(static_cast<uint8_t>(i), c.stepBytes);
    }
    EXPECT_EQ(e.history.UndoSteps(), c.keptSteps);
    EXPECT_EQ(e.history.BytesHeld(), c.keptSteps * c.stepBytes);
    // The steps kept are the most recent ones, undone in order.
    for (size_t k = 1; k <= c.keptSteps; ++k) {
      ASSERT_TRUE(e.Undo());
      EXPECT_EQ(e.copy[0], static_cast<uint8_t>(c.edits - static_cast<int>(k)));
    }
    EXPECT_FALSE(e.Undo());
    // All of them come back.
    size_t redone = 0;
    while (e.Redo()) ++redone;
    EXPECT_EQ(redone, c.keptSteps);
    EXPECT_EQ(e.copy[0], static_cast<uint8_t>(c.edits));
  }
}

TEST(ModuleRecord, KeepsTheNameAndStampAndRefusesAnythingElse) {
  ModuleOnDisk m;
  m.name = "/home/u/songs/a b\xC3\xA9.mod";
  m.stamp = FileStamp{2049, 1234567, 29864, 1700000000123456789};
  const std::optional<ModuleOnDisk> back = DecodeModuleRecord(EncodeModuleRecord(m));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->name, m.name);
  EXPECT_EQ(back->stamp, m.stamp);
  m.stamp.reset();
  ASSERT_TRUE(DecodeModuleRecord(EncodeModuleRecord(m)).has_value());
  EXPECT_FALSE(DecodeModuleRecord(EncodeModuleRecord(m))->stamp.has_value());
  // An untitled song keeps no record.
  EXPECT_EQ(EncodeModuleRecord(*Named("NONAME.MOD")), "");
  for (const char* junk : {"", "TWM1", "TWM1 1 2 3 4\n", "TWM1\nrelative.mod", "XYZ9\n/a.mod", "garbage\n/a.mod"})
    EXPECT_FALSE(DecodeModuleRecord(junk).has_value()) << junk;
}

}  // namespace
}  // namespace tw
