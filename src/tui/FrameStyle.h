#pragma once
// The frame styles of every box, frame and window, and the characters each
// is drawn with.
#include <array>
#include <cstddef>
#include <cstdint>

namespace tw {

// Numbered as the window library's table; a window's style outside it draws
// with the window's own characters.
enum class FrameStyle : int {
  kBlank = 0,
  kDouble = 1,
  kSingle = 2,
  kDoubleHorizontal = 3,  // double top and bottom, single sides
  kDoubleVertical = 4,    // single top and bottom, double sides
  kSolid = 5,
  kCustom = 6,
};

// Eight characters each: top-left, top edge, top-right, right edge,
// bottom-right, bottom edge, bottom-left, left edge.
using FrameChars = std::array<uint8_t, 8>;
enum FrameChar : std::size_t { kTopLeft, kTopEdge, kTopRight, kRightEdge, kBottomRight, kBottomEdge, kBottomLeft, kLeftEdge };

extern const std::array<FrameChars, 6> kFrameStyles;

// The table's entry for style; false for a style outside the table.
bool TableFrame(FrameStyle style, FrameChars& chars);

}  // namespace tw
