#include "host/TerminalRenderer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <cstdlib>
#include <array>
#include <random>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/CodePage437.h"

namespace tw {
namespace {

// A terminal emulator (libvterm) the renderer's output is played into.
class Vt {
 public:
  Vt() : vt_(vterm_new(VideoMemory::kRows, VideoMemory::kColumns)) {
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &Vt::OnOutput, this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~Vt() { vterm_free(vt_); }
  Vt(const Vt&) = delete;
  Vt& operator=(const Vt&) = delete;

  void Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  VTermScreenCell CellAt(int row, int col) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
    return c;
  }
  VTermPos Cursor() const {
    VTermPos p;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return p;
  }
  // What the emulator answered, as a terminal sends it back to the program.
  std::string TakeReplies() { return std::exchange(replies_, {}); }

 private:
  static void OnOutput(const char* s, size_t len, void* self) { static_cast<Vt*>(self)->replies_.append(s, len); }

  std::string replies_;
  VTerm* vt_;
  VTermScreen* screen_;
};

// ANSI palette index of a PC colour (red and blue bits swapped).
int Ansi(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2) | (pc & 8); }

constexpr uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                               0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

char32_t GlyphOf(const VTermScreenCell& c) { return c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]); }

// The PC colour a cell's colour shows, or -1: in 16 colours the ANSI index,
// in 256 an entry of the fixed part (16-255) within a few steps of a VGA
// shade, in 24-bit a VGA shade exactly.
int PcColourOf(VTermColor c, ColourMode mode) {
  if (VTERM_COLOR_IS_INDEXED(&c)) {
    if (mode == ColourMode::Ansi16) return c.indexed.idx < 16 ? Ansi(c.indexed.idx) : -1;
    if (mode != ColourMode::Indexed256 || c.indexed.idx < 16) return -1;
    // xterm's shades, which the other terminals share (libvterm's own differ).
    static constexpr int kLevels[6] = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};
    int i = c.indexed.idx, red, green, blue;
    if (i >= 232) {
      red = green = blue = 8 + 10 * (i - 232);
    } else {
      red = kLevels[(i - 16) / 36], green = kLevels[(i - 16) / 6 % 6], blue = kLevels[(i - 16) % 6];
    }
    for (int pc = 0; pc < 16; ++pc) {
      int dr = red - int(kVga[pc] >> 16), dg = green - int(kVga[pc] >> 8 & 0xFF), db = blue - int(kVga[pc] & 0xFF);
      if (std::abs(dr) <= 10 && std::abs(dg) <= 10 && std::abs(db) <= 10) return pc;
    }
    return -1;
  }
  if (mode != ColourMode::Direct || !VTERM_COLOR_IS_RGB(&c)) return -1;
  uint32_t rgb = uint32_t(c.rgb.red) << 16 | uint32_t(c.rgb.green) << 8 | c.rgb.blue;
  for (int pc = 0; pc < 16; ++pc)
    if (kVga[pc] == rgb) return pc;
  return -1;
}

// Whether the 16 ANSI colours draw fg on bg as they are: not a colour on its
// own other shade (black and dark grey excepted), where a distinct colour
// stands in.
bool AnsiShowsAsIs(int fg, int bg) { return fg == bg || (fg & 7) != (bg & 7) || (bg & 7) == 0; }

// Every cell of the emulator shows what video memory holds: glyph, background,
// and (for cells that show ink) foreground and blink.
void ExpectSameScreen(const Vt& vt, const VideoMemory& video, const std::string& context,
                      ColourMode mode = ColourMode::Ansi16) {
  int mismatches = 0;
  for (int r = 0; r < VideoMemory::kRows && mismatches < 5; ++r)
    for (int c = 0; c < VideoMemory::kColumns && mismatches < 5; ++c) {
      Cell want = video.At(r, c);
      VTermScreenCell got = vt.CellAt(r, c);
      int fg = want.attr & 0x0F, bg = (want.attr >> 4) & 7;
      bool blink = video.BlinkEnabled() && (want.attr & 0x80);
      if (!video.BlinkEnabled() && (want.attr & 0x80)) bg |= 8;
      bool blank = want.ch == 0 || want.ch == ' ' || want.ch == 0xFF;
      bool ok = GlyphOf(got) == Cp437ToUnicode(want.ch) && PcColourOf(got.bg, mode) == bg;
      if (!blank) {
        int shownFg = PcColourOf(got.fg, mode);
        bool fgOk = mode != ColourMode::Ansi16 || AnsiShowsAsIs(fg, bg)
                        ? shownFg == fg
                        : shownFg >= 0 && (shownFg & 7) != (bg & 7);
        ok = ok && fgOk && got.attrs.blink == blink;
      }
      if (!ok) {
        ++mismatches;
        ADD_FAILURE() << context << ": cell " << r << "," << c << " holds " << int(want.ch) << "/" << int(want.attr);
      }
    }
}

