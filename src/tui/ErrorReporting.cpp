/*
 * Runs a step of the program under a trap and turns what it throws into a numbered error, a red
 * box and a decision to carry on or stop. TrapErrors gets the number from ErrorNumberOf, passes it
 * to ShowErrorBox and acts on the action returned. Message and action come from one table; a
 * number missing there reads as an internal error and stops the program.
 */
#include "tui/ErrorReporting.h"

#include <algorithm>
#include <map>
#include <new>
#include <stdexcept>
#include <system_error>

#include "platform/ControlFlow.h"
#include "platform/RuntimeError.h"
#include "tui/DialogBoxes.h"
#include "tui/DriveServices.h"
#include "tui/Input.h"
#include "tui/ScreenPrimitives.h"

namespace tw {

namespace {

struct ErrorInfo {
  const char* message;
  ErrorAction action;
};

const std::map<int, ErrorInfo>& Table() {
  using enum ErrorAction;
  static const std::map<int, ErrorInfo> table = {
      {6, {"Overflow", Stop}},
      {7, {"Out of memory", Stop}},
      {9, {"Subscript out of range", Stop}},
      {11, {"Division by zero", Stop}},
      {14, {"Out of string space", Stop}},
      {24, {"Device timeout", Continue}},
      {25, {"Device fault", Continue}},
      {27, {"Out of paper", Continue}},
      {52, {"Bad filename or number", Continue}},
      {53, {"File not found", Continue}},
      {55, {"File already open", Continue}},
      {57, {"Device I/O error", Continue}},
      {58, {"File already exists", Continue}},
      {61, {"Disk full", Continue}},
      {62, {"Input past end of file", Stop}},
      {63, {"Bad Record number", Stop}},
      {64, {"Bad file name", Continue}},
      {67, {"Too many files", Stop}},
      {68, {"Device unavailable", Continue}},
      {69, {"Communication-buffer overflow", Continue}},
      {70, {"Permission denied", Continue}},
      {71, {"Disk not ready", Continue}},
      {72, {"Disk-media error", Continue}},
      {74, {"Rename across disks", Continue}},
      {75, {"Path/File access error", Continue}},
      {76, {"Path not found", Continue}},
  };
  return table;
}

}  // namespace

std::string ErrorMessage(int errorNumber) {
  auto it = Table().find(errorNumber);
  if (it != Table().end()) return it->second.message;
  return "Internal error number " + std::to_string(errorNumber);
}

ErrorAction ErrorActionFor(int errorNumber) {
  auto it = Table().find(errorNumber);
  return it != Table().end() ? it->second.action : ErrorAction::Stop;
}

int ErrorNumberOf(const std::exception_ptr& error) {
  try {
    // The type behind an exception_ptr shows only when it is thrown again, so error must not be
    // null.
    std::rethrow_exception(error);
  } catch (const RuntimeError& e) {
    return e.Number();
  } catch (const std::system_error& e) {
    // A failed system call below the program (the host's terminal, a thread, a file stream).
    const std::error_category& category = e.code().category();
    // Values in these two categories are taken as errno values. A stream failure has numbering of
    // its own, so it falls to 51, which the table lacks and which therefore stops the program.
    if (category == std::generic_category() || category == std::system_category())
      return DosErrorFromErrno(e.code().value());
    return 51;
  } catch (const std::bad_alloc&) {
    return 7;
  } catch (const std::out_of_range&) {
    return 9;
  } catch (const std::overflow_error&) {
    return 6;
  } catch (const std::length_error&) {
    return 14;
  } catch (...) {
    return 51;
  }
}

ErrorAction ShowErrorBox(Tui& tui, int errorNumber, const std::string& file) {
  Pc& pc = tui.pc;
  std::string message = ErrorMessage(errorNumber);
  // The name as the lists show it, cut to what the box can hold.
  const std::string name = FitGlyphs(NameGlyphs(file), 60, GlyphsKept::kStart);
  // The longer line sets the width. "File not found" alone is 14 long: left is 33 - 2 = 31, right
  // is 31 + 14 + 3 = 48, and the text starts in column 33. A name of 60 gives left 8.
  int length = static_cast<int>(std::max(message.size(), name.size()));
  std::string saved;
  // Rows 9 to 16 take in the frame around 10 to 14 and the shadow below it; the restore must name
  // the same rectangle.
  SaveScreenRect(pc, 9, 1, 16, 80, saved);
  int left = (80 - length) / 2 - 2;
  int right = left + length + 3;
  DrawDialogBox(pc, 10, left, 14, right, FrameStyle::kSingle, 78, {.shadow = true});
  PutText(pc, message, 11, left + 2, 79);
  if (!name.empty()) PutText(pc, name, 12, left + 2, 78);
  PutText(pc, std::string(1, '\xC3') + std::string(length + 4, '\xC4') + '\xB4', 13, left - 1, 78);
  PutText(pc, "< OK >", 14, 37, 79);
  PlaceCursor(pc, 14, 39, true);
  pc.dos.ConsoleOut("\a");
  // Keys typed before the box appeared must not dismiss it unread.
  FlushKeyboard(pc);
  ShowPointer(tui);
  bool pressed = false;
  for (;;) {
    std::string k = ReadKey(pc);
    if (k.size() == 1 && (k[0] == keys::kEnter || k[0] == keys::kEscape)) break;
    if (tui.mousePresent) {
      MouseButtonState b = MouseButtons(tui);
      int row = 0, col = 0;
      MouseGetPos(tui, row, col, MouseUnits::kCells);
      bool over = row == 14 && col >= 37 && col <= 42;
      // A click counts when the button is let go over OK. Dragging off redraws it at rest and
      // clears pressed, so a release elsewhere leaves the box open.
      if (b.left) {
        if (over != pressed) PutText(pc, "< OK >", 14, 37, over ? 7 : 79);
        pressed = over;
      } else if (pressed && over) {
        break;
      } else if (pressed) {
        pressed = false;
        PutText(pc, "< OK >", 14, 37, 79);
      }
    }
  }
  HidePointer(tui);
  RestoreScreenRect(pc, 9, 1, 16, 80, saved);
  // The cursor does not return to where it was before the box; a caller that needs it there places
  // it again.
  PlaceCursor(pc, 1, 1, false);
  ShowPointer(tui);
  return ErrorActionFor(errorNumber);
}

void ClearScreen(Pc& pc) {
  pc.video.Clear(0x07);
  pc.video.SetCursor(0, 0);
  pc.video.SetCursorVisible(true);
  pc.Present();
}

bool TrapErrors(Tui& tui, const std::function<void()>& step, const std::string& file) {
  int number = 0;
  try {
    step();
    return true;
  } catch (const ControlFlow&) {
    // This handler must stand before the catch-all, or a request to leave the program would be
    // shown as an error.
    throw;
  } catch (...) {
    number = ErrorNumberOf(std::current_exception());
  }
  if (ShowErrorBox(tui, number, file) == ErrorAction::Stop) {
    ClearScreen(tui.pc);
    throw ProgramEnd{1};
  }
  return false;
}

}  // namespace tw
