/*
 * Edits a module in place in its raw byte image: every change to notes or to the sequence is made
 * straight on the bytes, at offsets taken from the ModuleLayout. Cell edits run through ReadCell
 * and WriteCell, which unpack and pack the four-byte cell, and the block operations loop over them
 * after clipping their rectangle. Sequence edits check their arguments, change a copy of the 128
 * entries and hand it to Resequence, which alone writes it back and adds or removes pattern space
 * so that the sample data still follows the last pattern. The pattern count is not stored but
 * worked out from the sequence, so a sequence edit can change where the sample data starts.
 */
#include "model/PatternEdits.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

namespace tw {

namespace {

// Finetune 0 as the family's trackers store it, C-1..B-3.
constexpr std::array<uint16_t, kEditNotes> kNotePeriods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
    302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

constexpr int kMaxPatterns = 128;
constexpr int kMaxPositions = 128;

// With 4 channels and 31 samples, pattern 1, row 2, channel 3 is at 1084 + 1024 + 4 * (4 * 2 + 3)
// = 2152.
size_t CellOffset(const ModuleLayout& layout, int pattern, int row, int channel) {
  return static_cast<size_t>(layout.PatternOffset(pattern)) +
         kCellBytes * (static_cast<size_t>(layout.channels) * static_cast<size_t>(row) + static_cast<size_t>(channel));
}

// Covers row and channel only. The pattern number goes unchecked, so callers must pass one that
// the song counts: beyond those, the same offsets fall on sample data.
bool InPattern(const ModuleLayout& layout, int row, int channel) {
  return row >= 0 && row < kPatternRows && channel >= 0 && channel < layout.channels;
}

// A rectangle wholly outside the pattern comes back with a first bound above its last, which makes
// the loops over it run zero times.
CellRect Clipped(const ModuleLayout& layout, const CellRect& r) {
  return {std::max(r.firstRow, 0), std::min(r.lastRow, kPatternRows - 1), std::max(r.firstChannel, 0),
          std::min(r.lastChannel, layout.channels - 1)};
}

// Reads past the end give 0, so a file cut short reads as empty cells and zero header fields.
uint8_t ByteAt(const ModuleBytes& bytes, size_t at) { return at < bytes.size() ? bytes[at] : 0; }

}  // namespace

// 0 is the period of a cell without a note, so a note outside the table gives an empty one.
uint16_t EditNotePeriod(int note) {
  return note >= 0 && note < kEditNotes ? kNotePeriods[static_cast<size_t>(note)] : 0;
}

// Periods that differ slightly from the table still find their note: 763 is 1 away from 762 and
// gives note 2. Periods outside the table's own range give -1 instead of the end note. The strict
// comparison keeps the earlier, lower note on a tie: 832 lies 24 from both 856 and 808 and gives
// note 0.
int EditNoteOfPeriod(int period) {
  if (period < kNotePeriods.back() || period > kNotePeriods.front()) return -1;
  int best = 0;
  for (int n = 1; n < kEditNotes; ++n)
    if (std::abs(kNotePeriods[static_cast<size_t>(n)] - period) <
        std::abs(kNotePeriods[static_cast<size_t>(best)] - period))
      best = n;
  return best;
}

int NoteKeyOffset(char key) {
  // Each key's place is its semitone: blanks play nothing.
  static constexpr std::string_view kLower = "ZSXDCVGBHNJM";
  static constexpr std::string_view kUpper = "Q2W3ER5T6Y7UI9O0P";
  if (key == '\0') return -1;
  if (size_t at = kLower.find(key); at != std::string_view::npos) return static_cast<int>(at);
  if (size_t at = kUpper.find(key); at != std::string_view::npos) return 12 + static_cast<int>(at);
  return -1;
}

// Sample columns are decimal and take 0 to 9; the effect and parameter columns also take A to F,
// in capitals only. The note column has no digits.
int ColumnDigit(CellColumn column, char key) {
  const bool decimal = column == CellColumn::kSampleTens || column == CellColumn::kSampleUnits;
  if (column == CellColumn::kNote) return -1;
  if (key >= '0' && key <= '9') return key - '0';
  if (!decimal && key >= 'A' && key <= 'F') return key - 'A' + 10;
  return -1;
}

// The sample number is split: its high four bits sit above the period in the first byte, its low
// four above the effect in the third. Bytes 11 AC 2C 40 in hex give period 1AC (428), sample 12
// (18), effect C and parameter 40 (64).
PatternCell ReadCell(const ModuleBytes& bytes, const ModuleLayout& layout, int pattern, int row, int channel) {
  if (!InPattern(layout, row, channel)) return {};
  const size_t o = CellOffset(layout, pattern, row, channel);
  const uint8_t b0 = ByteAt(bytes, o), b1 = ByteAt(bytes, o + 1), b2 = ByteAt(bytes, o + 2), b3 = ByteAt(bytes, o + 3);
  return {static_cast<uint16_t>((b0 & 0x0F) << 8 | b1), static_cast<uint8_t>((b0 & 0xF0) | b2 >> 4),
          static_cast<uint8_t>(b2 & 0x0F), b3};
}

void WriteCell(ModuleBytes& bytes, const ModuleLayout& layout, int pattern, int row, int channel,
               const PatternCell& c) {
  if (!InPattern(layout, row, channel)) return;
  const size_t o = CellOffset(layout, pattern, row, channel);
  // A file that ends before this cell is extended with zeros, which read as empty cells.
  if (bytes.size() < o + kCellBytes) bytes.resize(o + kCellBytes, 0);
  bytes[o] = static_cast<uint8_t>((c.sample & 0xF0) | (c.period >> 8 & 0x0F));
  bytes[o + 1] = static_cast<uint8_t>(c.period & 0xFF);
  bytes[o + 2] = static_cast<uint8_t>((c.sample & 0x0F) << 4 | (c.effect & 0x0F));
  bytes[o + 3] = c.parameter;
}

// Returns false and leaves the cell as it was when the digit does not fit the column or would name
// a sample past the layout's last slot.
bool SetCellDigit(PatternCell& cell, CellColumn column, int digit, const ModuleLayout& layout) {
  if (digit < 0 || digit > 15) return false;
  switch (column) {
    case CellColumn::kSampleTens:
    case CellColumn::kSampleUnits: {
      if (digit > 9) return false;
      int sample = column == CellColumn::kSampleTens ? digit * 10 + cell.sample % 10 : cell.sample / 10 * 10 + digit;
      // A new tens digit may make the old units digit too large; the units then drop to 0 so the
      // tens can still be typed. With 31 slots, 3 typed over sample 18 would give 38 and becomes
      // 30, while 4 gives 40 and is refused.
      if (column == CellColumn::kSampleTens && sample > layout.sampleSlots) sample = digit * 10;
      if (sample > layout.sampleSlots) return false;
      cell.sample = static_cast<uint8_t>(sample);
      return true;
    }
    case CellColumn::kEffect: cell.effect = static_cast<uint8_t>(digit); return true;
    case CellColumn::kParameterHigh:
      cell.parameter = static_cast<uint8_t>(digit << 4 | (cell.parameter & 0x0F));
      return true;
    case CellColumn::kParameterLow:
      cell.parameter = static_cast<uint8_t>((cell.parameter & 0xF0) | digit);
      return true;
    default: return false;
  }
}

// Clearing a note takes its sample number with it, and either digit column clears the whole
// two-digit value.
void ClearCellField(PatternCell& cell, CellColumn column) {
  switch (column) {
    case CellColumn::kNote:
      cell.period = 0;
      cell.sample = 0;
      break;
    case CellColumn::kSampleTens:
    case CellColumn::kSampleUnits: cell.sample = 0; break;
    case CellColumn::kEffect: cell.effect = 0; break;
    default: cell.parameter = 0; break;
  }
}

// The two corners may come in any order: (5, 3) and (2, 1) give rows 2 to 5 and channels 1 to 3.
// Nothing is clipped here.
CellRect CellRect::Spanning(int rowA, int channelA, int rowB, int channelB) {
  return {std::min(rowA, rowB), std::max(rowA, rowB), std::min(channelA, channelB), std::max(channelA, channelB)};
}

void InsertRow(ModuleBytes& bytes, const ModuleLayout& layout, int pattern, int row, int firstChannel,
               int lastChannel) {
  if (row < 0 || row >= kPatternRows) return;
  for (int c = std::max(firstChannel, 0); c <= std::min(lastChannel, layout.channels - 1); ++c) {
    // Runs from the bottom up so each row is read before it is overwritten; top down would repeat
    // one row all the way. What stood in row 63 is lost.
    for (int r = kPatternRows - 1; r > row; --r)
      WriteCell(bytes, layout, pattern, r, c, ReadCell(bytes, layout, pattern, r - 1, c));
    WriteCell(bytes, layout, pattern, row, c, {});
  }
}

void DeleteRow(ModuleBytes& bytes, const ModuleLayout& layout, int pattern, int row, int firstChannel,
               int lastChannel) {
  if (row < 0 || row >= kPatternRows) return;
  for (int c = std::max(firstChannel, 0); c <= std::min(lastChannel, layout.channels - 1); ++c) {
    // Runs from the top down for the same reason, and the freed last row is emptied.
    for (int r = row; r < kPatternRows - 1; ++r)
      WriteCell(bytes, layout, pattern, r, c, ReadCell(bytes, layout, pattern, r + 1, c));
    WriteCell(bytes, layout, pattern, kPatternRows - 1, c, {});
  }
}

CellClip CopyCells(const ModuleBytes& bytes, const ModuleLayout& layout, int pattern, const CellRect& rect) {
  const CellRect r = Clipped(layout, rect);
  CellClip clip;
  // Needed before the subtraction below, which would give zero or negative sizes for an empty
  // rectangle.
  if (r.firstRow > r.lastRow || r.firstChannel > r.lastChannel) return clip;
  clip.rows = r.lastRow - r.firstRow + 1;
  clip.channels = r.lastChannel - r.firstChannel + 1;
  for (int row = r.firstRow; row <= r.lastRow; ++row)
    for (int c = r.firstChannel; c <= r.lastChannel; ++c) clip.cells.push_back(ReadCell(bytes, layout, pattern, row, c));
  return clip;
}

void ClearCells(ModuleBytes& bytes, const ModuleLayout& layout, int pattern, const CellRect& rect) {
  const CellRect r = Clipped(layout, rect);
  for (int row = r.firstRow; row <= r.lastRow; ++row)
    for (int c = r.firstChannel; c <= r.lastChannel; ++c) WriteCell(bytes, layout, pattern, row, c, {});
}

void PasteCells(ModuleBytes& bytes, const ModuleLayout& layout, int pattern, int row, int channel,
                const CellClip& clip) {
  // The clip's cells lie row by row, as CopyCells stored them. Those that would land outside the
  // pattern are dropped, so a clip may hang over any edge.
  for (int i = 0; i < clip.rows; ++i)
    for (int j = 0; j < clip.channels; ++j)
      if (InPattern(layout, row + i, channel + j))
        WriteCell(bytes, layout, pattern, row + i, channel + j,
                  clip.cells[static_cast<size_t>(i * clip.channels + j)]);
}

// Returns how many notes could not be moved. Each cell is decided by itself, so the others move
// even when some stay; cells without a note are not counted.
int TransposeCells(ModuleBytes& bytes, const ModuleLayout& layout, int pattern, const CellRect& rect,
                   int semitones) {
  const CellRect r = Clipped(layout, rect);
  int stayed = 0;
  for (int row = r.firstRow; row <= r.lastRow; ++row)
    for (int c = r.firstChannel; c <= r.lastChannel; ++c) {
      PatternCell cell = ReadCell(bytes, layout, pattern, row, c);
      if (cell.period == 0) continue;
      const int note = EditNoteOfPeriod(cell.period);
      const int moved = note + semitones;
      // The first test is needed beside the second: an unknown period gives -1, and 12 semitones
      // up would turn that into a valid 11.
      if (note < 0 || moved < 0 || moved >= kEditNotes) {
        ++stayed;
        continue;
      }
      // The period comes from the table, so a slightly detuned note is also brought to the table's
      // value.
      cell.period = EditNotePeriod(moved);
      WriteCell(bytes, layout, pattern, row, c, cell);
    }
  return stayed;
}

void SetCellSamples(ModuleBytes& bytes, const ModuleLayout& layout, int pattern, const CellRect& rect, int sample) {
  const CellRect r = Clipped(layout, rect);
  for (int row = r.firstRow; row <= r.lastRow; ++row)
    for (int c = r.firstChannel; c <= r.lastChannel; ++c) {
      PatternCell cell = ReadCell(bytes, layout, pattern, row, c);
      // Cells holding just an effect or a sample number keep what they have.
      if (cell.period == 0) continue;
      cell.sample = static_cast<uint8_t>(sample);
      WriteCell(bytes, layout, pattern, row, c, cell);
    }
}

// The limit of 128 keeps a damaged length byte from running past the sequence table.
int SongLengthOf(const ModuleBytes& bytes, const ModuleLayout& layout) {
  return std::min<int>(ByteAt(bytes, layout.SongLengthOffset()), kMaxPositions);
}

namespace {

using Order = std::array<int, kMaxPositions>;

// Takes all 128 entries, including those past the song length, and limits each to 127, so the
// values written back later are limited too.
Order OrderOf(const ModuleBytes& bytes, const ModuleLayout& layout) {
  Order order{};
  for (int i = 0; i < kMaxPositions; ++i)
    order[static_cast<size_t>(i)] = std::min<int>(ByteAt(bytes, layout.OrderOffset() + static_cast<size_t>(i)),
                                                  kMaxPatterns - 1);
  return order;
}

// Only entries within the length count: 0, 2, 1 give 3 patterns, pattern 1 or not. A length of 0
// gives none.
int CountOf(const Order& order, int length) {
  int highest = -1;
  for (int i = 0; i < length; ++i) highest = std::max(highest, order[static_cast<size_t>(i)]);
  return highest + 1;
}

// Writes the sequence, and moves the patterns and the sample data after them
// to the pattern count it gives; nothing changes when a pattern it drops holds
// anything.
std::optional<SequenceRefusal> Resequence(ModuleBytes& bytes, const ModuleLayout& layout, const Order& order,
                                          int length) {
  // Must be taken before the header is rewritten, since it is read from the old sequence and tells
  // where the sample data starts now.
  const int before = PatternCountOf(bytes, layout);
  const int after = CountOf(order, length);
  const size_t size = layout.PatternSize();
  if (after < before) {
    // All dropped patterns are checked before a byte is erased. Any byte other than zero counts,
    // so a lone effect also blocks the change.
    for (int p = after; p < before; ++p) {
      const size_t start = static_cast<size_t>(layout.PatternOffset(p));
      for (size_t i = start; i < std::min(bytes.size(), start + size); ++i)
        if (bytes[i] != 0)
          return SequenceRefusal{"Pattern " + std::to_string(p) + " holds notes and would leave the song."};
    }
    const size_t from = static_cast<size_t>(layout.PatternOffset(after));
    const size_t to = static_cast<size_t>(layout.PatternOffset(before));
    if (from < bytes.size())
      bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                  bytes.begin() + static_cast<std::ptrdiff_t>(std::min(to, bytes.size())));
  } else if (after > before) {
    const size_t at = static_cast<size_t>(layout.PatternOffset(before));
    // A file that ends inside its patterns is first filled up to their end, so the new ones start
    // at their proper offset. Going from 3 to 5 patterns in the standard layout inserts 2048 zeros
    // at 1084 + 3 * 1024 = 4156.
    if (bytes.size() < at) bytes.resize(at, 0);
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), size * static_cast<size_t>(after - before), 0);
  }
  if (bytes.size() < layout.HeaderSize()) bytes.resize(layout.HeaderSize(), 0);
  bytes[layout.SongLengthOffset()] = static_cast<uint8_t>(length);
  for (int i = 0; i < kMaxPositions; ++i)
    bytes[layout.OrderOffset() + static_cast<size_t>(i)] = static_cast<uint8_t>(order[static_cast<size_t>(i)]);
  return std::nullopt;
}

}  // namespace

