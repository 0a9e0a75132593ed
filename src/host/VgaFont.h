#pragma once
// The 8 x 8 code page 437 font of the window: the glyphs of an installed Linux
// console font (PSF, read through its Unicode table), and drawn here the ones
// it has none of its own for, so that every code shows its own glyph.
#include <array>
#include <bitset>
#include <cstdint>
#include <span>
#include <string>

namespace tw {

class VgaFont {
 public:
  // Top row first; bit 7 is the leftmost pixel.
  using Glyph = std::array<uint8_t, 8>;
  // Installed by Debian's console-setup-linux.
  static constexpr const char* kDefaultPath = "/usr/share/consolefonts/Uni2-VGA8.psf.gz";

  // Reads a PSF 1 or 2 font file, gzip-compressed or not. Throws
  // std::runtime_error saying what is wrong (missing file, not 8 x 8, no
  // Unicode table).
  static VgaFont Load(const std::string& path = kDefaultPath);
  // The same from the (uncompressed) bytes of a font file.
  static VgaFont FromPsf(std::span<const uint8_t> bytes);

  const Glyph& Of(uint8_t code) const { return glyphs_[code]; }
  // Whether the glyph came from the font file (not drawn here).
  bool FromFile(uint8_t code) const { return fromFile_[code]; }

 private:
  VgaFont() = default;
  std::array<Glyph, 256> glyphs_{};
  std::bitset<256> fromFile_;
};

}  // namespace tw
