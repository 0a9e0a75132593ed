/*
 * Cuts names at a NUL or slash and pads small numbers.
 */
#include "model/TextHelpers.h"

#include <cstdio>

namespace tw {

std::string TextBeforeNul(const std::string& text) {
  auto nul = text.find('\0');
  return nul == std::string::npos ? text : text.substr(0, nul);
}

std::string FileNamePart(const std::string& path) {
  auto p = path.rfind('/');
  return p == std::string::npos ? path : path.substr(p + 1);
}

std::string TwoDigits(int n) {
  // Room for -2147483648, 11 characters, and the NUL.
  char text[12];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

}  // namespace tw
