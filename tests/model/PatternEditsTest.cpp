// The music's edits over a module's bytes: the note keys and the column
// rules, cells in each layout, rows, blocks and transposition, and the
// sequence with the patterns and sample data it lays out. Each result is
// checked byte for byte against the module the builder makes of it.
#include "model/PatternEdits.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/ModuleBuilder.h"

namespace tw {
namespace {

using test::ModuleBuilder;
using test::NotePeriod;

TEST(NoteKeys, TheTrackersKeyboardAtEachOctave) {
  struct Case {
    char key;
    int octave;
    const char* note;  // "" for a key that plays none
  };
  const Case cases[] = {
      {'Z', 1, "C-1"}, {'S', 1, "C#1"}, {'X', 1, "D-1"}, {'D', 1, "D#1"}, {'C', 1, "E-1"}, {'V', 1, "F-1"},
      {'G', 1, "F#1"}, {'B', 1, "G-1"}, {'H', 1, "G#1"}, {'N', 1, "A-1"}, {'J', 1, "A#1"}, {'M', 1, "B-1"},
      {'Q', 1, "C-2"}, {'2', 1, "C#2"}, {'W', 1, "D-2"}, {'3', 1, "D#2"}, {'E', 1, "E-2"}, {'R', 1, "F-2"},
      {'5', 1, "F#2"}, {'T', 1, "G-2"}, {'6', 1, "G#2"}, {'Y', 1, "A-2"}, {'7', 1, "A#2"}, {'U', 1, "B-2"},
      {'I', 1, "C-3"}, {'9', 1, "C#3"}, {'O', 1, "D-3"}, {'0', 1, "D#3"}, {'P', 1, "E-3"},
      {'Z', 2, "C-2"}, {'Q', 2, "C-3"}, {'M', 3, "B-3"}, {'U', 2, "B-3"},
      // Past B-3 (the top of the family's range) nothing is written.
      {'Q', 3, ""}, {'I', 2, ""},
      // Keys of neither row, and the letters between them.
      {'A', 1, ""}, {'F', 1, ""}, {'K', 1, ""}, {'L', 1, ""}, {'1', 1, ""}, {'4', 1, ""}, {'8', 1, ""},
      {'-', 1, ""}, {'/', 1, ""}, {'z', 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.key) + " octave " + std::to_string(c.octave));
    const int offset = NoteKeyOffset(c.key);
    const int note = offset < 0 ? -1 : (c.octave - 1) * 12 + offset;
    if (std::string(c.note).empty()) {
      EXPECT_TRUE(offset < 0 || note >= kEditNotes);
      EXPECT_EQ(EditNotePeriod(note), 0);
    } else {
      EXPECT_EQ(EditNotePeriod(note), NotePeriod(c.note));
      EXPECT_EQ(EditNoteOfPeriod(NotePeriod(c.note)), note);
    }
  }
  // A finetuned period is its nearest note; periods outside the range are none.
  EXPECT_EQ(EditNoteOfPeriod(850), 0);
  EXPECT_EQ(EditNoteOfPeriod(115), 35);
  EXPECT_EQ(EditNoteOfPeriod(0), -1);
  EXPECT_EQ(EditNoteOfPeriod(1712), -1);
  EXPECT_EQ(EditNoteOfPeriod(57), -1);
}

TEST(CellColumns, DigitsAndDelByColumn) {
  const ModuleLayout standard, fifteen{4, 15};
  struct Case {
    CellColumn column;
    char key;
    PatternCell before;
    const ModuleLayout* layout;
    bool taken;
    PatternCell after;
  };
  const PatternCell c{428, 12, 0xC, 0x20};
  const Case cases[] = {
      // The sample number is decimal, as the pane shows it.
      {CellColumn::kSampleTens, '2', c, &standard, true, {428, 22, 0xC, 0x20}},
      {CellColumn::kSampleTens, '3', c, &standard, true, {428, 30, 0xC, 0x20}},
      {CellColumn::kSampleUnits, '7', c, &standard, true, {428, 17, 0xC, 0x20}},
      {CellColumn::kSampleUnits, 'A', c, &standard, false, c},
      // 3 with units 5 is 35: past the last record, so units 0.
      {CellColumn::kSampleTens, '3', {428, 15, 0, 0}, &standard, true, {428, 30, 0, 0}},
      {CellColumn::kSampleTens, '4', c, &standard, false, c},
      {CellColumn::kSampleUnits, '6', {428, 10, 0, 0}, &fifteen, false, {428, 10, 0, 0}},
      {CellColumn::kSampleUnits, '5', {428, 10, 0, 0}, &fifteen, true, {428, 15, 0, 0}},
      // Effect and parameter are hexadecimal.
      {CellColumn::kEffect, 'F', c, &standard, true, {428, 12, 0xF, 0x20}},
      {CellColumn::kEffect, 'G', c, &standard, false, c},
      {CellColumn::kParameterHigh, 'A', c, &standard, true, {428, 12, 0xC, 0xA0}},
      {CellColumn::kParameterLow, '9', c, &standard, true, {428, 12, 0xC, 0x29}},
      {CellColumn::kNote, '1', c, &standard, false, c},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(1, k.key) + " in column " + std::to_string(static_cast<int>(k.column)));
    PatternCell cell = k.before;
    const int digit = ColumnDigit(k.column, k.key);
    const bool taken = digit >= 0 && SetCellDigit(cell, k.column, digit, *k.layout);
    EXPECT_EQ(taken, k.taken);
    EXPECT_EQ(cell, k.after);
  }
  // Del empties the field under the cursor; the note takes its sample with it.
  const std::pair<CellColumn, PatternCell> cleared[] = {
      {CellColumn::kNote, {0, 0, 0xC, 0x20}},        {CellColumn::kSampleTens, {428, 0, 0xC, 0x20}},
      {CellColumn::kSampleUnits, {428, 0, 0xC, 0x20}}, {CellColumn::kEffect, {428, 12, 0, 0x20}},
      {CellColumn::kParameterHigh, {428, 12, 0xC, 0}}, {CellColumn::kParameterLow, {428, 12, 0xC, 0}},
  };
  for (const auto& [column, after] : cleared) {
    PatternCell cell = c;
    ClearCellField(cell, column);
    EXPECT_EQ(cell, after) << static_cast<int>(column);
  }
}