int PatternCountOf(const ModuleBytes& bytes, const ModuleLayout& layout) {
  return CountOf(OrderOf(bytes, layout), SongLengthOf(bytes, layout));
}

// Replacing the last use of the highest pattern lowers the count: with 0, 1 in the sequence,
// setting position 1 to 0 removes pattern 1 if it is empty and is refused if not.
std::optional<SequenceRefusal> SetSequenceEntry(ModuleBytes& bytes, const ModuleLayout& layout, int position,
                                                int pattern) {
  const int length = SongLengthOf(bytes, layout);
  if (position < 0 || position >= length) return SequenceRefusal{"No such position in the sequence."};
  if (pattern < 0 || pattern >= kMaxPatterns) return SequenceRefusal{"Patterns are numbered 0 to 127."};
  Order order = OrderOf(bytes, layout);
  order[static_cast<size_t>(position)] = pattern;
  return Resequence(bytes, layout, order, length);
}

std::optional<SequenceRefusal> InsertSequenceEntry(ModuleBytes& bytes, const ModuleLayout& layout, int position,
                                                   int pattern) {
  const int length = SongLengthOf(bytes, layout);
  if (length >= kMaxPositions) return SequenceRefusal{"The sequence holds 128 positions, the most it can."};
  // A position equal to the length is allowed and appends.
  if (position < 0 || position > length) return SequenceRefusal{"No such position in the sequence."};
  if (pattern < 0 || pattern >= kMaxPatterns) return SequenceRefusal{"Patterns are numbered 0 to 127."};
  Order order = OrderOf(bytes, layout);
  // Copies from the back because the ranges overlap. The check on the length above leaves room for
  // the entry that moves up to index length.
  std::copy_backward(order.begin() + position, order.begin() + length, order.begin() + length + 1);
  order[static_cast<size_t>(position)] = pattern;
  return Resequence(bytes, layout, order, length + 1);
}