// Output with every CSI sequence taken out: what the terminal shows as text.
std::string WithoutSequences(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
      i += 2;
      while (i < s.size() && !(s[i] >= 0x40 && s[i] <= 0x7E)) ++i;
      continue;
    }
    out += s[i];
  }
  return out;
}

TEST(TerminalRenderer, EveryCodePage437ByteBecomesItsGlyph) {
  VideoMemory video;
  TerminalRenderer r;
  Vt vt;
  vt.Feed(r.Render(video));
  for (int b = 0; b < 256; ++b) {
    video.Set(10, 10, {static_cast<uint8_t>(b), 0x07});
    std::string out = r.Render(video);
    vt.Feed(out);
    std::string text = WithoutSequences(out);
    std::string glyph = b == 0 ? " " : Cp437ToUtf8(static_cast<uint8_t>(b));
    EXPECT_EQ(text, glyph) << "byte " << b;
    EXPECT_EQ(GlyphOf(vt.CellAt(10, 10)), Cp437ToUnicode(static_cast<uint8_t>(b))) << "byte " << b;
    // Nothing of the cell reaches the terminal as a control: no C0, DEL or ESC,
    // and no C1 (C2 80..C2 9F in UTF-8).
    for (size_t i = 0; i < text.size(); ++i) {
      auto c = static_cast<unsigned char>(text[i]);
      EXPECT_FALSE(c < 0x20 || c == 0x7F) << "byte " << b;
      if (c == 0xC2 && i + 1 < text.size()) {
        EXPECT_FALSE(static_cast<unsigned char>(text[i + 1]) < 0xA0) << "byte " << b;
      }
    }
  }
}

TEST(TerminalRenderer, WholeScreenOfAllBytesMatchesInTheEmulator) {
  VideoMemory video;
  for (int i = 0; i < VideoMemory::kRows * VideoMemory::kColumns; ++i)
    video.Set(i / VideoMemory::kColumns, i % VideoMemory::kColumns,
              {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 7 + 3)});
  TerminalRenderer r;
  Vt vt;
  vt.Feed(r.Render(video));
  ExpectSameScreen(vt, video, "full repaint");
}

TEST(TerminalRenderer, SendsOnlyWhatChanged) {
  VideoMemory video;
  video.Clear(0x1F);
  TerminalRenderer r;
  Vt vt;
  std::string first = r.Render(video);
  vt.Feed(first);
  EXPECT_GT(first.size(), 4000u);
  EXPECT_EQ(r.Render(video), "");  // nothing changed, nothing sent

  video.Set(20, 30, {'A', 0x1F});
  std::string one = r.Render(video);
  vt.Feed(one);
  EXPECT_LT(one.size(), 40u) << ::testing::PrintToString(one);
  EXPECT_EQ(WithoutSequences(one), "A");
  EXPECT_NE(one.find("\x1b[21;31H"), std::string::npos);  // moved to the cell
  ExpectSameScreen(vt, video, "one cell");

  // Two changes on one line close together: the unchanged cells between are
  // written again rather than stepped over; far apart: a cursor move.
  video.Set(5, 10, {'x', 0x1F});
  video.Set(5, 12, {'y', 0x1F});
  video.Set(5, 60, {'z', 0x1F});
  video.Set(40, 0, {'w', 0x1E});
  std::string some = r.Render(video);
  vt.Feed(some);
  EXPECT_EQ(WithoutSequences(some), "x yzw");
  ExpectSameScreen(vt, video, "several cells");

  // The same byte with another attribute is a change too.
  video.Set(5, 10, {'x', 0x4E});
  std::string attr = r.Render(video);
  vt.Feed(attr);
  EXPECT_EQ(WithoutSequences(attr), "x");
  ExpectSameScreen(vt, video, "attribute");
}

