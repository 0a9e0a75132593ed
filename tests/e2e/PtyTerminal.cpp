/*
 * Runs a program on a pseudo-terminal and plays the terminal for it: its output goes through
 * libvterm, whose screen the tests then read, and keys and mouse events go back as escape
 * sequences. Output moves only when Pump runs, which the waiting methods do, so a test waits first
 * and then reads the screen. Pump also returns libvterm's answers to the program's queries unless
 * they are held for SendHeldAnswers. The child is reaped once, in CheckExit or the destructor, and
 * exit_ then keeps its result. Callers count rows and columns from 1, libvterm from 0.
 */
#include "e2e/PtyTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace tw {

namespace {

// Read from the steady clock, so a change of the system time cannot stretch or cut a deadline.
double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Rounds up to whole milliseconds: 0.0004 s left becomes 1, where 0 would make the wait loops
// spin. The floor of 0 matters too, as poll takes a negative timeout to mean forever.
int Millis(double seconds) { return std::max(0, static_cast<int>(seconds * 1000.0 + 0.999)); }

// Splits a code point into six-bit groups behind a lead byte that tells the length: U+2588 becomes
// E2 96 88.
void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// How much of the bytes ends on a whole UTF-8 character: a character the
// kernel's read split is kept back for the next read, since libvterm turns
// both halves of one into replacement glyphs when text stands before it.
size_t WholeCharacters(std::string_view bytes) {
  size_t n = bytes.size();
  // Three bytes back are enough: a lead byte four back has all its bytes, even in the longest
  // form.
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    auto c = static_cast<unsigned char>(bytes[n - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    // With E2 96 at the end, the lead byte is found at back = 2 and wants 3 bytes, so both are
    // kept back; with E2 96 88 nothing is.
    return len > back ? n - back : n;
  }
  // Reached with no bytes, or when the last three are all continuation bytes, as at the end of a
  // complete four-byte character.
  return n;
}

// Button numbers of the SGR mouse protocol; 3 stands for no button, which MouseMove needs for
// plain motion.
int SgrButton(MouseButton b) {
  switch (b) {
    case MouseButton::Left: return 0;
    case MouseButton::Middle: return 1;
    case MouseButton::Right: return 2;
    default: return 3;
  }
}

}  // namespace

PtyTerminal::PtyTerminal(const PtyOptions& options)
    : rows_(options.rows), cols_(options.cols), answersHeld_(options.answersHeld) {
  if (options.argv.empty()) throw std::runtime_error("PtyTerminal: no program given");

  // Everything the child needs is built before the fork: after it, only
  // async-signal-safe calls until exec.
  std::vector<std::string> envStrings;
  // An inherited variable that the options set as well is left out, so the child's environment
  // does not hold the name twice with two values.
  auto overridden = [&](std::string_view entry) {
    std::string_view name = entry.substr(0, entry.find('='));
    // What would tell the program of the terminal the tests run in, not of this one.
    if (name == "TERM" || name == "COLORTERM" || name == "LINES" || name == "COLUMNS" || name == "XTERM_VERSION")
      return true;
    return std::any_of(options.environment.begin(), options.environment.end(),
                       [&](const auto& kv) { return kv.first == name; });
  };
  for (char** e = environ; *e; ++e)
    if (!overridden(*e)) envStrings.emplace_back(*e);
  bool termGiven = std::any_of(options.environment.begin(), options.environment.end(),
                               [](const auto& kv) { return kv.first == "TERM"; });
  if (!termGiven) envStrings.emplace_back("TERM=xterm-256color");
  for (const auto& [k, v] : options.environment) envStrings.push_back(k + "=" + v);
  // The pointers are taken only once envStrings is complete: a later push_back could move the
  // strings and leave them dangling.
  std::vector<char*> envp;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStrings = options.argv;
  std::vector<char*> argv;
  for (auto& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);
  const char* dir = options.workingDirectory.empty() ? nullptr : options.workingDirectory.c_str();

  // The size is set as the terminal is created, so the program finds the right one at its very
  // first query.
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows_);
  ws.ws_col = static_cast<unsigned short>(cols_);
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) throw std::runtime_error(std::string("forkpty failed: ") + std::strerror(errno));
  if (pid == 0) {
    // A blocked signal mask and ignored signals survive exec; without this reset the program would
    // inherit those of the test runner.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    // The calls for SIGKILL and SIGSTOP fail, which does no harm, so the results are not looked
    // at.
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
    // A failed start shows up as an exit code: 126 for the directory, 127 for the program.
    if (dir && chdir(dir) != 0) _exit(126);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  pid_ = pid;
  master_ = master;
  // Pump reads until EAGAIN and Send pumps when a write would block; on a blocking descriptor both
  // could hang.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  // Keeps programs started later from inheriting this end, which would hold the terminal open
  // after it is closed here.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  pidFd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));  // -1 on old kernels: exit is then polled

  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &PtyTerminal::OnOutput, this);
  screen_ = vterm_obtain_screen(vt_);
  // Static because libvterm keeps the pointer to the table rather than a copy.
  static const VTermScreenCallbacks kCallbacks = [] {
    VTermScreenCallbacks c{};
    c.settermprop = &PtyTerminal::OnTermProp;
    c.movecursor = &PtyTerminal::OnMoveCursor;
    return c;
  }();
  vterm_screen_set_callbacks(screen_, &kCallbacks, this);
  // Without this the screen layer keeps no separate buffer for programs that switch to the
  // alternate screen.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

