#pragma once
// Keyboard and mouse input: keys as strings (empty, one character, or NUL and
// the scan code for an extended key), the int 33h procedures in text cells,
// and tick-based waits.
#include <string>

#include "platform/Keyboard.h"
#include "tui/Tui.h"

namespace tw {

namespace keys {
constexpr char kEnter = 13;
constexpr char kEscape = 27;
constexpr char kTab = 9;
constexpr char kBackspace = 8;
constexpr int kShiftTab = 15;
constexpr int kUp = 72, kDown = 80, kLeft = 75, kRight = 77;
constexpr int kCtrlLeft = 115, kCtrlRight = 116;  // Shift with an arrow shows in the shift flags only
constexpr int kHome = 71, kEnd = 79, kPgUp = 73, kPgDn = 81, kIns = 82, kDel = 83;
constexpr int kF9 = 67, kF10 = 68;
constexpr int kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF6 = 64, kF7 = 65, kF8 = 66;
constexpr int kShiftF7 = 90, kShiftF8 = 91;
constexpr int kShiftUp = scan::kShiftUp, kShiftDown = scan::kShiftDown, kShiftLeft = scan::kShiftLeft,
              kShiftRight = scan::kShiftRight, kShiftDel = scan::kShiftDelete;
constexpr int kCtrlIns = scan::kCtrlInsert, kCtrlDel = scan::kCtrlDelete;
// The two-character form of an extended key.
inline std::string Extended(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }
inline bool IsExtended(const std::string& k, int scan) {
  return k.size() == 2 && k[0] == '\0' && static_cast<unsigned char>(k[1]) == scan;
}
}  // namespace keys

// Non-blocking: the next key, or "" when none is waiting. Shift or Ctrl with
// an arrow, Insert or Delete reads as the key alone.
std::string ReadKey(Pc& pc);
// ReadKey with those keys kept apart (keys::kShiftUp ..., kCtrlIns, kCtrlDel),
// for the pattern editor.
std::string ReadKeyWithModifiers(Pc& pc);
// The key alone for such a key; any other key as it is.
std::string PlainKey(const std::string& key);
// Blocks until a key comes (used where a key must be waited for).
std::string WaitKey(Pc& pc);
// Whether a key is one only Alt makes (Alt with a letter, digit, punctuation,
// Enter or a function key).
bool IsAltKey(const std::string& key);
// As ReadKey, for a song that plays: a key only Alt makes reads as Escape.
// Such a key means nothing there, and from a terminal it is mostly an Escape
// with the next key typed right after it, which the terminal sends as Alt.
std::string ReadKeyWhilePlaying(Pc& pc);

struct MouseRegs {
  int ax = 0, bx = 0, cx = 0, dx = 0;
};
// int 33h when present; otherwise the registers keep the values put in.
void MouseCall(Pc& pc, MouseRegs& regs, bool present);

// 1-255 key, 256 + scan extended key, 512 + buttons mouse, 0 timeout (in ticks; 0 = none).
int WaitKeyOrMouse(Tui& tui, int timeoutTicks);
// Waits until the BIOS tick count has changed n times (at least once).
void WaitTicks(Pc& pc, int n);

bool MouseDriverPresent(Pc& pc);
// The driver's reset, function 0 (returns the number of buttons), or the
// software reset, function 21h; any other kind does nothing.
enum class MouseResetKind : int { kDriver = 0, kSoftware = 1 };
int MouseReset(Tui& tui, MouseResetKind kind);
// Calls never nest in the driver's show/hide counter.
enum class PointerView : int { kHide = 0, kShow = 1 };
void MouseCursor(Tui& tui, PointerView view);
struct MouseButtonState {
  bool left = false, middle = false, right = false;
};
MouseButtonState MouseButtons(Tui& tui);
// Function 3 once: the buttons, the pointer's cell (1-based) and the steps the
// wheel turned since the last function 3 (negative up, away from the user),
// which this clears. Every other reading of the buttons or the position
// clears the wheel too: where the program does not read it the wheel does
// nothing. Without a mouse: nothing held, no steps.
struct MouseStatus {
  MouseButtonState buttons;
  int row = 0, col = 0;
  int wheel = 0;
};
MouseStatus ReadMouseStatus(Tui& tui);
// Positions in pixels or in text cells (1-based); in any other units a
// position reads as -1 and setting one does nothing.
enum class MouseUnits : int { kPixels = 0, kCells = 1 };
void MouseGetPos(Tui& tui, int& row, int& col, MouseUnits units);
void MouseSetPos(Tui& tui, int row, int col, MouseUnits units);
void MouseLimits(Tui& tui, int top, int left, int bottom, int right);
// button 0 left, 1 right, 2 middle; count since the last such call; position of the last one.
void MousePressInfo(Tui& tui, int button, int& count, int& row, int& col, MouseUnits units);
void MouseReleaseInfo(Tui& tui, int button, int& count, int& row, int& col, MouseUnits units);

// Hides / shows the pointer around a drawing step, when a mouse is present.
void HidePointer(Tui& tui);
void ShowPointer(Tui& tui);

// Empties the BIOS keyboard buffer (head := tail).
void FlushKeyboard(Pc& pc);

}  // namespace tw
