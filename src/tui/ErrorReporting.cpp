#include "tui/ErrorReporting.h"

#include <algorithm>
#include <map>
#include <new>
#include <stdexcept>
#include <system_error>

#include "platform/ControlFlow.h"
#include "platform/ErrorMessages.h"
#include "platform/RuntimeError.h"
#include "tui/DialogBoxes.h"
#include "tui/DriveServices.h"
#include "tui/Input.h"
#include "tui/ScreenPrimitives.h"

namespace tw {

namespace {

// Whether the program carries on after the error; every number not here stops it.
const std::map<int, ErrorAction>& Actions() {
  using enum ErrorAction;
  static const std::map<int, ErrorAction> actions = {
      {6, Stop},      {7, Stop},      {9, Stop},      {11, Stop},     {14, Stop},     {24, Continue},
      {25, Continue}, {27, Continue}, {52, Continue}, {53, Continue}, {55, Continue}, {57, Continue},
      {58, Continue}, {61, Continue}, {62, Stop},     {63, Stop},     {64, Continue}, {67, Stop},
      {68, Continue}, {69, Continue}, {70, Continue}, {71, Continue}, {72, Continue}, {74, Continue},
      {75, Continue}, {76, Continue},
  };
  return actions;
}

}  // namespace

std::string ErrorMessage(int errorNumber) { return DosErrorMessage(errorNumber); }

ErrorAction ErrorActionFor(int errorNumber) {
  auto it = Actions().find(errorNumber);
  return it != Actions().end() ? it->second : ErrorAction::Stop;
}

int ErrorNumberOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const RuntimeError& e) {
    return e.Number();
  } catch (const std::system_error& e) {
    // A failed system call below the program (the host's terminal, a thread, a file stream).
    const std::error_category& category = e.code().category();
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
  int length = static_cast<int>(std::max(message.size(), name.size()));
  std::string saved;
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