PtyTerminal::~PtyTerminal() {
  // Once exit_ is set the process has been reaped and its number may belong to another, so it must
  // not be signalled.
  if (!exit_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    // The program may be stopped; SIGKILL ends it anyway.
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (pidFd_ >= 0) close(pidFd_);
  if (master_ >= 0) close(master_);
  // Frees the screen as well, which belongs to the VTerm.
  if (vt_) vterm_free(vt_);
}

int PtyTerminal::OnTermProp(VTermProp prop, VTermValue* value, void* user) {
  auto* self = static_cast<PtyTerminal*>(user);
  if (prop == VTERM_PROP_ALTSCREEN) self->altScreen_ = value->boolean != 0;
  if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible_ = value->boolean != 0;
  return 1;
}

int PtyTerminal::OnMoveCursor(VTermPos pos, VTermPos, int visible, void* user) {
  auto* self = static_cast<PtyTerminal*>(user);
  self->cursor_ = pos;
  self->cursorVisible_ = visible != 0;
  return 1;
}

void PtyTerminal::OnOutput(const char* bytes, size_t len, void* user) {
  // The terminal's answers to the program's queries; sent once libvterm is done
  // with the input that asked.
  static_cast<PtyTerminal*>(user)->replies_.append(bytes, len);
}

void PtyTerminal::SendHeldAnswers() {
  // Takes in queries still waiting in the pty first, so that their answers go out too.
  Pump(0);
  std::string replies = std::move(replies_);
  replies_.clear();
  Send(replies);
}

// Returns when all bytes are written or the terminal fails. A write may take only part of them, so
// the rest is tried again; there is no time limit while the program leaves its input unread.
void PtyTerminal::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      // The program is not reading: keep its output flowing meanwhile.
      Pump(0);
      pollfd p{master_, POLLOUT, 0};
      poll(&p, 1, 10);
    } else {
      return;  // the program is gone
    }
  }
}

