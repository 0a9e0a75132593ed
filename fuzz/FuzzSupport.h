#pragma once
// What the fuzz targets share: reporting a broken property, a private scratch
// directory under TMPDIR that goes away with the process, and the check that
// a screen reaches the terminal as glyphs only.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "host/TerminalRenderer.h"
#include "platform/VideoMemory.h"

namespace tw::fuzz {

// Reports the broken property and stops, so libFuzzer keeps the input.
#define Check(ok) ::tw::fuzz::CheckAt((ok), #ok, __FILE__, __LINE__)
inline void CheckAt(bool ok, const char* what, const char* file, int line) {
  if (ok) return;
  std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, what);
  std::abort();
}

// TMPDIR when it is set, else /tmp.
inline std::filesystem::path TempBase() {
  const char* t = std::getenv("TMPDIR");
  return t && *t ? std::filesystem::path(t) : std::filesystem::path("/tmp");
}

// A directory of this process's own, made on first use and removed when the
// process ends normally (a crash leaves it for the post-mortem).
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& stem) {
    std::string pattern = (TempBase() / (stem + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Whether a frame the terminal would get holds glyphs only: well-formed UTF-8
// and no control character outside its escape sequences (CSI ... final).
inline bool FrameIsGlyphsOnly(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b == 0x1B) {
      if (i + 1 >= s.size()) return false;
      if (s[i + 1] == '[') {
        size_t j = i + 2;
        while (j < s.size() && static_cast<unsigned char>(s[j]) >= 0x20 && static_cast<unsigned char>(s[j]) < 0x40) ++j;
        if (j >= s.size() || static_cast<unsigned char>(s[j]) < 0x40 || static_cast<unsigned char>(s[j]) > 0x7E)
          return false;
        i = j + 1;
      } else if (s[i + 1] == '7' || s[i + 1] == '8') {
        i += 2;
      } else {
        return false;
      }
      continue;
    }
    if (b == '\r' || b == '\n') {
      ++i;
      continue;
    }
    if (b < 0x20 || b == 0x7F) return false;
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t extra = b >= 0xF0 && b < 0xF5 ? 3 : b >= 0xE0 && b < 0xF0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : 9;
    if (extra == 9 || i + extra >= s.size()) return false;
    char32_t cp = b & (extra == 3 ? 0x07 : extra == 2 ? 0x0F : 0x1F);
    for (size_t k = 1; k <= extra; ++k) {
      auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and C1 controls are not glyphs.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0x80 && cp < 0xA0))
      return false;
    i += extra + 1;
  }
  return true;
}

// The screen as the terminal would be sent it: whole from a fresh renderer,
// or what changed since the renderer's last frame.
inline bool ScreenIsGlyphsOnly(const VideoMemory& video, TerminalRenderer& renderer) {
  return FrameIsGlyphsOnly(renderer.Render(video));
}
inline bool ScreenIsGlyphsOnly(const VideoMemory& video) {
  TerminalRenderer renderer;
  return ScreenIsGlyphsOnly(video, renderer);
}

}  // namespace tw::fuzz