// Two patterns with sample data after them, on channels channels.
ModuleBuilder Base(int channels = 4, bool fifteen = false) {
  ModuleBuilder b;
  b.SetChannels(channels);
  if (channels != 4) b.SetSignature(std::to_string(channels) + "CHN");
  if (fifteen) b.SetFifteenSamples();
  b.SetSample(1, "one", 8, 0, 64, 0, 0).SetSample(2, "two", 4, 0, 40, 0, 0);
  b.SetSongLength(2).SetOrder(0, 0).SetOrder(1, 1);
  b.SetCell(0, 0, 0, NotePeriod("C-2"), 1, 0, 0).SetCell(1, 63, channels - 1, NotePeriod("E-1"), 2, 0xC, 0x30);
  return b;
}

ModuleLayout LayoutOf(int channels, bool fifteen = false) { return {channels, fifteen ? 15 : 31}; }

TEST(PatternCells, WrittenWhereEachLayoutKeepsThem) {
  struct Case {
    int channels;
    bool fifteen;
  };
  for (const Case c : {Case{4, false}, Case{8, false}, Case{4, true}, Case{1, false}}) {
    SCOPED_TRACE(std::to_string(c.channels) + (c.fifteen ? " channels, 15 samples" : " channels"));
    ModuleBytes bytes = Base(c.channels, c.fifteen).Build();
    const ModuleLayout layout = LayoutOf(c.channels, c.fifteen);
    EXPECT_EQ(ReadCell(bytes, layout, 1, 63, c.channels - 1), (PatternCell{NotePeriod("E-1"), 2, 0xC, 0x30}));
    WriteCell(bytes, layout, 1, 5, c.channels - 1, {NotePeriod("A#3"), 31, 0xF, 0x06});
    EXPECT_EQ(bytes, Base(c.channels, c.fifteen).SetCell(1, 5, c.channels - 1, NotePeriod("A#3"), 31, 0xF, 6).Build());
  }
  // A cut-off module grows by zeros up to the cell written; reads past its end are empty.
  ModuleBytes cut = Base().Truncate(1084 + 100).Build();
  EXPECT_EQ(ReadCell(cut, LayoutOf(4), 0, 40, 0), PatternCell{});
  WriteCell(cut, LayoutOf(4), 0, 40, 0, {NotePeriod("C-1"), 1, 0, 0});
  EXPECT_EQ(cut.size(), 1084u + 40 * 16 + 4);
  EXPECT_EQ(ReadCell(cut, LayoutOf(4), 0, 40, 0), (PatternCell{NotePeriod("C-1"), 1, 0, 0}));
}

