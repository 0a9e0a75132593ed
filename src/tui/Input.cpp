/*
 * Turns BIOS key words into key strings and int 33h calls into buttons and text cells. ReadKey
 * folds the result of ReadKeyWithModifiers through PlainKey, and WaitKey and WaitKeyOrMouse repeat
 * ReadKey until something arrives. The mouse routines go through MouseCall, which leaves the
 * registers as they were when no driver is present, so a BX of 0 put in reads back as no buttons.
 * MouseReset and MouseCursor share tui.cursorShown, the record of whether the pointer is on.
 */
#include "tui/Input.h"

namespace tw {

std::string ReadKeyWithModifiers(Pc& pc) {
  pc.Poll();
  auto word = pc.keyboard.Pop();
  if (!word) return {};
  char ch = static_cast<char>(*word & 0xFF);
  char scan = static_cast<char>(*word >> 8);
  // An extended key has character 0 or E0h and its scan code in the high byte: 4800h and 48E0h
  // both become NUL and 48h, which is keys::kUp (72). E0h with scan code 0 stays an ordinary
  // character.
  if (ch == 0 || (static_cast<unsigned char>(ch) == 0xE0 && scan != 0)) return std::string(1, '\0') + scan;
  return std::string(1, ch);
}

std::string PlainKey(const std::string& key) {
  static constexpr int kPairs[][2] = {{keys::kShiftUp, keys::kUp},       {keys::kShiftDown, keys::kDown},
                                      {keys::kShiftLeft, keys::kLeft},   {keys::kShiftRight, keys::kRight},
                                      {keys::kShiftDel, keys::kDel},     {keys::kCtrlDel, keys::kDel},
                                      {keys::kCtrlIns, keys::kIns}};
  for (const auto& pair : kPairs)
    if (keys::IsExtended(key, pair[0])) return keys::Extended(pair[1]);
  return key;
}

std::string ReadKey(Pc& pc) { return PlainKey(ReadKeyWithModifiers(pc)); }

bool IsAltKey(const std::string& key) {
  if (key.size() != 2 || key[0] != '\0') return false;
  const auto scan = static_cast<unsigned char>(key[1]);
  return (scan >= 0x10 && scan <= 0x1C) ||  // Q..P [ ] Enter
         (scan >= 0x1E && scan <= 0x29) ||  // A..L ; ' `
         (scan >= 0x2B && scan <= 0x35) ||  // \ Z..M , . /
         scan == 0x39 ||                    // space
         (scan >= 0x68 && scan <= 0x71) ||  // F1..F10
         (scan >= 0x78 && scan <= 0x83) ||  // 1..0 - =
         scan == 0x8B || scan == 0x8C;      // F11, F12
}

std::string ReadKeyWhilePlaying(Pc& pc) {
  std::string key = ReadKey(pc);
  return IsAltKey(key) ? std::string(1, keys::kEscape) : key;
}

std::string WaitKey(Pc& pc) {
  for (;;) {
    std::string k = ReadKey(pc);
    if (!k.empty()) return k;
  }
}

// CX and DX come back sign-extended, so a coordinate of FFFFh reads as -1; AX and BX come back as
// 0 to 65535.
void MouseCall(Pc& pc, MouseRegs& r, bool present) {
  if (!present) return;
  pc.Poll();
  MouseRegisters m{static_cast<uint16_t>(r.ax), static_cast<uint16_t>(r.bx), static_cast<uint16_t>(r.cx),
                   static_cast<uint16_t>(r.dx)};
  pc.mouse.Call(m);
  r.ax = m.ax;
  r.bx = m.bx;
  r.cx = static_cast<int16_t>(m.cx);
  r.dx = static_cast<int16_t>(m.dx);
}

namespace {
bool DriverInstalled(Pc& pc) { return MouseDriverPresent(pc); }

// The first pixel of a cell maps back to that cell, which undoes the conversion in MouseSetPos:
// column 80 is set as pixel 632, and (632 + 1) / 8 + 1 gives 80.
int PixelToCell(int pixel) { return (pixel + 1) / 8 + 1; }
}  // namespace

int WaitKeyOrMouse(Tui& tui, int timeoutTicks) {
  Pc& pc = tui.pc;
  FlushKeyboard(pc);
  bool mouse = DriverInstalled(pc);
  if (mouse) {
    MouseRegs r{6, 0, 0, 0};
    MouseCall(pc, r, true);
  }
  uint16_t start = static_cast<uint16_t>(pc.TickCount());
  int result = 0;
  for (;;) {
    std::string k = ReadKey(pc);
    if (!k.empty()) {
      result = k[0] != '\0' ? static_cast<unsigned char>(k[0]) : 256 + static_cast<unsigned char>(k[1]);
      break;
    }
    if (mouse) {
      MouseRegs r{3, 0, 0, 0};
      MouseCall(pc, r, true);
      if (r.bx & 7) {
        // The mask drops the wheel steps in the high byte; the left button alone gives 513. The
        // inner loop then waits for the release, without a timeout, so that the next call does not
        // report the same click again.
        result = 512 + (r.bx & 0xFF);
        for (;;) {
          MouseRegs q{3, 0, 0, 0};
          MouseCall(pc, q, true);
          if (!(q.bx & 7)) break;
        }
        break;
      }
    }
    uint16_t now = static_cast<uint16_t>(pc.TickCount());
    // Subtracting in 16 bits carries the wait across a wrap of the count: from 65530 to 4 is 10
    // ticks. A timeout above 65535 would therefore not expire.
    if (timeoutTicks != 0 && static_cast<uint16_t>(now - start) >= timeoutTicks) {
      result = 0;
      break;
    }
  }
  FlushKeyboard(pc);
  return result;
}

void WaitTicks(Pc& pc, int n) {
  int count = 0;
  do {
    // The wait begins somewhere inside a tick, so the first change can come early: an n of 2 lasts
    // between one and two tick periods.
    uint8_t t = pc.BiosByte(bios::kTickCount);
    while (pc.BiosByte(bios::kTickCount) == t) {
    }
    ++count;
  } while (count < n);
}

bool MouseDriverPresent(Pc& pc) { return pc.dos.InterruptVectorSegment(0x33) != 0; }

int MouseReset(Tui& tui, MouseResetKind kind) {
  if (kind != MouseResetKind::kDriver && kind != MouseResetKind::kSoftware) return 0;
  MouseRegs r{kind == MouseResetKind::kDriver ? 0 : 0x21, 0, 0, 0};
  MouseCall(tui.pc, r, tui.mousePresent);
  // The driver's reset hides the pointer, so the record must follow, or the next show would be
  // skipped.
  tui.cursorShown = false;
  return r.bx;
}

void MouseCursor(Tui& tui, PointerView view) {
  if (view == PointerView::kShow && !tui.cursorShown) {
    MouseRegs r{1, 0, 0, 0};
    MouseCall(tui.pc, r, tui.mousePresent);
    tui.cursorShown = true;
  } else if (view == PointerView::kHide && tui.cursorShown) {
    MouseRegs r{2, 0, 0, 0};
    MouseCall(tui.pc, r, tui.mousePresent);
    tui.cursorShown = false;
  }
}

MouseButtonState MouseButtons(Tui& tui) {
  MouseRegs r{3, 0, 0, 0};
  MouseCall(tui.pc, r, tui.mousePresent);
  // Bit 0 is left, bit 1 right and bit 2 middle, while the struct's order is left, middle, right;
  // hence the masks 1, 4, 2.
  return {(r.bx & 1) != 0, (r.bx & 4) != 0, (r.bx & 2) != 0};
}

MouseStatus ReadMouseStatus(Tui& tui) {
  MouseStatus s;
  if (!tui.mousePresent) return s;
  MouseRegs r{3, 0, 0, 0};
  MouseCall(tui.pc, r, true);
  s.buttons = {(r.bx & 1) != 0, (r.bx & 4) != 0, (r.bx & 2) != 0};
  s.row = PixelToCell(r.dx);
  s.col = PixelToCell(r.cx);
  s.wheel = static_cast<int8_t>(static_cast<uint8_t>(r.bx >> 8));
  return s;
}

void MouseGetPos(Tui& tui, int& row, int& col, MouseUnits units) {
  MouseRegs r{3, 0, 0, 0};
  MouseCall(tui.pc, r, tui.mousePresent);
  if (units == MouseUnits::kPixels) {
    row = r.dx;
    col = r.cx;
  } else if (units == MouseUnits::kCells) {
    row = PixelToCell(r.dx);
    col = PixelToCell(r.cx);
  } else {
    row = col = -1;
  }
}

void MouseSetPos(Tui& tui, int row, int col, MouseUnits units) {
  const bool cells = units == MouseUnits::kCells;
  if (!cells && units != MouseUnits::kPixels) return;
  MouseRegs r{4, 0, cells ? (col - 1) * 8 : col, cells ? (row - 1) * 8 : row};
  MouseCall(tui.pc, r, tui.mousePresent);
}

void MouseLimits(Tui& tui, int top, int left, int bottom, int right) {
  MouseRegs h{7, 0, (left - 1) * 8, (right - 1) * 8};
  MouseCall(tui.pc, h, tui.mousePresent);
  MouseRegs v{8, 0, (top - 1) * 8, (bottom - 1) * 8};
  MouseCall(tui.pc, v, tui.mousePresent);
}

namespace {
void CountInfo(Tui& tui, int function, int button, int& count, int& row, int& col, MouseUnits units) {
  MouseRegs r{function, button, 0, 0};
  MouseCall(tui.pc, r, tui.mousePresent);
  count = r.bx;
  if (units == MouseUnits::kPixels) {
    row = r.dx;
    col = r.cx;
  } else if (units == MouseUnits::kCells) {
    row = PixelToCell(r.dx);
    col = PixelToCell(r.cx);
  } else {
    row = col = -1;
  }
}
}  // namespace

void MousePressInfo(Tui& tui, int button, int& count, int& row, int& col, MouseUnits units) {
  CountInfo(tui, 5, button, count, row, col, units);
}

void MouseReleaseInfo(Tui& tui, int button, int& count, int& row, int& col, MouseUnits units) {
  CountInfo(tui, 6, button, count, row, col, units);
}

void HidePointer(Tui& tui) {
  if (tui.mousePresent) MouseCursor(tui, PointerView::kHide);
}

void ShowPointer(Tui& tui) {
  if (tui.mousePresent) MouseCursor(tui, PointerView::kShow);
}

void FlushKeyboard(Pc& pc) {
  pc.Poll();
  // The BIOS ring buffer counts as empty when head equals tail, so the key words in it need no
  // clearing.
  pc.bios.SetWord(bios::kBufferHead, pc.bios.Word(bios::kBufferTail));
}

}  // namespace tw
