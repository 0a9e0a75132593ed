#include "editors/SampleView.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tw {

namespace {

constexpr uint8_t kFull = 0xDB, kUpperHalf = 0xDF, kLowerHalf = 0xDC;
constexpr uint8_t kZeroLine = 0xC4, kMarkerLine = 0xB3, kMarkerOnZero = 0xC5, kMissing = 0xB0;
constexpr uint8_t kCursorMark = 0x1E;  // a small triangle pointing up

uint32_t LastByte(const SampleViewState& v) { return v.bytes == 0 ? 0 : v.bytes - 1; }

// The last byte the view may start at for a zoom: the sample's end in the last column.
uint32_t LastFirst(const SampleViewState& v, uint32_t perColumn) {
  const uint64_t shown = uint64_t{perColumn} * static_cast<uint64_t>(v.columns);
  return v.bytes > shown ? static_cast<uint32_t>(v.bytes - shown) : 0;
}

// The view moved so the cursor is inside it, and no further than the sample lets it.
void FollowCursor(SampleViewState& v) {
  const uint64_t width = uint64_t{v.perColumn} * static_cast<uint64_t>(v.columns);
  if (v.cursor < v.first)
    v.first = v.cursor;
  else if (v.cursor >= v.first + width)
    v.first = static_cast<uint32_t>(v.cursor - (width - v.perColumn));
  v.first = std::min(v.first, LastFirst(v, v.perColumn));
}

// A new zoom with a byte kept in a column, as far as the sample's ends let it.
void RezoomAbout(SampleViewState& v, uint32_t perColumn, uint32_t byte, int64_t column) {
  const uint64_t before = static_cast<uint64_t>(column) * perColumn;
  v.perColumn = perColumn;
  v.first = byte > before ? static_cast<uint32_t>(byte - before) : 0;
  v.first = std::min(v.first, LastFirst(v, perColumn));
}

// A new zoom with the cursor's byte kept in the column it was in.
void Rezoom(SampleViewState& v, uint32_t perColumn) {
  RezoomAbout(v, perColumn, v.cursor, std::clamp<int64_t>(ColumnOf(v, v.cursor), 0, v.columns - 1));
  FollowCursor(v);
}

// A new zoom with the first byte of a column kept in it; the cursor, where
// the view leaves it behind, comes to the nearest byte the view shows.
void RezoomAt(SampleViewState& v, uint32_t perColumn, int column) {
  const int c = std::clamp(column, 0, v.columns - 1);
  const uint64_t byte = v.first + uint64_t{v.perColumn} * static_cast<uint64_t>(c);
  RezoomAbout(v, perColumn, static_cast<uint32_t>(std::min<uint64_t>(byte, LastByte(v))), c);
  const uint64_t shownEnd = std::min<uint64_t>(v.first + uint64_t{perColumn} * static_cast<uint64_t>(v.columns), v.bytes);
  v.cursor = static_cast<uint32_t>(std::clamp<uint64_t>(v.cursor, v.first, shownEnd == 0 ? 0 : shownEnd - 1));
}

// The next zoom in (a power of two below the present one) and out (twice the
// present one, at most the whole sample); 0 where there is none.
uint32_t ZoomInStep(const SampleViewState& v) {
  if (v.perColumn <= 1) return 0;
  uint32_t power = 1;
  while (power * 2 < v.perColumn) power *= 2;
  return power;
}
uint32_t ZoomOutStep(const SampleViewState& v) {
  const uint32_t whole = WholeSampleZoom(v.bytes, v.columns);
  return v.perColumn >= whole ? 0 : std::min(whole, v.perColumn * 2);
}

// The loop as the view may set it: inside the sample and at least one word long.
struct WordLoop {
  uint32_t start, end;
};
WordLoop FittedLoop(const SampleViewState& v) {
  const uint32_t words = std::max<uint32_t>(1, v.bytes / 2);
  const uint32_t end = std::clamp<uint32_t>(v.LoopEnd(), 1, words);
  return {std::min<uint32_t>(v.loopStart, end - 1), end};
}

// Sets the selected marker to a word, as far as the loop's rules let it.
bool SetMarker(SampleViewState& v, int64_t word) {
  WordLoop loop = FittedLoop(v);
  const uint32_t words = std::max<uint32_t>(1, v.bytes / 2);
  if (v.selected == LoopMarker::kStart)
    loop.start = static_cast<uint32_t>(std::clamp<int64_t>(word, 0, loop.end - 1));
  else
    loop.end = static_cast<uint32_t>(std::clamp<int64_t>(word, loop.start + 1, words));
  const auto start = static_cast<uint16_t>(loop.start);
  const auto length = static_cast<uint16_t>(loop.end - loop.start);
  if (start == v.loopStart && length == v.loopLength) return false;
  v.loopStart = start;
  v.loopLength = length;
  v.cursor = std::min(MarkerByte(v, v.selected), LastByte(v));
  FollowCursor(v);
  return true;
}

std::string Number(uint32_t value, bool hex) {
  char text[16];
  if (hex)
    std::snprintf(text, sizeof text, "%04Xh", static_cast<unsigned>(value));
  else
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(value));
  return text;
}

}  // namespace