TEST(TerminalRenderer, FullRepaintRedrawsEverythingInOneFrame) {
  VideoMemory video;
  video.Clear(0x70);
  video.Set(0, 0, {'A', 0x70});
  video.Set(49, 79, {'Z', 0x4F});  // the very last cell: must not scroll the screen
  TerminalRenderer r;
  Vt vt;
  vt.Feed(r.Render(video));
  r.FullRepaint();
  std::string again = r.Render(video);
  EXPECT_EQ(again.rfind("\x1b[?25l\x1b[?7l\x1b[0m\x1b[H\x1b[2J", 0), 0u);  // autowrap off, cleared
  EXPECT_GT(again.size(), 4000u);
  Vt fresh;
  fresh.Feed(again);
  EXPECT_EQ(GlyphOf(fresh.CellAt(0, 0)), U'A');
  EXPECT_EQ(GlyphOf(fresh.CellAt(49, 79)), U'Z');
  ExpectSameScreen(fresh, video, "repaint");
}

struct ColourCase {
  uint8_t attr;
  bool blinkMode;
  int fg, bg;  // ANSI palette indices
  bool blink;
};

TEST(TerminalRenderer, PcAttributesBecomeSgrColours) {
  const ColourCase cases[] = {
      {0x1F, true, 15, 4, false},   // bright white on blue
      {0x4E, true, 11, 1, false},   // yellow on red
      {0x07, true, 7, 0, false},    // light grey on black
      {0x70, true, 0, 7, false},    // black on light grey
      {0x06, true, 3, 0, false},    // brown (dark yellow)
      {0x09, true, 12, 0, false},   // bright blue
      {0x0C, true, 9, 0, false},    // bright red
      {0x31, true, 4, 6, false},    // blue on cyan
      {0x9E, true, 11, 4, true},    // bit 7 blinks ...
      {0x9E, false, 11, 12, false}, // ... or brightens the background
      {0xC0, false, 0, 9, false},
  };
  for (const ColourCase& c : cases) {
    VideoMemory video;
    video.SetBlinkEnabled(c.blinkMode);
    video.Set(3, 3, {'#', c.attr});
    TerminalRenderer r;
    Vt vt;
    vt.Feed(r.Render(video));
    VTermScreenCell cell = vt.CellAt(3, 3);
    ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.fg) && VTERM_COLOR_IS_INDEXED(&cell.bg));
    EXPECT_EQ(cell.fg.indexed.idx, c.fg) << std::hex << int(c.attr);
    EXPECT_EQ(cell.bg.indexed.idx, c.bg) << std::hex << int(c.attr);
    EXPECT_EQ(cell.attrs.blink, c.blink) << std::hex << int(c.attr);
  }
}

// The pairs whose two colours are shades of one ANSI colour, which terminals
// draw nearly alike (xterm: #ffffff on #e5e5e5), get a distinct foreground:
// the menus' hot letters and the default button (7Fh) stay readable.
TEST(TerminalRenderer, SixteenColoursNeverBlurAHotLetter) {
  const ColourCase cases[] = {
      {0x7F, true, 5, 7, false},    // white on light grey: magenta
      {0x6E, true, 15, 3, false},   // yellow on brown: white
      {0x70, true, 0, 7, false},    // black on light grey as it is
      {0x78, true, 8, 7, false},    // dark grey on light grey as it is (the greyed items)
      {0x08, true, 8, 0, false},    // dark grey on black as it is (shadows)
      {0x77, true, 7, 7, false},    // one colour on itself stays so
  };
  for (const ColourCase& c : cases) {
    VideoMemory video;
    video.Set(3, 3, {'#', c.attr});
    TerminalRenderer r;
    Vt vt;
    vt.Feed(r.Render(video));
    VTermScreenCell cell = vt.CellAt(3, 3);
    ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.fg) && VTERM_COLOR_IS_INDEXED(&cell.bg));
    EXPECT_EQ(cell.fg.indexed.idx, c.fg) << std::hex << int(c.attr);
    EXPECT_EQ(cell.bg.indexed.idx, c.bg) << std::hex << int(c.attr);
  }
}

