#pragma once
// The text-mode video buffers at segments B800h (colour) and B000h (monochrome),
// 80 x 50 cells of (character, attribute), the BIOS cursor and the blink /
// intensity mode, with the int 10h services the program uses. Every write and
// copy is clipped to the buffer.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tw {

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// A scroll made through ScrollUp / ScrollDown: the 0-based inclusive rectangle
// as clipped, the lines moved (fewer than its height: a scroll that blanks the
// whole rectangle is not logged) and the direction.
struct ScrollOp {
  int top = 0, left = 0, bottom = 0, right = 0;
  int lines = 0;
  bool up = true;
  bool operator==(const ScrollOp&) const = default;
};

class VideoMemory {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 50;
  static constexpr uint32_t kBytes = kColumns * kRows * 2;  // 8000
  static constexpr uint16_t kColourSegment = 0xB800;
  static constexpr uint16_t kMonoSegment = 0xB000;

  VideoMemory();

  // Byte access by segment:offset. Offsets past the buffer are ignored on write
  // and read as 0; other segments are not video memory.
  uint8_t Peek(uint16_t segment, uint32_t offset) const;
  void Poke(uint16_t segment, uint32_t offset, uint8_t value);

  // The colour buffer, as the display shows it (0-based row, column).
  Cell At(int row, int col) const;
  void Set(int row, int col, Cell cell);
  const uint8_t* ColourBuffer() const { return colour_.data(); }

  // Bumped on every change of the shown buffer, the cursor or the mode.
  uint64_t Generation() const { return generation_; }

  // BIOS cursor, 0-based.
  int CursorRow() const { return cursorRow_; }
  int CursorCol() const { return cursorCol_; }
  bool CursorVisible() const { return cursorVisible_; }
  void SetCursor(int row, int col);
  void SetCursorVisible(bool visible);

  // Attribute bit 7: blink (true) or bright background (false).
  bool BlinkEnabled() const { return blink_; }
  void SetBlinkEnabled(bool blink);

  int Rows() const { return rows_; }

  // int 10h services.
  void SetMode(int mode);    // AH=00h: text mode 3 clears the screen, 25 rows
  void Set50Lines();         // AX=1112h: 8x8 font, 50 rows
  void Clear(uint8_t attr);  // blanks in attr over the whole screen
  // AH=06h (up) / AH=07h (down): 0-based inclusive rectangle; lines 0 blanks it.
  void ScrollUp(int top, int left, int bottom, int right, int lines, uint8_t attr);
  void ScrollDown(int top, int left, int bottom, int right, int lines, uint8_t attr);

  // The scrolls made since the last call, oldest first, and the log emptied.
  // They are a hint for the terminal output, which may replay them on its copy
  // of the last frame before comparing; writes in between do not spoil them.
  // Past kMaxScrolls the log is dropped and stays empty until taken: the hint
  // is lost, nothing else.
  static constexpr size_t kMaxScrolls = 64;
  std::vector<ScrollOp> TakeScrolls();

 private:
  std::array<uint8_t, kBytes>* BufferFor(uint16_t segment);
  const std::array<uint8_t, kBytes>* BufferFor(uint16_t segment) const;
  void Touch() { ++generation_; }
  void LogScroll(const ScrollOp& op);

  std::array<uint8_t, kBytes> colour_{};
  std::array<uint8_t, kBytes> mono_{};
  int cursorRow_ = 0, cursorCol_ = 0;
  bool cursorVisible_ = true;
  bool blink_ = true;
  int rows_ = 25;
  uint64_t generation_ = 1;
  std::vector<ScrollOp> scrolls_;
  bool scrollsDropped_ = false;
};

}  // namespace tw
