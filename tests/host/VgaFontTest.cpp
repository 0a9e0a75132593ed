// The window's font: the console font read through its Unicode table, the
// glyphs it lacks drawn in, and every code its own glyph.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <vector>

#include "host/VgaFont.h"
#include "platform/CodePage437.h"

namespace tw {
namespace {

bool Pixel(const VgaFont::Glyph& g, int row, int col) { return g[static_cast<size_t>(row)] & (0x80 >> col); }

void SkipWithoutConsoleFont() {
  if (!std::filesystem::exists(VgaFont::kDefaultPath))
    GTEST_SKIP() << "no console font at " << VgaFont::kDefaultPath << " (Debian package console-setup-linux)";
}

TEST(VgaFont, EveryCodeShowsItsOwnGlyphAndOnlyTheBlanksAreBlank) {
  SkipWithoutConsoleFont();
  VgaFont font = VgaFont::Load();
  std::set<VgaFont::Glyph> seen;
  for (int code = 0; code < 256; ++code) {
    const VgaFont::Glyph& g = font.Of(static_cast<uint8_t>(code));
    bool blank = g == VgaFont::Glyph{};
    // NUL, the space and the no-break space are the PC's three blanks.
    EXPECT_EQ(blank, code == 0x00 || code == 0x20 || code == 0xFF) << "code " << code;
    if (!blank) {
      EXPECT_TRUE(seen.insert(g).second) << "code " << code << " looks like another code";
    }
  }
}

// Each box-drawing code by its arms (up, down, left, right: 0 none, 1 single,
// 2 double): its pixels on each edge of the cell show exactly those arms, one
// run for a single line and two for a double, so neighbouring cells join.
struct Box {
  uint8_t code;
  int up, down, left, right;
};
constexpr Box kBoxes[] = {
    {0xB3, 1, 1, 0, 0}, {0xB4, 1, 1, 1, 0}, {0xB5, 1, 1, 2, 0}, {0xB6, 2, 2, 1, 0}, {0xB7, 0, 2, 1, 0},
    {0xB8, 0, 1, 2, 0}, {0xB9, 2, 2, 2, 0}, {0xBA, 2, 2, 0, 0}, {0xBB, 0, 2, 2, 0}, {0xBC, 2, 0, 2, 0},
    {0xBD, 2, 0, 1, 0}, {0xBE, 1, 0, 2, 0}, {0xBF, 0, 1, 1, 0}, {0xC0, 1, 0, 0, 1}, {0xC1, 1, 0, 1, 1},
    {0xC2, 0, 1, 1, 1}, {0xC3, 1, 1, 0, 1}, {0xC4, 0, 0, 1, 1}, {0xC5, 1, 1, 1, 1}, {0xC6, 1, 1, 0, 2},
    {0xC7, 2, 2, 0, 1}, {0xC8, 2, 0, 0, 2}, {0xC9, 0, 2, 0, 2}, {0xCA, 2, 0, 2, 2}, {0xCB, 0, 2, 2, 2},
    {0xCC, 2, 2, 0, 2}, {0xCD, 0, 0, 2, 2}, {0xCE, 2, 2, 2, 2}, {0xCF, 1, 0, 2, 2}, {0xD0, 2, 0, 1, 1},
    {0xD1, 0, 1, 2, 2}, {0xD2, 0, 2, 1, 1}, {0xD3, 2, 0, 0, 1}, {0xD4, 1, 0, 0, 2}, {0xD5, 0, 1, 0, 2},
    {0xD6, 0, 2, 0, 1}, {0xD7, 2, 2, 1, 1}, {0xD8, 1, 1, 2, 2}, {0xD9, 1, 0, 1, 0}, {0xDA, 0, 1, 0, 1},
};

// Runs of set pixels along one edge.
int Runs(const VgaFont::Glyph& g, bool horizontalEdge, int at) {
  int runs = 0;
  bool in = false;
  for (int i = 0; i < 8; ++i) {
    bool on = horizontalEdge ? Pixel(g, at, i) : Pixel(g, i, at);
    if (on && !in) ++runs;
    in = on;
  }
  return runs;
}

TEST(VgaFont, BoxDrawingsMeetTheCellEdgesWithTheirLines) {
  SkipWithoutConsoleFont();
  VgaFont font = VgaFont::Load();
  for (const Box& b : kBoxes) {
    const VgaFont::Glyph& g = font.Of(b.code);
    SCOPED_TRACE(testing::Message() << "code " << std::hex << int(b.code));
    EXPECT_EQ(Runs(g, true, 0), b.up);
    EXPECT_EQ(Runs(g, true, 7), b.down);
    EXPECT_EQ(Runs(g, false, 0), b.left);
    EXPECT_EQ(Runs(g, false, 7), b.right);
  }
  // A double line joins the double line of the next cell: the same columns.
  EXPECT_EQ(font.Of(0xBA)[0], font.Of(0xC9)[7]);
  auto column = [](const VgaFont::Glyph& g, int col) {
    int bits = 0;
    for (int r = 0; r < 8; ++r) bits = bits << 1 | (Pixel(g, r, col) ? 1 : 0);
    return bits;
  };
  EXPECT_EQ(column(font.Of(0xCD), 7), column(font.Of(0xBB), 0));
  EXPECT_EQ(column(font.Of(0xC4), 7), column(font.Of(0xB7), 0));  // the font's single line meets a drawn one
  // A glyph the font has is taken from it.
  EXPECT_TRUE(font.FromFile('A'));
  EXPECT_FALSE(font.FromFile(0xCD));
}

// A font file built in code: glyph i holds the bytes i, ~i, ... and is listed
// for the Unicode character of code page 437 code i (all but `leftOut`).
std::vector<uint8_t> Psf(bool version2, int leftOut = -1, int height = 8) {
  std::vector<uint8_t> b;
  auto le32 = [&b](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  if (version2) {
    le32(0x864AB572);
    le32(0);
    le32(32);
    le32(1);  // has a Unicode table
    le32(256);
    le32(static_cast<uint32_t>(height));
    le32(static_cast<uint32_t>(height));
    le32(8);
  } else {
    b = {0x36, 0x04, 0x02, static_cast<uint8_t>(height)};
  }
  for (int i = 0; i < 256; ++i)
    for (int r = 0; r < height; ++r) b.push_back(static_cast<uint8_t>(r % 2 ? ~i : i));
  for (int i = 0; i < 256; ++i) {
    char32_t c = Cp437ToUnicode(static_cast<uint8_t>(i));
    if (version2) {
      if (i != leftOut) {
        std::string u8 = Cp437ToUtf8(static_cast<uint8_t>(i));
        b.insert(b.end(), u8.begin(), u8.end());
      }
      b.insert(b.end(), {0xFE, 'x', 'y', 0xFF});  // a sequence, not a character of its own
    } else {
      if (i != leftOut) b.insert(b.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)});
      b.insert(b.end(), {0xFE, 0xFF, 'x', 0, 'y', 0, 0xFF, 0xFF});
    }
  }
  return b;
}

TEST(VgaFont, ReadsBothFontFormatsThroughTheirUnicodeTables) {
  for (bool version2 : {false, true}) {
    VgaFont font = VgaFont::FromPsf(Psf(version2));
    SCOPED_TRACE(version2 ? "PSF 2" : "PSF 1");
    for (int code : {int{'A'}, int{'z'}, 0x01, 0x7F, 0x82, 0xB0, 0xE1}) {
      EXPECT_EQ(font.Of(static_cast<uint8_t>(code))[0], code) << code;
      EXPECT_EQ(font.Of(static_cast<uint8_t>(code))[1], static_cast<uint8_t>(~code)) << code;
    }
    EXPECT_EQ(font.Of(0x00), VgaFont::Glyph{});
    EXPECT_EQ(font.Of(0xFF), VgaFont::Glyph{});
  }
}

TEST(VgaFont, UnusableFontsAreRefusedWithTheReason) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  std::vector<uint8_t> noTable = Psf(false);
  noTable[2] = 0x00;
  std::vector<uint8_t> cut = Psf(true);
  cut.resize(600);
  const Case cases[] = {
      {"not a font", {'h', 'e', 'l', 'l', 'o'}, "not a PSF font"},
      {"no Unicode table", noTable, "no Unicode table"},
      {"8 x 16 glyphs", Psf(true, -1, 16), "not 8 x 8"},
      {"cut short", cut, "cut short"},
      {"a character missing", Psf(true, 'Q'), "no glyph for code 81"},
  };
  for (const Case& c : cases) {
    try {
      VgaFont::FromPsf(c.bytes);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.what << ": " << e.what();
    }
  }
  try {
    VgaFont::Load("/nonexistent/font.psf.gz");
    ADD_FAILURE() << "a missing file was accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/font.psf.gz"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace tw
