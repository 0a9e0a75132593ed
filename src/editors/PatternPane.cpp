/*
 * Shows the current pattern through a 37-line window, colours the bar, a found cell, the block and
 * the edit cursor over it, and maps screen cells back to channels. DrawPatternRows prints the
 * text; the marking functions change only colours, so they must come after it. The channel label,
 * pattern number and edit status sit on the frame lines just outside the window, so they have to
 * be drawn again whenever the frame is.
 */
#include "editors/PatternPane.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "editors/PaneLayout.h"
#include "model/NoteTable.h"
#include "tui/Input.h"
#include "tui/ScreenPrimitives.h"

namespace tw {

namespace {

// Must agree with the rows PaneGeometryOf gives the Patterns pane, or the text and its frame no
// longer fit each other.
constexpr int kVisibleRows = 37;
constexpr int kRowAttr = 7;
constexpr int kCursorAttr = 112;
constexpr int kMarkedCellAttr = 0x1F;
// A channel's cell in a row's text: after the row number and its separator,
// the note, the sample and the effect.
constexpr int kCellStart = 3;
// Ten characters and a separator: the cells start at offsets 3, 14, 25 and 36, and the last one
// ends at 45, the end of a 46-character row.
constexpr int kCellStep = 11;
constexpr int kCellLength = 10;
constexpr int kNumberAttr = 15;
constexpr int kNumberColumn = 42;
// After "[Patterns]" and one cell of the frame line.
constexpr int kLabelColumn = 11;
constexpr int kChannelsPerPage = 4;

constexpr std::string_view kBlankEntry = "                                              ";
static_assert(kBlankEntry.size() == kRowTextLength);

// Entry i as exactly 46 characters (a short row padded with blanks, a long
// one cut); rows outside the pattern show blank. Drawn from the row itself:
// the pane redraws whole pages at a time.
void PrintEntry(Pc& pc, const PatternRows& rows, const PaneOrigin& o, int line, int entry) {
  const int row = o.originRow + line;
  std::string_view text =
      entry < 0 || entry >= kPatternRowsPerPattern ? kBlankEntry : std::string_view(rows[static_cast<size_t>(entry)]);
  text = text.substr(0, kRowTextLength);
  PutPaneText(pc, text, row, o.originColumn, kRowAttr);
  if (text.size() < kBlankEntry.size())
    PutPaneText(pc, kBlankEntry.substr(text.size()), row, o.originColumn + static_cast<int>(text.size()), kRowAttr);
}

void PrintAllLines(Pc& pc, const PatternRows& rows, const PaneOrigin& o, int topRow) {
  for (int line = 0; line < kVisibleRows; ++line) PrintEntry(pc, rows, o, line, topRow + line);
}

}  // namespace

// Compares the new top row with the previous one to choose between recolouring, a one-line scroll
// and a full reprint. With an unchanged top row no text is printed, so a caller whose rows have
// new contents must pass previousCursorRow -1.
void DrawPatternRows(Tui& tui, const PatternRows& rows, const PaneOrigin& origin, int16_t cursorRow,
                     int16_t topRow, int16_t previousCursorRow, int16_t previousTopRow, int16_t patternNumber) {
  Pc& pc = tui.pc;
  HidePointer(tui);
  if (previousCursorRow == -1) {
    PrintAllLines(pc, rows, origin, topRow);
  } else {
    int oldLine = previousCursorRow - previousTopRow;
    // The old bar comes off before the scroll, as its colour would otherwise move along with the
    // line. A bar outside the window was not drawn, so there is nothing to restore.
    if (oldLine >= 0 && oldLine < kVisibleRows)
      PaintPaneCells(pc, kRowTextLength, origin.originRow + oldLine, origin.originColumn, kRowAttr);
    int shift = topRow - previousTopRow;
    // A window cut by the screen's top or bottom edge is reprinted instead:
    // the line coming in may lie off the screen.
    bool onScreen = origin.originRow >= 1 && origin.originRow + kVisibleRows - 1 <= VideoMemory::kRows;
    if ((shift == 1 || shift == -1) && onScreen) {
      // One line: move the window by one line and print only the line that came in.
      int top = origin.originRow, bottom = origin.originRow + kVisibleRows - 1;
      int left = origin.originColumn, right = origin.originColumn + kRowTextLength - 1;
      if (shift < 0) {
        ScrollRect(pc, top, left, bottom, right, 1, ScrollDirection::kDown);
        PrintEntry(pc, rows, origin, 0, topRow);
      } else {
        ScrollRect(pc, top, left, bottom, right, 1, ScrollDirection::kUp);
        PrintEntry(pc, rows, origin, kVisibleRows - 1, topRow + kVisibleRows - 1);
      }
    } else if (shift != 0) {
      PrintAllLines(pc, rows, origin, topRow);
    }
  }
  int barLine = cursorRow - topRow;
  if (barLine >= 0 && barLine < kVisibleRows)
    PaintPaneCells(pc, kRowTextLength, origin.originRow + barLine, origin.originColumn, kCursorAttr);
  DrawPatternNumber(tui, origin, patternNumber);
  ShowPointer(tui);
}

void MarkPatternCell(Tui& tui, const PaneOrigin& origin, int16_t cursorRow, int16_t topRow, int column) {
  const int line = cursorRow - topRow;
  if (line < 0 || line >= kVisibleRows || column < 0 || column >= kChannelsPerPage) return;
  HidePointer(tui);
  PaintPaneCells(tui.pc, kCellLength, origin.originRow + line, origin.originColumn + kCellStart + kCellStep * column,
                 kMarkedCellAttr);
  ShowPointer(tui);
}

void DrawPatternNumber(Tui& tui, const PaneOrigin& origin, int16_t patternNumber) {
  HidePointer(tui);
  // The last two characters of the number with its sign blank: " 5", "42".
  std::string text = (patternNumber < 0 ? "-" : " ") + std::to_string(patternNumber < 0 ? -patternNumber : patternNumber);
  // The text has at least two characters, so the start index cannot fall below 0. -1 keeps its
  // sign, while 100 shows as 00.
  PutPaneText(tui.pc, text.substr(text.size() - 2), origin.originRow - 1, origin.originColumn + kNumberColumn,
              kNumberAttr);
  ShowPointer(tui);
}

// firstChannel counts from 0 and the label from 1: with 6 channels and firstChannel 4, first is 5
// and last is min(8, 6) = 6.
std::string ChannelLabel(int channels, int firstChannel) {
  if (channels <= kChannelsPerPage) return "";
  const int first = firstChannel + 1, last = std::min(firstChannel + kChannelsPerPage, channels);
  std::string text = "Ch " + std::to_string(first);
  if (last > first) text += "-" + std::to_string(last);
  return "\x11 " + text + " \x10";
}

void DrawChannelLabel(Tui& tui, const PaneOrigin& origin, int channels, int firstChannel) {
  const std::string label = ChannelLabel(channels, firstChannel);
  if (label.empty()) return;
  HidePointer(tui);
  // An older, longer label is not erased here, so the frame line has to be redrawn before a
  // shorter one is put on it.
  PutPaneText(tui.pc, label, origin.originRow - 1, origin.originColumn + kLabelColumn, kNumberAttr);
  ShowPointer(tui);
}

// Builds the same label at the same column as DrawChannelLabel, so the arrow cells follow its
// width. For "Ch 5-8" at originColumn 3 the label is ten characters long, with its arrows in
// columns 14 and 23.
int ChannelArrowAt(const PaneOrigin& origin, int channels, int firstChannel, int row, int col) {
  const std::string label = ChannelLabel(channels, firstChannel);
  if (label.empty() || row != origin.originRow - 1) return 0;
  const int left = origin.originColumn + kLabelColumn;
  if (col == left) return -1;
  if (col == left + static_cast<int>(label.size()) - 1) return 1;
  return 0;
}

namespace {

constexpr int kCellChars = 11;
constexpr int kFirstCellColumn = 2;
// Where each column's characters lie in a cell's eleven ("\xB3C-2 01 A0F").
struct ColumnSpan {
  int offset, width;
};
constexpr ColumnSpan kColumnSpans[] = {{1, 3}, {5, 1}, {6, 1}, {8, 1}, {9, 1}, {10, 1}};
// The column a character of the cell belongs to, by its offset 0..10.
constexpr int kColumnOfOffset[kCellChars] = {0, 0, 0, 0, 0, 1, 2, 3, 3, 4, 5};

}  // namespace

// Paints in layers, each over the one before: the row's colour, the block, then the cursor's
// field. Recolouring every visible line also wipes the marks of the previous call.
void PaintPatternEditMarks(Tui& tui, const PaneOrigin& o, const ViewState& v, int cursorAttr, int blockAttr) {
  Pc& pc = tui.pc;
  HidePointer(tui);
  // The mark may lie on either side of the cursor, so the ends are sorted: mark row 20 and cursor
  // row 12 give rows 12 to 20.
  const int firstRow = std::min<int>(v.markRow, v.cursorRow), lastRow = std::max<int>(v.markRow, v.cursorRow);
  const int firstCh = std::min<int>(v.markChannel, v.cursorChannel), lastCh = std::max<int>(v.markChannel, v.cursorChannel);
  for (int line = 0; line < kVisibleRows; ++line) {
    const int entry = v.topRow + line;
    const int row = o.originRow + line;
    PaintPaneCells(pc, kRowTextLength, row, o.originColumn, entry == v.cursorRow ? kCursorAttr : kRowAttr);
    if (v.marking && entry >= firstRow && entry <= lastRow)
      for (int k = 0; k < kChannelsPerPage; ++k) {
        // The block is held in the module's channel numbers and only its part on this page shows:
        // channels 2 to 5 with firstChannel 4 colour the first two cells.
        const int c = v.firstChannel + k;
        if (c >= firstCh && c <= lastCh)
          PaintPaneCells(pc, kCellChars - 1, row, o.originColumn + kFirstCellColumn + kCellChars * k + 1, blockAttr);
      }
    if (entry == v.cursorRow) {
      const int k = v.cursorChannel - v.firstChannel;
      if (k >= 0 && k < kChannelsPerPage) {
        const ColumnSpan span = kColumnSpans[std::clamp<int>(v.cursorColumn, 0, 5)];
        PaintPaneCells(pc, span.width, row, o.originColumn + kFirstCellColumn + kCellChars * k + span.offset,
                       cursorAttr);
      }
    }
  }
  ShowPointer(tui);
}

void DrawEditStatus(Tui& tui, const PaneOrigin& o, int octave, int step) {
  HidePointer(tui);
  // A one-digit step gets an extra blank, so that going from 10 to 9 leaves no old character
  // behind.
  const std::string text = " Oct " + std::to_string(octave) + " Step " + std::to_string(step) + (step < 10 ? "  " : " ");
  PutPaneText(tui.pc, text, o.originRow + kVisibleRows, o.originColumn + 2, kNumberAttr);
  ShowPointer(tui);
}

// With originColumn 3, screen column 18 gives at = 13: the second cell, offset 2, which is the
// note. Past the last channel the outputs are already written when false is returned, so they
// count only on true.
bool CellAtColumn(const PaneOrigin& o, int channels, int firstChannel, int col, int& channel, int& column) {
  const int at = col - o.originColumn - kFirstCellColumn;
  if (at < 0 || at >= kCellChars * kChannelsPerPage) return false;
  channel = firstChannel + at / kCellChars;
  // Separators belong to a field too: the blank after the note counts as the note, the one before
  // the effect as its first digit.
  column = kColumnOfOffset[at % kCellChars];
  return channel < channels;
}

}  // namespace tw
