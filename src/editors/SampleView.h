#pragma once
// The waveform view of one sample: where in the sample the view stands, its
// zoom, the cursor and the loop being set, the moves the keys and the mouse
// make, and the cells the waveform is drawn in. Nothing here touches the
// screen or the song: the command that runs the view puts the cells up.
#include <cstdint>
#include <string>
#include <vector>

#include "model/Song.h"

namespace tw {

enum class LoopMarker { kStart, kEnd };

// Byte offsets are into the sample's data; the loop is in words, as the
// sample's record keeps it.
struct SampleViewState {
  uint32_t bytes = 0;      // the sample's length: 2 x its length word
  uint32_t present = 0;    // how many of those bytes the working copy holds
  int columns = 1;         // the waveform's width in cells
  uint32_t first = 0;      // the byte at the first column
  uint32_t perColumn = 1;  // bytes each column shows
  uint32_t cursor = 0;     // the byte at the cursor
  uint16_t loopStart = 0;  // words
  uint16_t loopLength = 1; // words
  LoopMarker selected = LoopMarker::kStart;

  // The first word after the loop (above 65535 for a record's loop that runs past the word range).
  uint32_t LoopEnd() const { return uint32_t{loopStart} + loopLength; }
  // A loop longer than one word plays as a loop; one word is the format's "no loop".
  bool Looped() const { return loopLength > 1; }
};

// The view of a sample of length words, of which present bytes are held, at
// the whole sample (full zoom-out) with the cursor and the start marker at
// its first byte. length must be at least 1.
SampleViewState StartSampleView(const SampleInfo& sample, uint32_t present, int columns);

// Bytes a column shows at full zoom-out: the whole sample across the width.
uint32_t WholeSampleZoom(uint32_t bytes, int columns);
// The column that shows byte (may lie outside 0 .. columns - 1).
int64_t ColumnOf(const SampleViewState& v, uint32_t byte);
// The byte each marker stands on: the loop's first byte, the loop's last.
uint32_t MarkerByte(const SampleViewState& v, LoopMarker marker);

// The moves. Each returns false, changing nothing, when it cannot move (the
// caller beeps). Moves of the cursor and of a marker scroll the view so that
// the cursor stays in it; a marker's moves take the cursor along.
// Zoom in (halves the bytes a column shows) or out (doubles them, up to the
// whole sample), keeping the cursor's byte in its column.
bool ZoomIn(SampleViewState& v);
bool ZoomOut(SampleViewState& v);
// The same about a column of the view (the pointer's, for the wheel): the
// byte that column starts at stays in it, as far as the sample's ends let
// the view stand. The cursor keeps its byte while the view still shows it,
// and otherwise comes to the nearest byte the view shows.
bool ZoomInAt(SampleViewState& v, int column);
bool ZoomOutAt(SampleViewState& v, int column);
// The wheel's steps at a column: negative (up) zoom in, positive (down) out,
// a step each, as far as the zoom goes; whether the view changed.
bool WheelZoom(SampleViewState& v, int column, int steps);
// The cursor by columns (negative: left); Home and End.
bool MoveCursor(SampleViewState& v, int columns);
bool CursorHome(SampleViewState& v);
bool CursorEnd(SampleViewState& v);
// The cursor to a column of the view (a click).
bool CursorToColumn(SampleViewState& v, int column);
// Tab: the other marker is selected and the cursor goes to it.
void SelectOtherMarker(SampleViewState& v);

// The selected marker by words (negative: left). The loop stays inside the
// sample and at least one word long: the start before the end, the end after
// the start and at most at the sample's end. A record's loop that lies past
// the sample's end is brought inside it by the first move.
bool MoveMarker(SampleViewState& v, int words);
// Words one view column moves a marker: a column's bytes, at least one word.
int ColumnWords(const SampleViewState& v);
// The selected marker onto a column of the view (a drag): the start to the
// first whole word the column shows, the end after the column's last byte.
bool MarkerToColumn(SampleViewState& v, int column);
// The marker drawn in a column (the selected one when both are), if any.
bool MarkerAtColumn(const SampleViewState& v, int column, LoopMarker& marker);

// One text cell: a code page 437 character and its attribute.
struct ViewCell {
  uint8_t ch = ' ';
  uint8_t attr = 0;
  bool operator==(const ViewCell&) const = default;
};

struct WaveColours {
  uint8_t wave = 0x1F;          // the waveform and the area's background
  uint8_t zeroLine = 0x13;
  uint8_t loopWave = 0x3F;      // inside the loop
  uint8_t loopZeroLine = 0x31;
  uint8_t marker = 0x47;        // a marker's column
  uint8_t selectedMarker = 0x4E;
  uint8_t missing = 0x17;       // data past the file's end
};

// The waveform, rows x v.columns cells, row by row from the top. rows is odd:
// the zero line runs through the middle row. Each column shows the bytes it
// covers as a bar from the zero line to their highest and to their lowest
// value (8-bit signed), two levels a cell with the half blocks; zero alone
// is the line itself. Columns past the sample's end are blank, columns
// wholly past the held bytes are shaded as missing, the loop's columns (of
// a loop longer than a word) take the loop colours and the markers' columns
// the marker colours. data holds at least v.present bytes.
std::vector<ViewCell> DrawWave(const std::vector<uint8_t>& data, const SampleViewState& v, int rows,
                               const WaveColours& colours = {});

// The line under the waveform: the loop's markers (S, E) and the cursor
// (a triangle), each in its column, on the ruler colour; the cursor's cell
// inverted.
std::vector<ViewCell> DrawRuler(const SampleViewState& v, uint8_t attr);

// The numbers: length and loop in words, the view's range in bytes, the zoom
// in bytes a column; hexadecimal (four digits and "h") or decimal. At most
// 73 characters.
std::string SampleViewNumbers(const SampleViewState& v, bool hex);
// What the data lacks: the bytes past the file's end, or "" when all are there.
std::string MissingDataNote(const SampleViewState& v, bool hex);

}  // namespace tw
