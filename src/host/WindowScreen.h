#pragma once
// The text screen as the VGA showed it, as pixels: 80 x 50 cells of 8 x 8, the
// 16 colours of its default palette, blinking characters, the hardware cursor
// and the mouse driver's text pointer.
#include <array>
#include <cstdint>
#include <vector>

#include "host/VgaFont.h"
#include "platform/VideoMemory.h"

namespace tw {

namespace vga {
constexpr int kCellPixels = 8;
constexpr int kWidth = VideoMemory::kColumns * kCellPixels;  // 640
constexpr int kHeight = VideoMemory::kRows * kCellPixels;    // 400
// The display runs at 70 frames a second; the cursor changes every 8 frames and
// blinking characters every 16, as the VGA counts them.
constexpr double kFrameHz = 70.086;
constexpr int kCursorFrames = 8;
constexpr int kBlinkFrames = 16;
// The cursor the BIOS sets with the 8 x 8 font: scan lines 6 and 7.
constexpr int kCursorTop = 6;
constexpr int kCursorBottom = 7;
// 0xRRGGBB by colour number.
constexpr std::array<uint32_t, 16> kPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
}  // namespace vga

// What, besides video memory, decides a frame.
struct ScreenLook {
  bool blinkOn = true;    // blinking characters are shown in this phase
  bool cursorOn = true;   // the cursor is shown in this phase (when visible at all)
  int pointerRow = -1;    // the mouse pointer's cell (0-based), -1 when hidden
  int pointerCol = -1;
  bool operator==(const ScreenLook&) const = default;
};

// Blink phases at a time in seconds.
ScreenLook PhasesAt(double seconds);

// Whether anything on the screen changes with the blink or cursor phase.
bool ScreenBlinks(const VideoMemory& video);
bool CursorShows(const VideoMemory& video);

// What one cell shows: its character and colours, whether a blink phase hides
// the character, whether the cursor is drawn in it.
struct ShownCell {
  uint8_t ch = 0;
  uint32_t fg = 0, bg = 0;  // 0xRRGGBB
  bool hidden = false;
  bool cursor = false;
  bool operator==(const ShownCell&) const = default;
};
ShownCell CellAsShown(const VideoMemory& video, const ScreenLook& look, int row, int col);

// Draws one cell into the frame's pixels (kWidth x kHeight, 0xRRGGBB, row by row).
void RenderCell(const VgaFont& font, const ShownCell& cell, int row, int col, std::vector<uint32_t>& pixels);

// Draws the whole frame into pixels.
void RenderScreen(const VideoMemory& video, const VgaFont& font, const ScreenLook& look,
                  std::vector<uint32_t>& pixels);

}  // namespace tw
