#pragma once
// The window's keyboard as the PC's: SDL key presses and releases become the
// keys the BIOS puts in its buffer, and the real Shift, Ctrl and Alt keys the
// shift-state bits at 0040:0017 and 0040:0018. Typed characters come from SDL's
// text input, so the user's keyboard layout applies.
#include <cstdint>
#include <variant>
#include <vector>

#include "platform/HostEvents.h"

union SDL_Event;

namespace tw {

// The modifier keys held, as the BIOS keeps them.
struct ShiftState {
  uint8_t flags = 0;   // 0040:0017 bits 0-3: right Shift, left Shift, Ctrl, Alt
  uint8_t flags2 = 0;  // 0040:0018 bits 0-1: left Ctrl, left Alt
  bool operator==(const ShiftState&) const = default;
};

using WindowKeyInput = std::variant<KeyEvent, ShiftState>;

class WindowKeyboard {
 public:
  // What the event means to the PC, in order (nothing for most events).
  std::vector<WindowKeyInput> Translate(const SDL_Event& event);
  // The window lost the keyboard: every modifier counts as released.
  std::vector<WindowKeyInput> ReleaseAll();
  const ShiftState& Shift() const { return shift_; }

 private:
  bool AltHeld() const { return shift_.flags & 0x08; }
  bool CtrlHeld() const { return shift_.flags & 0x04; }
  bool ShiftHeld() const { return shift_.flags & 0x03; }
  KeyEvent With(KeyCode code) const;

  ShiftState shift_;
  // Held modifier keys, each side on its own.
  bool leftShift_ = false, rightShift_ = false, leftCtrl_ = false, rightCtrl_ = false;
  bool leftAlt_ = false, rightAlt_ = false;
};

}  // namespace tw