TEST(TerminalRenderer, TwoHundredFiftySixColoursAreTheFixedShadesNearestVga) {
  VideoMemory video;
  for (int a = 0; a < 128; ++a) video.Set(a / 16, a % 16, {'#', static_cast<uint8_t>(a)});
  TerminalRenderer r(ColourMode::Indexed256);
  Vt vt;
  vt.Feed(r.Render(video));
  ExpectSameScreen(vt, video, "256 colours", ColourMode::Indexed256);
}

TEST(TerminalRenderer, TrueColourUsesTheVgaPalette) {
  struct Case {
    uint8_t attr;
    uint32_t fg, bg;
  };
  const Case cases[] = {{0x1F, 0xFFFFFF, 0x0000AA}, {0x4E, 0xFFFF55, 0xAA0000}, {0x06, 0xAA5500, 0x000000},
                        {0x78, 0x555555, 0xAAAAAA}, {0x2D, 0xFF55FF, 0x00AA00}, {0x7F, 0xFFFFFF, 0xAAAAAA}};
  for (const Case& c : cases) {
    VideoMemory video;
    video.Set(0, 0, {'#', c.attr});
    TerminalRenderer r(ColourMode::Direct);
    Vt vt;
    std::string out = r.Render(video);
    vt.Feed(out);
    EXPECT_NE(out.find("38;2;"), std::string::npos);
    VTermScreenCell cell = vt.CellAt(0, 0);
    ASSERT_TRUE(VTERM_COLOR_IS_RGB(&cell.fg) && VTERM_COLOR_IS_RGB(&cell.bg));
    EXPECT_EQ(uint32_t(cell.fg.rgb.red << 16 | cell.fg.rgb.green << 8 | cell.fg.rgb.blue), c.fg);
    EXPECT_EQ(uint32_t(cell.bg.rgb.red << 16 | cell.bg.rgb.green << 8 | cell.bg.rgb.blue), c.bg);
  }
}

TEST(TerminalRenderer, ModeChangeRedrawsEverythingInTheNewColours) {
  VideoMemory video;
  video.Clear(0x1F);
  TerminalRenderer r;
  Vt vt;
  vt.Feed(r.Render(video));
  EXPECT_EQ(r.Render(video), "");
  r.SetColourMode(ColourMode::Direct);
  vt.Feed(r.Render(video));
  ExpectSameScreen(vt, video, "after the change", ColourMode::Direct);
  r.SetColourMode(ColourMode::Direct);
  EXPECT_EQ(r.Render(video), "");  // the same mode again changes nothing
}

TEST(TerminalRenderer, BlinkModeChangeRedrawsBit7Cells) {
  VideoMemory video;
  video.Set(1, 1, {'B', 0x9F});
  video.Set(1, 5, {'N', 0x1F});
  TerminalRenderer r;
  Vt vt;
  vt.Feed(r.Render(video));
  video.SetBlinkEnabled(false);
  std::string out = r.Render(video);
  vt.Feed(out);
  EXPECT_EQ(WithoutSequences(out), "B");
  ExpectSameScreen(vt, video, "blink off");
}

TEST(TerminalRenderer, CursorPositionAndVisibilityComeLast) {
  VideoMemory video;
  video.SetCursor(7, 12);
  TerminalRenderer r;
  Vt vt;
  std::string out = r.Render(video);
  vt.Feed(out);
  EXPECT_EQ(vt.Cursor().row, 7);
  EXPECT_EQ(vt.Cursor().col, 12);
  EXPECT_TRUE(out.size() >= 6 && out.substr(out.size() - 6) == "\x1b[?25h");

  // Only the cursor moves: a move and nothing else.
  video.SetCursor(49, 79);
  out = r.Render(video);
  EXPECT_EQ(out, "\x1b[50;80H");
  vt.Feed(out);

  // Drawing hides the cursor first and puts it back afterwards.
  video.Set(0, 0, {'Q', 0x07});
  out = r.Render(video);
  EXPECT_EQ(out.rfind("\x1b[?25l", 0), 0u);
  EXPECT_EQ(out.substr(out.size() - 14), "\x1b[50;80H\x1b[?25h");
  vt.Feed(out);
  EXPECT_EQ(vt.Cursor().row, 49);

  video.SetCursorVisible(false);
  EXPECT_EQ(r.Render(video), "\x1b[?25l");
  video.SetCursor(3, 3);
  EXPECT_EQ(r.Render(video), "");  // a hidden cursor need not follow
  video.SetCursorVisible(true);
  EXPECT_EQ(r.Render(video), "\x1b[4;4H\x1b[?25h");
}

