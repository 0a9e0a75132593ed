/*
 * Carries out the cell, block and sequence edits made by key or mouse. A key handler picks the
 * action; an action that changes the song gives ApplyEdit a function over the module's bytes, and
 * ApplyEdit writes the result to the working copy, reads the header and the shown pattern back
 * from it, and redraws. Cursor, block, octave and step are kept in app.view and change without an
 * edit of the song. Cell addresses come from that state, so FitCursor runs before the Patterns
 * pane's keys and the block commands use it.
 */
#include "app/PatternEditing.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "app/ChannelPaging.h"
#include "app/MenuCommands.h"
#include "app/Program.h"
#include "app/SongHistory.h"
#include "editors/PaneLayout.h"
#include "editors/PatternPane.h"
#include "editors/SequencePane.h"
#include "model/ModuleFile.h"
#include "tui/DialogBoxes.h"
#include "tui/Input.h"
#include "tui/MessageBox.h"

namespace tw {

namespace {

constexpr int kLastRow = kPatternRows - 1;
constexpr int kWindowSpan = 36;  // the pane shows topRow .. topRow + 36
constexpr int kChannelsPerPage = 4;
constexpr int kLowestOctave = 1, kHighestOctave = 3;
constexpr int kMaxStep = 16;
constexpr int kLastColumn = kCellColumns - 1;
constexpr char kCtrlC = 0x03, kCtrlD = 0x04, kCtrlN = 0x0E, kCtrlV = 0x16, kCtrlX = 0x18;

void Beep(App& app) { DialogBeep(app.pc); }

const PaneOrigin& PatternsOrigin(const App& app) { return app.config.panes[kPatternsPane]; }

// The cursor where the song lets it be: a channel of the module, shown on the page.
void FitCursor(App& app) {
  ViewState& v = app.view;
  const int channels = app.song.layout.channels;
  v.cursorColumn = static_cast<int16_t>(std::clamp<int>(v.cursorColumn, 0, kLastColumn));
  // The cursor goes to the page's first channel when it is off the page or beyond the module. With
  // firstChannel 4 in a 6-channel module the page has room for 4 to 7, but channel 6 does not
  // exist, so a cursor there goes to 4.
  if (v.cursorChannel < v.firstChannel || v.cursorChannel >= v.firstChannel + kChannelsPerPage ||
      v.cursorChannel >= channels)
    v.cursorChannel = static_cast<int16_t>(std::clamp<int>(v.firstChannel, 0, channels - 1));
  // The mark is held to the module but not to the page, since a block may reach across pages.
  v.markChannel = static_cast<int16_t>(std::clamp<int>(v.markChannel, 0, channels - 1));
}

// The two forms order their values differently: the braces take both rows and then both channels,
// Spanning takes a row and a channel for each corner.
CellRect MarkedCells(const ViewState& v) {
  if (!v.marking) return {v.cursorRow, v.cursorRow, v.cursorChannel, v.cursorChannel};
  return CellRect::Spanning(v.markRow, v.markChannel, v.cursorRow, v.cursorChannel);
}

void DrawMarks(App& app) { PaintEditMarks(app.tui, app.view, app.config); }

// The cursor to row, the window following it; only what changed is drawn.
void MoveToRow(App& app, int row) {
  ViewState& v = app.view;
  // Callers may ask for a row past the end, as the step after an entry near the bottom does; the
  // cursor then stops at the last row.
  row = std::clamp(row, 0, kLastRow);
  // Taken before the view changes, because the drawing compares the old cursor and top row with
  // the new ones.
  const int16_t previousCursor = v.cursorRow, previousTop = v.topRow;
  int top = v.topRow;
  // The window moves no further than it must. With top 10 the rows 10 to 46 show; going to row 50
  // makes top 14, which puts the cursor on the bottom line.
  if (row < top) top = row;
  if (row > top + kWindowSpan) top = row - kWindowSpan;
  v.cursorRow = static_cast<int16_t>(row);
  v.topRow = static_cast<int16_t>(top);
  DrawPatternRows(app.tui, app.song.patternRows, PatternsOrigin(app), v.cursorRow, v.topRow, previousCursor,
                  previousTop, v.currentPattern);
  DrawMarks(app);
}

// The cursor to another cell: the page follows a channel off it.
void MoveToCell(App& app, int channel, int column) {
  ViewState& v = app.view;
  // Integer division gives the first channel of the page: channel 6 gives 6 / 4 * 4 = 4.
  const int first = channel / kChannelsPerPage * kChannelsPerPage;
  // Stored before the page test, so the new column holds on both ways out.
  v.cursorColumn = static_cast<int16_t>(column);
  if (first != v.firstChannel) {
    ShowChannelPage(app, first, channel);
    return;
  }
  v.cursorChannel = static_cast<int16_t>(channel);
  DrawMarks(app);
}

// One column left (step -1) or right (+1), on into the next channel; past the
// module's first or last channel it beeps.
void MoveColumn(App& app, int step) {
  const ViewState& v = app.view;
  int channel = v.cursorChannel, column = v.cursorColumn + step;
  // Stepping left from column 0 of channel 2 lands on the last column of channel 1; stepping right
  // from the last column lands on column 0 of the next channel.
  if (column < 0) {
    --channel;
    column = kLastColumn;
  } else if (column > kLastColumn) {
    ++channel;
    column = 0;
  }
  if (channel < 0 || channel >= app.song.layout.channels) {
    Beep(app);
    return;
  }
  MoveToCell(app, channel, column);
}

// Shift with an arrow: the block grows from where the marking started.
void MarkMove(App& app, int rows, int channels) {
  ViewState& v = app.view;
  const int row = v.cursorRow + rows, channel = v.cursorChannel + channels;
  // Tested before the marking starts, so a refused move neither begins a block nor changes one.
  if (row < 0 || row > kLastRow || channel < 0 || channel >= app.song.layout.channels) {
    Beep(app);
    return;
  }
  // The anchor is set by the first move alone; later moves shift the cursor and leave the anchor
  // in place.
  if (!v.marking) {
    v.marking = true;
    v.markRow = v.cursorRow;
    v.markChannel = v.cursorChannel;
  }
  // Callers pass a move in rows or in channels, not both, so one of the two moves is enough.
  if (channels != 0)
    MoveToCell(app, channel, v.cursorColumn);
  else
    MoveToRow(app, row);
}

// The pattern shown read again and drawn whole, with the cursor and the block.
void ShowPatternAgain(App& app) {
  // The rows are loaded into a local and then moved into the song, so a load that throws leaves
  // the former rows in place. Drawing is left to the callers.
  ViewState& v = app.view;
  PatternRows rows;
  LoadPatternRows(app.Copy(), app.song.layout, v.currentPattern, rows, v.firstChannel);
  app.song.patternRows = std::move(rows);
}

// What an edit says back: nothing (done), "" (refused with the error beep) or
// a message for the user.
using Refusal = std::optional<std::string>;
// How much to draw after an edit: the pattern's rows and marks, or every pane, which the edits
// that touch the sequence need.
enum class Shown { kPattern, kPanes };

// Runs change over the working copy's bytes as one edit Undo takes back. The
// song's header is read again from the copy, the pattern shown too, and the
// panes drawn. False when it was refused or failed (nothing changed then).
bool ApplyEdit(App& app, const std::function<Refusal(ModuleBytes&)>& change, Shown shown) {
  bool done = false;
  Refusal refusal;
  EditSong(app, [&] {
    Guarded(app, [&] {
      WorkingCopy& copy = app.Copy();
      // The change works on bytes in memory, so a refusal needs no undoing: the working copy has
      // not been written yet.
      ModuleBytes bytes = copy.ReadAll();
      const ModuleBytes before = bytes;
      refusal = change(bytes);
      if (refusal) return;
      done = true;
      // An edit that leaves the bytes equal, such as typing the note already there, still counts
      // as done, so the cursor steps on, but nothing is written or read again.
      if (bytes == before) return;
      // The header is read into a copy of the song, and app.song is replaced only after that read
      // has ended without an error.
      Song song = app.song;
      copy.EditWhole(bytes);
      ReadModuleHeader(copy, song);
      app.song = std::move(song);
      ViewState& v = app.view;
      // An edit can shorten the song or drop patterns. With songLength now 5, a currentOrder of 5
      // becomes 4; the max keeps the index at 0 when the length is 0. The pattern must be fitted
      // before its rows are loaded below.
      if (v.currentOrder >= app.song.songLength) v.currentOrder = static_cast<int16_t>(std::max(0, app.song.songLength - 1));
      if (v.currentPattern >= app.song.patternCount)
        v.currentPattern = static_cast<int16_t>(std::max(0, app.song.patternCount - 1));
      ShowPatternAgain(app);
    });
  });
  if (refusal) {
    if (refusal->empty())
      Beep(app);
    else
      ShowMessage(app.tui, *refusal + "  Press a key.", MessageEnds::kOnKey);
  }
  // After a message every pane is drawn again, whatever the caller asked for; after a mere beep a
  // kPattern edit draws nothing.
  if (shown == Shown::kPanes || (refusal && !refusal->empty())) {
    RedrawPanes(app.tui, app.song, app.view, app.config);
  } else if (done) {
    const ViewState& v = app.view;
    // The rows' contents changed and not just the position, so no former cursor or top row is
    // given; -1 is not a valid row.
    DrawPatternRows(app.tui, app.song.patternRows, PatternsOrigin(app), v.cursorRow, v.topRow, -1, -1,
                    v.currentPattern);
    DrawMarks(app);
  }
  return done;
}

// An edit of the cursor's cell; the cursor then moves on by the step.
void EditCursorCell(App& app, const std::function<bool(PatternCell&)>& change) {
  // change gets the cell as it stands and may alter some fields and keep the others. Its false
  // becomes the empty refusal, which is the beep, and the cell is not written back.
  const ViewState& v = app.view;
  const int pattern = v.currentPattern, row = v.cursorRow, channel = v.cursorChannel;
  const ModuleLayout layout = app.song.layout;
  const bool done = ApplyEdit(app, [&](ModuleBytes& bytes) -> Refusal {
    PatternCell cell = ReadCell(bytes, layout, pattern, row, channel);
    if (!change(cell)) return std::string();
    WriteCell(bytes, layout, pattern, row, channel, cell);
    return std::nullopt;
  }, Shown::kPattern);
  // Step 0 leaves the cursor on the cell; near the end MoveToRow stops it at the last row.
  if (done && app.view.step > 0) MoveToRow(app, app.view.cursorRow + app.view.step);
}

// A cardPort of 0 means no card was found, and the note is entered silently. Playing has its own
// Guarded, apart from the edit made before it.
void Audition(App& app, int sample, int period, int channel) {
  if (app.cardPort == 0) return;
  Guarded(app, [&] {
    app.player->PreviewNote(app.Card(), app.song, static_cast<int16_t>(sample), period, channel);
  });
}

void EnterNote(App& app, int offset) {
  // Notes count in semitones from C-1 as 0: octave 2 with offset 4 gives 12 + 4 = 16. An offset of
  // 12 or more reaches into the next octave, so octave 3 can run past the top note.
  const int note = (app.view.octave - 1) * 12 + offset;
  const int sample = app.view.currentSample;
  // A note beyond B-3, or a sample the module's layout has no record for.
  if (note >= kEditNotes || sample > app.song.layout.sampleSlots) {
    Beep(app);
    return;
  }
  const int channel = app.view.cursorChannel;
  const uint16_t period = EditNotePeriod(note);
  // EditCursorCell returns nothing, so the function sets this flag to show that it ran; without it
  // a note could sound although the working copy could not be read.
  bool entered = false;
  EditCursorCell(app, [&](PatternCell& cell) {
    cell.period = period;
    cell.sample = static_cast<uint8_t>(sample);
    entered = true;
    return true;
  });
  if (entered) Audition(app, sample, period, channel);
}

void ShowStatus(App& app) { DrawEditStatus(app.tui, PatternsOrigin(app), app.view.octave, app.view.step); }

// value refers to a field of app.view, so ShowStatus draws the new setting straight away. A step
// outside the range is refused with a beep and leaves the value unchanged.
void ChangeSetting(App& app, int16_t& value, int by, int lowest, int highest) {
  const int next = value + by;
  if (next < lowest || next > highest) {
    Beep(app);
    return;
  }
  value = static_cast<int16_t>(next);
  ShowStatus(app);
}

// Ins and Shift+Del (Ctrl with either: every channel).
void EditRows(App& app, bool insert, bool allChannels) {
  const ViewState& v = app.view;
  const int pattern = v.currentPattern, row = v.cursorRow;
  // Both ends are included: one channel has first equal to last, and all channels of a 4-channel
  // module are 0 to 3.
  const int first = allChannels ? 0 : v.cursorChannel;
  const int last = allChannels ? app.song.layout.channels - 1 : v.cursorChannel;
  const ModuleLayout layout = app.song.layout;
  ApplyEdit(app, [&](ModuleBytes& bytes) -> Refusal {
    if (insert)
      InsertRow(bytes, layout, pattern, row, first, last);
    else
      DeleteRow(bytes, layout, pattern, row, first, last);
    return std::nullopt;
  }, Shown::kPattern);
}

// Backspace: the cell above the cursor emptied, and the cursor onto it.
void ClearCellAbove(App& app) {
  const ViewState& v = app.view;
  if (v.cursorRow == 0) {
    Beep(app);
    return;
  }
  // The row is worked out before the edit, and the cursor goes to that same row only once
  // ApplyEdit reports it done.
  const int pattern = v.currentPattern, row = v.cursorRow - 1, channel = v.cursorChannel;
  const ModuleLayout layout = app.song.layout;
  if (ApplyEdit(app, [&](ModuleBytes& bytes) -> Refusal {
        WriteCell(bytes, layout, pattern, row, channel, {});
        return std::nullopt;
      }, Shown::kPattern))
    MoveToRow(app, row);
}

// stayed is counted inside the edit and read after it, and remains 0 if the edit function never
// ran. When no note can move, the bytes stay equal and nothing is written, but the beep still
// sounds.
void TransposeBlock(App& app, int semitones) {
  const CellRect rect = MarkedCells(app.view);
  const int pattern = app.view.currentPattern;
  const ModuleLayout layout = app.song.layout;
  int stayed = 0;
  ApplyEdit(app, [&](ModuleBytes& bytes) -> Refusal {
    stayed = TransposeCells(bytes, layout, pattern, rect, semitones);
    return std::nullopt;
  }, Shown::kPattern);
  // Notes that would leave C-1..B-3 stay: the beep says some did not move.
  if (stayed > 0) Beep(app);
}

void SetBlockSample(App& app) {
  const int sample = app.view.currentSample;
  // Refused before ApplyEdit is called, as EnterNote does, so no edit is begun for a sample the
  // layout has no slot for.
  if (sample > app.song.layout.sampleSlots) {
    Beep(app);
    return;
  }
  const CellRect rect = MarkedCells(app.view);
  const int pattern = app.view.currentPattern;
  const ModuleLayout layout = app.song.layout;
  ApplyEdit(app, [&](ModuleBytes& bytes) -> Refusal {
    SetCellSamples(bytes, layout, pattern, rect, sample);
    return std::nullopt;
  }, Shown::kPattern);
}

// A new pattern after the sequence's current position, shown at once.
void NewPattern(App& app, bool clone) {
  const int position = app.view.currentOrder;
  // A clone names the shown pattern as its source; a new pattern has none.
  const std::optional<int> source = clone ? std::optional<int>(app.view.currentPattern) : std::nullopt;
  const ModuleLayout layout = app.song.layout;
  int created = -1;
  const bool done = ApplyEdit(app, [&](ModuleBytes& bytes) -> Refusal {
    if (auto refused = AddPattern(bytes, layout, position, source, created)) return refused->message;
    return std::nullopt;
  }, Shown::kPanes);
  if (!done || created < 0) return;
  // ApplyEdit has read the header again, so songLength is already the new one. From position 3 of
  // a 4-entry song that grew to 5, this gives min(4, 4) = 4.
  app.view.currentOrder = static_cast<int16_t>(std::min<int>(position + 1, app.song.songLength - 1));
  app.view.currentPattern = static_cast<int16_t>(created);
  app.view.marking = false;
  // ApplyEdit loaded the rows of the pattern shown before; currentPattern has changed since, so
  // they must be loaded once more before the panes are drawn.
  Guarded(app, [&] { ShowPatternAgain(app); });
  RedrawPanes(app.tui, app.song, app.view, app.config);
}

// Returns true when the key was one of its own, even if the command only beeped. PatternEditKey
// must ask here before its single-character branch, which would otherwise get the Ctrl+C, Ctrl+X
// and Ctrl+V bytes as typed characters.
bool BlockKey(App& app, const std::string& key) {
  if (key == std::string(1, kCtrlC)) {
    CopyBlock(app);
  } else if (key == std::string(1, kCtrlX)) {
    CutBlock(app);
  } else if (key == std::string(1, kCtrlV)) {
    PasteBlock(app);
  } else if (keys::IsExtended(key, keys::kF7)) {
    TransposeBlock(app, -1);
  } else if (keys::IsExtended(key, keys::kF8)) {
    TransposeBlock(app, 1);
  } else if (keys::IsExtended(key, keys::kShiftF7)) {
    TransposeBlock(app, -12);
  } else if (keys::IsExtended(key, keys::kShiftF8)) {
    TransposeBlock(app, 12);
  } else if (keys::IsExtended(key, keys::kF6)) {
    SetBlockSample(app);
  } else if (keys::IsExtended(key, keys::kShiftUp)) {
    MarkMove(app, -1, 0);
  } else if (keys::IsExtended(key, keys::kShiftDown)) {
    MarkMove(app, 1, 0);
  } else if (keys::IsExtended(key, keys::kShiftLeft)) {
    MarkMove(app, 0, -1);
  } else if (keys::IsExtended(key, keys::kShiftRight)) {
    MarkMove(app, 0, 1);
  } else {
    return false;
  }
  return true;
}

// The keys that move the row cursor as they always do; a block marked is let go.
bool RowMoveKey(const std::string& key) {
  for (int scan : {keys::kUp, keys::kDown, keys::kHome, keys::kEnd, keys::kPgUp, keys::kPgDn})
    if (keys::IsExtended(key, scan)) return true;
  return key == "+" || key == "-";
}

}  // namespace

void ShowEditPatternsCheck(App& app) {
  // The check is 1 for on and -1 for off; if the table has no such item, nothing is set.
  if (MenuItem* item = FindItem(app.menuTable, Command::kEditPatterns)) item->check = app.config.EditOn() ? 1 : -1;
}

// The setting is stored as -1 for on and 0 for off. The cursor is fitted before the redraw because
// the module or the page may have changed while editing was off.
void ToggleEditPatterns(App& app) {
  app.config.editPatterns = app.config.EditOn() ? 0 : -1;
  app.view.marking = false;
  FitCursor(app);
  ShowEditPatternsCheck(app);
  RedrawPanes(app.tui, app.song, app.view, app.config);
}

// The order of the tests matters: row moves come first so that they drop the block, and "/", "*"
// and the control bytes come before the branch that reads one character as a note or digit. False
// hands the key back to the caller.
bool PatternEditKey(App& app, const std::string& key) {
  FitCursor(app);
  ViewState& v = app.view;
  if (RowMoveKey(key)) {
    if (v.marking) v.marking = false;
    return false;
  }
  if (BlockKey(app, key)) return true;
  if (keys::IsExtended(key, keys::kLeft)) {
    MoveColumn(app, -1);
  } else if (keys::IsExtended(key, keys::kRight)) {
    MoveColumn(app, 1);
  } else if (keys::IsExtended(key, keys::kF1) || key == "/") {
    ChangeSetting(app, v.octave, -1, kLowestOctave, kHighestOctave);
  } else if (keys::IsExtended(key, keys::kF2) || key == "*") {
    ChangeSetting(app, v.octave, 1, kLowestOctave, kHighestOctave);
  } else if (keys::IsExtended(key, keys::kF3)) {
    ChangeSetting(app, v.step, -1, 0, kMaxStep);
  } else if (keys::IsExtended(key, keys::kF4)) {
    ChangeSetting(app, v.step, 1, 0, kMaxStep);
  } else if (keys::IsExtended(key, keys::kDel)) {
    // Del empties just the field under the cursor, and as it goes through EditCursorCell the
    // cursor then moves on by the step.
    const auto column = static_cast<CellColumn>(v.cursorColumn);
    EditCursorCell(app, [&](PatternCell& cell) {
      ClearCellField(cell, column);
      return true;
    });
  } else if (key.size() == 1 && key[0] == keys::kBackspace) {
    ClearCellAbove(app);
  } else if (keys::IsExtended(key, keys::kIns) || keys::IsExtended(key, keys::kCtrlIns)) {
    EditRows(app, true, keys::IsExtended(key, keys::kCtrlIns));
  } else if (keys::IsExtended(key, keys::kShiftDel) || keys::IsExtended(key, keys::kCtrlDel)) {
    EditRows(app, false, keys::IsExtended(key, keys::kCtrlDel));
  } else if (key == std::string(1, kCtrlN) || key == std::string(1, kCtrlD)) {
    // Both keys add a pattern; Ctrl+D makes it a clone of the one shown.
    NewPattern(app, key[0] == kCtrlD);
  } else if (key.size() == 1 && key[0] == keys::kEscape && v.marking) {
    // The key is taken only to drop a block. Without one it goes on to the next branch like any
    // other single character.
    v.marking = false;
    DrawMarks(app);
  } else if (key.size() == 1) {
    const auto column = static_cast<CellColumn>(v.cursorColumn);
    if (column == CellColumn::kNote) {
      const int offset = NoteKeyOffset(key[0]);
      // A character that stands for no note is not refused with a beep but left to the caller; the
      // digit columns below do the same.
      if (offset < 0) return false;
      EnterNote(app, offset);
      return true;
    }
    const int digit = ColumnDigit(column, key[0]);
    if (digit < 0) return false;
    const ModuleLayout layout = app.song.layout;
    // A digit the field cannot take makes SetCellDigit return false, which EditCursorCell turns
    // into the beep.
    EditCursorCell(app, [&](PatternCell& cell) { return SetCellDigit(cell, column, digit, layout); });
  } else {
    return false;
  }
  return true;
}

bool SequenceEditKey(App& app, const std::string& key) {
  const int position = app.view.currentOrder;
  const ModuleLayout layout = app.song.layout;
  // The position is clamped for this lookup alone; the edits below get the position as it is.
  const int current = app.song.orderTable[static_cast<size_t>(std::clamp(position, 0, kOrderPositions - 1))];
  const bool digit = key.size() == 1 && key[0] >= '0' && key[0] <= '9';
  // Any other key ends the number being typed, so the next digit starts a new one.
  if (!digit) app.sequenceDigits.clear();
  std::function<Refusal(ModuleBytes&)> change;
  if (key == "+" || key == "-") {
    const int pattern = current + (key == "+" ? 1 : -1);
    if (pattern < 0 || pattern >= kOrderPositions) {
      Beep(app);
      return true;
    }
    // Captured by value, because pattern belongs to this block and is gone when ApplyEdit calls
    // the function at the end.
    change = [=](ModuleBytes& bytes) -> Refusal {
      if (auto r = SetSequenceEntry(bytes, layout, position, pattern)) return r->message;
      return std::nullopt;
    };
  } else if (digit) {
    std::string typed = app.sequenceDigits + key;
    // Each digit is an edit of its own: 1 and then 2 set the entry to 1 and then to 12. A fourth
    // digit, or a number too large, starts again with the digit just typed. The length is tested
    // first, so stoi reads at most three digits.
    if (typed.size() > 3 || std::stoi(typed) >= kOrderPositions) typed = key;
    app.sequenceDigits = typed;
    const int pattern = std::stoi(typed);
    change = [=](ModuleBytes& bytes) -> Refusal {
      if (auto r = SetSequenceEntry(bytes, layout, position, pattern)) return r->message;
      return std::nullopt;
    };
  } else if (keys::IsExtended(key, keys::kIns)) {
    // The inserted entry repeats the current pattern number, which can then be changed in place.
    change = [=](ModuleBytes& bytes) -> Refusal {
      if (auto r = InsertSequenceEntry(bytes, layout, position, current)) return r->message;
      return std::nullopt;
    };
  } else if (keys::IsExtended(key, keys::kDel)) {
    change = [=](ModuleBytes& bytes) -> Refusal {
      if (auto r = DeleteSequenceEntry(bytes, layout, position)) return r->message;
      return std::nullopt;
    };
  } else {
    return false;
  }
  // After a refusal the typed digits are forgotten, so the next digit does not extend a rejected
  // number. The key counts as used either way.
  if (!ApplyEdit(app, change, Shown::kPanes)) app.sequenceDigits.clear();
  return true;
}

bool PatternEditPress(App& app, int row, int col) {
  const PaneOrigin& o = PatternsOrigin(app);
  ViewState& v = app.view;
  auto cellAt = [&](int r, int c, int& entry, int& channel, int& column) {
    // With topRow 10 and the pane's first line at screen row 5, a press on row 8 is pattern row
    // 13. The results may be written even when the answer is false, so they count only after true.
    entry = v.topRow + (r - o.originRow);
    if (r < o.originRow || r > o.originRow + kWindowSpan || entry < 0 || entry > kLastRow) return false;
    return CellAtColumn(o, app.song.layout.channels, v.firstChannel, c, channel, column);
  };
  int entry = 0, channel = 0, column = 0;
  if (!cellAt(row, col, entry, channel, column)) return false;
  const int16_t previousCursor = v.cursorRow;
  v.marking = false;
  // The cursor is set directly, without MoveToRow, since a pressed cell is already in the window
  // and the top row stays.
  v.cursorRow = static_cast<int16_t>(entry);
  v.cursorChannel = static_cast<int16_t>(channel);
  v.cursorColumn = static_cast<int16_t>(column);
  DrawPatternRows(app.tui, app.song.patternRows, o, v.cursorRow, v.topRow, previousCursor, v.topRow, v.currentPattern);
  DrawMarks(app);
  // A drag marks the cells from the one pressed to the one under the pointer.
  const int pressedRow = entry, pressedChannel = channel;
  while (MouseButtons(app.tui).left) {
    int r = 0, c = 0;
    MouseGetPos(app.tui, r, c, MouseUnits::kCells);
    // A pointer outside the cells, or still on the cursor's cell, changes nothing, so the block
    // keeps its last extent. The window does not scroll during a drag.
    if (cellAt(r, c, entry, channel, column) && (entry != v.cursorRow || channel != v.cursorChannel)) {
      // Dragging back to the pressed cell ends the marking, leaving a plain cursor.
      v.marking = entry != pressedRow || channel != pressedChannel;
      v.markRow = static_cast<int16_t>(pressedRow);
      v.markChannel = static_cast<int16_t>(pressedChannel);
      v.cursorRow = static_cast<int16_t>(entry);
      v.cursorChannel = static_cast<int16_t>(channel);
      DrawMarks(app);
      app.pc.Present();
    }
    // A short pause on each pass keeps the wait for the button's release from running flat out.
    app.pc.Delay(0.01);
  }
  return true;
}

void CopyBlock(App& app) {
  if (!app.config.EditOn()) {
    Beep(app);
    return;
  }
  FitCursor(app);
  // Copying changes nothing in the song, so it reads the working copy directly and does not go
  // through ApplyEdit.
  Guarded(app, [&] {
    app.clip = CopyCells(app.Copy().ReadAll(), app.song.layout, app.view.currentPattern, MarkedCells(app.view));
  });
}

void CutBlock(App& app) {
  if (!app.config.EditOn()) {
    Beep(app);
    return;
  }
  FitCursor(app);
  const CellRect rect = MarkedCells(app.view);
  const int pattern = app.view.currentPattern;
  const ModuleLayout layout = app.song.layout;
  ApplyEdit(app, [&](ModuleBytes& bytes) -> Refusal {
    // The clip is taken from the same bytes just before they are cleared, so it holds exactly what
    // the cut removes.
    app.clip = CopyCells(bytes, layout, pattern, rect);
    ClearCells(bytes, layout, pattern, rect);
    return std::nullopt;
  }, Shown::kPattern);
}

void PasteBlock(App& app) {
  if (!app.config.EditOn() || app.clip.Empty()) {
    Beep(app);
    return;
  }
  FitCursor(app);
  const ViewState& v = app.view;
  // Pasting starts at the cursor's cell; a marked block plays no part in where the cells go.
  const int pattern = v.currentPattern, row = v.cursorRow, channel = v.cursorChannel;
  const ModuleLayout layout = app.song.layout;
  ApplyEdit(app, [&](ModuleBytes& bytes) -> Refusal {
    PasteCells(bytes, layout, pattern, row, channel, app.clip);
    return std::nullopt;
  }, Shown::kPattern);
}

}  // namespace tw
