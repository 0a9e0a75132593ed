/*
 * Reads and writes text cells in video memory, each a character byte followed by an attribute
 * byte, and detects the adapter from BIOS data and ports. The text and attribute writers share one
 * offset calculation based on the BIOS column count and pick the segment from the equipment word.
 * Saving and restoring rectangles instead assumes 80 columns in the colour segment, and both must
 * walk the cells in the same order. Cells outside the buffer are skipped, not reported.
 */
#include "tui/ScreenPrimitives.h"

namespace tw {

uint16_t VideoSegment(Pc& pc) {
  return (pc.bios.Word(bios::kEquipment) & 0x30) == 0x30 ? VideoMemory::kMonoSegment
                                                          : VideoMemory::kColourSegment;
}

namespace {

// Offset of (row, col) with the BIOS column count, or -1 when it lies before the buffer.
int64_t CellOffset(Pc& pc, int row, int col) {
  // With 80 columns, row 2, column 3 is (80 + 2) * 2 = 164. The arithmetic is signed, so a cell
  // before the buffer gives a negative offset that callers can test.
  int64_t columns = pc.bios.Word(bios::kColumns);
  return ((static_cast<int64_t>(row) - 1) * columns + (col - 1)) * 2;
}

}  // namespace

void PutText(Pc& pc, std::string_view text, int row, int col, int attr) {
  if (text.empty()) return;
  uint16_t seg = VideoSegment(pc);
  int64_t o = CellOffset(pc, row, col);
  for (char c : text) {
    if (o >= 0 && o + 1 < VideoMemory::kBytes) {
      pc.video.Poke(seg, static_cast<uint32_t>(o), static_cast<uint8_t>(c));
      pc.video.Poke(seg, static_cast<uint32_t>(o + 1), static_cast<uint8_t>(attr));
    }
    // Advances for skipped cells too, so the visible part of clipped text keeps its place. Text
    // past the last column runs on into the next row.
    o += 2;
  }
}

// Writes only the attribute byte at o + 1, so the characters stay.
void PaintCells(Pc& pc, int count, int row, int col, int attr) {
  uint16_t seg = VideoSegment(pc);
  int64_t o = CellOffset(pc, row, col);
  for (int i = 0; i < count; ++i, o += 2)
    if (o >= 0 && o + 1 < VideoMemory::kBytes)
      pc.video.Poke(seg, static_cast<uint32_t>(o + 1), static_cast<uint8_t>(attr));
}

void PutTextSynced(Pc& pc, const std::string& text, int row, int col, int attr) {
  uint16_t seg = VideoSegment(pc);
  if (seg == VideoMemory::kMonoSegment || text.empty()) {
    PutText(pc, text, row, col, attr);
    return;
  }
  // The status register lies 6 above the CRT controller base: 3D4h gives 3DAh.
  uint16_t status = static_cast<uint16_t>(pc.bios.Word(bios::kCrtBase) + 6);
  // Waits first for bit 0 to clear, then for it to be set, so a write begins at the start of a
  // retrace and not near the end of one already running.
  auto waitRetrace = [&] {
    // Bounded, so a status port that never toggles cannot hang the program.
    for (int i = 0; i < 64 && (pc.bus.In8(status) & 1); ++i) {
    }
    for (int i = 0; i < 64 && !(pc.bus.In8(status) & 1); ++i) {
    }
  };
  int64_t o = CellOffset(pc, row, col);
  for (char c : text) {
    if (o >= 0 && o + 1 < VideoMemory::kBytes) {
      waitRetrace();
      pc.video.Poke(seg, static_cast<uint32_t>(o), static_cast<uint8_t>(c));
      waitRetrace();
      pc.video.Poke(seg, static_cast<uint32_t>(o + 1), static_cast<uint8_t>(attr));
    }
    o += 2;
  }
}

void SaveScreenRect(Pc& pc, int top, int left, int bottom, int right, std::string& buffer) {
  int rows = bottom - top + 1, cols = right - left + 1;
  if (rows <= 0 || cols <= 0) return;
  const size_t need = static_cast<size_t>(rows) * static_cast<size_t>(cols) * 2;
  if (buffer.size() < need) buffer.resize(need, ' ');
  size_t p = 0;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      int64_t o = (static_cast<int64_t>(r) - 1) * 160 + (c - 1) * 2;
      bool inside = r >= 1 && c >= 1 && c <= 80 && o + 1 < VideoMemory::kBytes;
      // Cells off the screen are stored as blanks with attribute 7, so each cell of the rectangle
      // takes its two bytes and the layout stays regular.
      buffer[p++] = static_cast<char>(inside ? pc.video.Peek(VideoMemory::kColourSegment, static_cast<uint32_t>(o)) : ' ');
      buffer[p++] = static_cast<char>(inside ? pc.video.Peek(VideoMemory::kColourSegment, static_cast<uint32_t>(o + 1)) : 7);
    }
}

