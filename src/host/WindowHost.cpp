#include "host/WindowHost.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "host/SdlLibrary.h"
#include "platform/Pc.h"

extern char** environ;

namespace tw {

namespace {

// As on the terminal: a program spinning on the keyboard or the clock
// (FramePacer) is made to wait on the window's events, briefly at first, then
// up to the next tick.
constexpr double kIdleWait = 0.005;
constexpr int kIdlePollsBeforeLongWait = 400;
constexpr double kLongIdleWait = 0.06;  // past the next tick: the tick bounds it
// A program that has not looked at the tick count for this long waits for
// input only, not for the next tick: an idle window does not wake 18 times a
// second for a clock nobody reads.
constexpr double kTickWatch = 0.25;
constexpr double kSleepWait = 2.0;
// Between waits the window's events are taken in at most this often; a
// program that polls in a burst does not ask the display each time.
constexpr double kPumpInterval = 0.001;
// Keys after an Alt press wait this long: the program sees the held Alt alone
// and opens the menu bar before the key (Alt+F) reaches the buffer.
constexpr double kAltHold = 0.03;

double NowSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Seconds until the cursor or blink phase next changes.
double UntilPhaseChange(double now) {
  double period = vga::kCursorFrames / vga::kFrameHz;
  return (std::floor(now / period) + 1) * period - now;
}

bool OnPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// The user's terminal emulator: the system's choice, else $TERMINAL.
std::string TerminalEmulator() {
  if (OnPath("x-terminal-emulator")) return "x-terminal-emulator";
  if (const char* t = std::getenv("TERMINAL"); t && *t && OnPath(t)) return t;
  return "";
}

}  // namespace

Letterbox LetterboxFor(int width, int height) {
  Letterbox l;
  l.scale = std::max(1, std::min(width / vga::kWidth, height / vga::kHeight));
  l.x = (width - vga::kWidth * l.scale) / 2;
  l.y = (height - vga::kHeight * l.scale) / 2;
  return l;
}

WindowHost::WindowHost(VgaFont font, Options options) : font_(std::move(font)), options_(std::move(options)) {
  frame_.assign(static_cast<size_t>(vga::kWidth) * vga::kHeight, 0);
}

WindowHost::~WindowHost() { Stop(); }

bool WindowHost::DisplayAvailable() {
  for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* v = std::getenv(var); v && *v) return true;
  return false;
}

void WindowHost::Start() {
  if (window_) return;
  // Signals end the program as they do without a window; the desktop's screen
  // saver is not held off by an idle module player.
  Sdl().SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  Sdl().SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // The window's own surface, in the display's memory shared with the
  // program: only the cells that change are sent to the display, so a
  // blinking cursor costs a few pixels, not a frame through a 3D driver.
  Sdl().SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (Sdl().InitSubSystem(SDL_INIT_VIDEO) != 0)
    throw std::runtime_error(std::string("cannot open a window: ") + Sdl().GetError());
  videoStarted_ = true;
  int scale = std::max(1, options_.scale);
  SDL_Rect usable{};
  if (Sdl().GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0)
    while (scale > 1 && (vga::kWidth * scale > usable.w || vga::kHeight * scale > usable.h)) --scale;
  window_ = Sdl().CreateWindow("Tarnwick", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, vga::kWidth * scale,
                             vga::kHeight * scale, SDL_WINDOW_RESIZABLE);
  if (!window_ || !Sdl().GetWindowSurface(window_)) {
    std::string why = Sdl().GetError();
    Stop();
    throw std::runtime_error("cannot open a window: " + why);
  }
  Sdl().SetWindowMinimumSize(window_, vga::kWidth, vga::kHeight);
  Sdl().ShowCursor(SDL_DISABLE);  // the driver draws its own pointer
  SDL_DisplayMode mode{};
  if (Sdl().GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0)
    pacer_.SetInterval(1.0 / mode.refresh_rate);
  Sdl().StartTextInput();
  repaintPending_ = true;
}

void WindowHost::Stop() {
  if (window_) Sdl().DestroyWindow(window_);
  window_ = nullptr;
  shownSurface_ = nullptr;
  cellsValid_ = false;
  if (videoStarted_) Sdl().QuitSubSystem(SDL_INIT_VIDEO);
  videoStarted_ = false;
}