TEST(TerminalRenderer, RandomChangesKeepTheEmulatorInStep) {
  for (ColourMode mode : {ColourMode::Ansi16, ColourMode::Indexed256, ColourMode::Direct}) {
    SCOPED_TRACE(static_cast<int>(mode));
    std::mt19937 rng(99);
    VideoMemory video;
    TerminalRenderer r(mode);
    Vt vt;
    vt.Feed(r.Render(video));
    for (int frame = 0; frame < 200; ++frame) {
      int changes = static_cast<int>(rng() % 40);
      for (int i = 0; i < changes; ++i) {
        int row = static_cast<int>(rng() % 50), col = static_cast<int>(rng() % 80);
        int run = static_cast<int>(rng() % 6) + 1;
        uint8_t attr = static_cast<uint8_t>(rng());
        for (int k = 0; k < run; ++k) {
          // Runs of blanks and of text in few attributes, as screens have them.
          uint8_t ch = rng() % 3 == 0 ? ' ' : static_cast<uint8_t>(rng());
          video.Set(row, std::min(79, col + k), {ch, rng() % 4 == 0 ? static_cast<uint8_t>(rng()) : attr});
        }
      }
      if (rng() % 50 == 0) video.SetBlinkEnabled(!video.BlinkEnabled());
      if (rng() % 60 == 0) r.FullRepaint();
      video.SetCursor(static_cast<int>(rng() % 50), static_cast<int>(rng() % 80));
      vt.Feed(r.Render(video));
      ExpectSameScreen(vt, video, "frame " + std::to_string(frame), mode);
      ASSERT_EQ(vt.Cursor().row, video.CursorRow());
      ASSERT_EQ(vt.Cursor().col, video.CursorCol());
      if (HasFailure()) return;
    }
  }
}

// A screen where every cell differs from its neighbours above and below, as
// pattern rows do, so that a scroll left unreplayed costs many bytes.
void FillBusy(VideoMemory& video) {
  for (int r = 0; r < VideoMemory::kRows; ++r)
    for (int c = 0; c < VideoMemory::kColumns; ++c)
      video.Set(r, c, {static_cast<uint8_t>('!' + (r * 7 + c * 3) % 90), static_cast<uint8_t>(c < 40 ? 0x1F : 0x4E)});
}

// The emulator was checked to take what the renderer uses: left/right margins
// (DECLRMM, DECSLRM) and answering a query about them.
TEST(TerminalRenderer, EmulatorKnowsLeftRightMargins) {
  Vt vt;
  vt.Feed("\x1b[?69$p");
  EXPECT_EQ(vt.TakeReplies(), "\x1b[?69;2$y");
  vt.Feed("\x1b[?69h\x1b[?69$p");
  EXPECT_EQ(vt.TakeReplies(), "\x1b[?69;1$y");
}

// Renders a frame with the scrolls the video logged, plays it in, and checks
// the emulator shows the video.
struct ScrollRig {
  VideoMemory video;
  TerminalRenderer r;
  Vt vt;
  explicit ScrollRig(bool margins) {
    FillBusy(video);
    r.SetLeftRightMargins(margins);
    vt.Feed(r.Render(video, video.TakeScrolls()));
  }
  std::string Frame(const std::string& context) {
    std::vector<ScrollOp> ops = video.TakeScrolls();
    std::string out = r.Render(video, ops);
    vt.Feed(out);
    ExpectSameScreen(vt, video, context);
    return out;
  }
};

struct ScrollCase {
  const char* name;
  int top, left, bottom, right, lines;
  bool up;
  bool margins;
  bool writesAround;   // cells written before and after the scroll, in the scrolled area too
  bool replayed;       // the terminal is made to scroll
};

