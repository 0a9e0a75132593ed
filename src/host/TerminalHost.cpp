#include "host/TerminalHost.h"

#include <linux/tiocl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/Pc.h"

extern char** environ;

namespace tw {

namespace {

// A poll of a program spinning idle (FramePacer) waits on the input until
// input comes or the next moment the program must act: the next BIOS tick,
// when it has looked at the tick count within kTickWatch (a loop that checks a
// timeout among other things).
constexpr double kTickWatch = 0.25;
constexpr double kPastTick = 0.0002;
// While the program keeps changing the screen, frames are sent at most this
// often (FramePacer).
constexpr double kMinFrameInterval = 1.0 / 120.0;
constexpr double kMinBellInterval = 0.1;
// Tones this high are not heard; programs use them to silence the speaker.
constexpr double kHighestAudibleTone = 20000.0;

// GNU screen (4.x), while the program has mouse reporting on, keeps an ESC
// that ends what it read from the real terminal until the next byte comes,
// since a mouse report could follow: a lone Escape would wait for the next
// key. Screen passes a device control string through to the real terminal
// unread, so the host asks that terminal for its device attributes this
// often; the answer brings a held ESC with it.
constexpr double kScreenNudgeInterval = 0.1;
constexpr char kScreenNudge[] = "\x1bP\x1b[c\x1b\\";

// The terminal's answers to the start-up queries about these modes.
constexpr int kLeftRightMarginMode = 69;
constexpr int kMetaSendsEscapeMode = 1036;

double NowSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string TooSmallMessage(int rows, int cols) {
  return "Tarnwick needs a terminal of at least " + std::to_string(TerminalHost::kNeededCols) + " x " +
         std::to_string(TerminalHost::kNeededRows) + " (this one is " + std::to_string(cols) + " x " +
         std::to_string(rows) + "). Please enlarge the window.";
}

// Word-wraps text to lines of at most width characters (ASCII text).
std::vector<std::string> Wrap(const std::string& text, size_t width) {
  std::vector<std::string> lines;
  std::string line;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(pos, end - pos);
    pos = end + 1;
    while (word.size() > width) {  // a word longer than a line is cut
      if (!line.empty()) lines.push_back(std::move(line));
      line.clear();
      lines.push_back(word.substr(0, width));
      word.erase(0, width);
    }
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(std::move(line));
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

TerminalHost::TerminalHost(const TerminalEnvironment& env)
    : modes_(env.term == "linux"),
      renderer_(ColourModeOf(env)),
      linuxTerm_(env.term == "linux"),
      gnuScreen_(InsideGnuScreen(env)),
      pacer_(kMinFrameInterval) {
  input_.SetEightBitMeta(!linuxTerm_ && IsXtermFamily(env));
  ReadSize();
}

TerminalHost::~TerminalHost() { Stop(); }

bool TerminalHost::IsTerminalUsable() { return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1; }

void TerminalHost::SetSpeakerAudible(bool audible) { speakerAudible_.store(audible); }

void TerminalHost::Start(TerminalSignals::LastWords lastWords) {
  if (started_) return;
  if (!IsTerminalUsable())
    throw std::runtime_error("Tarnwick needs a terminal: standard input and standard output must both be a terminal.");
  modes_.Claim(inFd_, outFd_);
  signals_.Take();  // news from before this start is no news

  if (linuxTerm_) {
    char arg = TIOCL_GETSHIFTSTATE;
    linuxConsole_ = ioctl(inFd_, TIOCLINUX, &arg) == 0;
  }

  try {
    signals_.Start(std::move(lastWords));
  } catch (...) {
    modes_.Release();
    throw;
  }
  started_ = true;
  Enter();
  modes_.WriteQueries();
  ReadSize();
  tooSmall_ = rows_ < kNeededRows || cols_ < kNeededCols;
  if (tooSmall_) ShowTooSmall();
}

void TerminalHost::Stop() {
  if (!started_) return;
  modes_.Leave();
  signals_.Stop();
  modes_.Release();
  started_ = false;
}

void TerminalHost::Enter() {
  if (!modes_.Enter()) return;
  renderer_.FullRepaint();
  repaintPending_ = true;
}

void TerminalHost::ReadSize() {
  winsize ws{};
  if (ioctl(outFd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows_ = ws.ws_row;
    cols_ = ws.ws_col;
  } else {
    // A terminal that does not say its size is taken to be large enough.
    rows_ = kNeededRows;
    cols_ = kNeededCols;
  }
}

void TerminalHost::ApplySize() {
  ReadSize();
  tooSmall_ = rows_ < kNeededRows || cols_ < kNeededCols;
  if (tooSmall_) {
    ShowTooSmall();
  } else {
    // Terminals may reflow or clear on a resize: draw everything again.
    renderer_.FullRepaint();
    repaintPending_ = true;
  }
}

void TerminalHost::ShowTooSmall() {
  if (!modes_.Entered()) return;
  size_t width = static_cast<size_t>(std::max(1, cols_ > 4 ? cols_ - 4 : cols_));
  std::vector<std::string> lines = Wrap(TooSmallMessage(rows_, cols_), width);
  std::string out = "\x1b[?25l\x1b[0m\x1b[H\x1b[2J";
  int top = std::max(0, (rows_ - static_cast<int>(lines.size())) / 2);
  for (size_t i = 0; i < lines.size() && top + static_cast<int>(i) < rows_; ++i) {
    int left = std::max(0, (cols_ - static_cast<int>(lines[i].size())) / 2);
    out += "\x1b[" + std::to_string(top + static_cast<int>(i) + 1) + ";" + std::to_string(left + 1) + "H";
    out += lines[i];
  }
  Write(out);
  renderer_.FullRepaint();
}

void TerminalHost::Write(const std::string& bytes) {
  modes_.Write(bytes);
}

void TerminalHost::HandleSignalNews() {
  TerminalSignals::News news = signals_.Take();
  if (news.continued) {
    if (!modes_.InModes()) {
      // Stopped with the terminal given back (SIGTSTP): take it again.
      modes_.EnterAgain();
      renderer_.FullRepaint();
      repaintPending_ = true;
    } else if (modes_.Entered()) {
      // Stopped from outside: whatever ran meanwhile may have changed the modes.
      modes_.ReapplyRaw();
      renderer_.FullRepaint();
      repaintPending_ = true;
    }
    news.resized = true;
  }
  if (news.resized) ApplySize();
}

double TerminalHost::WaitLimit(double now, double untilTick) const {
  double wait = -1;  // none: until input comes
  auto until = [&wait](double w) { wait = wait < 0 ? std::max(w, 0.0) : std::min(wait, std::max(w, 0.0)); };
  if (lastTickRead_ >= 0 && now - lastTickRead_ < kTickWatch) until(untilTick + kPastTick);
  if (input_.HasPending()) until(input_.Deadline() - now);
  if (double due = keysAndMouse_.NextDue(now); due >= 0) until(due - now);
  if (gnuScreen_ && modes_.Entered()) until(lastNudge_ + kScreenNudgeInterval - now);
  return wait;
}

bool TerminalHost::ReadInput(double now, double untilTick) {
  if (pacer_.Waiting()) {
    double wait = WaitLimit(now, untilTick);
    // The signal thread wakes the wait when a resize or a continue needs the program's thread.
    pollfd p[2] = {{inFd_, POLLIN, 0}, {signals_.WakeFd(), POLLIN, 0}};
    timespec ts{static_cast<time_t>(wait), static_cast<long>((wait - std::floor(wait)) * 1e9)};
    int r = ppoll(p, 2, wait < 0 ? nullptr : &ts, nullptr);
    if (r <= 0) return false;
    if (!(p[0].revents & POLLIN)) {
      if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) signals_.EndForHangUp();  // the terminal is gone
      return false;
    }
  }
  char buf[4096];
  bool got = false;
  for (int i = 0; i < 8; ++i) {
    ssize_t n = read(inFd_, buf, sizeof buf);
    if (n > 0) {
      input_.Feed(std::string_view(buf, static_cast<size_t>(n)), NowSeconds());
      got = true;
      if (static_cast<size_t>(n) < sizeof buf) break;
    } else {
      if (n < 0 && errno == EIO) signals_.EndForHangUp();
      break;
    }
  }
  return got;
}

void TerminalHost::DeliverOthers(Pc& pc, bool& delivered) {
  while (!queued_.empty()) {
    InputEvent& event = queued_.front();
    if (auto* alt = std::get_if<AltHeld>(&event)) {
      pc.keyboard.SetAltHeld(alt->held && !tooSmall_);
    } else if (std::holds_alternative<Suspend>(event)) {
      queued_.pop_front();
      delivered = true;
      SuspendSelf(pc);
      continue;
    } else if (auto* mode = std::get_if<ModeReport>(&event)) {
      if (mode->mode == kLeftRightMarginMode) renderer_.SetLeftRightMargins(mode->Supported());
      // Meta sends Esc now, so a character with the eighth bit is a typed one.
      if (mode->mode == kMetaSendsEscapeMode && (mode->value == 1 || mode->value == 3)) input_.SetEightBitMeta(false);
    } else if (auto* reply = std::get_if<ControlString>(&event)) {
      OnControlString(*reply);
    } else if (std::holds_alternative<KeyboardProtocolReply>(event)) {
      modes_.KeyboardProtocolAnswered();
    } else if (std::holds_alternative<DeviceAttributesReply>(event)) {
      modes_.QueriesAnswered();
    }
    queued_.pop_front();
    delivered = true;
  }
}

// Keys and the rest travel apart: mouse buttons (a release that a menu waits
// for), Alt and the terminal's replies are never held up behind keys that
// wait for room in the PC's buffer.
bool TerminalHost::Deliver(Pc& pc, double now) {
  bool delivered = false;
  for (InputEvent& event : input_.TakeEvents()) {
    if (auto* key = std::get_if<KeyEvent>(&event)) {
      // Under the size message nothing beneath may take keys or clicks: they
      // are dropped, as they were made at a screen the user could not see.
      if (!tooSmall_) keysAndMouse_.AddKey(pc.keyboard, *key, now);
    } else if (auto* mouse = std::get_if<MouseEvent>(&event)) {
      if (tooSmall_) continue;
      MouseEvent e = *mouse;
      e.row = std::clamp(e.row, 1, VideoMemory::kRows);
      e.col = std::clamp(e.col, 1, VideoMemory::kColumns);
      keysAndMouse_.AddMouse(e);
    } else if (auto* bracket = std::get_if<PasteBracket>(&event)) {
      // In its place among the keys: what it marks is one paste.
      keysAndMouse_.PasteMark(bracket->start, now);
    } else {
      queued_.push_back(std::move(event));
    }
  }
  if (tooSmall_) keysAndMouse_.Clear();
  delivered = keysAndMouse_.Deliver(pc.keyboard, pc.mouse, now);
  DeliverOthers(pc, delivered);
  return delivered;
}

void TerminalHost::OnControlString(const ControlString& reply) {
  if (linuxTerm_) return;
  ColourMode proven = reply.kind == 'P' ? ColourModeFromStatusReport(reply.body)
                                        : ColourModeFromPaletteReport(reply.body);
  // Only ever more colours: the answers come one by one, in any order.
  auto rank = [](ColourMode m) { return m == ColourMode::Direct ? 2 : m == ColourMode::Indexed256 ? 1 : 0; };
  if (rank(proven) > rank(renderer_.Mode())) {
    renderer_.SetColourMode(proven);
    repaintPending_ = true;
  }
}

void TerminalHost::CheckConsoleAlt(Pc& pc) {
  char arg = TIOCL_GETSHIFTSTATE;
  if (ioctl(inFd_, TIOCLINUX, &arg) != 0) return;
  bool alt = (static_cast<unsigned char>(arg) & 0x08) != 0;  // bit KG_ALT
  if (alt == consoleAlt_) return;
  consoleAlt_ = alt;
  pc.keyboard.SetAltHeld(alt);
}

void TerminalHost::SuspendSelf(Pc& pc) {
  // Without the terminal there is nothing to hand back: stopping would only freeze the process.
  if (!started_) return;
  // Nobody would continue it: a beep, and the program carries on.
  if (!ShellCanContinue()) {
    Bell();
    return;
  }
  modes_.Leave();
  signals_.StopProcess();
  // Running again (SIGCONT).
  Enter();
  ApplySize();
  if (!tooSmall_) Draw(pc, NowSeconds());
}

void TerminalHost::Attach(Pc& pc) {
  if (attachedPc_ == &pc) return;
  attachedPc_ = &pc;
  // The terminal reports the mouse, so the PC has a mouse driver.
  pc.mouse.SetInstalled(true);
  pc.dos.SetMouseVector(true);
  speakerSubscription_ = pc.speaker.AddListener([this](double, SpeakerState s) { OnSpeaker(s.on, s.frequency); });
}

void TerminalHost::OnSpeaker(bool on, double frequency) {
  bool audibleTone = on && frequency < kHighestAudibleTone;
  bool rising = audibleTone && !speakerOn_;
  speakerOn_ = audibleTone;
  if (rising && !speakerAudible_.load()) Bell();
}

void TerminalHost::Draw(Pc& pc, double now) {
  std::string frame = renderer_.Render(pc.video, pc.video.TakeScrolls());
  Write(frame);
  shownGeneration_ = pc.video.Generation();
  repaintPending_ = false;
  pacer_.Drawn(now);
}

void TerminalHost::Poll(Pc& pc) {
  if (!started_) return;
  Attach(pc);
  HandleSignalNews();
  double now = NowSeconds();
  if (pc.PollReadsTicks()) lastTickRead_ = now;
  double clockNow = pc.clock.Now();
  double untilTick = (std::floor(clockNow * kTickHz) + 1) / kTickHz - clockNow;
  bool drawPending = modes_.Entered() && !tooSmall_ && (repaintPending_ || pc.video.Generation() != shownGeneration_);
  pacer_.Begin(pc.video.Generation());
  if (pacer_.DrawBeforeWait(drawPending)) Draw(pc, now);
  bool got = ReadInput(now, untilTick);
  NudgeScreen(NowSeconds());
  if (input_.HasPending()) input_.Flush(NowSeconds());
  got = Deliver(pc, NowSeconds()) || got;
  if (linuxConsole_ && !tooSmall_) CheckConsoleAlt(pc);
  now = NowSeconds();
  bool wantDraw = modes_.Entered() && !tooSmall_ && (repaintPending_ || pc.video.Generation() != shownGeneration_);
  // Not drawn now, so the screen is drawn whole later: the scrolls are no use.
  if (!modes_.Entered() || tooSmall_) pc.video.TakeScrolls();
  if (pacer_.DrawNow(wantDraw, now)) Draw(pc, now);
  bool spinning = pacer_.Spinning(now);
  // A program taking keys from the buffer is busy, not idle.
  size_t keysInBuffer = pc.keyboard.Count();
  bool tookKeys = keysInBuffer < keysAfterPoll_;
  keysAfterPoll_ = keysInBuffer;
  pacer_.End(pc.video.Generation(), got || tookKeys, spinning, NowSeconds());
}

void TerminalHost::FeedInput(Pc& pc, std::string_view bytes, double now) {
  Attach(pc);
  if (!bytes.empty()) input_.Feed(bytes, now);
  if (input_.HasPending()) input_.Flush(now);
  Deliver(pc, now);
}

void TerminalHost::NudgeScreen(double now) {
  if (!gnuScreen_ || !modes_.Entered() || now - lastNudge_ < kScreenNudgeInterval) return;
  lastNudge_ = now;
  modes_.WriteQuery(kScreenNudge);
}

void TerminalHost::Present(Pc& pc) {
  Attach(pc);
  if (!started_ || !modes_.Entered() || tooSmall_) return;
  Draw(pc, NowSeconds());
}

void TerminalHost::Bell() {
  if (!started_) return;
  double now = NowSeconds();
  if (lastBell_ >= 0 && now - lastBell_ < kMinBellInterval) return;
  lastBell_ = now;
  Write("\a");
}

int TerminalHost::RunShell(Pc& pc, const std::string& program, const std::string& banner) {
  bool wasEntered = modes_.Entered();
  modes_.Leave();
  std::string text = banner;
  if (!text.empty() && text.back() != '\n') text += '\n';
  Write(text);

  // As system() does: the interpreter gets Ctrl+C and Ctrl+\, not us; a Ctrl+Z
  // stops us with it.
  signals_.SetShellRunning(true);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, mask;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGTSTP);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&mask);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &mask);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::string path = program;
  char* argv[] = {path.data(), nullptr};
  pid_t pid = -1;
  // The interpreter starts in the PC's current directory; ours stays as it is.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, pc.dos.CurrentDirectory().c_str());
  int err = posix_spawnp(&pid, path.c_str(), &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);

  int result = -1;
  if (err != 0) {
    Write("Cannot run " + program + ": " + std::strerror(err) + "\n");
  } else {
    int status = 0;
    pid_t r;
    do {
      r = waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r == pid) {
      if (WIFEXITED(status)) result = WEXITSTATUS(status);
      else if (WIFSIGNALED(status)) result = 128 + WTERMSIG(status);
    }
  }

  signals_.SetShellRunning(false);
  if (wasEntered) {
    Enter();
    ApplySize();
    if (!tooSmall_) Draw(pc, NowSeconds());
  }
  return result;
}

}  // namespace tw