uint32_t WholeSampleZoom(uint32_t bytes, int columns) {
  const auto c = static_cast<uint32_t>(std::max(1, columns));
  return std::max<uint32_t>(1, (bytes + c - 1) / c);
}

SampleViewState StartSampleView(const SampleInfo& sample, uint32_t present, int columns) {
  SampleViewState v;
  v.bytes = 2u * sample.length;
  v.present = std::min(present, v.bytes);
  v.columns = std::max(1, columns);
  v.perColumn = WholeSampleZoom(v.bytes, v.columns);
  v.loopStart = sample.loopStart;
  v.loopLength = sample.loopLength;
  return v;
}

int64_t ColumnOf(const SampleViewState& v, uint32_t byte) {
  const int64_t offset = int64_t{byte} - int64_t{v.first};
  // Rounded down for bytes before the view too: byte first - 1 lies in column -1.
  return offset >= 0 ? offset / v.perColumn : (offset - (v.perColumn - 1)) / v.perColumn;
}

uint32_t MarkerByte(const SampleViewState& v, LoopMarker marker) {
  if (marker == LoopMarker::kStart) return 2u * v.loopStart;
  const uint32_t end = 2u * v.LoopEnd();
  return end == 0 ? 0 : end - 1;
}

bool ZoomIn(SampleViewState& v) {
  const uint32_t to = ZoomInStep(v);
  if (to == 0) return false;
  Rezoom(v, to);
  return true;
}

bool ZoomOut(SampleViewState& v) {
  const uint32_t to = ZoomOutStep(v);
  if (to == 0) return false;
  Rezoom(v, to);
  return true;
}

bool ZoomInAt(SampleViewState& v, int column) {
  const uint32_t to = ZoomInStep(v);
  if (to == 0) return false;
  RezoomAt(v, to, column);
  return true;
}

bool ZoomOutAt(SampleViewState& v, int column) {
  const uint32_t to = ZoomOutStep(v);
  if (to == 0) return false;
  RezoomAt(v, to, column);
  return true;
}

bool WheelZoom(SampleViewState& v, int column, int steps) {
  bool zoomed = false;
  for (int i = 0; i < std::abs(steps); ++i) {
    if (!(steps < 0 ? ZoomInAt(v, column) : ZoomOutAt(v, column))) break;
    zoomed = true;
  }
  return zoomed;
}

bool MoveCursor(SampleViewState& v, int columns) {
  const int64_t to = std::clamp<int64_t>(int64_t{v.cursor} + int64_t{columns} * v.perColumn, 0, LastByte(v));
  if (static_cast<uint32_t>(to) == v.cursor) return false;
  v.cursor = static_cast<uint32_t>(to);
  FollowCursor(v);
  return true;
}

