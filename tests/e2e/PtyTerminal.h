#pragma once
// A program on a pseudo-terminal, its output kept by libvterm as a screen the
// test reads back: text, colours, cursor, modes. Input goes in as bytes, keys
// and SGR mouse reports. Waits are on the program's output, with timeouts.
#include <sys/types.h>
#include <vterm.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/HostEvents.h"

namespace tw {

struct PtyOptions {
  std::vector<std::string> argv;  // argv[0] is looked up in PATH
  std::string workingDirectory;   // empty: the test's own
  // Set in the program's environment (over the test's own). TERM is
  // xterm-256color and COLORTERM and XTERM_VERSION unset unless given here.
  std::vector<std::pair<std::string, std::string>> environment;
  int rows = 50;
  int cols = 80;
  // The terminal's answers to the program's queries are kept until
  // SendHeldAnswers(), as from a terminal at the end of a slow link.
  bool answersHeld = false;
};

struct PtyExit {
  bool signaled = false;
  int code = 0;    // exit status, when not signaled
  int signal = 0;  // terminating signal, when signaled
};

struct PtyRgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const PtyRgb&) const = default;
};

struct PtyCell {
  std::u32string glyph;  // empty cells read as U+0020
  VTermColor fg{}, bg{};  // as the terminal holds them
  int fgIndex = -1;       // palette index, -1 when RGB or default
  int bgIndex = -1;
  PtyRgb fgRgb, bgRgb;    // the colours as RGB whatever their kind
  // The PC colour (0-15) shown, whatever the colour mode: an ANSI index with
  // red and blue swapped back, a 256-colour entry or RGB value matched to the
  // VGA shade within a few steps of it; -1 for default colours and other shades.
  int fgPc = -1, bgPc = -1;
  bool defaultFg = false, defaultBg = false;
  bool bold = false, blink = false, reverse = false;
};

enum class PtyKey {
  Enter, Escape, Tab, ShiftTab, Backspace,
  Up, Down, Left, Right, Home, End, PageUp, PageDown, Insert, Delete,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};

class PtyTerminal {
 public:
  // Starts the program; throws std::runtime_error when it cannot.
  explicit PtyTerminal(const PtyOptions& options);
  ~PtyTerminal();  // kills and reaps the program if it still runs
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  // Input. A lone Escape followed within a few tens of milliseconds by more
  // bytes reads as Alt + those bytes: wait for its effect before sending more.
  void Send(std::string_view bytes);
  void SendKey(PtyKey key);
  void SendAlt(char c) { Send(std::string{'\x1b', c}); }
  void SendCtrl(char letter);  // Ctrl + a..z
  static std::string KeyBytes(PtyKey key);

  // Mouse at a 1-based cell, SGR encoded (modes 1000/1002/1006).
  void MousePress(int row, int col, MouseButton button = MouseButton::Left);
  void MouseRelease(int row, int col, MouseButton button = MouseButton::Left);
  void MouseMove(int row, int col, MouseButton held = MouseButton::Left);  // drag motion
  void MouseClick(int row, int col, MouseButton button = MouseButton::Left);
  void MouseDrag(int fromRow, int fromCol, int toRow, int toCol, MouseButton button = MouseButton::Left);
  // The wheel turned by steps (negative up, away from the user), one SGR report (64 up, 65 down) a step.
  void MouseWheel(int row, int col, int steps);

  // The answers kept so far (PtyOptions::answersHeld), sent now.
  void SendHeldAnswers();

  // New terminal size; the program gets SIGWINCH.
  void Resize(int rows, int cols);

  // Reads what the program wrote, waiting up to timeoutSeconds for the first
  // bytes. False when nothing came.
  bool Pump(double timeoutSeconds = 0);
  // Pumps output until the condition holds (true) or the time is up (false).
  bool WaitFor(const std::function<bool()>& condition, double timeoutSeconds = 5);
  bool WaitForText(std::string_view text, double timeoutSeconds = 5);
  // Pumps until the program has written nothing for quietSeconds.
  void WaitQuiet(double quietSeconds = 0.1, double timeoutSeconds = 5);

  // Screen contents, 1-based rows and columns.
  std::string Text(int row) const;       // the row's cells as UTF-8
  std::u32string Text32(int row) const;  // one code point per cell
  std::string Screen() const;            // all rows, '\n' between (for failure messages)
  bool ScreenContains(std::string_view text) const;
  PtyCell Cell(int row, int col) const;
  std::pair<int, int> CursorPos() const;  // (row, col), 1-based
  bool CursorVisible() const { return cursorVisible_; }
  bool AltScreen() const { return altScreen_; }
  int Rows() const { return rows_; }
  int Cols() const { return cols_; }

  // Every byte the program wrote.
  const std::string& RawOutput() const { return raw_; }

  pid_t Pid() const { return pid_; }
  void Kill(int signal);
  // Waits for the program to end, pumping its output meanwhile.
  std::optional<PtyExit> WaitExit(double timeoutSeconds = 5);

 private:
  static int OnTermProp(VTermProp prop, VTermValue* value, void* user);
  static int OnMoveCursor(VTermPos pos, VTermPos oldPos, int visible, void* user);
  static void OnOutput(const char* bytes, size_t len, void* user);
  void Mouse(int code, int row, int col, bool release);
  bool CheckExit();

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int master_ = -1;
  int pidFd_ = -1;
  pid_t pid_ = -1;
  std::optional<PtyExit> exit_;
  bool eof_ = false;
  int rows_ = 50, cols_ = 80;
  bool altScreen_ = false;
  bool cursorVisible_ = true;
  VTermPos cursor_{0, 0};
  std::string raw_;
  std::string unfinished_;  // the start of a character the last read split
  std::string replies_;
  bool answersHeld_ = false;
};

}  // namespace tw