TEST(PatternRowsEdit, InsertAndDeleteInOneChannelOrAll) {
  ModuleBuilder b;
  for (int r = 0; r < 64; ++r)
    for (int c = 0; c < 4; ++c) b.SetCell(0, r, c, NotePeriod("C-1"), static_cast<uint8_t>(r % 31 + 1), static_cast<uint8_t>(c), static_cast<uint8_t>(r));
  const ModuleBytes original = b.Build();
  auto expected = [&](int row, bool insert, int first, int last) {
    ModuleBuilder e = b;
    for (int c = first; c <= last; ++c) {
      for (int r = row; r < 64; ++r) {
        const int from = insert ? r - 1 : r + 1;
        if ((insert && r == row) || (!insert && r == 63))
          e.SetCell(0, r, c, 0, 0, 0, 0);
        else
          e.SetCell(0, r, c, NotePeriod("C-1"), static_cast<uint8_t>(from % 31 + 1), static_cast<uint8_t>(c), static_cast<uint8_t>(from));
      }
    }
    return e.Build();
  };
  ModuleBytes bytes = original;
  InsertRow(bytes, kStandardLayout, 0, 10, 2, 2);
  EXPECT_EQ(bytes, expected(10, true, 2, 2));
  bytes = original;
  DeleteRow(bytes, kStandardLayout, 0, 10, 0, 3);
  EXPECT_EQ(bytes, expected(10, false, 0, 3));
  bytes = original;
  DeleteRow(bytes, kStandardLayout, 0, 63, 1, 1);
  EXPECT_EQ(bytes, expected(63, false, 1, 1));
}

TEST(Blocks, CopyPasteCutAtTheEdgesByteForByte) {
  ModuleBuilder b;
  b.SetCell(0, 1, 1, NotePeriod("C-2"), 1, 0xA, 0x01).SetCell(0, 1, 2, NotePeriod("D-2"), 2, 0, 0);
  b.SetCell(0, 2, 1, 0, 0, 0xF, 0x06).SetCell(0, 2, 2, NotePeriod("E-2"), 3, 0xC, 0x40);
  const ModuleBytes original = b.Build();
  const CellClip clip = CopyCells(original, kStandardLayout, 0, CellRect::Spanning(2, 2, 1, 1));
  ASSERT_EQ(clip.rows, 2);
  ASSERT_EQ(clip.channels, 2);
  // Pasted at row 62, channel 3: only the top left cell lies inside the pattern.
  ModuleBytes bytes = original;
  PasteCells(bytes, kStandardLayout, 0, 62, 3, clip);
  PasteCells(bytes, kStandardLayout, 0, 20, 0, clip);
  ModuleBuilder e = b;
  e.SetCell(0, 62, 3, NotePeriod("C-2"), 1, 0xA, 0x01).SetCell(0, 63, 3, 0, 0, 0xF, 0x06);
  e.SetCell(0, 20, 0, NotePeriod("C-2"), 1, 0xA, 0x01).SetCell(0, 20, 1, NotePeriod("D-2"), 2, 0, 0);
  e.SetCell(0, 21, 0, 0, 0, 0xF, 0x06).SetCell(0, 21, 1, NotePeriod("E-2"), 3, 0xC, 0x40);
  EXPECT_EQ(bytes, e.Build());
  // Cut: the cells copied, then emptied.
  ClearCells(bytes, kStandardLayout, 0, {20, 21, 0, 1});
  ClearCells(bytes, kStandardLayout, 0, {62, 63, 3, 3});
  EXPECT_EQ(bytes, original);
}

