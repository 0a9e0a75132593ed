#include "host/TerminalInput.h"

#include <algorithm>

namespace tw {

namespace {

constexpr char kEsc = '\x1b';

// Modifier bits of xterm and kitty parameters (the parameter is 1 + bits).
constexpr int kModShift = 1;
constexpr int kModAlt = 2;
constexpr int kModCtrl = 4;
constexpr int kModMeta = 32;  // kitty's Meta; counted as Alt

// Kitty event types.
constexpr int kPressEvent = 1;
constexpr int kReleaseEvent = 3;

// Kitty key codes in the private use area.
constexpr int kKittyLeftAlt = 57443;
constexpr int kKittyRightAlt = 57449;
constexpr int kKittyFirstKeypad = 57399;  // KP_0
constexpr int kKittyLastPrivate = 57454;  // ISO_LEVEL5_SHIFT
constexpr int kKittyFirstPrivate = 57344;

constexpr int kMaxNumber = 99999999;

bool IsFinalByte(unsigned char c) { return c >= 0x40 && c <= 0x7E; }
bool IsParamOrIntermediate(unsigned char c) { return c >= 0x20 && c <= 0x3F; }

KeyCode FunctionKey(int n) {  // n = 1..12
  return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + n - 1);
}

// The key of a "CSI n ~" sequence, or false.
bool TildeKey(int n, KeyCode& code) {
  switch (n) {
    case 1: case 7: code = KeyCode::Home; return true;
    case 2: code = KeyCode::Insert; return true;
    case 3: code = KeyCode::Delete; return true;
    case 4: case 8: code = KeyCode::End; return true;
    case 5: code = KeyCode::PageUp; return true;
    case 6: code = KeyCode::PageDown; return true;
    case 11: case 12: case 13: case 14: case 15: code = FunctionKey(n - 10); return true;
    case 17: case 18: case 19: case 20: case 21: code = FunctionKey(n - 11); return true;
    case 23: code = KeyCode::F11; return true;
    case 24: code = KeyCode::F12; return true;
    default: return false;
  }
}

// The key of a letter final byte (CSI 1;m X or SS3 X), or false.
bool LetterKey(char final, KeyCode& code) {
  switch (final) {
    case 'A': code = KeyCode::Up; return true;
    case 'B': code = KeyCode::Down; return true;
    case 'C': code = KeyCode::Right; return true;
    case 'D': code = KeyCode::Left; return true;
    case 'H': code = KeyCode::Home; return true;
    case 'F': code = KeyCode::End; return true;
    case 'P': code = KeyCode::F1; return true;
    case 'Q': code = KeyCode::F2; return true;
    case 'R': code = KeyCode::F3; return true;
    case 'S': code = KeyCode::F4; return true;
    default: return false;
  }
}

bool IsValidCodePoint(long cp) { return cp >= 0x20 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF) && cp != 0x7F; }

}  // namespace

struct TerminalInput::Params {
  static constexpr int kMax = 8;
  static constexpr int kSubMax = 4;
  int count = 0;
  int value[kMax][kSubMax] = {};
  int subCount[kMax] = {};

  // Parameter i, sub-parameter sub, or def when absent or empty.
  int Get(int i, int sub = 0, int def = 0) const {
    if (i >= count || sub >= subCount[i] || value[i][sub] < 0) return def;
    return value[i][sub];
  }
  bool Has(int i, int sub = 0) const { return Get(i, sub, -1) >= 0; }

  static Params Parse(std::string_view s) {
    Params p;
    if (s.empty()) return p;
    p.count = 1;
    p.subCount[0] = 1;
    p.value[0][0] = -1;
    int i = 0, sub = 0;
    for (char c : s) {
      if (c == ';') {
        if (++i >= kMax) break;
        sub = 0;
        p.count = i + 1;
        p.subCount[i] = 1;
        p.value[i][0] = -1;
      } else if (c == ':') {
        if (sub + 1 < kSubMax) {
          ++sub;
          p.subCount[i] = sub + 1;
          p.value[i][sub] = -1;
        }
      } else if (c >= '0' && c <= '9') {
        int& v = p.value[i][sub];
        v = std::min(kMaxNumber, (v < 0 ? 0 : v * 10) + (c - '0'));
      }
    }
    return p;
  }
};