void WindowHost::Attach(Pc& pc) {
  if (attachedPc_ == &pc) return;
  attachedPc_ = &pc;
  pc.mouse.SetInstalled(true);
  pc.dos.SetMouseVector(true);
}

void WindowHost::ShowModuleName(const std::string& name) {
  if (window_) Sdl().SetWindowTitle(window_, name.empty() ? "Tarnwick" : ("Tarnwick \u2014 " + name).c_str());
}

SDL_Surface* WindowHost::Surface() const { return window_ ? Sdl().GetWindowSurface(window_) : nullptr; }

Letterbox WindowHost::Placement() const {
  int w = vga::kWidth, h = vga::kHeight;
  if (SDL_Surface* s = Surface()) {
    w = s->w;
    h = s->h;
  }
  return LetterboxFor(w, h);
}

std::optional<std::pair<int, int>> WindowHost::CellAt(int x, int y) const {
  if (!window_) return std::nullopt;
  int w = 0, h = 0;
  Sdl().GetWindowSize(window_, &w, &h);
  Letterbox l = LetterboxFor(w, h);
  // The pointer cannot leave the screen: a point on the border is its nearest cell.
  int px = std::clamp((x - l.x) / l.scale, 0, vga::kWidth - 1);
  int py = std::clamp((y - l.y) / l.scale, 0, vga::kHeight - 1);
  return std::pair{py / vga::kCellPixels + 1, px / vga::kCellPixels + 1};
}

void WindowHost::Queue(std::vector<WindowKeyInput> inputs) {
  for (WindowKeyInput& in : inputs) {
    if (auto* k = std::get_if<KeyEvent>(&in)) queued_.emplace_back(*k);
    else queued_.emplace_back(std::get<ShiftState>(in));
  }
}

void WindowHost::HandleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      Close();
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: Close(); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: Queue(keyboard_.ReleaseAll()); break;
        default: repaintPending_ = true; break;  // exposed, resized, shown...
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
      Queue(keyboard_.Translate(e));
      break;
    case SDL_MOUSEMOTION:
      if (auto cell = CellAt(e.motion.x, e.motion.y); cell && *cell != std::pair{pointerRow_, pointerCol_}) {
        pointerRow_ = cell->first;
        pointerCol_ = cell->second;
        queued_.emplace_back(MouseInput{{MouseAction::Move, MouseButton::None, pointerRow_, pointerCol_}});
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      MouseButton b = e.button.button == SDL_BUTTON_LEFT    ? MouseButton::Left
                      : e.button.button == SDL_BUTTON_RIGHT ? MouseButton::Right
                      : e.button.button == SDL_BUTTON_MIDDLE ? MouseButton::Middle
                                                             : MouseButton::None;
      if (b == MouseButton::None) break;
      if (auto cell = CellAt(e.button.x, e.button.y)) {
        pointerRow_ = cell->first;
        pointerCol_ = cell->second;
        MouseAction a = e.type == SDL_MOUSEBUTTONDOWN ? MouseAction::Press : MouseAction::Release;
        queued_.emplace_back(MouseInput{{a, b, pointerRow_, pointerCol_}});
      }
      break;
    }
    case SDL_MOUSEWHEEL: {
      // SDL counts up as positive (away from the user), the driver as negative;
      // a flipped wheel (natural scrolling) reports the other way round.
      const int steps = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? e.wheel.y : -e.wheel.y;
      if (steps == 0) break;  // sideways
      MouseEvent wheel{MouseAction::Wheel, MouseButton::None, pointerRow_, pointerCol_};
      wheel.wheel = std::clamp(steps, -kMaxWheelSteps, kMaxWheelSteps);
      queued_.emplace_back(MouseInput{wheel});
      break;
    }
    default:
      break;
  }
}

void WindowHost::ApplyShift(Pc& pc, const ShiftState& s) {
  // Only the bits that changed: the program clears the Alt bit itself while
  // its menus run, and a held Alt must not set it again until pressed anew.
  auto apply = [&pc](uint16_t offset, uint8_t was, uint8_t now) {
    uint8_t changed = was ^ now;
    uint8_t f = pc.bios.Byte(offset);
    pc.bios.SetByte(offset, static_cast<uint8_t>((f & ~changed) | (now & changed)));
  };
  apply(bios::kKeyboardFlags, delivered_.flags, s.flags);
  apply(bios::kKeyboardFlags2, delivered_.flags2, s.flags2);
  delivered_ = s;
}