// The sequences xterm sends in its normal cursor key mode, whatever mode the program has asked
// for.
std::string PtyTerminal::KeyBytes(PtyKey key) {
  switch (key) {
    case PtyKey::Enter: return "\r";
    case PtyKey::Escape: return "\x1b";
    case PtyKey::Tab: return "\t";
    case PtyKey::ShiftTab: return "\x1b[Z";
    case PtyKey::Backspace: return "\x7f";
    case PtyKey::Up: return "\x1b[A";
    case PtyKey::Down: return "\x1b[B";
    case PtyKey::Right: return "\x1b[C";
    case PtyKey::Left: return "\x1b[D";
    case PtyKey::Home: return "\x1b[H";
    case PtyKey::End: return "\x1b[F";
    case PtyKey::PageUp: return "\x1b[5~";
    case PtyKey::PageDown: return "\x1b[6~";
    case PtyKey::Insert: return "\x1b[2~";
    case PtyKey::Delete: return "\x1b[3~";
    case PtyKey::F1: return "\x1bOP";
    case PtyKey::F2: return "\x1bOQ";
    case PtyKey::F3: return "\x1bOR";
    case PtyKey::F4: return "\x1bOS";
    case PtyKey::F5: return "\x1b[15~";
    case PtyKey::F6: return "\x1b[17~";
    case PtyKey::F7: return "\x1b[18~";
    case PtyKey::F8: return "\x1b[19~";
    case PtyKey::F9: return "\x1b[20~";
    case PtyKey::F10: return "\x1b[21~";
    case PtyKey::F11: return "\x1b[23~";
    case PtyKey::F12: return "\x1b[24~";
  }
  return {};
}

void PtyTerminal::SendKey(PtyKey key) { Send(KeyBytes(key)); }

void PtyTerminal::SendCtrl(char letter) {
  // Maps a letter of either case to its control code: 'c' and 'C' both give 3.
  char c = static_cast<char>(letter >= 'a' && letter <= 'z' ? letter - 'a' + 1 : letter - 'A' + 1);
  Send(std::string_view(&c, 1));
}

// Builds an SGR mouse report, with the column before the row: a left press at row 5, column 10 is
// ESC [<0;10;5M. A final m instead of M marks a release.
void PtyTerminal::Mouse(int code, int row, int col, bool release) {
  Send("\x1b[<" + std::to_string(code) + ";" + std::to_string(col) + ";" + std::to_string(row) +
       (release ? "m" : "M"));
}

void PtyTerminal::MousePress(int row, int col, MouseButton button) { Mouse(SgrButton(button), row, col, false); }

void PtyTerminal::MouseRelease(int row, int col, MouseButton button) { Mouse(SgrButton(button), row, col, true); }

// Adding 32 marks motion: 32 is a drag with the left button, 35 a move with none held.
void PtyTerminal::MouseMove(int row, int col, MouseButton held) { Mouse(32 + SgrButton(held), row, col, false); }

void PtyTerminal::MouseClick(int row, int col, MouseButton button) {
  MousePress(row, col, button);
  MouseRelease(row, col, button);
}

void PtyTerminal::MouseDrag(int fromRow, int fromCol, int toRow, int toCol, MouseButton button) {
  MousePress(fromRow, fromCol, button);
  // One move per cell along the longer axis, the other axis following by integer division: from
  // (1,1) to (3,5) the rows are 1, 2, 2, 3. A drag to its own start has no steps, so nothing
  // divides by zero.
  int steps = std::max(std::abs(toRow - fromRow), std::abs(toCol - fromCol));
  for (int i = 1; i <= steps; ++i)
    MouseMove(fromRow + (toRow - fromRow) * i / steps, fromCol + (toCol - fromCol) * i / steps, button);
  MouseRelease(toRow, toCol, button);
}

void PtyTerminal::MouseWheel(int row, int col, int steps) {
  // Negative steps turn the wheel up (64), positive ones down (65); a wheel turn has no release.
  for (int i = 0; i < std::abs(steps); ++i) Mouse(steps < 0 ? 64 : 65, row, col, false);
}

void PtyTerminal::Resize(int rows, int cols) {
  // Output already written was meant for the old size, so it is laid out before the size changes.
  Pump(0);
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  // Tells the kernel the new size, which sends SIGWINCH to the foreground process group. The
  // emulator has its new size by then, ready for the redraw.
  ioctl(master_, TIOCSWINSZ, &ws);
}