std::optional<SequenceRefusal> DeleteSequenceEntry(ModuleBytes& bytes, const ModuleLayout& layout, int position) {
  const int length = SongLengthOf(bytes, layout);
  if (length <= 1) return SequenceRefusal{"The sequence keeps one position at least."};
  if (position < 0 || position >= length) return SequenceRefusal{"No such position in the sequence."};
  Order order = OrderOf(bytes, layout);
  std::copy(order.begin() + position + 1, order.begin() + length, order.begin() + position);
  // The slot freed at the end would otherwise keep a second copy of the last entry.
  order[static_cast<size_t>(length - 1)] = 0;
  return Resequence(bytes, layout, order, length - 1);
}

// Adds a pattern, empty or a copy of source, and places it in the sequence right after position.
// created is set only on success.
std::optional<SequenceRefusal> AddPattern(ModuleBytes& bytes, const ModuleLayout& layout, int position,
                                          std::optional<int> source, int& created) {
  const int count = PatternCountOf(bytes, layout);
  if (count >= kMaxPatterns) return SequenceRefusal{"The song holds 128 patterns, the most it can."};
  ModuleBytes copied;
  if (source) {
    const size_t start = static_cast<size_t>(layout.PatternOffset(std::clamp(*source, 0, kMaxPatterns - 1)));
    copied.assign(layout.PatternSize(), 0);
    for (size_t i = 0; i < copied.size() && start + i < bytes.size(); ++i) copied[i] = bytes[start + i];
  }
  const int length = SongLengthOf(bytes, layout);
  // The new number is the current count, so the highest entry rises by one and Resequence makes
  // room for exactly one pattern. With 3 patterns and position 1, entry 2 becomes pattern 3.
  // Positions out of range go to the start or the end.
  if (auto refused = InsertSequenceEntry(bytes, layout, std::clamp(position + 1, 0, length), count)) return refused;
  created = count;
  if (source) {
    const size_t at = static_cast<size_t>(layout.PatternOffset(count));
    // The copy fits because the insertion has just made a full pattern of zeros at this offset.
    std::copy(copied.begin(), copied.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return std::nullopt;
}

}  // namespace tw