bool WindowHost::Deliver(Pc& pc, double now) {
  bool any = false;
  while (!queued_.empty() && now >= holdUntil_) {
    Input& in = queued_.front();
    if (auto* key = std::get_if<KeyEvent>(&in)) {
      keysAndMouse_.AddKey(pc.keyboard, *key, now);
    } else if (auto* shift = std::get_if<ShiftState>(&in)) {
      bool altPressed = (shift->flags & 0x08) && !(delivered_.flags & 0x08);
      ApplyShift(pc, *shift);
      any = true;
      if (altPressed) holdUntil_ = now + kAltHold;
    } else {
      keysAndMouse_.AddMouse(std::get<MouseInput>(in).event);
    }
    queued_.pop_front();
  }
  return keysAndMouse_.Deliver(pc.keyboard, pc.mouse, now) || any;
}

ScreenLook WindowHost::LookAt(Pc& pc, double now) const {
  ScreenLook look = PhasesAt(now);
  // A phase that shows nowhere is not a change worth a frame.
  if (!CursorShows(pc.video)) look.cursorOn = true;
  if (blinksGeneration_ != pc.video.Generation()) {
    blinks_ = ScreenBlinks(pc.video);
    blinksGeneration_ = pc.video.Generation();
  }
  if (!blinks_) look.blinkOn = true;
  if (pc.mouse.Installed() && pc.mouse.PointerShown()) {
    look.pointerRow = pc.mouse.PointerRow() - 1;
    look.pointerCol = pc.mouse.PointerCol() - 1;
  }
  return look;
}

void WindowHost::Draw(Pc& pc, const ScreenLook& look, double now) {
  const bool whole = repaintPending_ || !cellsValid_;
  // A frame that only shows the next blink phase (or the pointer moved) is no
  // work of the program's: its idleness goes on.
  const bool programDrew = whole || pc.video.Generation() != shownGeneration_;
  // Only the cells that look different from what is shown are drawn again,
  // in runs along each row.
  std::vector<SDL_Rect> runs;
  for (int row = 0; row < VideoMemory::kRows; ++row) {
    int runStart = -1;
    for (int col = 0; col <= VideoMemory::kColumns; ++col) {
      bool changed = false;
      if (col < VideoMemory::kColumns) {
        const ShownCell cell = CellAsShown(pc.video, look, row, col);
        ShownCell& was = shownCells_[static_cast<size_t>(row * VideoMemory::kColumns + col)];
        changed = whole || !(cell == was);
        if (changed) {
          was = cell;
          RenderCell(font_, cell, row, col, frame_);
        }
      }
      if (changed && runStart < 0) runStart = col;
      if (!changed && runStart >= 0) {
        runs.push_back({runStart * vga::kCellPixels, row * vga::kCellPixels, (col - runStart) * vga::kCellPixels,
                        vga::kCellPixels});
        runStart = -1;
      }
    }
  }
  cellsValid_ = true;
  pc.video.TakeScrolls();  // cells are compared: the hint is no use here
  shownGeneration_ = pc.video.Generation();
  shownLook_ = look;
  repaintPending_ = false;
  if (programDrew) pacer_.Drawn(now);
  else pacer_.Redrawn(now);
  Show(whole, runs);
}

