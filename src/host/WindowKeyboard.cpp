/*
 * Turns SDL key and text events into the inputs the window host queues for the PC. Modifier keys
 * update the per-side flags and come out as a ShiftState when the combined bits change. Other
 * presses give a KeyEvent at once if the key has a code of its own or Alt or Ctrl is held;
 * remaining characters come from the text event. Keys are stamped from shift_, so events must be
 * translated in the order they arrive.
 */
#include "host/WindowKeyboard.h"

#include <SDL_events.h>

#include <optional>

namespace tw {

namespace {

// The first switch applies whatever Num Lock says; the keypad's digits are looked up only with it
// off, when keypad 8 is Up. An empty result leaves the key to Translate's other branches.
std::optional<KeyCode> SpecialKey(SDL_Keycode sym, bool numLock) {
  switch (sym) {
    case SDLK_RETURN: case SDLK_KP_ENTER: return KeyCode::Enter;
    case SDLK_ESCAPE: return KeyCode::Escape;
    case SDLK_BACKSPACE: return KeyCode::Backspace;
    case SDLK_TAB: return KeyCode::Tab;
    case SDLK_UP: return KeyCode::Up;
    case SDLK_DOWN: return KeyCode::Down;
    case SDLK_LEFT: return KeyCode::Left;
    case SDLK_RIGHT: return KeyCode::Right;
    case SDLK_HOME: return KeyCode::Home;
    case SDLK_END: return KeyCode::End;
    case SDLK_PAGEUP: return KeyCode::PageUp;
    case SDLK_PAGEDOWN: return KeyCode::PageDown;
    case SDLK_INSERT: return KeyCode::Insert;
    case SDLK_DELETE: return KeyCode::Delete;
    case SDLK_F1: return KeyCode::F1;
    case SDLK_F2: return KeyCode::F2;
    case SDLK_F3: return KeyCode::F3;
    case SDLK_F4: return KeyCode::F4;
    case SDLK_F5: return KeyCode::F5;
    case SDLK_F6: return KeyCode::F6;
    case SDLK_F7: return KeyCode::F7;
    case SDLK_F8: return KeyCode::F8;
    case SDLK_F9: return KeyCode::F9;
    case SDLK_F10: return KeyCode::F10;
    case SDLK_F11: return KeyCode::F11;
    case SDLK_F12: return KeyCode::F12;
    default: break;
  }
  if (numLock) return std::nullopt;  // the keypad types digits (text input)
  switch (sym) {
    case SDLK_KP_8: return KeyCode::Up;
    case SDLK_KP_2: return KeyCode::Down;
    case SDLK_KP_4: return KeyCode::Left;
    case SDLK_KP_6: return KeyCode::Right;
    case SDLK_KP_7: return KeyCode::Home;
    case SDLK_KP_1: return KeyCode::End;
    case SDLK_KP_9: return KeyCode::PageUp;
    case SDLK_KP_3: return KeyCode::PageDown;
    case SDLK_KP_0: return KeyCode::Insert;
    case SDLK_KP_PERIOD: return KeyCode::Delete;
    default: return std::nullopt;
  }
}

// Decodes UTF-8 text into code points (a bad byte is skipped).
std::vector<char32_t> CodePoints(const char* text) {
  std::vector<char32_t> out;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    unsigned char c = *p++;
    // The number of continuation bytes, or -1 for a byte that cannot start a character. For C3 A9
    // it is 1: the mask 0x3F >> 1 keeps 3 from the first byte, and 3 << 6 | 0x29 gives 0xE9.
    int more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (more < 0) continue;
    char32_t v = more == 0 ? c : c & (0x3F >> more);
    bool ok = true;
    for (int i = 0; i < more && ok; ++i) {
      // The offending byte is not consumed, so the outer loop sees it again: a cut-off sequence
      // neither swallows the next character nor runs past the closing zero.
      if ((*p & 0xC0) != 0x80) ok = false;
      else v = v << 6 | (*p++ & 0x3F);
    }
    if (ok) out.push_back(v);
  }
  return out;
}

}  // namespace

KeyEvent WindowKeyboard::With(KeyCode code) const {
  KeyEvent k;
  k.code = code;
  k.shift = ShiftHeld();
  k.ctrl = CtrlHeld();
  k.alt = AltHeld();
  return k;
}

std::vector<WindowKeyInput> WindowKeyboard::Translate(const SDL_Event& e) {
  std::vector<WindowKeyInput> out;
  if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
    bool down = e.type == SDL_KEYDOWN;
    SDL_Keycode sym = e.key.keysym.sym;
    bool* side = nullptr;
    switch (sym) {
      case SDLK_LSHIFT: side = &leftShift_; break;
      case SDLK_RSHIFT: side = &rightShift_; break;
      case SDLK_LCTRL: side = &leftCtrl_; break;
      case SDLK_RCTRL: side = &rightCtrl_; break;
      case SDLK_LALT: side = &leftAlt_; break;
      case SDLK_RALT: side = &rightAlt_; break;
      default: break;
    }
    if (side) {
      *side = down;
      ShiftState s;
      s.flags = static_cast<uint8_t>((rightShift_ ? 0x01 : 0) | (leftShift_ ? 0x02 : 0) |
                                     (leftCtrl_ || rightCtrl_ ? 0x04 : 0) | (leftAlt_ || rightAlt_ ? 0x08 : 0));
      s.flags2 = static_cast<uint8_t>((leftCtrl_ ? 0x01 : 0) | (leftAlt_ ? 0x02 : 0));
      // A held key's repeats change nothing and send nothing, nor does releasing right Alt while
      // left Alt is still down.
      if (!(s == shift_)) {
        shift_ = s;
        out.emplace_back(s);
      }
      return out;
    }
    if (!down) return out;
    if (auto code = SpecialKey(sym, e.key.keysym.mod & KMOD_NUM)) {
      out.emplace_back(With(*code));
    } else if ((AltHeld() || CtrlHeld()) && sym >= 0x20 && sym < 0x7F) {
      // No text comes with these: the key itself says what was pressed.
      KeyEvent k = With(KeyCode::Char);
      // The key's code, not the shifted character: Ctrl+Shift+A gives 'a' with the shift and ctrl
      // fields set.
      k.ch = static_cast<char32_t>(sym);
      out.emplace_back(k);
    }
    return out;
  }
  if (e.type == SDL_TEXTINPUT) {
    // Alt and Ctrl combinations came as their keys.
    if (AltHeld() || CtrlHeld()) return out;
    for (char32_t c : CodePoints(e.text.text)) {
      KeyEvent k = With(KeyCode::Char);
      k.ch = c;
      out.emplace_back(k);
    }
  }
  return out;
}

// The side flags are cleared along with shift_, since the next modifier event rebuilds the state
// from them and would bring back a key already let go.
std::vector<WindowKeyInput> WindowKeyboard::ReleaseAll() {
  leftShift_ = rightShift_ = leftCtrl_ = rightCtrl_ = leftAlt_ = rightAlt_ = false;
  if (shift_ == ShiftState{}) return {};
  shift_ = {};
  return {ShiftState{}};
}

}  // namespace tw