void RestoreScreenRect(Pc& pc, int top, int left, int bottom, int right, const std::string& buffer) {
  int rows = bottom - top + 1, cols = right - left + 1;
  if (rows <= 0 || cols <= 0) return;
  size_t p = 0;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      // A buffer shorter than the rectangle ends the restore early, leaving the remaining cells as
      // they are.
      if (p + 1 >= buffer.size()) return;
      int64_t o = (static_cast<int64_t>(r) - 1) * 160 + (c - 1) * 2;
      bool inside = r >= 1 && c >= 1 && c <= 80 && o + 1 < VideoMemory::kBytes;
      if (inside) {
        pc.video.Poke(VideoMemory::kColourSegment, static_cast<uint32_t>(o), static_cast<uint8_t>(buffer[p]));
        pc.video.Poke(VideoMemory::kColourSegment, static_cast<uint32_t>(o + 1), static_cast<uint8_t>(buffer[p + 1]));
      }
      // Advances for cells off the screen as well, to keep in step with what SaveScreenRect
      // stored. The rectangle must therefore be the same one.
      p += 2;
    }
}

int DetectAdapter(Pc& pc, uint16_t* segment) {
  if ((pc.bios.Word(bios::kEquipment) & 0x30) == 0x30) {
    if (segment) *segment = VideoMemory::kMonoSegment;
    // Bit 7 seen set in any of up to 32768 reads means Hercules; if it stays clear, the result is
    // MDA.
    for (int i = 0; i < 0x8000; ++i)
      if (pc.bus.In8(0x3BA) & 0x80) return kHercules;
    return kMda;
  }
  if (segment) *segment = VideoMemory::kColourSegment;
  if (pc.bios.Byte(bios::kEgaInfo) == 0) return kCga;
  // Writes 1 to graphics controller register 8, the bit mask, and reads it back. A VGA returns the
  // value, while the EGA register is write-only. The mask is then set to FFh so that later
  // graphics writes reach all eight bits.
  pc.bus.Out8(0x3CE, 8);
  pc.bus.Out8(0x3CF, 1);
  pc.bus.Out8(0x3CE, 8);
  uint8_t v = pc.bus.In8(0x3CF);
  pc.bus.Out8(0x3CF, 0xFF);
  pc.bus.Out8(0x3CE, 8);
  return v == 1 ? kVga : kEga;
}

void ScrollRect(Pc& pc, int top, int left, int bottom, int right, int lines, ScrollDirection direction) {
  // Read before the scroll moves the cell: the top-left attribute is passed on as the colour for
  // the emptied lines. The video calls count from 0, hence the 1 taken off.
  uint8_t attr = pc.video.At(top - 1, left - 1).attr;
  if (direction == ScrollDirection::kUp)
    pc.video.ScrollUp(top - 1, left - 1, bottom - 1, right - 1, lines, attr);
  else
    pc.video.ScrollDown(top - 1, left - 1, bottom - 1, right - 1, lines, attr);
}

// 50 rows of 80 cells need 8000 bytes. Rows beyond the video buffer are saved as blanks and
// skipped on restore.
void SaveWholeScreen(Pc& pc, std::string& buffer) { SaveScreenRect(pc, 1, 1, 50, 80, buffer); }
void RestoreWholeScreen(Pc& pc, const std::string& buffer) { RestoreScreenRect(pc, 1, 1, 50, 80, buffer); }

void PlaceCursor(Pc& pc, int row, int col, bool visible) {
  pc.video.SetCursor(row - 1, col - 1);
  pc.video.SetCursorVisible(visible);
}

}  // namespace tw