TEST(TerminalRenderer, ScrollsAreReplayedOnTheTerminal) {
  // The Patterns pane: rows 3..39, columns 2..47 (0-based).
  const ScrollCase cases[] = {
      {"pane up, margins", 3, 2, 39, 47, 1, true, true, false, true},
      {"pane down, margins", 3, 2, 39, 47, 1, false, true, false, true},
      {"pane up 5, margins", 3, 2, 39, 47, 5, true, true, false, true},
      {"pane up, no margins", 3, 2, 39, 47, 1, true, false, false, false},
      {"pane down, no margins", 3, 2, 39, 47, 1, false, false, false, false},
      {"full width up", 0, 0, 49, 79, 1, true, false, false, true},
      {"full width down 3", 10, 0, 20, 79, 3, false, false, false, true},
      {"full width down, margins", 10, 0, 20, 79, 2, false, true, false, true},
      {"pane up with writes", 3, 2, 39, 47, 1, true, true, true, true},
      {"pane down with writes", 3, 2, 39, 47, 1, false, true, true, true},
      {"full width with writes", 5, 0, 45, 79, 1, true, false, true, true},
      {"writes, no margins", 3, 2, 39, 47, 1, false, false, true, false},
      {"right edge", 0, 60, 49, 79, 2, true, true, false, true},
      {"one line high", 7, 2, 7, 47, 1, true, true, false, false},   // no terminal takes a 1-line region
      {"one column wide", 3, 9, 39, 9, 1, true, true, false, false},
  };
  for (const ScrollCase& c : cases) {
    ScrollRig rig(c.margins);
    if (c.writesAround) {
      rig.video.Set(c.top + 1, c.left, {'B', 0x2A});
      rig.video.Set(c.bottom, c.right, {'b', 0x3B});
      rig.video.Set(0, 79, {'o', 0x07});
    }
    if (c.up) rig.video.ScrollUp(c.top, c.left, c.bottom, c.right, c.lines, 0x1F);
    else rig.video.ScrollDown(c.top, c.left, c.bottom, c.right, c.lines, 0x1F);
    if (c.writesAround) {
      rig.video.Set(c.top, c.left + 1, {'A', 0x5C});
      rig.video.Set(c.bottom - 1, c.right, {'a', 0x6D});
    }
    std::string out = rig.Frame(c.name);
    bool scrolled = std::regex_search(out, std::regex("\x1b\\[[0-9]+;[0-9]+r"));
    EXPECT_EQ(scrolled, c.replayed) << c.name << ": " << ::testing::PrintToString(out);
    EXPECT_EQ(out.find("\x1b[?69h") != std::string::npos, c.replayed && c.margins && c.right - c.left < 79)
        << c.name;
    int width = c.right - c.left + 1;
    if (c.replayed && !c.writesAround) {
      // The lines brought in are drawn, little else.
      EXPECT_LT(out.size(), static_cast<size_t>(60 + c.lines * width * 2)) << c.name << ": " << out.size();
    }
    if (HasFailure()) break;
  }
}

TEST(TerminalRenderer, AOneLinePaneScrollWithMarginsIsSmall) {
  ScrollRig on(true), off(false);
  for (ScrollRig* rig : {&on, &off}) {
    rig->video.ScrollUp(3, 2, 39, 47, 1, 0x1F);
    for (int c = 2; c <= 47; ++c) rig->video.Set(39, c, {static_cast<uint8_t>('a' + c % 26), 0x1E});
  }
  std::string fast = on.Frame("margins"), slow = off.Frame("no margins");
  EXPECT_LT(fast.size(), 200u) << fast.size();
  EXPECT_GT(slow.size(), 1000u) << slow.size();
  EXPECT_NE(fast.find("\x1b[?69h\x1b[4;40r\x1b[3;48s\x1b[S\x1b[s\x1b[r\x1b[?69l"), std::string::npos)
      << ::testing::PrintToString(fast);
}

TEST(TerminalRenderer, SeveralScrollsInOneFrame) {
  for (bool margins : {true, false}) {
    ScrollRig rig(margins);
    rig.video.ScrollUp(3, 2, 39, 47, 1, 0x1F);
    rig.video.Set(39, 5, {'n', 0x1E});
    rig.video.ScrollUp(3, 2, 39, 47, 2, 0x1F);       // the same pane again
    rig.video.ScrollDown(3, 49, 20, 78, 1, 0x30);    // the pane beside it
    rig.video.ScrollDown(0, 0, 49, 79, 1, 0x07);     // everything, over both
    rig.video.ScrollUp(10, 10, 30, 60, 3, 0x4F);     // across both panes
    rig.video.Set(12, 40, {'m', 0x2F});
    rig.Frame(margins ? "margins" : "no margins");
  }
}

