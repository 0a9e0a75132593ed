#pragma once
// Edits of the music itself, over a module file's bytes in its own layout:
// one cell's fields, rows of a channel, rectangles of cells (copied, cleared,
// pasted, transposed, given a sample), the sequence, and new patterns. Each
// function changes only the bytes it names; one that refuses changes nothing
// and says why.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/ModuleLayout.h"

namespace tw {

using ModuleBytes = std::vector<uint8_t>;

struct PatternCell {
  uint16_t period = 0;  // 12 bits
  uint8_t sample = 0;   // 0..255 as stored (the family uses 0..31)
  uint8_t effect = 0;   // 0..15
  uint8_t parameter = 0;
  bool operator==(const PatternCell&) const = default;
};

// The notes the editor writes: C-1..B-3 at finetune 0, as the family's
// players read them; note 0 is C-1, note 35 B-3.
constexpr int kEditNotes = 36;
uint16_t EditNotePeriod(int note);
// The note a period stands for: its own row of the table, else the nearest
// for a period between B-3 and C-1 (a finetuned one); -1 for none (0, or a
// period outside the three octaves).
int EditNoteOfPeriod(int period);

// The keyboard as trackers lay it out: the lower row Z..M (with S D G H J)
// is one octave from C, the upper row Q..P (with 2 3 5 6 7 9 0) the next
// octave and a third. The semitones above the lower row's C (0..28) of an
// upper-case letter or digit; -1 for a key that plays no note.
int NoteKeyOffset(char key);

// The columns of a cell the cursor moves through, left to right.
enum class CellColumn : int { kNote, kSampleTens, kSampleUnits, kEffect, kParameterHigh, kParameterLow };
constexpr int kCellColumns = 6;

// The digit a key gives in a column: decimal in the sample number's (as the
// pane shows it), hexadecimal in the effect's and parameter's; -1 for a key
// that is none there (and for the note column).
int ColumnDigit(CellColumn column, char key);

// Where a cell lies; bytes past the end of a cut-off file read as zero.
PatternCell ReadCell(const ModuleBytes& bytes, const ModuleLayout& layout, int pattern, int row, int channel);
// Writes the cell, filling a cut-off file with zeros up to it.
void WriteCell(ModuleBytes& bytes, const ModuleLayout& layout, int pattern, int row, int channel,
               const PatternCell& cell);

// A digit into one column of a cell. A sample number beyond the layout's
// records is refused: false, nothing changed. A tens digit that would make
// one with the units digit kept takes units 0 instead.
bool SetCellDigit(PatternCell& cell, CellColumn column, int digit, const ModuleLayout& layout);
// Del: the field under the cursor is emptied (the note takes its sample
// number with it).
void ClearCellField(PatternCell& cell, CellColumn column);

// A rectangle of cells, corners included, in any order.
struct CellRect {
  int firstRow = 0, lastRow = 0, firstChannel = 0, lastChannel = 0;
  static CellRect Spanning(int rowA, int channelA, int rowB, int channelB);
  bool Contains(int row, int channel) const {
    return row >= firstRow && row <= lastRow && channel >= firstChannel && channel <= lastChannel;
  }
};

// Channels first..last of the row are moved down one row from row on (the
// last row's cells are lost) and row is emptied; DeleteRows moves them up
// over row and empties the last row.
void InsertRow(ModuleBytes& bytes, const ModuleLayout& layout, int pattern, int row, int firstChannel,
               int lastChannel);
void DeleteRow(ModuleBytes& bytes, const ModuleLayout& layout, int pattern, int row, int firstChannel,
               int lastChannel);

// Cells copied from a pattern, row by row.
struct CellClip {
  int rows = 0, channels = 0;
  std::vector<PatternCell> cells;
  bool Empty() const { return cells.empty(); }
};
CellClip CopyCells(const ModuleBytes& bytes, const ModuleLayout& layout, int pattern, const CellRect& rect);
void ClearCells(ModuleBytes& bytes, const ModuleLayout& layout, int pattern, const CellRect& rect);
// The clip with its top left cell at (row, channel); what falls past the
// pattern's last row or the module's last channel is left out.
void PasteCells(ModuleBytes& bytes, const ModuleLayout& layout, int pattern, int row, int channel,
                const CellClip& clip);
// Moves each note of the rectangle by semitones in C-1..B-3. A note that
// would leave that range, and a period outside it, stay as they are: their
// number is returned (0 when every note moved).
int TransposeCells(ModuleBytes& bytes, const ModuleLayout& layout, int pattern, const CellRect& rect, int semitones);
// Gives every note of the rectangle the sample; cells without a note keep theirs.
void SetCellSamples(ModuleBytes& bytes, const ModuleLayout& layout, int pattern, const CellRect& rect, int sample);

// The sequence as the file holds it.
int SongLengthOf(const ModuleBytes& bytes, const ModuleLayout& layout);
int PatternCountOf(const ModuleBytes& bytes, const ModuleLayout& layout);

// A sequence edit refused, and why, in the words the user is shown.
struct SequenceRefusal {
  std::string message;
};

// The file's patterns follow the sequence: patternCount is the highest
// pattern it uses plus one, and the sample data lies after them. Each
// sequence edit below keeps that true: patterns the sequence comes to use are
// added empty before the sample data; patterns it no longer reaches are taken
// out, which is refused when one of them holds anything (its notes would be
// lost). Positions run 0..length-1, patterns 0..127.
std::optional<SequenceRefusal> SetSequenceEntry(ModuleBytes& bytes, const ModuleLayout& layout, int position,
                                                int pattern);
// A position inserted before position (length at most 128), playing pattern.
std::optional<SequenceRefusal> InsertSequenceEntry(ModuleBytes& bytes, const ModuleLayout& layout, int position,
                                                   int pattern);
// The position taken out (the sequence keeps one position at least).
std::optional<SequenceRefusal> DeleteSequenceEntry(ModuleBytes& bytes, const ModuleLayout& layout, int position);
// A new pattern, numbered patternCount, put into the sequence after position:
// empty, or a copy of pattern source when given. Its number is returned in
// created.
std::optional<SequenceRefusal> AddPattern(ModuleBytes& bytes, const ModuleLayout& layout, int position,
                                          std::optional<int> source, int& created);

}  // namespace tw
