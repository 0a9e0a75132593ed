/*
 * Turns text-mode video memory into a 640 x 400 pixel frame. A time becomes the blink and cursor
 * phases, each cell is resolved from its attribute byte to final colours and flags, and only then
 * is it painted from the font. Nothing is kept between calls, so equal inputs give equal pixels.
 */
#include "host/WindowScreen.h"

#include <cmath>

namespace tw {

// Both phases come from one frame number. At 0.2 s that is floor(14.02) = 14: 14 / 8 = 1 is odd,
// so the cursor is off, while 14 / 16 = 0 is even, so blinking characters show.
ScreenLook PhasesAt(double seconds) {
  auto frame = static_cast<int64_t>(std::floor(seconds * vga::kFrameHz));
  ScreenLook look;
  look.cursorOn = (frame / vga::kCursorFrames) % 2 == 0;
  look.blinkOn = (frame / vga::kBlinkFrames) % 2 == 0;
  return look;
}

bool ScreenBlinks(const VideoMemory& video) {
  if (!video.BlinkEnabled()) return false;
  // Attributes sit at the odd offsets, after their characters, hence the start at 1 and the step
  // of 2.
  const uint8_t* cells = video.ColourBuffer();
  for (uint32_t i = 1; i < VideoMemory::kBytes; i += 2)
    if (cells[i] & 0x80) return true;
  return false;
}

bool CursorShows(const VideoMemory& video) {
  return video.CursorVisible() && video.CursorRow() >= 0 && video.CursorRow() < VideoMemory::kRows &&
         video.CursorCol() >= 0 && video.CursorCol() < VideoMemory::kColumns;
}

ShownCell CellAsShown(const VideoMemory& video, const ScreenLook& look, int row, int col) {
  const bool blinkMode = video.BlinkEnabled();
  const Cell cell = video.At(row, col);
  uint8_t attr = cell.attr;
  // The driver's text pointer with its default masks: blink and bright
  // cleared, the colours inverted.
  if (row == look.pointerRow && col == look.pointerCol) attr = static_cast<uint8_t>((attr & 0x77) ^ 0x77);
  ShownCell shown;
  shown.ch = cell.ch;
  shown.fg = vga::kPalette[attr & 0x0F];
  // Attribute 0x9E has background 1 in blink mode, where bit 7 means blinking, and background 9
  // otherwise.
  shown.bg = vga::kPalette[blinkMode ? (attr >> 4) & 0x07 : attr >> 4];
  shown.hidden = blinkMode && (attr & 0x80) && !look.blinkOn;
  shown.cursor = look.cursorOn && CursorShows(video) && row == video.CursorRow() && col == video.CursorCol();
  return shown;
}

void RenderCell(const VgaFont& font, const ShownCell& cell, int row, int col, std::vector<uint32_t>& pixels) {
  const VgaFont::Glyph& glyph = font.Of(cell.ch);
  for (int y = 0; y < vga::kCellPixels; ++y) {
    uint8_t bits = cell.hidden ? 0 : glyph[static_cast<size_t>(y)];
    // Comes after the hidden test, so the cursor still shows in a cell whose character is blinked
    // off.
    if (cell.cursor && y >= vga::kCursorTop && y <= vga::kCursorBottom) bits = 0xFF;
    uint32_t* out = &pixels[static_cast<size_t>((row * vga::kCellPixels + y) * vga::kWidth + col * vga::kCellPixels)];
    // Bit 7 of a glyph row is its leftmost pixel.
    for (int x = 0; x < vga::kCellPixels; ++x) out[x] = (bits & (0x80 >> x)) ? cell.fg : cell.bg;
  }
}

void RenderScreen(const VideoMemory& video, const VgaFont& font, const ScreenLook& look,
                  std::vector<uint32_t>& pixels) {
  // RenderCell indexes the buffer without a check, so it must have its full size first.
  pixels.resize(static_cast<size_t>(vga::kWidth) * vga::kHeight);
  for (int row = 0; row < VideoMemory::kRows; ++row)
    for (int col = 0; col < VideoMemory::kColumns; ++col)
      RenderCell(font, CellAsShown(video, look, row, col), row, col, pixels);
}

}  // namespace tw