void TerminalInput::Feed(std::string_view bytes, double nowSeconds) {
  if (!pending_.empty() && nowSeconds >= Deadline()) Flush(nowSeconds);
  lastInput_ = nowSeconds;
  if (pending_.empty() && eightBitMeta_ && !skippingSequence_ && !skippingString_ && DecodeEightBitMeta(bytes))
    return;
  if (pending_.empty()) {
    Decode(bytes, false);
  } else {
    std::string joined = std::move(pending_);
    pending_.clear();
    joined.append(bytes);
    Decode(joined, false);
  }
}

void TerminalInput::Flush(double nowSeconds) {
  // Compared with Deadline() itself, so a flush at exactly the deadline resolves.
  if (pending_.empty() || nowSeconds < Deadline()) return;
  std::string rest = std::move(pending_);
  pending_.clear();
  Decode(rest, true);
}

bool TerminalInput::DecodeEightBitMeta(std::string_view bytes) {
  // One key press is one read; a character inside longer input (a paste) is
  // text. The character comes as UTF-8 or, outside a UTF-8 locale, as a byte.
  unsigned cp = 0;
  auto b0 = bytes.empty() ? 0u : static_cast<unsigned char>(bytes[0]);
  if (bytes.size() == 2 && (b0 == 0xC2 || b0 == 0xC3) && (static_cast<unsigned char>(bytes[1]) & 0xC0) == 0x80)
    cp = ((b0 & 0x1Fu) << 6) | (static_cast<unsigned char>(bytes[1]) & 0x3Fu);
  else if (bytes.size() == 1 && b0 >= 0xA0)
    cp = b0;
  if (cp < 0xA0 || cp > 0xFF) return false;
  auto letter = static_cast<char32_t>(cp & 0x7F);
  if (!((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z'))) return false;
  Char(letter, kModAlt);
  return true;
}

std::vector<InputEvent> TerminalInput::TakeEvents() {
  std::vector<InputEvent> out;
  out.swap(events_);
  return out;
}

void TerminalInput::Decode(std::string_view s, bool timedOut) {
  size_t pos = 0;
  while (pos < s.size()) {
    size_t used = DecodeOne(s.substr(pos), timedOut);
    if (used == 0) {
      // Only an incomplete token at the very end gets here, and every kind is
      // bounded (kMaxSequence), so what is kept stays small.
      pending_.assign(s.substr(pos));
      return;
    }
    pos += used;
  }
}

size_t TerminalInput::DecodeOne(std::string_view s, bool timedOut) {
  auto c = static_cast<unsigned char>(s[0]);
  if (skippingSequence_) {
    if (IsParamOrIntermediate(c)) return 1;
    skippingSequence_ = false;
    if (IsFinalByte(c)) return 1;
  }
  if (skippingString_) {
    if (c == 0x07) {
      skippingString_ = false;
      return 1;
    }
    if (c >= 0x20) return 1;
    // Any other control ends it; ESC \ is its terminator, and so is an ESC
    // right before another (rxvt's lone ESC); any other ESC starts something new.
    if (c == kEsc && s.size() == 1 && !timedOut) return 0;
    skippingString_ = false;
    if (c == kEsc && s.size() > 1 && s[1] == '\\') return 2;
    if (c == kEsc && s.size() > 1 && s[1] == kEsc) return 1;
  }
  if (c != kEsc) return DecodePlain(s, timedOut, false);
  if (s.size() == 1) {
    if (!timedOut) return 0;
    Key(KeyCode::Escape, 0, kPressEvent);
    return 1;
  }
  switch (s[1]) {
    case '[': return DecodeCsi(s, timedOut);
    case 'O': return DecodeSs3(s, timedOut);
    case 'P': case ']': return DecodeString(s, timedOut);
    case kEsc:
      // ESC ESC: the first is a key of its own; the second starts afresh.
      Key(KeyCode::Escape, 0, kPressEvent);
      return 1;
    default: {
      // Alt never makes a character outside ASCII (xterm's eight-bit Alt is
      // one character, with no ESC): ESC before one is an Escape typed just
      // before it, and the character is what it would be alone.
      if (static_cast<unsigned char>(s[1]) >= 0x80) {
        Key(KeyCode::Escape, 0, kPressEvent);
        if (eightBitMeta_ && DecodeEightBitMeta(s.substr(1))) return s.size();
        return 1;
      }
      const size_t before = events_.size();
      size_t used = DecodePlain(s.substr(1), timedOut, true);
      for (size_t i = before; i < events_.size(); ++i)
        if (auto* key = std::get_if<KeyEvent>(&events_[i])) key->afterEscape = true;
      return used == 0 ? 0 : used + 1;
    }
  }
}

size_t TerminalInput::DecodePlain(std::string_view s, bool timedOut, bool alt) {
  auto c = static_cast<unsigned char>(s[0]);
  int mods = alt ? kModAlt : 0;
  if (c < 0x20 || c == 0x7F) {
    switch (c) {
      case 0x0D: case 0x0A: Key(KeyCode::Enter, mods, kPressEvent); break;
      case 0x09: Key(KeyCode::Tab, mods, kPressEvent); break;
      case 0x7F: case 0x08: Key(KeyCode::Backspace, mods, kPressEvent); break;
      case 0x00: Char('@', mods | kModCtrl); break;
      case 0x1A:
        if (alt) Char('z', mods | kModCtrl);
        else events_.emplace_back(Suspend{});
        break;
      case 0x1B: Key(KeyCode::Escape, mods, kPressEvent); break;  // not reached: ESC is decoded before
      case 0x1C: case 0x1D: case 0x1E: case 0x1F:
        Char(static_cast<char32_t>(c + 0x40), mods | kModCtrl);  // Ctrl + \ ] ^ _
        break;
      default: Char(static_cast<char32_t>('a' + c - 1), mods | kModCtrl); break;
    }
    return 1;
  }
  if (c < 0x80) {
    Char(c, mods);
    return 1;
  }
  // UTF-8: a bad lead or continuation byte is dropped on its own.
  size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
  if (len == 0 || c > 0xF4) return 1;
  long cp = c & (0xFF >> (len + 1));
  for (size_t i = 1; i < len; ++i) {
    if (i >= s.size()) return timedOut ? 1 : 0;
    auto cc = static_cast<unsigned char>(s[i]);
    if ((cc & 0xC0) != 0x80) return 1;
    cp = (cp << 6) | (cc & 0x3F);
  }
  static constexpr long kMinOfLength[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp >= kMinOfLength[len] && IsValidCodePoint(cp) && !(cp >= 0x80 && cp < 0xA0))
    Char(static_cast<char32_t>(cp), mods);
  return len;
}

size_t TerminalInput::DecodeCsi(std::string_view s, bool timedOut) {
  // s starts with ESC [.
  if (s.size() == 2) {
    if (!timedOut) return 0;
    Char('[', kModAlt);
    return 2;
  }
  if (s[2] == '[') {  // Linux console F1-F5: ESC [ [ A..E
    if (s.size() == 3) return timedOut ? 3 : 0;
    if (s[3] >= 'A' && s[3] <= 'E') {
      Key(FunctionKey(s[3] - 'A' + 1), 0, kPressEvent);
      return 4;
    }
    return 3;
  }
  if (s[2] == 'M') return DecodeX10Mouse(s, timedOut);
  size_t j = 2;
  for (; j < s.size(); ++j) {
    auto c = static_cast<unsigned char>(s[j]);
    // rxvt ends modified keys with '$' (Shift), besides '^' and '@'; after
    // '?' it is the intermediate of a mode report (CSI ? mode ; value $ y).
    if (IsFinalByte(c) || (c == '$' && s[2] != '?')) {
      std::string_view body = s.substr(2, j - 2);
      char marker = 0;
      if (!body.empty() && (body[0] == '<' || body[0] == '=' || body[0] == '>' || body[0] == '?')) {
        marker = body[0];
        body.remove_prefix(1);
      }
      if (marker == '?' && c == 'y' && !body.empty() && body.back() == '$') {
        body.remove_suffix(1);
        OnModeReport(body);
        return j + 1;
      }
      bool intermediates = std::any_of(body.begin(), body.end(),
                                       [](char b) { return static_cast<unsigned char>(b) < 0x30; });
      if (!intermediates) OnCsi(marker, Params::Parse(body), static_cast<char>(c));
      return j + 1;
    }
    if (!IsParamOrIntermediate(c)) return j;  // broken off: drop what came so far
    if (j >= kMaxSequence) {
      skippingSequence_ = true;
      return j;
    }
  }
  return timedOut ? s.size() : 0;
}

size_t TerminalInput::DecodeSs3(std::string_view s, bool timedOut) {
  // s starts with ESC O.
  if (s.size() == 2) {
    if (!timedOut) return 0;
    Char('O', kModAlt);
    return 2;
  }
  size_t j = 2;
  for (; j < s.size(); ++j) {
    auto c = static_cast<unsigned char>(s[j]);
    if (IsFinalByte(c)) break;
    if (!(c >= 0x30 && c <= 0x3F) || j >= 16) return j;
  }
  if (j == s.size()) return timedOut ? s.size() : 0;
  Params p = Params::Parse(s.substr(2, j - 2));
  // Some terminals put the modifier straight after SS3 (ESC O 5 A).
  int mod = p.count >= 2 ? p.Get(1, 0, 1) : p.Get(0, 0, 1);
  int mods = std::max(0, mod - 1);
  char f = s[j];
  KeyCode code;
  if (LetterKey(f, code)) {
    Key(code, mods, kPressEvent);
  } else if (f == 'M') {
    Key(KeyCode::Enter, mods, kPressEvent);  // keypad Enter
  } else if (f >= 'a' && f <= 'd') {
    static constexpr KeyCode kArrows[4] = {KeyCode::Up, KeyCode::Down, KeyCode::Right, KeyCode::Left};
    Key(kArrows[f - 'a'], kModCtrl, kPressEvent);  // rxvt Ctrl+arrow
  } else if (f >= 'j' && f <= 'y') {
    static constexpr char kKeypad[] = "*+,-./0123456789";  // application keypad j..y
    Char(static_cast<char32_t>(kKeypad[f - 'j']), mods);
  } else if (f == 'X') {
    Char('=', mods);
  }
  return j + 1;
}

size_t TerminalInput::DecodeX10Mouse(std::string_view s, bool timedOut) {
  // ESC [ M b x y, each byte 32 + value.
  if (s.size() < 6) return timedOut ? s.size() : 0;
  int b = static_cast<unsigned char>(s[3]) - 32;
  int x = static_cast<unsigned char>(s[4]) - 32;
  int y = static_cast<unsigned char>(s[5]) - 32;
  if (b < 0 || x < 1 || y < 1 || (b & 128)) return 6;
  if (b & 64) {
    Wheel(b, y, x);
    return 6;
  }
  static constexpr MouseButton kButtons[3] = {MouseButton::Left, MouseButton::Middle, MouseButton::Right};
  MouseEvent e;
  e.row = y;
  e.col = x;
  int button = b & 3;
  if (b & 32) {
    e.action = MouseAction::Move;
    e.button = button == 3 ? MouseButton::None : kButtons[button];
  } else if (button == 3) {
    if (x10Button_ == MouseButton::None) return 6;
    e.action = MouseAction::Release;
    e.button = x10Button_;
    x10Button_ = MouseButton::None;
  } else {
    e.action = MouseAction::Press;
    e.button = x10Button_ = kButtons[button];
  }
  events_.emplace_back(e);
  return 6;
}

size_t TerminalInput::DecodeString(std::string_view s, bool timedOut) {
  // s starts with ESC P (DCS) or ESC ] (OSC). Only the beginnings of the
  // replies a terminal gives are taken as strings: "1$r" or "0$r" (DECRQSS),
  // "1+r" or "0+r" (XTGETTCAP), ">|" (XTVERSION), a digit (OSC). Anything
  // else is Alt with that key, so a typed Alt+P is never held as a string.
  const char kind = s[1];
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  size_t need = kind == 'P' ? 4 : 3;
  if (s.size() < need) {
    if (!timedOut) return 0;
    Char(static_cast<unsigned char>(kind), kModAlt);
    return 2;
  }
  bool reply = kind == ']' ? isDigit(s[2])
                           : ((s[2] == '0' || s[2] == '1') && (s[3] == '$' || s[3] == '+')) ||
                                 (s[2] == '>' && s[3] == '|');
  if (!reply) {
    Char(static_cast<unsigned char>(kind), kModAlt);
    return 2;
  }
  for (size_t j = 2; j < s.size(); ++j) {
    auto c = static_cast<unsigned char>(s[j]);
    size_t end = 0;
    if (c == 0x07) {
      end = j + 1;
    } else if (c == kEsc) {
      // rxvt ends its replies with a lone ESC where the query ended with
      // ESC \: one right before the next reply's ESC, or last of all, ends
      // the string rather than being an Escape key.
      if (j + 1 == s.size()) {
        if (!timedOut) return 0;
        end = j + 1;
      } else if (s[j + 1] == kEsc) {
        end = j + 1;
      } else if (s[j + 1] != '\\') {
        return j;  // broken off: drop it, decode what follows
      } else {
        end = j + 2;
      }
    } else if (c < 0x20) {
      return j;
    } else if (j - 2 >= kMaxString) {
      skippingString_ = true;
      return j;
    }
    if (end) {
      events_.emplace_back(ControlString{kind, std::string(s.substr(2, j - 2))});
      return end;
    }
  }
  return timedOut ? s.size() : 0;
}

void TerminalInput::OnCsi(char marker, const Params& p, char final) {
  if (marker == '<') {
    if ((final == 'M' || final == 'm') && p.count >= 3) OnSgrMouse(p, final == 'm');
    return;
  }
  if (marker == '?') {
    if (final == 'u') events_.emplace_back(KeyboardProtocolReply{p.Get(0)});
    if (final == 'c') events_.emplace_back(DeviceAttributesReply{});
    return;
  }
  if (marker != 0) return;
  int mods = std::max(0, p.Get(1, 0, 1) - 1);
  int eventType = p.Get(1, 1, kPressEvent);
  KeyCode code;
  switch (final) {
    case 'u': OnKittyKey(p); return;
    case '~':
      if (p.Get(0) == 27 && p.count >= 3) {  // xterm modifyOtherKeys: CSI 27 ; mod ; code ~
        Params q;
        q.count = 2;
        q.subCount[0] = q.subCount[1] = 1;
        q.value[0][0] = p.Get(2);
        q.value[1][0] = p.Get(1, 0, 1);
        OnKittyKey(q);
      } else if (p.Get(0) == 200 || p.Get(0) == 201) {
        events_.emplace_back(PasteBracket{p.Get(0) == 200});
      } else if (TildeKey(p.Get(0), code)) {
        Key(code, mods, eventType);
      }
      return;
    case '$': case '^': case '@':  // rxvt: Shift, Ctrl, Ctrl+Shift
      if (TildeKey(p.Get(0), code))
        Key(code, final == '$' ? kModShift : final == '^' ? kModCtrl : kModCtrl | kModShift, kPressEvent);
      return;
    case 'Z': Key(KeyCode::Tab, kModShift | mods, eventType); return;
    case 'a': case 'b': case 'c': case 'd': {  // rxvt Shift+arrow
      static constexpr KeyCode kArrows[4] = {KeyCode::Up, KeyCode::Down, KeyCode::Right, KeyCode::Left};
      Key(kArrows[final - 'a'], kModShift, kPressEvent);
      return;
    }
    case 'R':
      // Without a modifier this is a cursor position report, not F3.
      if (p.Get(0) == 1 && p.Has(1)) Key(KeyCode::F3, mods, eventType);
      return;
    default:
      if (LetterKey(final, code)) Key(code, mods, eventType);
      return;
  }
}

void TerminalInput::OnModeReport(std::string_view body) {
  if (std::any_of(body.begin(), body.end(), [](char b) { return static_cast<unsigned char>(b) < 0x30; })) return;
  Params p = Params::Parse(body);
  if (p.count != 2 || !p.Has(0)) return;
  events_.emplace_back(ModeReport{p.Get(0), p.Get(1)});
}

void TerminalInput::OnKittyKey(const Params& p) {
  int key = p.Get(0);
  int mods = std::max(0, p.Get(1, 0, 1) - 1);
  int eventType = p.Get(1, 1, kPressEvent);
  if (key == kKittyLeftAlt || key == kKittyRightAlt) {
    unsigned bit = key == kKittyLeftAlt ? 1u : 2u;
    if (eventType == kPressEvent) SetAltKeys(altKeys_ | bit);
    else if (eventType == kReleaseEvent) SetAltKeys(altKeys_ & ~bit);
    return;
  }
  // A release of Alt can be missed (focus moved away while it was down); the
  // modifiers of the next key tell the truth.
  if (altKeys_ && !(mods & (kModAlt | kModMeta))) SetAltKeys(0);
  if (eventType == kReleaseEvent) return;
  switch (key) {
    case 27: Key(KeyCode::Escape, mods, eventType); return;
    case 13: Key(KeyCode::Enter, mods, eventType); return;
    case 9: Key(KeyCode::Tab, mods, eventType); return;
    case 127: case 8: Key(KeyCode::Backspace, mods, eventType); return;
    default: break;
  }
  // Keypad keys (KP_0 .. KP_BEGIN).
  if (key >= kKittyFirstKeypad && key <= kKittyFirstKeypad + 28) {
    int k = key - kKittyFirstKeypad;
    static constexpr char kChars[] = "0123456789./*-+\r=,";
    static constexpr KeyCode kNav[] = {KeyCode::Left,   KeyCode::Right,    KeyCode::Up,
                                       KeyCode::Down,   KeyCode::PageUp,   KeyCode::PageDown,
                                       KeyCode::Home,   KeyCode::End,      KeyCode::Insert,
                                       KeyCode::Delete};
    if (k < 18) {
      if (kChars[k] == '\r') Key(KeyCode::Enter, mods, eventType);
      else {
        // The reported text is the terminal's word, checked like any other.
        long text = p.Has(2) ? p.Get(2) : kChars[k];
        if (IsValidCodePoint(text) && !(text >= 0x80 && text < 0xA0)) Char(static_cast<char32_t>(text), mods);
      }
    } else if (k < 28) {
      Key(kNav[k - 18], mods, eventType);
    }
    return;
  }
  // Other private-use keys: modifiers, locks, media, F13 and up.
  if (key >= kKittyFirstPrivate && key <= kKittyLastPrivate) return;
  if ((mods & kModCtrl) && !(mods & (kModAlt | kModMeta | kModShift)) && (key == 'z' || key == 'Z')) {
    events_.emplace_back(Suspend{});
    return;
  }
  // The character: the text the key produced, else the shifted key, else the key.
  long ch = key;
  if (p.Has(2) && !(mods & kModCtrl)) ch = p.Get(2);
  else if ((mods & kModShift) && p.Has(0, 1)) ch = p.Get(0, 1);
  else if ((mods & kModShift) && ch >= 'a' && ch <= 'z') ch -= 32;
  if (!IsValidCodePoint(ch) || (ch >= 0x80 && ch < 0xA0)) return;
  Char(static_cast<char32_t>(ch), mods);
}

// Buttons 64 and 65 (the wheel up and down) are pressed only, one report a
// step, with the modifier bits (4, 8, 16) as for any button; 66 and 67 (a
// wheel turned sideways) and motion with the wheel bit mean nothing here.
void TerminalInput::Wheel(int b, int row, int col) {
  if (b & 32) return;
  const int button = b & 3;
  if (button > 1) return;
  MouseEvent e;
  e.action = MouseAction::Wheel;
  e.row = row;
  e.col = col;
  e.wheel = button == 0 ? -1 : 1;
  events_.emplace_back(e);
}

void TerminalInput::OnSgrMouse(const Params& p, bool release) {
  int b = p.Get(0);
  if (b & 128) return;  // extra buttons
  const int col = std::clamp(p.Get(1, 0, 1), 1, 9999);
  const int row = std::clamp(p.Get(2, 0, 1), 1, 9999);
  if (b & 64) {
    if (!release) Wheel(b, row, col);
    return;
  }
  static constexpr MouseButton kButtons[4] = {MouseButton::Left, MouseButton::Middle, MouseButton::Right,
                                              MouseButton::None};
  MouseEvent e;
  e.button = kButtons[b & 3];
  e.col = col;
  e.row = row;
  if (release) {
    if (e.button == MouseButton::None) return;
    e.action = MouseAction::Release;
  } else if (b & 32) {
    e.action = MouseAction::Move;
  } else {
    if (e.button == MouseButton::None) return;
    e.action = MouseAction::Press;
  }
  events_.emplace_back(e);
}

void TerminalInput::Key(KeyCode code, int modifiers, int eventType) {
  if (eventType == kReleaseEvent) return;
  KeyEvent k;
  k.code = code;
  k.shift = modifiers & kModShift;
  k.alt = modifiers & (kModAlt | kModMeta);
  k.ctrl = modifiers & kModCtrl;
  events_.emplace_back(k);
}

void TerminalInput::Char(char32_t ch, int modifiers) {
  KeyEvent k;
  k.code = KeyCode::Char;
  k.ch = ch;
  k.shift = modifiers & kModShift;
  k.alt = modifiers & (kModAlt | kModMeta);
  k.ctrl = modifiers & kModCtrl;
  events_.emplace_back(k);
}

void TerminalInput::SetAltKeys(unsigned keys) {
  bool was = altKeys_ != 0;
  altKeys_ = keys;
  if (was != (keys != 0)) events_.emplace_back(AltHeld{keys != 0});
}

}  // namespace tw