TEST(TerminalRenderer, ScrollLogOverflowFallsBackToComparing) {
  ScrollRig rig(true);
  for (size_t i = 0; i <= VideoMemory::kMaxScrolls; ++i) rig.video.ScrollUp(3, 2, 39, 47, 1, 0x1F);
  EXPECT_TRUE(rig.video.TakeScrolls().empty());
  for (size_t i = 0; i <= VideoMemory::kMaxScrolls; ++i) rig.video.ScrollDown(3, 2, 39, 47, 1, 0x1F);
  std::string out = rig.Frame("overflow");
  EXPECT_EQ(out.find("\x1b[?69h"), std::string::npos);  // no hint: plain comparison
  rig.video.ScrollUp(3, 2, 39, 47, 1, 0x1F);  // logged again once taken
  EXPECT_NE(rig.Frame("after overflow").find("\x1b[?69h"), std::string::npos);
}

// Scrolls nobody asked for, renders skipped, stray writes, a full repaint:
// whatever the log holds, the terminal ends up showing the video.
TEST(TerminalRenderer, RandomScrollsKeepTheEmulatorInStep) {
  std::mt19937 rng(7);
  auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };  // 0..n-1
  for (bool margins : {true, false}) {
    ScrollRig rig(margins);
    for (int frame = 0; frame < 200; ++frame) {
      int scrolls = static_cast<int>(rng() % 4);
      for (int i = 0; i < scrolls; ++i) {
        int top = below(50), bottom = top + below(50 - top);
        int left = rng() % 3 == 0 ? 0 : static_cast<int>(rng() % 80);
        int right = rng() % 3 == 0 ? 79 : left + below(80 - left);
        int lines = static_cast<int>(rng() % 4);
        auto attr = static_cast<uint8_t>(rng());
        if (rng() % 2) rig.video.ScrollUp(top, left, bottom, right, lines, attr);
        else rig.video.ScrollDown(top, left, bottom, right, lines, attr);
        for (int k = static_cast<int>(rng() % 5); k > 0; --k)
          rig.video.Set(static_cast<int>(rng() % 50), static_cast<int>(rng() % 80),
                        {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng())});
      }
      if (rng() % 40 == 0) rig.r.FullRepaint();
      if (rng() % 30 == 0) rig.video.SetBlinkEnabled(!rig.video.BlinkEnabled());
      if (rng() % 25 == 0) rig.r.SetLeftRightMargins(!rig.r.LeftRightMargins());
      rig.video.SetCursor(static_cast<int>(rng() % 50), static_cast<int>(rng() % 80));
      rig.Frame("frame " + std::to_string(frame));
      ASSERT_EQ(rig.vt.Cursor().row, rig.video.CursorRow());
      ASSERT_EQ(rig.vt.Cursor().col, rig.video.CursorCol());
      if (HasFailure()) return;
    }
  }
}

// The Linux console as /dev/vcsa shows it: a cell holds the character and
// the PC attribute. Its SGR rules (console_codes(4)): brightness is an
// attribute of its own, set by 1 and by 90-97 and cleared only by 0, 22 (and
// the older 21); 30-37 and 40-47 change the colour alone; 100-107 give the
// normal backgrounds. Only what the renderer sends is modelled: cursor
// position and forward, clearing, text, SGR; private modes are ignored.
class LinuxConsole {
 public:
  LinuxConsole() { cells_.fill({' ', 0x07}); }

