/*
 * Opens framed windows on the text screen and puts the screen back when they close. OpenTextWindow
 * works out the region that the window and its shadow cover, pushes those cells onto the caller's
 * save stack, and only then lets Opening draw. CloseTextWindow reads the region's corners from the
 * end of the last entry, copies the cells back and shortens the stack. An entry does not say which
 * window it belongs to, so windows must be closed in the reverse order of opening, one close for
 * one open.
 */
#include "tui/PopupWindows.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "tui/ScreenPrimitives.h"
#include "tui/SpeakerTones.h"

namespace tw {

uint16_t WindowSaveStack::Word(size_t offset) const {
  if (offset + 1 >= bytes.size()) return 0;
  return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

uint16_t WindowSaveStack::Used() const { return Word(0); }

namespace {

constexpr int kRows = VideoMemory::kRows;
constexpr int kColumns = VideoMemory::kColumns;

void PutWord(std::vector<uint8_t>& b, size_t offset, uint16_t v) {
  b[offset] = static_cast<uint8_t>(v & 0xFF);
  b[offset + 1] = static_cast<uint8_t>(v >> 8);
}

// The text screen at the adapter's segment with 80-column rows; cells outside
// the 80 x 50 buffer are left alone.
struct Screen {
  Pc& pc;
  uint16_t segment;

  static bool Inside(int row, int col) { return row >= 1 && row <= kRows && col >= 1 && col <= kColumns; }
  // Row 2, column 3 is at 160 + 4 = 164. Row 0 would wrap round in the unsigned result, so Put,
  // PutChar and PutAttr test Inside first, while Peek relies on a caller that has clamped its
  // cells.
  static uint32_t Offset(int row, int col) { return static_cast<uint32_t>((row - 1) * 160 + (col - 1) * 2); }

  void Put(int row, int col, uint8_t ch, int attr) {
    if (!Inside(row, col)) return;
    pc.video.Poke(segment, Offset(row, col), ch);
    pc.video.Poke(segment, Offset(row, col) + 1, static_cast<uint8_t>(attr));
  }
  void PutChar(int row, int col, uint8_t ch) {
    if (Inside(row, col)) pc.video.Poke(segment, Offset(row, col), ch);
  }
  void PutAttr(int row, int col, int attr) {
    if (Inside(row, col)) pc.video.Poke(segment, Offset(row, col) + 1, static_cast<uint8_t>(attr));
  }
  // byte 0 is the cell's character, 1 its attribute.
  uint8_t Peek(int row, int col, uint32_t byte) const { return pc.video.Peek(segment, Offset(row, col) + byte); }
};

// One opening in progress: the window, its screen and the animation's sound counter.
class Opening {
 public:
  Opening(Pc& pc, const TextWindow& w, uint16_t segment)
      : pc_(pc), w_(w), screen_{pc, segment}, animated_(w.shadowSide < 0) {
    if (!TableFrame(w.frameStyle, frame_)) frame_ = w.customFrame;
  }

  void Run() {
    const int rows = w_.bottom - w_.top + 1, cols = w_.right - w_.left + 1;
    if (rows <= 0 || cols <= 0) return;
    if (animated_) Animate(rows, cols);
    DrawBox(w_.top, w_.left, w_.bottom, w_.right);
    DrawShadow(rows, cols);
    DrawTitle(cols);
    MakeSound();
  }

 private:
  // Grows the box from the window's centre by about a sixth of its size per frame and stops as
  // soon as one edge would reach its final place; Run then draws the full box. Rows 5 to 16 and
  // columns 11 to 70 give steps of 2 and 10: frames at (10,40)-(10,40), (8,30)-(12,50) and
  // (6,20)-(14,60), after which 6 - 2 passes the top. The frames stay inside the window, so the
  // saved cells cover them.
  void Animate(int rows, int cols) {
    int t = (w_.top + w_.bottom) / 2, l = (w_.left + w_.right) / 2, b = t, r = l;
    const int rowStep = std::max(1, rows / 6), colStep = std::max(1, cols / 6);
    counter_ = 800;
    DrawBox(t, l, b, r);
    for (;;) {
      if (t - rowStep <= w_.top) break;
      t -= rowStep;
      if (l - colStep <= w_.left) break;
      l -= colStep;
      if (b + rowStep >= w_.bottom) break;
      b += rowStep;
      if (r + colStep >= w_.right) break;
      r += colStep;
      DrawBox(t, l, b, r);
    }
  }

  void SpeakerStep() {
    if (!animated_) return;
    // DrawBox makes two steps, so the counter drops by 200 per box: three growing frames and the
    // final box take it from 800 to 0. The falling divisor makes the pitch rise. With another
    // sound type the step lasts as long but is silent.
    counter_ -= 100;
    if (w_.soundType == 1) {
      // The counter is the timer divisor: 0 and below give the lowest pitches.
      uint8_t saved = SpeakerOn(pc_, static_cast<uint16_t>(counter_));
      pc_.Delay(windowpace::kSpeakerHalfStep);
      SpeakerRestore(pc_, saved);
    } else {
      pc_.Delay(windowpace::kSpeakerHalfStep);
    }
    pc_.Delay(windowpace::kSpeakerHalfStep);
  }

  void DrawBox(int t, int l, int b, int r) {
    const int h = b - t + 1, w = r - l + 1;
    if (animated_) {
      // Pacing: the row below the top is filled over and over; it lies inside
      // the box unless the box is a single row.
      if (h > 1)
        for (int c = l; c <= r; ++c) screen_.Put(t + 1, c, ' ', w_.attr);
      pc_.Delay(std::max(0, 51 - h) * windowpace::kRowFill);
    }
    SpeakerStep();
    for (int row = t; row <= b; ++row)
      for (int c = l; c <= r; ++c) screen_.Put(row, c, ' ', w_.attr);
    SpeakerStep();
    if (h <= 1) return;
    for (int c = l; c <= r; ++c) {
      screen_.Put(t, c, frame_[kTopEdge], w_.attr);
      screen_.Put(b, c, frame_[kBottomEdge], w_.attr);
    }
    for (int row = t; row <= b - 1; ++row) {
      screen_.Put(row, l, frame_[kLeftEdge], w_.attr);
      screen_.Put(row, l + w - 1, frame_[kRightEdge], w_.attr);
    }
    // The corners go last because the loops above have already put edge characters into those four
    // cells.
    screen_.Put(t, l, frame_[kTopLeft], w_.attr);
    screen_.Put(t, r, frame_[kTopRight], w_.attr);
    screen_.Put(b, r, frame_[kBottomRight], w_.attr);
    screen_.Put(b, l, frame_[kBottomLeft], w_.attr);
  }

  // Changes attributes only, so the characters under the shadow stay. The cells reached here must
  // match the region OpenTextWindow saves: side 4 darkens row bottom + 1 and columns right + 1 and
  // right + 2, just what the switch there adds. A shadow widened here alone would remain on the
  // screen after closing.
  void DrawShadow(int rows, int cols) {
    int barRow, barCol, sideCol, sideRow;
    switch (std::abs(w_.shadowSide)) {
      case 2: barRow = w_.top - 1, barCol = w_.left - 2, sideCol = w_.left - 2, sideRow = w_.top - 1; break;
      case 3: barRow = w_.top - 1, barCol = w_.left + 2, sideCol = w_.right + 1, sideRow = w_.top - 1; break;
      case 4: barRow = w_.bottom + 1, barCol = w_.left + 2, sideCol = w_.right + 1, sideRow = w_.top + 1; break;
      case 5: barRow = w_.bottom + 1, barCol = w_.left - 2, sideCol = w_.left - 2, sideRow = w_.top + 1; break;
      default: return;
    }
    constexpr int kShadow = 0x08;
    for (int i = 0; i < cols; ++i) screen_.PutAttr(barRow, barCol + i, kShadow);
    for (int i = 0; i < rows; ++i) {
      screen_.PutAttr(sideRow + i, sideCol, kShadow);
      screen_.PutAttr(sideRow + i, sideCol + 1, kShadow);
    }
  }

  void DrawTitle(int cols) {
    if (w_.title.empty()) return;
    int placement = std::abs(w_.titlePlacement);
    if (placement < 1 || placement > 6) placement = 1;
    const bool bottomRow = placement >= 4;
    const int row = bottomRow ? w_.bottom : w_.top;
    const int n = static_cast<int>(w_.title.size());
    int col;
    // The title takes n + 2 cells with its end pieces. With left 11, 60 columns and 10 characters,
    // centring gives 11 + 30 - 6 = 35, so the text runs from 36 to 45.
    switch (placement) {
      case 2: case 5: col = w_.left + cols / 2 - (n + 2) / 2; break;
      case 3: case 6: col = w_.left + cols - n - 4; break;
      default: col = w_.left + 2; break;
    }
    int titleAttr = w_.attr;
    // Swaps the colours and drops the brightness of the old foreground: 1Fh becomes 71h.
    if (w_.titlePlacement < 0) titleAttr = ((w_.attr % 16) % 8) * 16 + w_.attr / 16;
    uint8_t open, close;
    // The end pieces must join the horizontal line they interrupt, so double top and bottom goes
    // with the double frame, and double sides with the single one.
    switch (w_.frameStyle) {
      case FrameStyle::kBlank: open = close = ' '; break;
      case FrameStyle::kDouble: case FrameStyle::kDoubleHorizontal: open = 0xB5, close = 0xC6; break;
      case FrameStyle::kSingle: case FrameStyle::kDoubleVertical: open = 0xB4, close = 0xC3; break;
      case FrameStyle::kSolid: open = close = bottomRow ? 0xDC : 0xDF; break;
      default: open = close = w_.customFrame[kTopEdge]; break;
    }
    screen_.PutChar(row, col, open);
    int titleCol = col + 1;
    for (char c : w_.title) screen_.Put(row, titleCol++, static_cast<uint8_t>(c), titleAttr);
    screen_.PutChar(row, col + 1 + n, close);
  }

  void MakeSound() {
    switch (w_.soundType) {
      case 1:
        // Plays out the rest of the sweep: a counter left at 200 gives steps at 100, 0 and -100.
        // At exactly 0 the sweep counts as finished.
        if (animated_ && counter_ != 0) do SpeakerStep(); while (counter_ >= 0);
        break;
      case 2: {
        uint8_t saved = SpeakerOn(pc_, 880);
        pc_.Delay(windowpace::kShortTone);
        SpeakerRestore(pc_, saved);
        break;
      }
      case 3: pc_.dos.ConsoleOut("\a"); break;
      default: break;
    }
  }

  Pc& pc_;
  const TextWindow& w_;
  Screen screen_;
  bool animated_;
  FrameChars frame_{};
  int counter_ = 0;
};

}  // namespace

void OpenTextWindow(Pc& pc, const TextWindow& window, WindowSaveStack& saveStack) {
  uint16_t segment = VideoMemory::kColourSegment;
  DetectAdapter(pc, &segment);
  Screen screen{pc, segment};

  // The save region: the window and the side its shadow falls on, kept inside the screen.
  int top = window.top, left = window.left, bottom = window.bottom, right = window.right;
  switch (std::abs(window.shadowSide)) {
    case 2: top -= 1, left -= 2; break;
    case 3: top -= 1, right += 2; break;
    case 4: bottom += 1, right += 2; break;
    case 5: bottom += 1, left -= 2; break;
    default: break;
  }
  top = std::clamp(top, 1, kRows);
  left = std::clamp(left, 1, kColumns);
  bottom = std::min(bottom, kRows);
  right = std::min(right, kColumns);
  const bool empty = bottom < top || right < left;
  const size_t cells = empty ? 0 : static_cast<size_t>(bottom - top + 1) * static_cast<size_t>(right - left + 1);

  std::vector<uint8_t>& b = saveStack.bytes;
  if (b.size() < 2) b.assign(2, 0);
  const size_t used = saveStack.Used();
  const size_t grown = used + cells * 2 + 6;
  // The byte count must fit its 16-bit word. A full screen takes 50 * 80 * 2 + 6 = 8006 bytes, so
  // eight fit and a ninth throws, before the stack grows or anything is drawn.
  if (grown > 0xFFFF) throw std::length_error("too many windows open at once");
  b.resize(2 + grown);
  size_t p = 2 + used;
  if (!empty)
    for (int r = top; r <= bottom; ++r)
      for (int c = left; c <= right; ++c) {
        b[p++] = screen.Peek(r, c, 0);
        b[p++] = screen.Peek(r, c, 1);
      }
  // An empty region is stored as one that ends before it starts.
  const uint16_t first = empty ? 0x0101 : static_cast<uint16_t>((top - 1) << 8 | (left - 1));
  const uint16_t last = empty ? 0x0000 : static_cast<uint16_t>((bottom - 1) << 8 | (right - 1));
  PutWord(b, p, first);
  PutWord(b, p + 2, last);
  PutWord(b, p + 4, window.soundType == 1 && window.shadowSide < 0 ? 1 : 0);
  PutWord(b, 0, static_cast<uint16_t>(grown));

  Opening(pc, window, segment).Run();
}

void CloseTextWindow(Pc& pc, WindowSaveStack& saveStack) {
  const size_t used = saveStack.Used();
  if (used == 0) return;
  std::vector<uint8_t>& b = saveStack.bytes;
  if (used < 6 || b.size() < 2 + used) {  // not a stack this library wrote: forget it
    b.assign(2, 0);
    return;
  }
  const size_t words = 2 + used - 6;
  const uint16_t first = saveStack.Word(words), last = saveStack.Word(words + 2);
  const bool sweep = saveStack.Word(words + 4) == 1;
  const int top = (first >> 8) + 1, left = (first & 0xFF) + 1;
  const int bottom = (last >> 8) + 1, right = (last & 0xFF) + 1;
  const size_t cells =
      bottom < top || right < left ? 0 : static_cast<size_t>(bottom - top + 1) * static_cast<size_t>(right - left + 1);
  // The cells claimed by the corners must lie within the bytes in use, or start would fall before
  // the entries. On a mismatch the stack is emptied and the screen left as it is.
  if (cells * 2 > used - 6) {
    b.assign(2, 0);
    return;
  }
  // A lone entry of 2 x 3 cells has 18 bytes in use: words is 14, start is 14 - 12 = 2, and the
  // new count is 0.
  const size_t start = words - cells * 2;

  uint16_t segment = VideoMemory::kColourSegment;
  DetectAdapter(pc, &segment);
  Screen screen{pc, segment};
  size_t p = start;
  for (int r = top; r <= bottom && cells; ++r)
    for (int c = left; c <= right; ++c, p += 2) screen.Put(r, c, b[p], b[p + 1]);
  b.resize(start);
  PutWord(b, 0, static_cast<uint16_t>(start - 2));

  if (sweep) {
    uint8_t saved = 0;
    for (int d = 100; d <= 1000; d += 100) {
      uint8_t before = SpeakerOn(pc, static_cast<uint16_t>(d));
      // The later calls find the speaker already switched on by this loop, so the first one's
      // result is the state to restore.
      if (d == 100) saved = before;
      pc.Delay(windowpace::kClosingTone);
    }
    SpeakerRestore(pc, saved);
  }
}

}  // namespace tw