// Copies the frame's pixels in rect (frame pixels) to the window's surface at
// its place and scale.
void WindowHost::CopyToSurface(SDL_Surface* surface, const Letterbox& l, const SDL_Rect& rect) {
  const SDL_Rect to{l.x + rect.x * l.scale, l.y + rect.y * l.scale, rect.w * l.scale, rect.h * l.scale};
  const Uint32 format = surface->format->format;
  const bool fits = to.x >= 0 && to.y >= 0 && to.x + to.w <= surface->w && to.y + to.h <= surface->h;
  if (fits && (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888)) {
    const uint32_t alpha = format == SDL_PIXELFORMAT_ARGB8888 ? 0xFF000000u : 0;
    if (SDL_MUSTLOCK(surface)) Sdl().LockSurface(surface);
    auto* base = static_cast<uint8_t*>(surface->pixels);
    const size_t rowBytes = static_cast<size_t>(to.w) * 4;
    for (int y = 0; y < rect.h; ++y) {
      auto* out = reinterpret_cast<uint32_t*>(base + static_cast<ptrdiff_t>(to.y + y * l.scale) * surface->pitch) + to.x;
      const uint32_t* in = &frame_[static_cast<size_t>((rect.y + y) * vga::kWidth + rect.x)];
      uint32_t* o = out;
      for (int x = 0; x < rect.w; ++x)
        for (int k = 0; k < l.scale; ++k) *o++ = in[x] | alpha;
      for (int k = 1; k < l.scale; ++k)
        std::memcpy(base + static_cast<ptrdiff_t>(to.y + y * l.scale + k) * surface->pitch + to.x * 4, out, rowBytes);
    }
    if (SDL_MUSTLOCK(surface)) Sdl().UnlockSurface(surface);
    return;
  }
  // Any other format, or a window smaller than the screen: SDL converts and clips.
  SDL_Surface* from = Sdl().CreateRGBSurfaceWithFormatFrom(frame_.data(), vga::kWidth, vga::kHeight, 32,
                                                         vga::kWidth * 4, SDL_PIXELFORMAT_RGB888);
  if (!from) return;
  SDL_Rect src = rect, dst = to;
  Sdl().UpperBlitScaled(from, &src, surface, &dst);
  Sdl().FreeSurface(from);
}

void WindowHost::Show(bool whole, const std::vector<SDL_Rect>& runs) {
  SDL_Surface* surface = Surface();
  if (!surface) return;
  // A new surface (the window was resized) holds nothing yet.
  if (surface != shownSurface_ || surface->w != shownWidth_ || surface->h != shownHeight_) whole = true;
  shownSurface_ = surface;
  shownWidth_ = surface->w;
  shownHeight_ = surface->h;
  const Letterbox l = LetterboxFor(surface->w, surface->h);
  if (whole) {
    Sdl().FillRect(surface, nullptr, Sdl().MapRGB(surface->format, 0, 0, 0));
    CopyToSurface(surface, l, {0, 0, vga::kWidth, vga::kHeight});
    Sdl().UpdateWindowSurface(window_);
    return;
  }
  if (runs.empty()) return;
  std::vector<SDL_Rect> shown;
  shown.reserve(runs.size());
  for (const SDL_Rect& r : runs) {
    CopyToSurface(surface, l, r);
    shown.push_back({l.x + r.x * l.scale, l.y + r.y * l.scale, r.w * l.scale, r.h * l.scale});
  }
  Sdl().UpdateWindowSurfaceRects(window_, shown.data(), static_cast<int>(shown.size()));
}

bool WindowHost::WaitForInput(double seconds) {
  int ms = std::max(1, static_cast<int>(std::ceil(seconds * 1000)));
  return Sdl().WaitEventTimeout(nullptr, ms) == 1;
}

void WindowHost::Close() {
  if (options_.onClose) {
    options_.onClose();
    return;
  }
  _exit(128 + SIGHUP);
}

void WindowHost::DropInput() {
  queued_.clear();
  keysAndMouse_.Clear();
  if (!(keyboard_.Shift() == delivered_)) queued_.emplace_back(keyboard_.Shift());
}

