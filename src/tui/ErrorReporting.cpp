/*
 * Turns a failed step into an error number, shows that number's message in a modal box and decides
 * whether the program carries on. TrapErrors runs the step and hands what it throws to
 * ErrorNumberOf; the number goes to ShowErrorBox, which waits for the user and returns the action
 * ErrorActionFor looks up. Stop clears the screen and ends in a thrown ProgramEnd, while Continue
 * comes back to the caller as false.
 */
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
const std::map<ErrorNumber, ErrorAction>& Actions() {
  using enum ErrorAction;
  using enum ErrorNumber;
  // Built on the first call and shared afterwards. A Stop entry has the same effect as leaving the
  // number out, because ErrorActionFor falls back to Stop.
  static const std::map<ErrorNumber, ErrorAction> actions = {
      {kOverflow, Stop},
      {kOutOfMemory, Stop},
      {kSubscriptOutOfRange, Stop},
      {kDivisionByZero, Stop},
      {kOutOfStringSpace, Stop},
      {kDeviceTimeout, Continue},
      {kDeviceFault, Continue},
      {kOutOfPaper, Continue},
      {kBadFileNameOrNumber, Continue},
      {kFileNotFound, Continue},
      {kFileAlreadyOpen, Continue},
      {kDeviceIoError, Continue},
      {kFileAlreadyExists, Continue},
      {kDiskFull, Continue},
      {kInputPastEndOfFile, Stop},
      {kBadRecordNumber, Stop},
      {kBadFileName, Continue},
      {kTooManyFiles, Stop},
      {kDeviceUnavailable, Continue},
      {kCommunicationBufferOverflow, Continue},
      {kPermissionDenied, Continue},
      {kDiskNotReady, Continue},
      {kDiskMediaError, Continue},
      {kRenameAcrossDisks, Continue},
      {kPathFileAccessError, Continue},
      {kPathNotFound, Continue},
  };
  return actions;
}

}  // namespace

std::string ErrorMessage(ErrorNumber errorNumber) { return DosErrorMessage(errorNumber); }

ErrorAction ErrorActionFor(ErrorNumber errorNumber) {
  auto it = Actions().find(errorNumber);
  return it != Actions().end() ? it->second : ErrorAction::Stop;
}

// Rethrows the stored exception so that the handlers can sort it by type. The pointer must not be
// null. RuntimeError is tried first, so it keeps its own number whatever it derives from.
ErrorNumber ErrorNumberOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const RuntimeError& e) {
    return e.Number();
  } catch (const std::system_error& e) {
    // A failed system call below the program (the host's terminal, a thread, a file stream).
    const std::error_category& category = e.code().category();
    // Only these two categories number their errors as errno does here. Another category, such as
    // that of iostreams, has its own values, which would give an unrelated message if read as
    // errno.
    if (category == std::generic_category() || category == std::system_category())
      return DosErrorFromErrno(e.code().value());
    return ErrorNumber::kInternalError;
  } catch (const std::bad_alloc&) {
    return ErrorNumber::kOutOfMemory;
  } catch (const std::out_of_range&) {
    return ErrorNumber::kSubscriptOutOfRange;
  } catch (const std::overflow_error&) {
    return ErrorNumber::kOverflow;
  } catch (const std::length_error&) {
    return ErrorNumber::kOutOfStringSpace;
  } catch (...) {
    return ErrorNumber::kInternalError;
  }
}

ErrorAction ShowErrorBox(Tui& tui, ErrorNumber errorNumber, const std::string& file) {
  Pc& pc = tui.pc;
  std::string message = ErrorMessage(errorNumber);
  // The name as the lists show it, cut to what the box can hold.
  const std::string name = FitGlyphs(NameGlyphs(file), 60, GlyphsKept::kStart);
  // The longer of message and name sets the width, and both start at left + 2. A length of 20
  // gives left 28, right 51 and text from column 30.
  int length = static_cast<int>(std::max(message.size(), name.size()));
  std::string saved;
  // Full-width rows 9 to 16 take in the frame, one cell outside the box's interior, and the
  // shadow, whatever the text length.
  SaveScreenRect(pc, 9, 1, 16, 80, saved);
  int left = (80 - length) / 2 - 2;
  int right = left + length + 3;
  DrawDialogBox(pc, 10, left, 14, right, FrameStyle::kSingle, 78, {.shadow = true});
  PutText(pc, message, 11, left + 2, 79);
  if (!name.empty()) PutText(pc, name, 12, left + 2, 78);
  PutText(pc, std::string(1, '\xC3') + std::string(static_cast<size_t>(length) + 4, '\xC4') + '\xB4', 13, left - 1, 78);
  PutText(pc, "< OK >", 14, 37, 79);
  PlaceCursor(pc, 14, 39, true);
  pc.dos.ConsoleOut("\a");
  // Keys typed before the box appeared are dropped, so they cannot dismiss it unread.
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
      // The six cells of "< OK >". The box closes when the button is released here after being
      // held here; dragging off first takes the press back.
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
  // The cursor is left hidden at the top left, not where it was before, so a caller that shows one
  // has to place it again.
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
  ErrorNumber number = ErrorNumber::kInternalError;
  try {
    step();
    return true;
  } catch (const ControlFlow&) {
    // Has to stand before the catch-all, which would otherwise show an error box for a deliberate
    // jump.
    throw;
  } catch (...) {
    // Read inside the handler, because current_exception is null once the handler is left. The box
    // is then shown with the exception already finished.
    number = ErrorNumberOf(std::current_exception());
  }
  if (ShowErrorBox(tui, number, file) == ErrorAction::Stop) {
    ClearScreen(tui.pc);
    throw ProgramEnd{1};
  }
  return false;
}

}  // namespace tw
