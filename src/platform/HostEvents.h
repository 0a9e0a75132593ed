#pragma once
// Input as a host (terminal or test script) delivers it to the emulated PC.
#include <cstdint>

namespace tw {

enum class KeyCode : uint8_t {
  Char,  // a typed character: see KeyEvent::ch
  Enter, Escape, Backspace, Tab,
  Up, Down, Left, Right, Home, End, PageUp, PageDown, Insert, Delete,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};

struct KeyEvent {
  KeyCode code = KeyCode::Char;
  char32_t ch = 0;  // Unicode code point for KeyCode::Char
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  // Alt that came as ESC before the key: it may as well be an Escape typed
  // just before the key, and where keys wait it is taken as urgently.
  bool afterEscape = false;
  bool operator==(const KeyEvent&) const = default;
};

// Wheel: the wheel turned by MouseEvent::wheel steps, with the pointer at the
// event's cell (the button is None).
enum class MouseAction : uint8_t { Press, Release, Move, Wheel };
enum class MouseButton : uint8_t { Left = 0, Right = 1, Middle = 2, None = 3 };

struct MouseEvent {
  MouseAction action = MouseAction::Move;
  MouseButton button = MouseButton::None;
  int row = 1;  // text cell, 1-based
  int col = 1;
  int wheel = 0;  // Wheel: steps, negative away from the user (up), positive towards (down)
};

// The wheel steps one event carries at most either way (what the mouse
// driver can report in one call).
constexpr int kMaxWheelSteps = 127;

}  // namespace tw
