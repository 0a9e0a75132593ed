#include "host/TerminalRenderer.h"

#include <algorithm>
#include <cstring>

#include "platform/CodePage437.h"

namespace tw {

namespace {

constexpr int kCols = VideoMemory::kColumns;
constexpr int kRows = VideoMemory::kRows;
constexpr int kRowBytes = kCols * 2;

void AppendNumber(int n, std::string& out) {
  char buf[12];
  int len = 0;
  do {
    buf[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (len > 0) out += buf[--len];
}

// Blank glyphs show only their background, so their foreground and blink need
// not be sent.
bool IsBlank(uint8_t ch) { return ch == 0x00 || ch == 0x20 || ch == 0xFF; }

}  // namespace

TerminalRenderer::TerminalRenderer(ColourMode mode) : mode_(mode) {
  for (int b = 0; b < 256; ++b) {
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

void TerminalRenderer::ReplayScroll(const ScrollOp& op, std::string& out) {
  const bool fullWidth = op.left == 0 && op.right == kCols - 1;
  // The lines brought in are blank in whatever background is current; they
  // are rewritten below, and a known SGR state keeps the rest of the row alike.
  out += "\x1b[0m";
  termFg_ = termBg_ = -1;
  termBlink_ = 0;
  if (!fullWidth) out += "\x1b[?69h";
  out += "\x1b[";
  AppendNumber(op.top + 1, out);
  out += ';';
  AppendNumber(op.bottom + 1, out);
  out += 'r';
  auto count = [&](char final) {
    out += "\x1b[";
    if (op.lines > 1) AppendNumber(op.lines, out);
    out += final;
  };
  if (fullWidth) {
    // Deleting or inserting lines at the region's top scrolls it on every
    // VT102-like terminal, the Linux console among them.
    MoveTo(op.top, 0, out);
    count(op.up ? 'M' : 'L');
  } else {
    out += "\x1b[";
    AppendNumber(op.left + 1, out);
    out += ';';
    AppendNumber(op.right + 1, out);
    out += 's';
    count(op.up ? 'S' : 'T');
    out += "\x1b[s";  // margins back to the full width before the mode goes
  }
  out += "\x1b[r";
  if (!fullWidth) out += "\x1b[?69l";
  termRow_ = termCol_ = -1;  // setting the margins homes the cursor

  // The same on the copy of the terminal's screen.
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

void TerminalRenderer::MoveTo(int row, int col, std::string& out) {
  out += "\x1b[";
  AppendNumber(row + 1, out);
  out += ';';
  AppendNumber(col + 1, out);
  out += 'H';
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
  out += "\x1b[";
  bool first = true;
  auto sep = [&] {
    if (!first) out += ';';
    first = false;
  };
  if (sendBlink) {
    sep();
    out += want.blink ? "5" : "25";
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
  const uint8_t* cur = video.ColourBuffer();
  const bool blinkMode = video.BlinkEnabled();
  const bool full = !valid_;
  const bool blinkChanged = !full && blinkMode != lastBlink_;

  // Scrolls first, on the terminal and on the copy alike, so that the copy
  // still is what the terminal shows; the comparison below does the rest.
  bool replayed = false;
  if (!full) {
    for (const ScrollOp& op : scrolls) {
      if (!CanReplay(op)) continue;
      if (termCursorShown_) {
        out += "\x1b[?25l";
        termCursorShown_ = false;
      }
      ReplayScroll(op, out);
      replayed = true;
    }
  }
  const bool cellsChanged =
      full || blinkChanged || replayed || std::memcmp(cur, last_.data(), last_.size()) != 0;

  if (full) {
    // Autowrap off lets the last cell of the screen be written without scrolling.
    out += "\x1b[?25l\x1b[?7l\x1b[0m\x1b[H\x1b[2J";
    termFg_ = termBg_ = -1;
    termBlink_ = 0;
    termRow_ = termCol_ = 0;
    termCursorShown_ = false;
  } else if (cellsChanged && termCursorShown_) {
    out += "\x1b[?25l";  // no cursor flitting over the cells as they are drawn
    termCursorShown_ = false;
  }

  if (cellsChanged) {
    for (int row = 0; row < kRows; ++row) {
      const uint8_t* now = cur + row * kRowBytes;
      const uint8_t* was = last_.data() + row * kRowBytes;
      const bool* stale = stale_.data() + row * kCols;
      const bool rowStale = staleRow_[static_cast<size_t>(row)];
      if (!full && !blinkChanged && !rowStale && std::memcmp(now, was, kRowBytes) == 0) continue;
      for (int col = 0; col < kCols; ++col) {
        uint8_t ch = now[col * 2], attr = now[col * 2 + 1];
        bool changed = full || ch != was[col * 2] || attr != was[col * 2 + 1] ||
                       (blinkChanged && (attr & 0x80)) || (rowStale && stale[col]);
        if (!changed) continue;
        if (termRow_ != row || termCol_ != col) {
          if (termRow_ == row && termCol_ >= 0 && col > termCol_) {
            // A short gap of cells already in the current colours is cheaper
            // to write again than to step over.
            int gap = col - termCol_;
            bool fill = gap <= 3;
            for (int c = termCol_; fill && c < col; ++c) {
              Look l = ShownLook(now[c * 2 + 1], blinkMode);
              fill = l.bg == termBg_ && (IsBlank(now[c * 2]) || (l.fg == termFg_ && l.blink == termBlink_));
            }
            if (fill) {
              for (int c = termCol_; c < col; ++c) {
                const Glyph& g = glyphs_[now[c * 2]];
                out.append(g.bytes, g.size);
              }
            } else {
              out += "\x1b[";
              if (gap > 1) AppendNumber(gap, out);
              out += 'C';
            }
          } else {
            MoveTo(row, col, out);
          }
        }
        SetAttribute(attr, blinkMode, IsBlank(ch), out);
        const Glyph& g = glyphs_[ch];
        out.append(g.bytes, g.size);
        termRow_ = row;
        termCol_ = col + 1;
        // With autowrap off the cursor stays on the last column; treat it as unknown.
        if (termCol_ >= kCols) termRow_ = termCol_ = -1;
      }
    }
  }

  if (video.CursorVisible()) {
    int r = video.CursorRow(), c = video.CursorCol();
    if (termRow_ != r || termCol_ != c) {
      MoveTo(r, c, out);
      termRow_ = r;
      termCol_ = c;
    }
    if (!termCursorShown_) {
      out += "\x1b[?25h";
      termCursorShown_ = true;
    }
  } else if (termCursorShown_) {
    out += "\x1b[?25l";
    termCursorShown_ = false;
  }

  std::memcpy(last_.data(), cur, last_.size());
  if (replayed) {
    stale_.fill(false);
    staleRow_.fill(false);
  }
  lastBlink_ = blinkMode;
  valid_ = true;
}

}  // namespace tw
