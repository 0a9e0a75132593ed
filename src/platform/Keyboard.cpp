/*
 * Turns host key events into BIOS key words, scan code in the high byte and character in the low
 * one, and queues them in the ring buffer of the BIOS data area. Press translates a key and pushes
 * it at the tail; Pop takes words from the head. Beside the ring, shifted_ remembers for each slot
 * whether Shift was down, and Pop copies that into the keyboard flags as the word leaves. The
 * offsets lie in BIOS memory where a program can change them, so several methods check their range
 * before use.
 */
#include "platform/Keyboard.h"

#include <array>

#include "platform/CodePage437.h"

namespace tw {

namespace {

// Scan codes of the US layout by ASCII character (0 = none).
constexpr std::array<uint8_t, 128> kScanOfAscii = [] {
  std::array<uint8_t, 128> s{};
  const char* rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
  const uint8_t starts[] = {0x02, 0x10, 0x1E, 0x2B};
  const char* shifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
  // Scan codes run on along each row, and both characters of a key share one: 'e' and 'E' are at
  // index 2 of the second row, so both get 10h + 2 = 12h.
  for (int r = 0; r < 4; ++r)
    for (int i = 0; rows[r][i]; ++i) {
      s[static_cast<uint8_t>(rows[r][i])] = static_cast<uint8_t>(starts[r] + i);
      s[static_cast<uint8_t>(shifted[r][i])] = static_cast<uint8_t>(starts[r] + i);
    }
  s[' '] = 0x39;
  return s;
}();

}  // namespace

uint8_t Keyboard::ToCp437(char32_t ch) {
  if (ch < 0x80) return static_cast<uint8_t>(ch);
  return UnicodeToCp437(ch);
}

std::optional<uint16_t> Keyboard::WordFor(const KeyEvent& key) {
  auto ext = [](uint8_t scan) { return std::optional<uint16_t>(static_cast<uint16_t>(scan << 8)); };
  auto w = [](uint8_t scan, uint8_t ch) { return std::optional<uint16_t>(static_cast<uint16_t>(scan << 8 | ch)); };
  // These hold for exactly one modifier. Ctrl+Shift+Delete matches neither and gets the plain
  // Delete word from the second switch.
  const bool shiftOnly = key.shift && !key.ctrl && !key.alt;
  const bool ctrlOnly = key.ctrl && !key.shift && !key.alt;
  // The chords with words of their own are tried first, because the second switch returns the
  // plain word for the same keys.
  switch (key.code) {
    case KeyCode::Up: if (shiftOnly) return ext(scan::kShiftUp); break;
    case KeyCode::Down: if (shiftOnly) return ext(scan::kShiftDown); break;
    case KeyCode::Left: if (shiftOnly) return ext(scan::kShiftLeft); break;
    case KeyCode::Right: if (shiftOnly) return ext(scan::kShiftRight); break;
    case KeyCode::Delete:
      if (shiftOnly) return ext(scan::kShiftDelete);
      if (ctrlOnly) return ext(scan::kCtrlDelete);
      break;
    case KeyCode::Insert: if (ctrlOnly) return ext(scan::kCtrlInsert); break;
    default: break;
  }
  switch (key.code) {
    case KeyCode::Enter: return key.alt ? ext(0x1C) : w(0x1C, key.ctrl ? 0x0A : 0x0D);
    case KeyCode::Escape: return w(0x01, 0x1B);
    // Alt+Backspace has no character, as on a PC.
    case KeyCode::Backspace: return key.alt ? ext(0x0E) : w(0x0E, key.ctrl ? 0x7F : 0x08);
    case KeyCode::Tab: return key.shift ? ext(0x0F) : w(0x0F, 0x09);
    case KeyCode::Up: return ext(0x48);
    case KeyCode::Down: return ext(0x50);
    // Ctrl with the arrows has words of its own on a PC; Shift shows only in the flags.
    case KeyCode::Left: return ext(key.ctrl && !key.alt ? 0x73 : 0x4B);
    case KeyCode::Right: return ext(key.ctrl && !key.alt ? 0x74 : 0x4D);
    case KeyCode::Home: return ext(0x47);
    case KeyCode::End: return ext(0x4F);
    case KeyCode::PageUp: return ext(0x49);
    case KeyCode::PageDown: return ext(0x51);
    case KeyCode::Insert: return ext(0x52);
    case KeyCode::Delete: return ext(0x53);
    case KeyCode::F11: return ext(key.shift ? 0x87 : 0x85);
    case KeyCode::F12: return ext(key.shift ? 0x88 : 0x86);
    case KeyCode::Char: break;
    default: {
      // Only F1 to F10 arrive here, and their KeyCode values are consecutive. Shift+F3 gives 54h +
      // 2 = 56h. F11 and F12 do not continue these runs, hence their own cases above.
      int n = static_cast<int>(key.code) - static_cast<int>(KeyCode::F1);  // F1..F10
      uint8_t base = key.alt ? 0x68 : key.ctrl ? 0x5E : key.shift ? 0x54 : 0x3B;
      return ext(static_cast<uint8_t>(base + n));
    }
  }
  char32_t c = key.ch;
  if (key.alt) {
    // Alt+letter and Alt+digit give scan code and character 0.
    if (c < 128) {
      char32_t lower = (c >= 'A' && c <= 'Z') ? c + 32 : c;
      uint8_t scan = kScanOfAscii[lower];
      // Digits come before the general scan test, since they have ordinary scan codes in the table
      // too: Alt+1 must give 7800h, not 0200h. Alt+A falls through to its table entry and gives
      // 1E00h.
      if (c >= '1' && c <= '9') return ext(static_cast<uint8_t>(0x78 + (c - '1')));
      if (c == '0') return ext(0x81);
      if (scan) return ext(scan);
    }
    return std::nullopt;
  }
  if (key.ctrl && c < 128) {
    char32_t u = (c >= 'a' && c <= 'z') ? c - 32 : c;
    // Ctrl folds letters to upper case and counts from '@': Ctrl+C is 'C' - '@' = 3 with scan code
    // 2Eh, so 2E03h. Characters outside this range, such as digits, go on as if typed without
    // Ctrl.
    if (u >= '@' && u <= '_') return w(kScanOfAscii[c], static_cast<uint8_t>(u - '@'));
  }
  if (c < 128) return w(kScanOfAscii[c], static_cast<uint8_t>(c));
  uint8_t b = ToCp437(c);
  if (b) return w(0, b);  // as typed with Alt + keypad digits
  return std::nullopt;
}

bool Keyboard::Push(uint16_t word) { return Push(word, false); }

size_t Keyboard::Slot(uint16_t offset) {
  // A slot is a two-byte word, hence the halving; the modulo keeps the index inside shifted_.
  return static_cast<size_t>((offset - bios::kBufferStart) / 2) % kSlots;
}

bool Keyboard::Push(uint16_t word, bool shifted) {
  uint16_t tail = bios_.Word(bios::kBufferTail);
  uint16_t next = static_cast<uint16_t>(tail + 2);
  if (next >= bios::kBufferEnd) next = bios::kBufferStart;
  // One slot always stays empty, because equal head and tail mean an empty ring. A word that would
  // fill it is refused with a beep and the queued keys stay as they are.
  if (next == bios_.Word(bios::kBufferHead)) {
    if (beep_) beep_();
    return false;
  }
  bios_.SetWord(tail, word);
  if (tail >= bios::kBufferStart && tail < bios::kBufferEnd) shifted_[Slot(tail)] = shifted;
  bios_.SetWord(bios::kBufferTail, next);
  return true;
}

void Keyboard::PushFront(uint16_t word) {
  // In a full ring the tail steps back one slot, which drops the newest key to make room for the
  // word that is to be read next.
  if (Full()) {
    uint16_t tail = bios_.Word(bios::kBufferTail);
    bios_.SetWord(bios::kBufferTail, tail == bios::kBufferStart ? static_cast<uint16_t>(bios::kBufferEnd - 2)
                                                                : static_cast<uint16_t>(tail - 2));
  }
  uint16_t head = bios_.Word(bios::kBufferHead);
  // A head outside the ring or at an odd offset is replaced by the tail, so the ring counts as
  // empty before the word goes in.
  if (head < bios::kBufferStart || head >= bios::kBufferEnd || (head & 1)) head = bios_.Word(bios::kBufferTail);
  head = head == bios::kBufferStart ? static_cast<uint16_t>(bios::kBufferEnd - 2) : static_cast<uint16_t>(head - 2);
  bios_.SetWord(head, word);
  shifted_[Slot(head)] = false;
  bios_.SetWord(bios::kBufferHead, head);
}

std::optional<uint16_t> Keyboard::Pop() {
  uint16_t head = bios_.Word(bios::kBufferHead);
  uint16_t tail = bios_.Word(bios::kBufferTail);
  // A head or tail outside the ring (written by a program) is taken back in.
  if (head < bios::kBufferStart || head >= bios::kBufferEnd || (head & 1)) {
    // Setting the head to the tail empties the ring, so whatever was queued is dropped and the
    // next Push starts from a consistent state.
    bios_.SetWord(bios::kBufferHead, tail);
    return std::nullopt;
  }
  if (head == tail) return std::nullopt;
  uint16_t word = bios_.Word(head);
  // The flags change before the word is handed out, so a caller that then asks ShiftHeld sees
  // Shift as it was for this key and not for one typed later.
  ShowShift(shifted_[Slot(head)]);
  uint16_t next = static_cast<uint16_t>(head + 2);
  if (next >= bios::kBufferEnd) next = bios::kBufferStart;
  bios_.SetWord(bios::kBufferHead, next);
  return word;
}

bool Keyboard::HasKey() const {
  return bios_.Word(bios::kBufferHead) != bios_.Word(bios::kBufferTail);
}

size_t Keyboard::Count() const {
  uint16_t head = bios_.Word(bios::kBufferHead), tail = bios_.Word(bios::kBufferTail);
  if (head < bios::kBufferStart || head >= bios::kBufferEnd || tail < bios::kBufferStart || tail >= bios::kBufferEnd)
    return 0;
  int n = (tail - head) / 2;
  // The difference is negative once the tail has wrapped. With N slots, head in slot N - 1 and
  // tail in slot 1, it is 2 - N, and adding N gives the 2 words waiting.
  if (n < 0) n += (bios::kBufferEnd - bios::kBufferStart) / 2;
  return static_cast<size_t>(n);
}

bool Keyboard::Full() const {
  // The same test as in Push: the ring is full when advancing the tail would make it meet the
  // head.
  uint16_t next = static_cast<uint16_t>(bios_.Word(bios::kBufferTail) + 2);
  if (next >= bios::kBufferEnd) next = bios::kBufferStart;
  return next == bios_.Word(bios::kBufferHead);
}

void Keyboard::Press(const KeyEvent& key) {
  // A key without a BIOS word, such as Alt with a character that has no scan code, is dropped
  // without a beep.
  if (auto word = WordFor(key)) Push(*word, key.shift);
}

void Keyboard::ShowShift(bool shifted) {
  uint8_t f = bios_.Byte(bios::kKeyboardFlags);
  // Shift is set here only when no Shift bit is on yet, and shiftShown_ records that this method
  // did it. An unshifted key therefore clears the bits only after such a change, and a Shift set
  // by other means stays on.
  if (shifted && !(f & kShiftBits)) {
    bios_.SetByte(bios::kKeyboardFlags, static_cast<uint8_t>(f | kLeftShift));
    shiftShown_ = true;
  } else if (!shifted && shiftShown_) {
    bios_.SetByte(bios::kKeyboardFlags, static_cast<uint8_t>(f & ~kShiftBits));
    shiftShown_ = false;
  }
}

bool Keyboard::ShiftHeld() const { return bios_.Byte(bios::kKeyboardFlags) & kShiftBits; }

void Keyboard::SetAltHeld(bool held) {
  uint8_t f = bios_.Byte(bios::kKeyboardFlags);
  // Both flag bytes must change together, with their other bits kept; AltHeld reads only the
  // first.
  bios_.SetByte(bios::kKeyboardFlags, held ? (f | 0x08) : (f & ~0x08));
  uint8_t f2 = bios_.Byte(bios::kKeyboardFlags2);
  bios_.SetByte(bios::kKeyboardFlags2, held ? (f2 | 0x02) : (f2 & ~0x02));
}

bool Keyboard::AltHeld() const { return bios_.Byte(bios::kKeyboardFlags) & 0x08; }

}  // namespace tw
