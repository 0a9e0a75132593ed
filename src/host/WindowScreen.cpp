/*
 * Turns video memory, a font and a ScreenLook into one frame of pixels. The phases come from the
 * time alone, and ScreenBlinks and CursorShows tell a caller whether they matter to the present
 * screen. RenderScreen rewrites the whole frame and keeps nothing between calls.
 */
#include "host/WindowScreen.h"

#include <cmath>

namespace tw {

ScreenLook PhasesAt(double seconds) {
  // At 0.2 seconds this is frame 14: 14 / 8 is odd, so the cursor is off, while 14 / 16 is 0, so
  // blinking text shows.
  auto frame = static_cast<int64_t>(std::floor(seconds * vga::kFrameHz));
  ScreenLook look;
  look.cursorOn = (frame / vga::kCursorFrames) % 2 == 0;
  look.blinkOn = (frame / vga::kBlinkFrames) % 2 == 0;
  return look;
}

bool ScreenBlinks(const VideoMemory& video) {
  if (!video.BlinkEnabled()) return false;
  const uint8_t* cells = video.ColourBuffer();
  // Attributes are the odd bytes, each after its character.
  for (uint32_t i = 1; i < VideoMemory::kBytes; i += 2)
    if (cells[i] & 0x80) return true;
  return false;
}

bool CursorShows(const VideoMemory& video) {
  return video.CursorVisible() && video.CursorRow() >= 0 && video.CursorRow() < VideoMemory::kRows &&
         video.CursorCol() >= 0 && video.CursorCol() < VideoMemory::kColumns;
}

void RenderScreen(const VideoMemory& video, const VgaFont& font, const ScreenLook& look,
                  std::vector<uint32_t>& pixels) {
  pixels.resize(static_cast<size_t>(vga::kWidth) * vga::kHeight);
  bool blinkMode = video.BlinkEnabled();
  bool cursor = look.cursorOn && CursorShows(video);
  for (int row = 0; row < VideoMemory::kRows; ++row) {
    for (int col = 0; col < VideoMemory::kColumns; ++col) {
      Cell cell = video.At(row, col);
      uint8_t attr = cell.attr;
      // The driver's text pointer with its default masks: blink and bright
      // cleared, the colours inverted.
      if (row == look.pointerRow && col == look.pointerCol) attr = (attr & 0x77) ^ 0x77;
      uint32_t fg = vga::kPalette[attr & 0x0F];
      // Attribute 0x9E has background 1 in blink mode, where bit 7 means blinking, and 9
      // otherwise.
      uint32_t bg = vga::kPalette[blinkMode ? (attr >> 4) & 0x07 : attr >> 4];
      bool hidden = blinkMode && (attr & 0x80) && !look.blinkOn;
      const VgaFont::Glyph& glyph = font.Of(cell.ch);
      bool cursorHere = cursor && row == video.CursorRow() && col == video.CursorCol();
      for (int y = 0; y < vga::kCellPixels; ++y) {
        uint8_t bits = hidden ? 0 : glyph[static_cast<size_t>(y)];
        // Set after the blink test, so the cursor shows even over a hidden character.
        if (cursorHere && y >= vga::kCursorTop && y <= vga::kCursorBottom) bits = 0xFF;
        uint32_t* out = &pixels[static_cast<size_t>((row * vga::kCellPixels + y) * vga::kWidth + col * vga::kCellPixels)];
        for (int x = 0; x < vga::kCellPixels; ++x) out[x] = (bits & (0x80 >> x)) ? fg : bg;
      }
    }
  }
}

}  // namespace tw
