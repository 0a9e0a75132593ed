/*
 * Holds two text buffers of character and attribute byte pairs, picked by segment. The cell, clear
 * and scroll operations work on the colour buffer and write through Set to Poke, which calls Touch
 * when a byte there changes. Scrolls that keep some rows are also logged until TakeScrolls
 * collects them.
 */
#include "platform/VideoMemory.h"

#include <algorithm>

namespace tw {

VideoMemory::VideoMemory() {
  for (uint32_t i = 0; i < kBytes; i += 2) {
    colour_[i] = mono_[i] = ' ';
    colour_[i + 1] = mono_[i + 1] = 0x07;
  }
}

std::array<uint8_t, VideoMemory::kBytes>* VideoMemory::BufferFor(uint16_t segment) {
  if (segment == kColourSegment) return &colour_;
  if (segment == kMonoSegment) return &mono_;
  return nullptr;
}
const std::array<uint8_t, VideoMemory::kBytes>* VideoMemory::BufferFor(uint16_t segment) const {
  if (segment == kColourSegment) return &colour_;
  if (segment == kMonoSegment) return &mono_;
  return nullptr;
}

uint8_t VideoMemory::Peek(uint16_t segment, uint32_t offset) const {
  const auto* buf = BufferFor(segment);
  if (!buf || offset >= kBytes) return 0;
  return (*buf)[offset];
}

void VideoMemory::Poke(uint16_t segment, uint32_t offset, uint8_t value) {
  auto* buf = BufferFor(segment);
  if (!buf || offset >= kBytes) return;
  // Rewriting a byte with the same value returns here, so it doesn't count as a change.
  if ((*buf)[offset] == value) return;
  (*buf)[offset] = value;
  if (segment == kColourSegment) Touch();
}

Cell VideoMemory::At(int row, int col) const {
  if (row < 0 || row >= kRows || col < 0 || col >= kColumns) return {};
  // Two bytes per cell: with 80 columns, row 1, column 2 lies at (80 + 2) * 2 = 164.
  uint32_t o = static_cast<uint32_t>(row * kColumns + col) * 2;
  return {colour_[o], colour_[o + 1]};
}

void VideoMemory::Set(int row, int col, Cell cell) {
  if (row < 0 || row >= kRows || col < 0 || col >= kColumns) return;
  uint32_t o = static_cast<uint32_t>(row * kColumns + col) * 2;
  Poke(kColourSegment, o, cell.ch);
  Poke(kColourSegment, o + 1, cell.attr);
}

void VideoMemory::SetCursor(int row, int col) {
  row = std::clamp(row, 0, kRows - 1);
  col = std::clamp(col, 0, kColumns - 1);
  // Compared after clamping, so an out-of-range request that ends on the present position changes
  // nothing.
  if (row == cursorRow_ && col == cursorCol_) return;
  cursorRow_ = row;
  cursorCol_ = col;
  Touch();
}

void VideoMemory::SetCursorVisible(bool visible) {
  if (visible == cursorVisible_) return;
  cursorVisible_ = visible;
  Touch();
}

void VideoMemory::SetBlinkEnabled(bool blink) {
  if (blink == blink_) return;
  blink_ = blink;
  Touch();
}

void VideoMemory::SetMode(int /*mode*/) {
  rows_ = 25;
  Clear(0x07);
  cursorRow_ = cursorCol_ = 0;
  // Clear touches only through cells that differ; this covers a change of row count or cursor
  // alone.
  Touch();
}

void VideoMemory::Set50Lines() {
  rows_ = 50;
  Touch();
}

void VideoMemory::Clear(uint8_t attr) {
  // Every cell is rewritten anyway: earlier scrolls are no use to replay.
  scrolls_.clear();
  scrollsDropped_ = false;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) Set(r, c, {' ', attr});
}

void VideoMemory::ScrollUp(int top, int left, int bottom, int right, int lines, uint8_t attr) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, kRows - 1);
  right = std::min(right, kColumns - 1);
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  // A count of zero, below zero or above the height blanks the whole window; no row survives, so
  // nothing is logged.
  if (lines <= 0 || lines > height) lines = height;
  if (lines < height) LogScroll({top, left, bottom, right, lines, true});
  // Runs from the top so each source row is read before it is overwritten. For rows 2 to 6 and 2
  // lines, rows 2 to 4 take 4 to 6, and 5 and 6 go blank.
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c)
      Set(r, c, r + lines <= bottom ? At(r + lines, c) : Cell{' ', attr});
}

void VideoMemory::ScrollDown(int top, int left, int bottom, int right, int lines, uint8_t attr) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, kRows - 1);
  right = std::min(right, kColumns - 1);
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  if (lines <= 0 || lines > height) lines = height;
  if (lines < height) LogScroll({top, left, bottom, right, lines, false});
  // Runs from the bottom, since rows now move down onto ones still to be read.
  for (int r = bottom; r >= top; --r)
    for (int c = left; c <= right; ++c)
      Set(r, c, r - lines >= top ? At(r - lines, c) : Cell{' ', attr});
}

void VideoMemory::LogScroll(const ScrollOp& op) {
  if (scrollsDropped_) return;
  if (scrolls_.size() >= kMaxScrolls) {
    scrolls_.clear();
    // A partial log would replay wrongly, so the whole list goes and logging stays off until
    // TakeScrolls or Clear.
    scrollsDropped_ = true;
    return;
  }
  scrolls_.push_back(op);
}

std::vector<ScrollOp> VideoMemory::TakeScrolls() {
  std::vector<ScrollOp> out;
  // The swap hands over the entries in the order made and leaves the log empty.
  out.swap(scrolls_);
  scrollsDropped_ = false;
  return out;
}

}  // namespace tw