TEST(Blocks, TransposeInTheRangeAndAtItsEnds) {
  ModuleBuilder b;
  b.SetCell(0, 0, 0, NotePeriod("C-1"), 1, 0, 0).SetCell(0, 1, 0, NotePeriod("A#3"), 1, 0, 0);
  b.SetCell(0, 2, 0, NotePeriod("B-3"), 2, 0xC, 0x10).SetCell(0, 3, 0, 1712, 3, 0, 0);  // C-0: outside
  b.SetCell(0, 4, 0, 0, 4, 0xF, 0x06).SetCell(0, 5, 1, NotePeriod("C-1"), 1, 0, 0);     // no note; outside the block
  const ModuleBytes original = b.Build();
  const CellRect block{0, 4, 0, 0};
  ModuleBytes bytes = original;
  EXPECT_EQ(TransposeCells(bytes, kStandardLayout, 0, block, 1), 2);  // B-3 and C-0 stay
  ModuleBuilder up = b;
  up.SetCell(0, 0, 0, NotePeriod("C#1"), 1, 0, 0).SetCell(0, 1, 0, NotePeriod("B-3"), 1, 0, 0);
  EXPECT_EQ(bytes, up.Build());
  bytes = original;
  EXPECT_EQ(TransposeCells(bytes, kStandardLayout, 0, block, -12), 2);  // C-1 and C-0 stay
  ModuleBuilder down = b;
  down.SetCell(0, 1, 0, NotePeriod("A#2"), 1, 0, 0).SetCell(0, 2, 0, NotePeriod("B-2"), 2, 0xC, 0x10);
  EXPECT_EQ(bytes, down.Build());
  // A finetuned period moves from its nearest note.
  bytes = ModuleBuilder().SetCell(0, 0, 0, 850, 1, 0, 0).Build();
  EXPECT_EQ(TransposeCells(bytes, kStandardLayout, 0, {0, 0, 0, 0}, 12), 0);
  EXPECT_EQ(ReadCell(bytes, kStandardLayout, 0, 0, 0).period, NotePeriod("C-2"));
  // The sample of the marked notes; cells without a note keep theirs.
  bytes = original;
  SetCellSamples(bytes, kStandardLayout, 0, block, 9);
  ModuleBuilder samples = b;
  samples.SetCell(0, 0, 0, NotePeriod("C-1"), 9, 0, 0).SetCell(0, 1, 0, NotePeriod("A#3"), 9, 0, 0);
  samples.SetCell(0, 2, 0, NotePeriod("B-3"), 9, 0xC, 0x10).SetCell(0, 3, 0, 1712, 9, 0, 0);
  EXPECT_EQ(bytes, samples.Build());
}

