/*
 * Edits a 16-bit number as text, one key at a time. An editing key turns the stored value into
 * text, changes that text at the 1-based cursor and parses it back, so value and cursor are the
 * whole state between keys. Hexadecimal types over a digit; decimal inserts one and lets the sixth
 * character fall off.
 */
#include "editors/NumericField.h"

#include <cstdio>

#include "tui/Input.h"

namespace tw {

namespace {

constexpr int kHexDigits = 4;
constexpr int kDecimalChars = 5;

// The editable characters: the four digits without the "h", or the padded decimal text.
std::string EditText(uint16_t value, bool hex) {
  std::string t = NumericFieldText(value, hex);
  return hex ? t.substr(0, kHexDigits) : t;
}

uint16_t TextValue(const std::string& text, bool hex) {
  // The text is exactly four hexadecimal digits, because the edits below keep that length, so
  // stoul can neither throw nor exceed 0xFFFF.
  return hex ? static_cast<uint16_t>(std::stoul(text, nullptr, 16)) : DecimalTextValue(text);
}

}  // namespace

std::string NumericFieldText(uint16_t value, bool hex) {
  char buf[8];
  if (hex) {
    std::snprintf(buf, sizeof buf, "%04Xh", value);
    return buf;
  }
  std::string t = std::to_string(value);
  t.resize(kDecimalChars, ' ');
  return t;
}

uint16_t DecimalTextValue(const std::string& text) {
  uint32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') continue;
    v = v * 10 + static_cast<uint32_t>(c - '0');
    // Stopping here keeps v at 65535 or less, so the next v * 10 + 9 fits 32 bits however long the
    // text is.
    if (v > 0xFFFF) return 0xFFFF;
  }
  return static_cast<uint16_t>(v);
}

FieldKey ApplyNumericKey(NumericField& f, const std::string& key, bool hex) {
  const int last = hex ? kHexDigits : kDecimalChars;
  const char filler = hex ? '0' : ' ';
  // Position 5 is valid in decimal but not in hexadecimal; falling back to 1 keeps the index below
  // inside the text.
  if (f.cursor < 1 || f.cursor > last) f.cursor = 1;
  std::string t = EditText(f.value, hex);
  const size_t at = static_cast<size_t>(f.cursor - 1);

  if (keys::IsExtended(key, keys::kLeft)) {
    if (f.cursor > 1) --f.cursor;
    return FieldKey::kUsed;
  }
  if (keys::IsExtended(key, keys::kRight)) {
    if (f.cursor < last) ++f.cursor;
    return FieldKey::kUsed;
  }
  if (keys::IsExtended(key, keys::kHome)) {
    f.cursor = 1;
    return FieldKey::kUsed;
  }
  if (keys::IsExtended(key, keys::kEnd)) {
    f.cursor = last;
    return FieldKey::kUsed;
  }
  if (keys::IsExtended(key, keys::kDel)) {
    t.erase(at, 1);
    // The characters to the right move left and the filler restores the length: hexadecimal 0130
    // with the cursor at 2 becomes 0300.
    t += filler;
    f.value = TextValue(t, hex);
    return FieldKey::kUsed;
  }
  if (key.size() != 1) return FieldKey::kOther;
  const char c = key[0];
  if (c == keys::kBackspace) {
    if (f.cursor > 1) {
      t.erase(at - 1, 1);
      t += filler;
      --f.cursor;
      f.value = TextValue(t, hex);
    }
    return FieldKey::kUsed;
  }
  const bool digit = c >= '0' && c <= '9';
  const bool hexLetter = c >= 'A' && c <= 'F';
  if (!digit && !hexLetter) return FieldKey::kOther;
  if (!digit && !hex) return FieldKey::kRefused;
  if (hex) {
    t[at] = c;
  } else {
    // Typing 1 at cursor 1 of "64   " gives "164  ", which parses as 164.
    t.insert(at, 1, c);
    t.resize(kDecimalChars);
  }
  if (f.cursor < last) ++f.cursor;
  f.value = TextValue(t, hex);
  return FieldKey::kUsed;
}

}  // namespace tw