bool CursorHome(SampleViewState& v) {
  if (v.cursor == 0 && v.first == 0) return false;
  v.cursor = 0;
  v.first = 0;
  return true;
}

bool CursorEnd(SampleViewState& v) {
  const uint32_t last = LastFirst(v, v.perColumn);
  if (v.cursor == LastByte(v) && v.first == last) return false;
  v.cursor = LastByte(v);
  v.first = last;
  return true;
}

bool CursorToColumn(SampleViewState& v, int column) {
  const uint64_t byte = v.first + uint64_t{v.perColumn} * static_cast<uint64_t>(std::clamp(column, 0, v.columns - 1));
  const auto to = static_cast<uint32_t>(std::min<uint64_t>(byte, LastByte(v)));
  if (to == v.cursor) return false;
  v.cursor = to;
  return true;
}

void SelectOtherMarker(SampleViewState& v) {
  v.selected = v.selected == LoopMarker::kStart ? LoopMarker::kEnd : LoopMarker::kStart;
  v.cursor = std::min(MarkerByte(v, v.selected), LastByte(v));
  FollowCursor(v);
}

int ColumnWords(const SampleViewState& v) { return static_cast<int>(std::max<uint32_t>(1, (v.perColumn + 1) / 2)); }

bool MoveMarker(SampleViewState& v, int words) {
  const WordLoop loop = FittedLoop(v);
  const int64_t from = v.selected == LoopMarker::kStart ? loop.start : loop.end;
  return SetMarker(v, from + words);
}

bool MarkerToColumn(SampleViewState& v, int column) {
  const uint64_t first = v.first + uint64_t{v.perColumn} * static_cast<uint64_t>(std::clamp(column, 0, v.columns - 1));
  if (v.selected == LoopMarker::kStart) return SetMarker(v, static_cast<int64_t>(first / 2));
  const uint64_t after = std::min<uint64_t>(first + v.perColumn, v.bytes);
  return SetMarker(v, static_cast<int64_t>((after + 1) / 2));
}

bool MarkerAtColumn(const SampleViewState& v, int column, LoopMarker& marker) {
  const LoopMarker other = v.selected == LoopMarker::kStart ? LoopMarker::kEnd : LoopMarker::kStart;
  for (LoopMarker m : {v.selected, other})
    if (ColumnOf(v, MarkerByte(v, m)) == column) {
      marker = m;
      return true;
    }
  return false;
}