TEST(Sequence, InsertDeleteAndNewPatternsLayTheFileOut) {
  for (const bool fifteen : {false, true}) {
    for (const int channels : {4, 8}) {
      if (fifteen && channels != 4) continue;
      SCOPED_TRACE(std::to_string(channels) + (fifteen ? " channels, 15 samples" : " channels"));
      const ModuleLayout layout = LayoutOf(channels, fifteen);
      const ModuleBytes original = Base(channels, fifteen).Build();

      // A position inserted: the same patterns, the song a position longer.
      ModuleBytes bytes = original;
      ASSERT_FALSE(InsertSequenceEntry(bytes, layout, 1, 0));
      EXPECT_EQ(bytes, Base(channels, fifteen).SetSongLength(3).SetOrder(1, 0).SetOrder(2, 1).Build());
      // ... and deleted again.
      ASSERT_FALSE(DeleteSequenceEntry(bytes, layout, 1));
      EXPECT_EQ(bytes, original);

      // A new empty pattern after position 0: pattern 2, between the patterns and the sample data.
      int created = -1;
      bytes = original;
      ASSERT_FALSE(AddPattern(bytes, layout, 0, std::nullopt, created));
      EXPECT_EQ(created, 2);
      ModuleBuilder added = Base(channels, fifteen);
      added.SetSongLength(3).SetOrder(1, 2).SetOrder(2, 1).SetCell(2, 0, 0, 0, 0, 0, 0);
      EXPECT_EQ(bytes, added.Build());
      // A clone of pattern 1 at the end.
      ASSERT_FALSE(AddPattern(bytes, layout, 2, 1, created));
      EXPECT_EQ(created, 3);
      added.SetSongLength(4).SetOrder(3, 3).SetCell(3, 63, channels - 1, NotePeriod("E-1"), 2, 0xC, 0x30);
      EXPECT_EQ(bytes, added.Build());

      // A number past the patterns: empty ones are laid out up to it.
      bytes = original;
      ASSERT_FALSE(SetSequenceEntry(bytes, layout, 0, 3));
      ModuleBuilder raised = Base(channels, fifteen);
      raised.SetOrder(0, 3).SetCell(3, 0, 0, 0, 0, 0, 0);
      EXPECT_EQ(bytes, raised.Build());
      // Back to 0: the empty patterns 2 and 3 leave the file.
      ASSERT_FALSE(SetSequenceEntry(bytes, layout, 0, 0));
      EXPECT_EQ(bytes, original);
    }
  }
}

TEST(Sequence, RefusalsChangeNothing) {
  const ModuleLayout layout = kStandardLayout;
  const ModuleBytes original = Base().Build();
  struct Case {
    const char* what;
    std::function<std::optional<SequenceRefusal>(ModuleBytes&)> edit;
    const char* message;
  };
  const Case cases[] = {
      // Pattern 1 holds a note and is used only at position 1.
      {"delete", [&](ModuleBytes& b) { return DeleteSequenceEntry(b, layout, 1); }, "Pattern 1 holds notes"},
      {"renumber", [&](ModuleBytes& b) { return SetSequenceEntry(b, layout, 1, 0); }, "Pattern 1 holds notes"},
      {"past 127", [&](ModuleBytes& b) { return SetSequenceEntry(b, layout, 0, 128); }, "0 to 127"},
      {"no position", [&](ModuleBytes& b) { return SetSequenceEntry(b, layout, 2, 0); }, "No such position"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModuleBytes bytes = original;
    const auto refused = c.edit(bytes);
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->message.find(c.message), std::string::npos) << refused->message;
    EXPECT_EQ(bytes, original);
  }
  // The last position stays; a full sequence takes no more.
  ModuleBytes one = ModuleBuilder().SetSongLength(1).Build();
  EXPECT_TRUE(DeleteSequenceEntry(one, layout, 0));
  ModuleBuilder full;
  full.SetSongLength(128);
  ModuleBytes bytes = full.Build();
  const ModuleBytes fullBytes = bytes;
  int created = -1;
  EXPECT_TRUE(InsertSequenceEntry(bytes, layout, 0, 0));
  EXPECT_TRUE(AddPattern(bytes, layout, 0, std::nullopt, created));
  EXPECT_EQ(bytes, fullBytes);
}

}  // namespace
}  // namespace tw
