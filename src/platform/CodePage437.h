#pragma once
// Code page 437: the glyph of every byte a text cell can hold, as Unicode.
#include <cstdint>
#include <string>

namespace tw {

// Unicode code point of the glyph the PC shows for byte b (00h shows blank).
char32_t Cp437ToUnicode(uint8_t b);
// The byte whose glyph is ch, or 0 when code page 437 has none.
uint8_t UnicodeToCp437(char32_t ch);
// UTF-8 text of the glyph of byte b.
std::string Cp437ToUtf8(uint8_t b);

}  // namespace tw
