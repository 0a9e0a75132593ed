#pragma once
// Drawing straight into the text-mode video buffer: text, attributes, saved
// rectangles, adapter detection and scrolling. Rows and columns are 1-based.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Pc.h"

namespace tw {

enum AdapterKind : int { kMda = 0, kHercules = 1, kCga = 2, kEga = 3, kVga = 4 };

// B000h on an 80 x 25 monochrome adapter (equipment bits 4-5 both set), else B800h.
uint16_t VideoSegment(Pc& pc);

void PutText(Pc& pc, std::string_view text, int row, int col, int attr);
void PaintCells(Pc& pc, int count, int row, int col, int attr);
// As PutText, each byte written during a horizontal retrace.
void PutTextSynced(Pc& pc, const std::string& text, int row, int col, int attr);
// Copies the cells of the rectangle (B800h, 80 columns) into / out of buffer,
// two bytes per cell, row by row. The buffer grows to fit when it is too small.
void SaveScreenRect(Pc& pc, int top, int left, int bottom, int right, std::string& buffer);
void RestoreScreenRect(Pc& pc, int top, int left, int bottom, int right, const std::string& buffer);
// The adapter code; segment receives the text segment that goes with it.
int DetectAdapter(Pc& pc, uint16_t* segment = nullptr);
// Scrolls the rectangle by lines through the video BIOS.
enum class ScrollDirection : int { kDown = 0, kUp = 1 };
void ScrollRect(Pc& pc, int top, int left, int bottom, int right, int lines, ScrollDirection direction);

// The whole screen saved and restored (rows 1-50, columns 1-80).
void SaveWholeScreen(Pc& pc, std::string& buffer);
void RestoreWholeScreen(Pc& pc, const std::string& buffer);
// Places the hardware text cursor (1-based) and shows or hides it.
void PlaceCursor(Pc& pc, int row, int col, bool visible);

}  // namespace tw