std::vector<ViewCell> DrawWave(const std::vector<uint8_t>& data, const SampleViewState& v, int rows,
                               const WaveColours& colours) {
  const int cols = v.columns;
  std::vector<ViewCell> cells(static_cast<size_t>(rows) * static_cast<size_t>(cols), ViewCell{' ', colours.wave});
  const int zeroRow = rows / 2;
  const uint32_t present = std::min<uint32_t>(v.present, static_cast<uint32_t>(data.size()));
  const uint32_t loopFirst = 2u * v.loopStart;
  const uint64_t loopAfter = uint64_t{2} * v.LoopEnd();
  const int64_t startColumn = ColumnOf(v, MarkerByte(v, LoopMarker::kStart));
  const int64_t endColumn = ColumnOf(v, MarkerByte(v, LoopMarker::kEnd));
  const int64_t selectedColumn = v.selected == LoopMarker::kStart ? startColumn : endColumn;

  for (int c = 0; c < cols; ++c) {
    const uint64_t lo = v.first + uint64_t{v.perColumn} * static_cast<uint64_t>(c);
    if (lo >= v.bytes) continue;  // past the sample's end: blank
    const uint64_t hi = std::min<uint64_t>(v.bytes, lo + v.perColumn);
    const bool inLoop = v.Looped() && lo < loopAfter && hi > loopFirst;
    const bool marker = c == startColumn || c == endColumn;
    const uint8_t markerAttr = c == selectedColumn ? colours.selectedMarker : colours.marker;
    const uint8_t attr = marker ? markerAttr : inLoop ? colours.loopWave : colours.wave;
    const uint8_t zeroAttr = marker ? markerAttr : inLoop ? colours.loopZeroLine : colours.zeroLine;
    auto at = [&](int r) -> ViewCell& { return cells[static_cast<size_t>(r) * static_cast<size_t>(cols) + static_cast<size_t>(c)]; };

    if (lo >= present) {
      for (int r = 0; r < rows; ++r) at(r) = {kMissing, marker ? markerAttr : colours.missing};
      continue;
    }
    int highest = 0, lowest = 0;  // the bar runs from the zero line to both
    const uint64_t end = std::min<uint64_t>(hi, present);
    for (uint64_t i = lo; i < end; ++i) {
      const int value = static_cast<int8_t>(data[static_cast<size_t>(i)]);
      highest = std::max(highest, value);
      lowest = std::min(lowest, value);
    }
    // Half rows 0 .. 2 x rows - 1 from the top; the zero line lies between
    // half rows rows - 1 and rows, through the middle of the zero row. The
    // full scale (127 up, 128 down) fills every half row on its side.
    const int up = highest > 0 ? (highest * rows + 127) / 128 : 0;
    const int down = lowest < 0 ? (-lowest * rows + 127) / 128 : 0;
    auto filled = [&](int half) { return (half >= rows - up && half < rows) || (half >= rows && half < rows + down); };
    for (int r = 0; r < rows; ++r) {
      const bool top = filled(2 * r), bottom = filled(2 * r + 1);
      uint8_t ch = top && bottom ? kFull : top ? kUpperHalf : bottom ? kLowerHalf : ' ';
      uint8_t a = attr;
      if (ch == ' ' && r == zeroRow) {
        ch = marker ? kMarkerOnZero : kZeroLine;
        a = zeroAttr;
      } else if (ch == ' ' && marker) {
        ch = kMarkerLine;
      }
      at(r) = {ch, a};
    }
  }
  return cells;
}

std::vector<ViewCell> DrawRuler(const SampleViewState& v, uint8_t attr) {
  std::vector<ViewCell> cells(static_cast<size_t>(v.columns), ViewCell{' ', attr});
  auto put = [&](int64_t column, uint8_t ch) {
    if (column >= 0 && column < v.columns) cells[static_cast<size_t>(column)].ch = ch;
  };
  put(ColumnOf(v, MarkerByte(v, LoopMarker::kStart)), 'S');
  put(ColumnOf(v, MarkerByte(v, LoopMarker::kEnd)), 'E');
  // The selected marker's letter wins where both share a column.
  put(ColumnOf(v, MarkerByte(v, v.selected)), v.selected == LoopMarker::kStart ? 'S' : 'E');
  const int64_t cursor = ColumnOf(v, v.cursor);
  if (cursor >= 0 && cursor < v.columns) {
    ViewCell& cell = cells[static_cast<size_t>(cursor)];
    if (cell.ch == ' ') cell.ch = kCursorMark;
    // Foreground and background exchanged, as the dialogs show a selection.
    cell.attr = static_cast<uint8_t>(((attr & 0x07) << 4) | ((attr >> 4) & 0x07));
  }
  return cells;
}

std::string SampleViewNumbers(const SampleViewState& v, bool hex) {
  const uint64_t shownEnd = std::min<uint64_t>(v.first + uint64_t{v.perColumn} * static_cast<uint64_t>(v.columns), v.bytes);
  const uint32_t last = shownEnd == 0 ? 0 : static_cast<uint32_t>(shownEnd - 1);
  return "Length " + Number(v.bytes / 2, hex) + "  Loop " + Number(v.loopStart, hex) + "+" +
         Number(v.loopLength, hex) + " (words)  View " + Number(v.first, hex) + "-" + Number(last, hex) +
         "  Zoom " + Number(v.perColumn, hex) + "/col";
}

std::string MissingDataNote(const SampleViewState& v, bool hex) {
  if (v.present >= v.bytes) return {};
  return "Bytes " + Number(v.present, hex) + "-" + Number(v.bytes - 1, hex) + " lie past the file's end";
}

}  // namespace tw
