#include "host/TerminalModes.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <variant>

#include "host/TerminalInput.h"

namespace tw {

namespace {

// Kitty keyboard flags: disambiguate, event types, alternate keys, all keys as
// escape codes, associated text. All keys as escape codes is what makes a
// lone Alt press and release visible.
constexpr const char* kPushKeyboardFlags = "\x1b[>31u";
constexpr const char* kPopKeyboardFlags = "\x1b[<u";

constexpr const char* kEnterModes =
    "\x1b[?1049h"  // alternate screen
    "\x1b[?25l"    // cursor hidden
    "\x1b[?7l"     // autowrap off
    "\x1b[?1000h\x1b[?1002h\x1b[?1006h"  // mouse: press/release, drag, SGR coordinates
    "\x1b[?2004h";                       // bracketed paste: a paste is told from typing
// xterm's Meta (Alt) as Esc before the key rather than the eighth bit set on
// it; the mode as it was is saved first and put back on leaving (XTSAVE,
// XTRESTORE). Not for the Linux console, whose Alt sends Esc anyway.
constexpr const char* kEnterMetaMode = "\x1b[?1036s\x1b[?1036h";
constexpr const char* kLeaveMetaMode = "\x1b[?1036r";
constexpr const char* kLeaveModes =
    "\x1b[?2004l"
    "\x1b[?1006l\x1b[?1002l\x1b[?1000l"
    "\x1b[0m\x1b[H\x1b[2J"  // cleared (terminals without an alternate screen)
    "\x1b[?7h"
    "\x1b[?1049l"
    "\x1b[?25h";
constexpr const char* kQueryKeyboardProtocol = "\x1b[?u\x1b[c";
// Whether left and right margins (DECLRMM) are known, asked before the device
// attributes so the reply comes first; the Linux console is not asked, as it
// would show the query's last byte.
// Then whether Meta now sends Esc, and the colours: a 24-bit colour set and
// read back (DECRQSS), palette entry 255 read (OSC 4), the SGR state reset.
constexpr const char* kQueryKeyboardAndMargins =
    "\x1b[?u\x1b[?69$p\x1b[?1036$p"
    "\x1b[38;2;1;2;3m\x1bP$qm\x1b\\\x1b[0m\x1b]4;255;?\x1b\\"
    "\x1b[c";

// How long leaving waits for the answers to the start-up queries: a
// terminal over a slow link may still be sending them.
constexpr auto kAnswerWait = std::chrono::milliseconds(200);

// What a fatal signal's handler and exit() need to put the terminal back. It
// is the one piece of process-wide state here: a handler can reach nothing
// else. Only one claim holds it at a time.
struct RestoreState {
  std::atomic<bool> owned{false};
  std::atomic<bool> active{false};  // the terminal is in the modes now
  int inFd = 0;
  int outFd = 1;
  termios saved{};
  // The restore bytes, double-buffered so a handler never sees a half-written copy.
  char restore[2][160] = {};
  size_t restoreLength[2] = {};
  std::atomic<int> restoreIndex{0};
  std::atomic<bool> atExitRegistered{false};
};
constinit RestoreState restoreState;

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, 1000) <= 0) return;
    } else {
      return;  // terminal gone: nothing more to do with it
    }
  }
}

// A program that calls exit() without stopping the host still leaves the
// terminal usable.
void RestoreAtExit() { TerminalModes::RestoreFromHandler(); }

}  // namespace

void TerminalModes::RestoreFromHandler() {
  if (!restoreState.active.exchange(false)) return;
  int i = restoreState.restoreIndex.load();
  WriteAll(restoreState.outFd, restoreState.restore[i], restoreState.restoreLength[i]);
  tcsetattr(restoreState.inFd, TCSANOW, &restoreState.saved);
}

void TerminalModes::Claim(int inFd, int outFd) {
  if (claimed_) return;
  bool expected = false;
  if (!restoreState.owned.compare_exchange_strong(expected, true))
    throw std::runtime_error("The terminal is already in use by another part of Tarnwick.");
  termios saved{};
  if (tcgetattr(inFd, &saved) != 0) {
    int e = errno;
    restoreState.owned = false;
    throw std::runtime_error(std::string("Cannot read the terminal settings: ") + std::strerror(e));
  }
  std::lock_guard<std::mutex> lock(mutex_);
  inFd_ = inFd;
  outFd_ = outFd;
  saved_ = saved;
  raw_ = saved_;
  // Raw input with ISIG off, so Ctrl+C and Ctrl+Z arrive as bytes; reads never wait.
  raw_.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw_.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw_.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw_.c_cflag |= CS8;
  raw_.c_cc[VMIN] = 0;
  raw_.c_cc[VTIME] = 0;

  restoreState.inFd = inFd_;
  restoreState.outFd = outFd_;
  restoreState.saved = saved_;
  if (!restoreState.atExitRegistered.exchange(true)) std::atexit(RestoreAtExit);
  claimed_ = true;
}

