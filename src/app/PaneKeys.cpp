/*
 * Turns a key into a move in the active pane. KeyStep takes Tab and Shift+Tab for itself and hands
 * other keys to the handler of the active pane, which checks the limits, beeps at an end and
 * otherwise calls a helper that changes the view and redraws. The helpers check no range, so the
 * limits must be tested before they are called. With Edit Patterns on, the editing code sees the
 * Patterns and Sequence panes' keys first.
 */
#include <utility>

#include "app/ChannelPaging.h"
#include "app/MainLoopSteps.h"
#include "app/PatternEditing.h"
#include "app/Program.h"
#include "app/SampleViewCommand.h"
#include "editors/InstrumentPane.h"
#include "editors/PaneLayout.h"
#include "editors/PatternPane.h"
#include "editors/SequencePane.h"
#include "tui/DialogBoxes.h"
#include "tui/Input.h"

namespace tw {

namespace {

constexpr int kLastRow = kPatternRowsPerPattern - 1;
constexpr int kWindowSpan = 36;  // the window shows topRow .. topRow + 36
constexpr int kPageSteps = 16;
// Between the single steps of a page move, so that the terminal shows the
// pane scrolling line by line rather than jumping.
constexpr double kPageStepPause = 0.008;

void Beep(App& app) { DialogBeep(app.pc); }

// Takes the cursor and top row as they were before the move; callers that have replaced the rows
// themselves pass -1 for both. The edit marks go on after the rows, which would otherwise be drawn
// over them.
void DrawPatternMove(App& app, int16_t previousCursor, int16_t previousTop) {
  const ViewState& v = app.view;
  DrawPatternRows(app.tui, app.song.patternRows, app.config.panes[kPatternsPane], v.cursorRow, v.topRow,
                  previousCursor, previousTop, v.currentPattern);
  if (app.config.EditOn()) PaintEditMarks(app.tui, app.view, app.config);
}

// Moves the cursor to row, keeping it inside the window, and redraws what changed.
void MoveCursorTo(App& app, int row, int top) {
  // Both values are stored as given, so the caller must choose a top with top <= row <= top + 36.
  ViewState& v = app.view;
  int16_t previousCursor = v.cursorRow, previousTop = v.topRow;
  v.cursorRow = static_cast<int16_t>(row);
  v.topRow = static_cast<int16_t>(top);
  DrawPatternMove(app, previousCursor, previousTop);
}

void StepUp(App& app) {
  int row = app.view.cursorRow - 1;
  // The window moves only when the cursor leaves it: with top 10 and the cursor on 10, row 9 pulls
  // top to 9; from row 20 top stays 10.
  MoveCursorTo(app, row, app.view.topRow > row ? row : app.view.topRow);
}

void StepDown(App& app) {
  int row = app.view.cursorRow + 1;
  // With top 0 the window ends at row 36; stepping to 37 makes top 37 - 36 = 1.
  MoveCursorTo(app, row, row > app.view.topRow + kWindowSpan ? row - kWindowSpan : app.view.topRow);
}

void PageMove(App& app, bool down) {
  for (int i = 0; i < kPageSteps; ++i) {
    // Tested before each step, so a page cut short by the edge ends on it without a beep: Page Up
    // from row 5 takes five steps and stops at 0.
    if (down ? app.view.cursorRow >= kLastRow : app.view.cursorRow <= 0) break;
    if (down)
      StepDown(app);
    else
      StepUp(app);
    app.pc.Present();
    app.pc.Delay(kPageStepPause);
  }
}

// A read that fails leaves the pattern shown and its number as they were.
void ShowPattern(App& app, int pattern) {
  // Read into a local, so that the number and the rows change together, after the read has
  // succeeded.
  PatternRows rows;
  {
    StatusBoxScope box(app.tui, "Reading pattern...");
    LoadPatternRows(app.Copy(), app.song.layout, static_cast<int16_t>(pattern), rows, app.view.firstChannel);
  }
  app.view.currentPattern = static_cast<int16_t>(pattern);
  app.song.patternRows = std::move(rows);
  DrawPatternMove(app, -1, -1);
}

void PatternKeys(App& app, const std::string& key) {
  if (app.config.EditOn() && PatternEditKey(app, key)) return;
  ViewState& v = app.view;
  if (key == "+") {
    if (v.currentPattern < app.song.patternCount - 1)
      ShowPattern(app, v.currentPattern + 1);
    else
      Beep(app);
  } else if (key == "-") {
    if (v.currentPattern > 0)
      ShowPattern(app, v.currentPattern - 1);
    else
      Beep(app);
  } else if (keys::IsExtended(key, keys::kUp)) {
    if (v.cursorRow > 0)
      StepUp(app);
    else
      Beep(app);
  } else if (keys::IsExtended(key, keys::kDown)) {
    if (v.cursorRow < kLastRow)
      StepDown(app);
    else
      Beep(app);
  } else if (keys::IsExtended(key, keys::kHome)) {
    if (v.cursorRow != 0)
      MoveCursorTo(app, 0, 0);
    else
      Beep(app);
  } else if (keys::IsExtended(key, keys::kEnd)) {
    // This top puts the last row on the bottom line of the window, the lowest position the window
    // takes.
    if (v.cursorRow != kLastRow)
      MoveCursorTo(app, kLastRow, kLastRow - kWindowSpan);
    else
      Beep(app);
  } else if (keys::IsExtended(key, keys::kPgUp)) {
    if (v.cursorRow != 0)
      PageMove(app, false);
    else
      Beep(app);
  } else if (keys::IsExtended(key, keys::kPgDn)) {
    if (v.cursorRow != kLastRow)
      PageMove(app, true);
    else
      Beep(app);
  } else if (HasChannelPages(app) && keys::IsExtended(key, keys::kLeft)) {
    // In a module of four channels or fewer, Left and Right match no branch and pass without a
    // beep.
    PageChannels(app, -1);
  } else if (HasChannelPages(app) && keys::IsExtended(key, keys::kRight)) {
    PageChannels(app, 1);
  }
}

void SelectSample(App& app, int sample) {
  int16_t old = app.view.currentSample;
  // Kept beyond this redraw because the Hex Mode Toggle passes it again when it redraws the
  // detail.
  app.lastInstrumentPrevious = old;
  app.view.currentSample = static_cast<int16_t>(sample);
  ShowInstrumentDetail(app.tui, app.config.panes[kInstrumentsPane], app.song, app.config.HexOn(),
                       app.view.currentSample, old);
}

void InstrumentKeys(App& app, const std::string& key) {
  int16_t s = app.view.currentSample;
  if (keys::IsExtended(key, keys::kUp)) {
    if (s > 1)
      SelectSample(app, s - 1);
    else
      Beep(app);
  } else if (keys::IsExtended(key, keys::kDown)) {
    // The limit is the full number of slots, not the module's own, so slots that a 15-sample
    // module lacks can be selected too.
    if (s < kSampleSlots)
      SelectSample(app, s + 1);
    else
      Beep(app);
  } else if (key.size() == 1 && key[0] == keys::kEnter) {
    ShowSampleCommand(app);
  }
}

void SelectOrder(App& app, int position) {
  app.view.currentOrder = static_cast<int16_t>(position);
  DrawSequenceEntries(app.tui, app.config.panes[kSequencePane], app.song, app.view.currentOrder);
}

void SequenceKeys(App& app, const std::string& key) {
  if (app.config.EditOn() && SequenceEditKey(app, key)) return;
  int16_t p = app.view.currentOrder;
  // For an empty song this is -1, so with p at 0 each of the four keys beeps.
  int lastPosition = app.song.songLength - 1;
  if (keys::IsExtended(key, keys::kRight)) {
    if (p < lastPosition)
      SelectOrder(app, p + 1);
    else
      Beep(app);
  } else if (keys::IsExtended(key, keys::kLeft)) {
    if (p > 0)
      SelectOrder(app, p - 1);
    else
      Beep(app);
  } else if (keys::IsExtended(key, keys::kHome)) {
    if (p > 0)
      SelectOrder(app, 0);
    else
      Beep(app);
  } else if (keys::IsExtended(key, keys::kEnd)) {
    if (p < lastPosition)
      SelectOrder(app, lastPosition);
    else
      Beep(app);
  }
}

void Activate(App& app, int pane) {
  app.view.activePane = static_cast<int16_t>(pane);
  RedrawPanes(app.tui, app.song, app.view, app.config);
}

}  // namespace

void KeyStep(App& app, const std::string& key) {
  if (key.empty()) return;
  int active = app.view.activePane;
  // An active pane out of range is treated as the Patterns pane for this key; the stored value
  // changes only through Activate.
  if (active < kPatternsPane || active > kSequencePane) active = kPatternsPane;
  if (key.size() == 1 && key[0] == keys::kTab) {
    Activate(app, active % 3 + 1);  // 1 -> 2 -> 3 -> 1
    return;
  }
  if (keys::IsExtended(key, keys::kShiftTab)) {
    Activate(app, (active + 1) % 3 + 1);  // 1 -> 3 -> 2 -> 1
    return;
  }
  // Only the Sequence pane is left for the default, as active was brought into range above.
  switch (active) {
    case kPatternsPane: PatternKeys(app, key); break;
    case kInstrumentsPane: InstrumentKeys(app, key); break;
    default: SequenceKeys(app, key); break;
  }
}

}  // namespace tw