// Waits up to the timeout for the first bytes only, then takes all there is without waiting. True
// means that something was read; false means silence, a failed poll or the end of the output.
bool PtyTerminal::Pump(double timeoutSeconds) {
  if (eof_) return false;
  if (timeoutSeconds > 0) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, Millis(timeoutSeconds)) <= 0) return false;
  }
  bool got = false;
  char buf[16384];
  for (;;) {
    ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) {
      raw_.append(buf, static_cast<size_t>(n));
      unfinished_.append(buf, static_cast<size_t>(n));
      size_t whole = WholeCharacters(unfinished_);
      vterm_input_write(vt_, unfinished_.data(), whole);
      unfinished_.erase(0, whole);
      got = true;
      if (!replies_.empty() && !answersHeld_) {
        // The answers are moved out before sending, since Send may call Pump again, which would
        // otherwise send the same ones twice.
        std::string replies = std::move(replies_);
        replies_.clear();
        Send(replies);
      }
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // EIO: every holder of the other end has closed it.
      if (n == 0 || (n < 0 && errno != EAGAIN)) eof_ = true;
      break;
    }
  }
  return got;
}

// Tests the condition at least once, even with a timeout of 0, and again after each wake-up by
// output, exit or timeout.
bool PtyTerminal::WaitFor(const std::function<bool()>& condition, double timeoutSeconds) {
  double deadline = Now() + timeoutSeconds;
  for (;;) {
    Pump(0);
    if (condition()) return true;
    double left = deadline - Now();
    if (left <= 0) return false;
    CheckExit();
    // Tested once more because CheckExit may just have set exit_, which the condition may depend
    // on.
    if (eof_ && exit_) return condition();  // nothing more can happen
    pollfd p[2];
    nfds_t n = 0;
    // A descriptor that is finished is left out: it would stay ready, and the loop would spin
    // until the deadline.
    if (!eof_) p[n++] = {master_, POLLIN, 0};
    if (pidFd_ >= 0 && !exit_) p[n++] = {pidFd_, POLLIN, 0};
    int timeout = Millis(left);
    if (!exit_ && pidFd_ < 0) timeout = std::min(timeout, 10);  // no pidfd: look at the child now and then
    poll(p, n, timeout);
  }
}

bool PtyTerminal::WaitForText(std::string_view text, double timeoutSeconds) {
  return WaitFor([&] { return ScreenContains(text); }, timeoutSeconds);
}

void PtyTerminal::WaitQuiet(double quietSeconds, double timeoutSeconds) {
  // Each arrival of output starts the quiet time anew. The deadline is looked at only between
  // pumps, so the call can overrun it by up to quietSeconds.
  double deadline = Now() + timeoutSeconds;
  while (Now() < deadline && Pump(quietSeconds)) {
  }
}

bool PtyTerminal::CheckExit() {
  if (exit_) return true;
  int status = 0;
  // Does not block, and reaps the child if it has ended; a second waitpid would fail, hence the
  // result kept in exit_.
  pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r != pid_) return false;
  if (!WIFEXITED(status) && !WIFSIGNALED(status)) return false;
  PtyExit e;
  e.signaled = WIFSIGNALED(status);
  e.code = e.signaled ? 0 : WEXITSTATUS(status);
  e.signal = e.signaled ? WTERMSIG(status) : 0;
  exit_ = e;
  return true;
}

void PtyTerminal::Kill(int signal) {
  // A reaped process number may have been given to another process.
  if (!exit_) kill(pid_, signal);
}

std::optional<PtyExit> PtyTerminal::WaitExit(double timeoutSeconds) {
  WaitFor([&] { return CheckExit(); }, timeoutSeconds);
  if (exit_) {
    // What the program wrote last is still in the pty.
    while (Pump(0)) {
    }
  }
  return exit_;
}

std::u32string PtyTerminal::Text32(int row) const {
  std::u32string s;
  // A row off the screen reads as empty text, so searches in it simply find nothing.
  if (row < 1 || row > rows_) return s;
  for (int col = 0; col < cols_; ++col) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col}, &cell);
    // A wide character takes two cells but appears once, so the text can be shorter than the
    // screen is wide.
    if (cell.chars[0] == 0xFFFFFFFFu) continue;  // right half of a wide character
    // Cells without a character become spaces, which keeps the later text in its column.
    if (cell.chars[0] == 0) {
      s += U' ';
      continue;
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i) s += static_cast<char32_t>(cell.chars[i]);
  }
  return s;
}