void TerminalModes::Release() {
  if (!claimed_) return;
  Leave();
  restoreState.owned = false;
  claimed_ = false;
}

std::string TerminalModes::LeaveBytes() const {
  std::string bytes = keyboardProtocolPushed_ ? kPopKeyboardFlags : "";
  if (!linuxTerm_) bytes += kLeaveMetaMode;
  bytes += kLeaveModes;
  return bytes;
}

void TerminalModes::UpdateRestoreBytes() {
  std::string bytes = LeaveBytes();
  int next = 1 - restoreState.restoreIndex.load();
  size_t n = std::min(bytes.size(), sizeof restoreState.restore[next]);
  std::memcpy(restoreState.restore[next], bytes.data(), n);
  restoreState.restoreLength[next] = n;
  restoreState.restoreIndex.store(next);
}

bool TerminalModes::Enter() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (entered_) return false;
  std::string bytes = kEnterModes;
  if (!linuxTerm_) bytes += kEnterMetaMode;
  if (keyboardProtocolKnown_) {
    bytes += kPushKeyboardFlags;
    keyboardProtocolPushed_ = true;
  }
  UpdateRestoreBytes();
  restoreState.active = true;
  tcsetattr(inFd_, TCSANOW, &raw_);
  WriteLocked(bytes);
  entered_ = true;
  return true;
}

bool TerminalModes::DropAnswersOnTheirWay() {
  if (!answersAwaited_) return false;
  const auto deadline = std::chrono::steady_clock::now() + kAnswerWait;
  // Read as the host reads input, so an answer split between reads is seen.
  TerminalInput answers;
  while (answersAwaited_) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    // A short wait: the host may take the last answer first and say so.
    pollfd p{inFd_, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 10)));
    if (r < 0 && errno != EINTR) break;
    if (r <= 0) continue;
    if (!(p.revents & POLLIN)) break;  // hung up
    char buf[256];
    ssize_t n = read(inFd_, buf, sizeof buf);
    if (n <= 0) {
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      break;
    }
    answers.Feed(std::string_view(buf, static_cast<size_t>(n)), 0);
    for (const InputEvent& e : answers.TakeEvents())
      if (std::holds_alternative<DeviceAttributesReply>(e)) answersAwaited_ = false;
  }
  return answersAwaited_.exchange(false);
}

void TerminalModes::Leave() {
  if (!entered_) return;
  bool stillOut = DropAnswersOnTheirWay();
  std::lock_guard<std::mutex> lock(mutex_);
  if (!entered_) return;
  WriteLocked(LeaveBytes());
  tcsetattr(inFd_, TCSADRAIN, &saved_);
  if (stillOut) tcflush(inFd_, TCIFLUSH);  // whatever part of them came
  restoreState.active = false;
  keyboardProtocolPushed_ = false;
  entered_ = false;
}

bool TerminalModes::InModes() const { return restoreState.active.load(); }

void TerminalModes::EnterAgain() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    entered_ = false;
    keyboardProtocolPushed_ = false;
  }
  Enter();
}

void TerminalModes::ReapplyRaw() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (entered_) tcsetattr(inFd_, TCSANOW, &raw_);
}

void TerminalModes::KeyboardProtocolAnswered() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (keyboardProtocolKnown_) return;
  keyboardProtocolKnown_ = true;
  if (entered_ && !keyboardProtocolPushed_) {
    keyboardProtocolPushed_ = true;
    UpdateRestoreBytes();
    WriteLocked(kPushKeyboardFlags);
  }
}

void TerminalModes::WriteQueries() {
  answersAwaited_ = true;
  Write(linuxTerm_ ? kQueryKeyboardProtocol : kQueryKeyboardAndMargins);
}

void TerminalModes::Write(std::string_view bytes) {
  if (bytes.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  WriteLocked(bytes);
}

void TerminalModes::WriteLocked(std::string_view bytes) { WriteAll(outFd_, bytes.data(), bytes.size()); }

std::unique_lock<std::mutex> TerminalModes::RestoreNow() {
  bool stillOut = InModes() && DropAnswersOnTheirWay();
  std::unique_lock<std::mutex> lock(mutex_);
  RestoreFromHandler();
  if (stillOut) tcflush(inFd_, TCIFLUSH);
  return lock;
}

}  // namespace tw