  void Feed(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
      if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
        size_t j = i + 2;
        while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7E)) ++j;
        if (j >= s.size()) return;
        Csi(s.substr(i + 2, j - i - 2), s[j]);
        i = j + 1;
        continue;
      }
      // One UTF-8 character per cell.
      auto lead = static_cast<unsigned char>(s[i]);
      size_t len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      char32_t cp = len == 1 ? lead : lead & (0xFF >> (len + 1));
      for (size_t k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
      i += len;
      if (row_ < VideoMemory::kRows && col_ < VideoMemory::kColumns)
        cells_[static_cast<size_t>(row_ * VideoMemory::kColumns + col_)] = {cp, Attribute()};
      if (col_ < VideoMemory::kColumns - 1) ++col_;  // autowrap is off
    }
  }
  std::pair<char32_t, uint8_t> At(int row, int col) const {
    return cells_[static_cast<size_t>(row * VideoMemory::kColumns + col)];
  }

 private:
  uint8_t Attribute() const {
    return static_cast<uint8_t>(Ansi(fg_) | (bold_ ? 8 : 0) | Ansi(bg_) << 4 | (blink_ ? 0x80 : 0));
  }
  void Csi(std::string_view body, char final) {
    if (!body.empty() && body[0] == '?') return;
    std::vector<int> p;
    int v = -1;
    for (char c : body) {
      if (c == ';') {
        p.push_back(v < 0 ? 0 : v);
        v = -1;
      } else {
        v = (v < 0 ? 0 : v * 10) + (c - '0');
      }
    }
    p.push_back(v < 0 ? 0 : v);
    switch (final) {
      case 'H': row_ = std::max(1, p[0]) - 1; col_ = p.size() > 1 ? std::max(1, p[1]) - 1 : 0; break;
      case 'C': col_ = std::min(VideoMemory::kColumns - 1, col_ + std::max(1, p[0])); break;
      case 'J': cells_.fill({' ', Attribute()}); break;
      case 'm':
        for (int n : p) {
          if (n == 0) { bold_ = blink_ = false; fg_ = 7; bg_ = 0; }
          else if (n == 1) bold_ = true;
          else if (n == 21 || n == 22) bold_ = false;
          else if (n == 5) blink_ = true;
          else if (n == 25) blink_ = false;
          else if (n >= 30 && n <= 37) fg_ = n - 30;
          else if (n >= 40 && n <= 47) bg_ = n - 40;
          else if (n >= 90 && n <= 97) { bold_ = true; fg_ = n - 90; }
          else if (n >= 100 && n <= 107) bg_ = n - 100;
          else ADD_FAILURE() << "SGR " << n << " is not for the console";
        }
        break;
      default: ADD_FAILURE() << "CSI " << body << final << " is not for the console"; break;
    }
  }

  std::array<std::pair<char32_t, uint8_t>, VideoMemory::kRows * VideoMemory::kColumns> cells_;
  int row_ = 0, col_ = 0;
  int fg_ = 7, bg_ = 0;  // ANSI numbers
  bool bold_ = false, blink_ = false;
};

// Every cell shows its own attribute on the console, whatever came before it:
// a bright colour does not leak into the normal ones after it.
TEST(TerminalRenderer, LinuxConsoleGetsEveryAttributeExactly) {
  LinuxConsole console;
  auto expectSame = [&](const VideoMemory& video, const std::string& context) {
    int mismatches = 0;
    for (int r = 0; r < VideoMemory::kRows && mismatches < 5; ++r)
      for (int c = 0; c < VideoMemory::kColumns && mismatches < 5; ++c) {
        Cell want = video.At(r, c);
        auto [glyph, attr] = console.At(r, c);
        bool blank = want.ch == 0 || want.ch == ' ' || want.ch == 0xFF;
        // Blanks show only their background.
        uint8_t mask = blank ? 0x70 : 0xFF;
        if (glyph != Cp437ToUnicode(want.ch) || (attr & mask) != (want.attr & mask)) {
          ++mismatches;
          ADD_FAILURE() << context << ": cell " << r << "," << c << " shows " << std::hex << int(attr) << " for "
                        << int(want.attr);
        }
      }
  };
  VideoMemory video;
  TerminalRenderer r(ColourMode::LinuxConsole);
  // What the main screen does: bright frames and text, then the normal pattern rows and bars.
  for (int c = 0; c < 80; ++c) {
    video.Set(10, c, {'=', 0x0F});
    video.Set(11, c, {'.', 0x07});
    video.Set(12, c, {'-', static_cast<uint8_t>(c % 2 ? 0x78 : 0x70)});
    video.Set(13, c, {'x', static_cast<uint8_t>(c % 2 ? 0x1E : 0x16)});
  }
  console.Feed(r.Render(video));
  expectSame(video, "main screen");
  std::mt19937 rng(5);
  for (int frame = 0; frame < 100 && !HasFailure(); ++frame) {
    for (int i = static_cast<int>(rng() % 60); i > 0; --i)
      video.Set(static_cast<int>(rng() % 50), static_cast<int>(rng() % 80),
                {static_cast<uint8_t>(rng() % 3 ? 'A' + rng() % 26 : ' '), static_cast<uint8_t>(rng())});
    console.Feed(r.Render(video));
    expectSame(video, "frame " + std::to_string(frame));
  }
}

}  // namespace
}  // namespace tw