void WindowHost::Poll(Pc& pc) {
  if (!window_) return;
  Attach(pc);
  double now = NowSeconds();
  if (pc.PollReadsTicks()) lastTickRead_ = now;
  bool spinning = pacer_.Spinning(now);
  pacer_.Begin(pc.video.Generation());
  if (pacer_.Waiting()) {
    ScreenLook look = LookAt(pc, now);
    if (pacer_.DrawBeforeWait(FrameDue(pc, look))) Draw(pc, look, now);
    double wait = kIdleWait;
    if (pacer_.IdlePolls() >= kIdlePollsBeforeLongWait) {
      if (lastTickRead_ >= 0 && now - lastTickRead_ < kTickWatch) {
        double clockNow = pc.clock.Now();
        double untilTick = (std::floor(clockNow * kTickHz) + 1) / kTickHz - clockNow;
        wait = std::clamp(untilTick + 0.0005, 0.0005, kLongIdleWait);
      } else {
        wait = kSleepWait;
      }
    }
    if (CursorShows(pc.video) || blinks_) wait = std::min(wait, UntilPhaseChange(now));
    if (!queued_.empty()) wait = std::min(wait, std::max(0.0, holdUntil_ - now));
    if (double due = keysAndMouse_.NextDue(now); due >= 0) wait = std::min(wait, std::max(0.0, due - now));
    bool woken = WaitForInput(wait);
    now = NowSeconds();
    // A wait that timed out has just looked at the display: nothing is there.
    lastPump_ = woken ? -1 : now;
  }
  if (now - lastPump_ >= kPumpInterval) {
    SDL_Event e;
    while (window_ && Sdl().PollEvent(&e)) HandleEvent(e);
    lastPump_ = now;
  }
  bool got = Deliver(pc, now);
  ScreenLook look = LookAt(pc, now);
  if (pacer_.DrawNow(FrameDue(pc, look), now)) Draw(pc, look, now);
  pacer_.End(pc.video.Generation(), got, spinning, NowSeconds());
}

bool WindowHost::FrameDue(Pc& pc, const ScreenLook& look) const {
  return repaintPending_ || pc.video.Generation() != shownGeneration_ || !(look == shownLook_);
}

void WindowHost::Present(Pc& pc) {
  if (!window_) return;
  Attach(pc);
  // Events are taken in (not yet delivered) so the window stays alive.
  SDL_Event e;
  while (window_ && Sdl().PollEvent(&e)) HandleEvent(e);
  double now = NowSeconds();
  Draw(pc, LookAt(pc, now), now);
}

void WindowHost::Bell() {
  // The speaker is heard through the audio device; a window has no bell of its own.
}

int WindowHost::RunShell(Pc& pc, const std::string& program, const std::string& banner) {
  Attach(pc);
  std::string terminal = TerminalEmulator();
  if (terminal.empty()) {
    const std::string message = "No terminal emulator found (x-terminal-emulator, or set TERMINAL).";
    const std::string prompt = "Press any key to return to Tarnwick.";
    for (size_t i = 0; i < message.size(); ++i) pc.video.Set(2, static_cast<int>(i), {static_cast<uint8_t>(message[i]), 0x07});
    for (size_t i = 0; i < prompt.size(); ++i) pc.video.Set(3, static_cast<int>(i), {static_cast<uint8_t>(prompt[i]), 0x07});
    Present(pc);
    for (;;) {
      SDL_Event e;
      if (!Sdl().WaitEventTimeout(&e, 250)) {
        Present(pc);
        continue;
      }
      if (e.type == SDL_KEYDOWN || e.type == SDL_MOUSEBUTTONDOWN) break;
      HandleEvent(e);
    }
    DropInput();
    return -1;
  }
  // The screen the program left for the time the interpreter runs ("Type
  // EXIT...") is shown at once, not when the window is next uncovered.
  Present(pc);
  // The terminal shows the banner, then runs the command interpreter.
  std::string shownBanner = banner;
  for (size_t at; (at = shownBanner.find('\r')) != std::string::npos;) shownBanner.erase(at, 1);
  std::vector<std::string> args = {terminal, "-e", "/bin/sh", "-c", "printf '%s' \"$1\"; exec \"$2\"", "sh",
                                   shownBanner, program};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // The terminal starts in the PC's current directory; ours stays as it is.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, pc.dos.CurrentDirectory().c_str());
  int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return -1;
  int result = -1;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      if (WIFEXITED(status)) result = WEXITSTATUS(status);
      else if (WIFSIGNALED(status)) result = 128 + WTERMSIG(status);
      break;
    }
    if (r < 0 && errno != EINTR) break;
    // The window stays drawn meanwhile; what is typed into it is not kept.
    SDL_Event e;
    if (Sdl().WaitEventTimeout(&e, 50)) {
      HandleEvent(e);
      DropInput();
    }
    if (repaintPending_ || pc.video.Generation() != shownGeneration_) Present(pc);
  }
  DropInput();
  return result;
}

}  // namespace tw
