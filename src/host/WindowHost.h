#pragma once
// The emulated PC in a desktop window of its own: the 80 x 50 text screen as
// the VGA showed it, scaled by a whole factor, with the real keyboard (a held
// Alt as the PC sees it) and the mouse cell for cell.
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "host/FramePacer.h"
#include "host/InputQueue.h"
#include "host/VgaFont.h"
#include "host/WindowKeyboard.h"
#include "host/WindowScreen.h"
#include "platform/HostLink.h"

struct SDL_Window;
struct SDL_Surface;
struct SDL_Rect;

namespace tw {

// Where the screen sits in an area of that size: the largest whole scale that
// fits (at least 1), centred.
struct Letterbox {
  int scale = 1;
  int x = 0, y = 0;  // top left of the screen
  bool operator==(const Letterbox&) const = default;
};
Letterbox LetterboxFor(int width, int height);

class WindowHost final : public HostLink {
 public:
  struct Options {
    int scale = 2;  // the window's first scale, made smaller when the desktop is
    // What closing the window does. By default the program ends as on a
    // hangup: at once, its working copy kept for the next start.
    std::function<void()> onClose;
  };

  WindowHost(VgaFont font, Options options);
  ~WindowHost() override;
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  // Whether a display is there to open a window on.
  static bool DisplayAvailable();

  // Opens the window. Throws std::runtime_error when it cannot.
  void Start();
  void Stop();

  // Gives the PC its mouse driver. Poll and Present do this on first use.
  void Attach(Pc& pc);

  void Poll(Pc& pc) override;
  void Present(Pc& pc) override;
  void Bell() override;
  int RunShell(Pc& pc, const std::string& program, const std::string& banner) override;
  void ShowModuleName(const std::string& name) override;
  void TextEntry(bool on) override { keysAndMouse_.SetTextEntry(on); }

  // The frame last shown, vga::kWidth x vga::kHeight pixels of 0xRRGGBB.
  const std::vector<uint32_t>& Frame() const { return frame_; }
  SDL_Window* Window() const { return window_; }
  // The window's pixels as shown (null before Start).
  SDL_Surface* Surface() const;
  Letterbox Placement() const;

 private:
  struct MouseInput {
    MouseEvent event;
  };
  using Input = std::variant<KeyEvent, ShiftState, MouseInput>;

  void HandleEvent(const SDL_Event& event);
  void Queue(std::vector<WindowKeyInput> inputs);
  bool Deliver(Pc& pc, double now);
  void ApplyShift(Pc& pc, const ShiftState& s);
  std::optional<std::pair<int, int>> CellAt(int x, int y) const;  // window point to 1-based (row, col)
  ScreenLook LookAt(Pc& pc, double now) const;
  bool FrameDue(Pc& pc, const ScreenLook& look) const;  // what is shown is not that
  void Draw(Pc& pc, const ScreenLook& look, double now);
  void Show(bool whole, const std::vector<SDL_Rect>& runs);
  void CopyToSurface(SDL_Surface* surface, const Letterbox& l, const SDL_Rect& rect);
  bool WaitForInput(double seconds);  // whether an event came
  void Close();
  // Keys and clicks made while the program cannot take them are dropped; the
  // modifier state still follows the keys.
  void DropInput();

  VgaFont font_;
  Options options_;
  WindowKeyboard keyboard_;
  SDL_Window* window_ = nullptr;
  bool videoStarted_ = false;
  Pc* attachedPc_ = nullptr;

  // Input in the order it came, until it goes to the shift flags or to the
  // queue of keys and mouse reports (held briefly after an Alt press).
  std::deque<Input> queued_;
  InputQueue keysAndMouse_{[this] { Bell(); }};
  ShiftState delivered_;
  int pointerRow_ = 1, pointerCol_ = 1;
  double holdUntil_ = -1;  // input waits until then (after an Alt press)

  std::vector<uint32_t> frame_;
  std::vector<ShownCell> shownCells_ = std::vector<ShownCell>(VideoMemory::kColumns * VideoMemory::kRows);  // what frame_ holds
  bool cellsValid_ = false;
  SDL_Surface* shownSurface_ = nullptr;  // the window surface frame_ was last copied to
  int shownWidth_ = 0, shownHeight_ = 0;
  uint64_t shownGeneration_ = 0;
  ScreenLook shownLook_;
  mutable bool blinks_ = false;  // some cell blinks (worked out once per change of video memory)
  mutable uint64_t blinksGeneration_ = 0;
  bool repaintPending_ = true;
  FramePacer pacer_{1.0 / 60};  // at the display's rate once it is known
  double lastTickRead_ = -1;  // when a poll last came from reading the tick count
  double lastPump_ = -1;
  bool closing_ = false;
};

}  // namespace tw