std::string PtyTerminal::Text(int row) const {
  std::string out;
  for (char32_t c : Text32(row)) AppendUtf8(c, out);
  return out;
}

std::string PtyTerminal::Screen() const {
  std::string out;
  for (int r = 1; r <= rows_; ++r) {
    out += Text(r);
    out += '\n';
  }
  return out;
}

// Looks at one row at a time, so text that wraps onto the next row is not found.
bool PtyTerminal::ScreenContains(std::string_view text) const {
  for (int r = 1; r <= rows_; ++r)
    if (Text(r).find(text) != std::string::npos) return true;
  return false;
}

namespace {

int PcColourOf(const VTermColor& colour, PtyRgb rgb) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    int i = colour.indexed.idx;
    // The terminal's bit 0 is red and bit 2 blue, the PC's the other way round, so the two are
    // swapped: 1 (red) becomes 4, and 11 (bright yellow) becomes 14.
    if (i < 16) return ((i & 1) << 2) | (i & 2) | ((i & 4) >> 2) | (i & 8);
    // xterm's shades of the fixed entries, which other terminals share
    // (libvterm's own differ).
    static constexpr uint8_t kLevels[6] = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};
    if (i >= 232) {
      auto v = static_cast<uint8_t>(8 + 10 * (i - 232));
      rgb = {v, v, v};
    } else {
      // Takes the 6x6x6 cube index apart: 145 - 16 = 129 gives 3, 3, 3, so AF AF AF, which the
      // match below takes as PC colour 7.
      rgb = {kLevels[(i - 16) / 36], kLevels[(i - 16) / 6 % 6], kLevels[(i - 16) % 6]};
    }
  }
  static constexpr PtyRgb kVga[16] = {
      {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
      {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
      {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
      {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
  };
  // The tolerance lets the cube's 5F pass for 55 (10 apart) and AF for AA (5 apart). PC levels lie
  // 55 hex apart, so no shade fits two entries.
  auto near = [](int a, int b) { return a - b <= 12 && b - a <= 12; };
  for (int pc = 0; pc < 16; ++pc)
    if (near(rgb.r, kVga[pc].r) && near(rgb.g, kVga[pc].g) && near(rgb.b, kVga[pc].b)) return pc;
  return -1;
}

}  // namespace

PtyCell PtyTerminal::Cell(int row, int col) const {
  PtyCell c;
  // A position off the screen gives the cell as PtyCell initialises it.
  if (row < 1 || row > rows_ || col < 1 || col > cols_) return c;
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  if (cell.chars[0] == 0) {
    c.glyph.push_back(U' ');
  } else if (cell.chars[0] != 0xFFFFFFFFu) {
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i) c.glyph += static_cast<char32_t>(cell.chars[i]);
  }
  c.fg = cell.fg;
  c.bg = cell.bg;
  c.defaultFg = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg);
  c.defaultBg = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
  if (VTERM_COLOR_IS_INDEXED(&cell.fg) && !c.defaultFg) c.fgIndex = cell.fg.indexed.idx;
  if (VTERM_COLOR_IS_INDEXED(&cell.bg) && !c.defaultBg) c.bgIndex = cell.bg.indexed.idx;
  // Converted as copies, because the conversion overwrites the colour and PcColourOf must still
  // see whether it was default or indexed.
  VTermColor fg = cell.fg, bg = cell.bg;
  vterm_screen_convert_color_to_rgb(screen_, &fg);
  vterm_screen_convert_color_to_rgb(screen_, &bg);
  c.fgRgb = {fg.rgb.red, fg.rgb.green, fg.rgb.blue};
  c.bgRgb = {bg.rgb.red, bg.rgb.green, bg.rgb.blue};
  c.fgPc = PcColourOf(cell.fg, c.fgRgb);
  c.bgPc = PcColourOf(cell.bg, c.bgRgb);
  c.bold = cell.attrs.bold;
  c.blink = cell.attrs.blink;
  c.reverse = cell.attrs.reverse;
  return c;
}

std::pair<int, int> PtyTerminal::CursorPos() const { return {cursor_.row + 1, cursor_.col + 1}; }

}  // namespace tw
