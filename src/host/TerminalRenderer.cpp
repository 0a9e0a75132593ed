#include "host/TerminalRenderer.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/CodePage437.h"

namespace tw {

namespace {

constexpr int kCols = VideoMemory::kColumns;
constexpr int kRows = VideoMemory::kRows;
constexpr int kRowBytes = kCols * 2;

// A gap of at most this many cells, already in the current colours, is
// cheaper to write again than to step over.
constexpr int kLongestRewrittenGap = 3;

// The control sequences sent, named by what they do on the terminal.
constexpr std::string_view kCsi = "\x1b[";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kAutowrapOff = "\x1b[?7l";
constexpr std::string_view kResetAttributes = "\x1b[0m";
constexpr std::string_view kCursorHome = "\x1b[H";
constexpr std::string_view kClearScreen = "\x1b[2J";
constexpr std::string_view kLeftRightMarginsOn = "\x1b[?69h";   // DECLRMM set
constexpr std::string_view kLeftRightMarginsOff = "\x1b[?69l";  // DECLRMM reset
constexpr std::string_view kWholeScrollRegion = "\x1b[r";       // DECSTBM without rows
constexpr std::string_view kWholeWidthMargins = "\x1b[s";       // DECSLRM without columns
// SGR parameters of blinking.
constexpr std::string_view kSgrBlink = "5";
constexpr std::string_view kSgrNoBlink = "25";

void AppendNumber(int n, std::string& out) {
  char buf[12];
  int len = 0;
  do {
    buf[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (len > 0) out += buf[--len];
}

// CSI first;second final.
void AppendPair(int first, int second, char final, std::string& out) {
  out += kCsi;
  AppendNumber(first, out);
  out += ';';
  AppendNumber(second, out);
  out += final;
}

// CSI count final, the count left out when it is 1 (the default).
void AppendCounted(int count, char final, std::string& out) {
  out += kCsi;
  if (count > 1) AppendNumber(count, out);
  out += final;
}

// Scrolls move the rows from top to bottom (0-based, inclusive) alone (DECSTBM).
void SetScrollRows(int top, int bottom, std::string& out) { AppendPair(top + 1, bottom + 1, 'r', out); }
// ... and, in left and right margin mode, the columns from left to right (DECSLRM).
void SetScrollColumns(int left, int right, std::string& out) { AppendPair(left + 1, right + 1, 's', out); }
void CursorForward(int cells, std::string& out) { AppendCounted(cells, 'C', out); }
// At the top of the scroll region, these scroll it up or down (DL, IL).
void DeleteLines(int lines, std::string& out) { AppendCounted(lines, 'M', out); }
void InsertLines(int lines, std::string& out) { AppendCounted(lines, 'L', out); }
// Within left and right margins (SU, SD).
void ScrollUpLines(int lines, std::string& out) { AppendCounted(lines, 'S', out); }
void ScrollDownLines(int lines, std::string& out) { AppendCounted(lines, 'T', out); }

// Blank glyphs show only their background, so their foreground and blink need
// not be sent.
bool IsBlank(uint8_t ch) { return ch == 0x00 || ch == 0x20 || ch == 0xFF; }

}  // namespace

TerminalRenderer::TerminalRenderer(ColourMode mode) : mode_(mode) {
  for (size_t b = 0; b < glyphs_.size(); ++b) {
    std::string s = Cp437ToUtf8(static_cast<uint8_t>(b));
    Glyph& g = glyphs_[b];
    g.size = static_cast<uint8_t>(s.size());
    std::memcpy(g.bytes, s.data(), s.size());
  }
}

void TerminalRenderer::SetColourMode(ColourMode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  valid_ = false;
}

TerminalRenderer::Look TerminalRenderer::ShownLook(uint8_t attr, bool blinkMode) const {
  Look l;
  l.fg = attr & 0x0F;
  l.bg = (attr >> 4) & 0x07;
  l.blink = blinkMode && (attr & 0x80) ? 1 : 0;
  if (!blinkMode && (attr & 0x80)) l.bg |= 8;
  if (mode_ == ColourMode::Ansi16) l.fg = DistinctAnsiForeground(l.fg, l.bg);
  return l;
}

std::string TerminalRenderer::Render(const VideoMemory& video, std::span<const ScrollOp> scrolls) {
  std::string out;
  RenderInto(video, out, scrolls);
  return out;
}

bool TerminalRenderer::CanReplay(const ScrollOp& op) const {
  int height = op.bottom - op.top + 1;
  // A one-line scroll region is refused by terminals (and would scroll the
  // whole screen), and margins need two columns.
  if (op.top < 0 || op.left < 0 || op.bottom >= kRows || op.right >= kCols || height < 2 || op.lines < 1 ||
      op.lines >= height || op.right <= op.left)
    return false;
  return (op.left == 0 && op.right == kCols - 1) || leftRightMargins_;
}

bool TerminalRenderer::ReplayScrolls(std::span<const ScrollOp> scrolls, std::string& out) {
  bool replayed = false;
  for (const ScrollOp& op : scrolls) {
    if (!CanReplay(op)) continue;
    HideCursor(out);
    ReplayScroll(op, out);
    replayed = true;
  }
  return replayed;
}

void TerminalRenderer::ReplayScroll(const ScrollOp& op, std::string& out) {
  const bool fullWidth = op.left == 0 && op.right == kCols - 1;
  // The lines brought in are blank in whatever background is current; they
  // are rewritten later, and a known SGR state keeps the rest of the row alike.
  out += kResetAttributes;
  termFg_ = termBg_ = -1;
  termBlink_ = 0;
  if (!fullWidth) out += kLeftRightMarginsOn;
  SetScrollRows(op.top, op.bottom, out);
  if (fullWidth) {
    // Deleting or inserting lines at the region's top scrolls it on every
    // VT102-like terminal, the Linux console among them.
    MoveTo(op.top, 0, out);
    if (op.up) DeleteLines(op.lines, out);
    else InsertLines(op.lines, out);
  } else {
    SetScrollColumns(op.left, op.right, out);
    if (op.up) ScrollUpLines(op.lines, out);
    else ScrollDownLines(op.lines, out);
    out += kWholeWidthMargins;  // before the mode goes
  }
  out += kWholeScrollRegion;
  if (!fullWidth) out += kLeftRightMarginsOff;
  termRow_ = termCol_ = -1;  // setting the margins homes the cursor
  ScrollCopy(op);
}

void TerminalRenderer::ScrollCopy(const ScrollOp& op) {
  auto moveRow = [&](int to, int from) {
    for (int c = op.left; c <= op.right; ++c) {
      last_[static_cast<size_t>(to * kRowBytes + c * 2)] = last_[static_cast<size_t>(from * kRowBytes + c * 2)];
      last_[static_cast<size_t>(to * kRowBytes + c * 2 + 1)] =
          last_[static_cast<size_t>(from * kRowBytes + c * 2 + 1)];
      stale_[static_cast<size_t>(to * kCols + c)] = stale_[static_cast<size_t>(from * kCols + c)];
    }
  };
  auto blankRow = [&](int row) {
    for (int c = op.left; c <= op.right; ++c) stale_[static_cast<size_t>(row * kCols + c)] = true;
  };
  if (op.up) {
    for (int r = op.top; r <= op.bottom; ++r) {
      if (r + op.lines <= op.bottom) moveRow(r, r + op.lines);
      else blankRow(r);
    }
  } else {
    for (int r = op.bottom; r >= op.top; --r) {
      if (r - op.lines >= op.top) moveRow(r, r - op.lines);
      else blankRow(r);
    }
  }
  for (int r = op.top; r <= op.bottom; ++r) {
    const bool* row = stale_.data() + r * kCols;
    staleRow_[static_cast<size_t>(r)] = std::find(row, row + kCols, true) != row + kCols;
  }
}

void TerminalRenderer::MoveTo(int row, int col, std::string& out) { AppendPair(row + 1, col + 1, 'H', out); }

void TerminalRenderer::HideCursor(std::string& out) {
  if (!termCursorShown_) return;
  out += kHideCursor;
  termCursorShown_ = false;
}

void TerminalRenderer::ShowCursor(std::string& out) {
  if (termCursorShown_) return;
  out += kShowCursor;
  termCursorShown_ = true;
}

void TerminalRenderer::AppendColour(int pc, bool background, std::string& out) const {
  switch (mode_) {
    case ColourMode::Direct: {
      Rgb c = VgaColour(pc);
      out += background ? "48;2;" : "38;2;";
      AppendNumber(c.r, out);
      out += ';';
      AppendNumber(c.g, out);
      out += ';';
      AppendNumber(c.b, out);
      return;
    }
    case ColourMode::Indexed256:
      out += background ? "48;5;" : "38;5;";
      AppendNumber(Palette256Of(pc), out);
      return;
    case ColourMode::LinuxConsole:
      // The console keeps brightness apart from the colour and lets 90-97 set
      // it for good, so every foreground says its brightness itself. Its
      // backgrounds have no bright shades: 100-107 and 40-47 are alike there.
      if (!background) out += pc & 8 ? "1;" : "22;";
      AppendNumber((background ? 40 : 30) + (AnsiOf(pc) & 7), out);
      return;
    case ColourMode::Ansi16: break;
  }
  int a = AnsiOf(pc);
  int base = background ? (a < 8 ? 40 : 100) : (a < 8 ? 30 : 90);
  AppendNumber(base + (a & 7), out);
}

void TerminalRenderer::SetAttribute(uint8_t attr, bool blinkMode, bool blank, std::string& out) {
  Look want = ShownLook(attr, blinkMode);
  bool sendBlink = !blank && want.blink != termBlink_;
  bool sendFg = !blank && want.fg != termFg_;
  bool sendBg = want.bg != termBg_;
  if (!sendBlink && !sendFg && !sendBg) return;
  out += kCsi;
  bool first = true;
  auto sep = [&] {
    if (!first) out += ';';
    first = false;
  };
  if (sendBlink) {
    sep();
    out += want.blink ? kSgrBlink : kSgrNoBlink;
    termBlink_ = want.blink;
  }
  if (sendFg) {
    sep();
    AppendColour(want.fg, false, out);
    termFg_ = want.fg;
  }
  if (sendBg) {
    sep();
    AppendColour(want.bg, true, out);
    termBg_ = want.bg;
  }
  out += 'm';
}

void TerminalRenderer::RenderInto(const VideoMemory& video, std::string& out, std::span<const ScrollOp> scrolls) {
  Frame frame;
  frame.cells = video.ColourBuffer();
  frame.blinkMode = video.BlinkEnabled();
  frame.full = !valid_;
  frame.blinkChanged = !frame.full && frame.blinkMode != lastBlink_;

  // Scrolls first, on the terminal and on the copy alike, so that the copy
  // still is what the terminal shows; the comparison of cells does the rest.
  const bool replayed = !frame.full && ReplayScrolls(scrolls, out);
  const bool cellsChanged = frame.full || frame.blinkChanged || replayed ||
                            std::memcmp(frame.cells, last_.data(), last_.size()) != 0;
  if (frame.full) StartFullFrame(out);
  else if (cellsChanged) HideCursor(out);  // no cursor flitting over the cells as they are drawn
  if (cellsChanged) DrawChangedCells(frame, out);
  PlaceCursor(video, out);
  Remember(frame, replayed);
}

void TerminalRenderer::StartFullFrame(std::string& out) {
  // Autowrap off lets the last cell of the screen be written without scrolling.
  out += kHideCursor;
  out += kAutowrapOff;
  out += kResetAttributes;
  out += kCursorHome;
  out += kClearScreen;
  termFg_ = termBg_ = -1;
  termBlink_ = 0;
  termRow_ = termCol_ = 0;
  termCursorShown_ = false;
}

void TerminalRenderer::DrawChangedCells(const Frame& frame, std::string& out) {
  for (int row = 0; row < kRows; ++row) {
    const uint8_t* now = frame.cells + row * kRowBytes;
    const uint8_t* was = last_.data() + row * kRowBytes;
    const bool rowStale = staleRow_[static_cast<size_t>(row)];
    if (!frame.full && !frame.blinkChanged && !rowStale && std::memcmp(now, was, kRowBytes) == 0) continue;
    const bool* stale = stale_.data() + row * kCols;
    for (int col = 0; col < kCols; ++col) {
      const uint8_t ch = now[col * 2], attr = now[col * 2 + 1];
      const bool changed = frame.full || ch != was[col * 2] || attr != was[col * 2 + 1] ||
                           (frame.blinkChanged && (attr & 0x80)) || (rowStale && stale[col]);
      if (!changed) continue;
      CursorToCell(now, row, col, frame.blinkMode, out);
      SetAttribute(attr, frame.blinkMode, IsBlank(ch), out);
      AppendGlyph(ch, out);
      termRow_ = row;
      termCol_ = col + 1;
      // With autowrap off the cursor stays on the last column; treat it as unknown.
      if (termCol_ >= kCols) termRow_ = termCol_ = -1;
    }
  }
}

void TerminalRenderer::CursorToCell(const uint8_t* rowCells, int row, int col, bool blinkMode, std::string& out) {
  if (termRow_ == row && termCol_ == col) return;
  if (termRow_ != row || termCol_ < 0 || col < termCol_) {
    MoveTo(row, col, out);
    return;
  }
  if (GapRewritable(rowCells, col, blinkMode)) {
    for (int c = termCol_; c < col; ++c) AppendGlyph(rowCells[c * 2], out);
  } else {
    CursorForward(col - termCol_, out);
  }
}

bool TerminalRenderer::GapRewritable(const uint8_t* rowCells, int col, bool blinkMode) const {
  if (col - termCol_ > kLongestRewrittenGap) return false;
  for (int c = termCol_; c < col; ++c) {
    const uint8_t ch = rowCells[c * 2];
    const Look l = ShownLook(rowCells[c * 2 + 1], blinkMode);
    if (l.bg != termBg_ || (!IsBlank(ch) && (l.fg != termFg_ || l.blink != termBlink_))) return false;
  }
  return true;
}

void TerminalRenderer::AppendGlyph(uint8_t ch, std::string& out) const {
  const Glyph& g = glyphs_[ch];
  out.append(g.bytes, g.size);
}

void TerminalRenderer::PlaceCursor(const VideoMemory& video, std::string& out) {
  if (!video.CursorVisible()) {
    HideCursor(out);
    return;
  }
  const int r = video.CursorRow(), c = video.CursorCol();
  if (termRow_ != r || termCol_ != c) {
    MoveTo(r, c, out);
    termRow_ = r;
    termCol_ = c;
  }
  ShowCursor(out);
}

void TerminalRenderer::Remember(const Frame& frame, bool replayed) {
  std::memcpy(last_.data(), frame.cells, last_.size());
  if (replayed) {
    stale_.fill(false);
    staleRow_.fill(false);
  }
  lastBlink_ = frame.blinkMode;
  valid_ = true;
}

}  // namespace tw
