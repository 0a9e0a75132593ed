#include "host/VgaFont.h"

#include <zlib.h>

#include <cstring>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/CodePage437.h"

namespace tw {

namespace {

// Box drawing glyphs with a double line: the console font draws them as their
// single-line forms, so they are built here from their arms, on the font's own
// grid (a single line is columns 3-4 or row 4, a double one columns 2 and 5 or
// rows 3 and 5). Arm weights: 0 none, 1 single, 2 double.
struct Arms {
  uint8_t code;
  int up, down, left, right;
};
constexpr Arms kDoubleBoxes[] = {
    {0xB5, 1, 1, 2, 0}, {0xB6, 2, 2, 1, 0}, {0xB7, 0, 2, 1, 0}, {0xB8, 0, 1, 2, 0}, {0xB9, 2, 2, 2, 0},
    {0xBA, 2, 2, 0, 0}, {0xBB, 0, 2, 2, 0}, {0xBC, 2, 0, 2, 0}, {0xBD, 2, 0, 1, 0}, {0xBE, 1, 0, 2, 0},
    {0xC6, 1, 1, 0, 2}, {0xC7, 2, 2, 0, 1}, {0xC8, 2, 0, 0, 2}, {0xC9, 0, 2, 0, 2}, {0xCA, 2, 0, 2, 2},
    {0xCB, 0, 2, 2, 2}, {0xCC, 2, 2, 0, 2}, {0xCD, 0, 0, 2, 2}, {0xCE, 2, 2, 2, 2}, {0xCF, 1, 0, 2, 2},
    {0xD0, 2, 0, 1, 1}, {0xD1, 0, 1, 2, 2}, {0xD2, 0, 2, 1, 1}, {0xD3, 2, 0, 0, 1}, {0xD4, 1, 0, 0, 2},
    {0xD5, 0, 1, 0, 2}, {0xD6, 0, 2, 0, 1}, {0xD7, 2, 2, 1, 1}, {0xD8, 1, 1, 2, 2},
};

// One axis of a box glyph: its two arms (towards 0, towards 7) and the pixel
// lines the other axis crosses it with.
struct Line {
  std::vector<int> pixels;  // the columns (or rows) the line covers
  std::vector<int> sides;   // which arms of the other axis lie beside it: 0 the low one, 1 the high one
};

std::vector<Line> LinesOf(int weight, bool vertical) {
  if (weight == 1) return {{vertical ? std::vector<int>{3, 4} : std::vector<int>{4}, {0, 1}}};
  return {{{vertical ? 2 : 3}, {0}}, {{5}, {1}}};
}

// The crossing positions of an axis with the given weight, lowest first.
std::vector<int> CrossingsOf(int weight, bool rows) {
  if (weight == 0) return {};
  if (weight == 1) return rows ? std::vector<int>{4} : std::vector<int>{3, 4};
  return {rows ? 3 : 2, 5};
}

VgaFont::Glyph BoxGlyph(const Arms& a) {
  VgaFont::Glyph g{};
  auto set = [&g](int row, int col) { g[static_cast<size_t>(row)] |= static_cast<uint8_t>(0x80 >> col); };
  // Draws one axis; vertical: arms up/down along rows, crossed by the left/right arms.
  auto axis = [&](bool vertical) {
    int low = vertical ? a.up : a.left, high = vertical ? a.down : a.right;
    int crossLow = vertical ? a.left : a.up, crossHigh = vertical ? a.right : a.down;
    std::vector<int> crossings = CrossingsOf(std::max(crossLow, crossHigh), vertical);
    for (int towardsHigh = 0; towardsHigh < 2; ++towardsHigh) {
      int weight = towardsHigh ? high : low, opposite = towardsHigh ? low : high;
      if (weight == 0) continue;
      for (const Line& line : LinesOf(weight, vertical)) {
        bool besideArms = true;
        for (int s : line.sides) besideArms = besideArms && (s ? crossHigh : crossLow) > 0;
        int from, to;  // extent along the axis
        auto centre = [&] { from = towardsHigh ? 4 : 0; to = towardsHigh ? 7 : 3; };
        if (weight == 1 && opposite == 1) {
          from = 0, to = 7;  // a single line runs straight through
        } else if (crossings.empty()) {
          centre();
        } else if (besideArms) {  // stops at the nearest crossing line
          from = towardsHigh ? crossings.back() : 0;
          to = towardsHigh ? 7 : crossings.front();
        } else if (opposite > 0) {
          centre();
        } else {  // an outer corner: reaches the farthest crossing line
          from = towardsHigh ? crossings.front() : 0;
          to = towardsHigh ? 7 : crossings.back();
        }
        for (int along = from; along <= to; ++along)
          for (int across : line.pixels) vertical ? set(along, across) : set(across, along);
      }
    }
  };
  axis(true);
  axis(false);
  return g;
}

// Glyphs the console font lacks or has wrong: it draws the triangles as
// arrows, and most of its Greek letters are other characters' glyphs (its π
// is ≡, its Σ a box piece, its σ ≤...).
struct Drawn {
  uint8_t code;
  const char* rows[8];
};
constexpr Drawn kDrawnGlyphs[] = {
    {0x10, {"#.......", "###.....", "#####...", "#######.", "#####...", "###.....", "#.......", "........"}},
    {0x11, {"......#.", "....###.", "..#####.", "#######.", "..#####.", "....###.", "......#.", "........"}},
    {0x1E, {"........", "...##...", "..####..", ".######.", "########", "........", "........", "........"}},
    {0x1F, {"........", "........", "########", ".######.", "..####..", "...##...", "........", "........"}},
    {0x9E, {"####....", "##.##...", "##.##.#.", "####.###", "##....#.", "##....#.", "##.....#", "........"}},
    {0xA9, {"........", "........", "........", "######..", "##......", "##......", "........", "........"}},
    {0xE0, {"........", "........", ".###.##.", "##.###..", "##..##..", "##.###..", ".###.##.", "........"}},
    {0xE2, {"#######.", "##...##.", "##......", "##......", "##......", "##......", "##......", "........"}},
    {0xE3, {"........", "........", "#######.", ".##.##..", ".##.##..", ".##.##..", ".##.##..", "........"}},
    {0xE4, {"#######.", "##...##.", ".##.....", "..##....", ".##.....", "##...##.", "#######.", "........"}},
    {0xE5, {"........", "........", ".######.", "##.##...", "##.##...", "##.##...", ".###....", "........"}},
    {0xE7, {"........", ".##.###.", "##.##...", "...##...", "...##...", "...##...", "...##...", "........"}},
    {0xE8, {"######..", "..##....", ".####...", "##..##..", "##..##..", ".####...", "..##....", "######.."}},
    {0xE9, {"..###...", ".##.##..", "##...##.", "#######.", "##...##.", ".##.##..", "..###...", "........"}},
    {0xEA, {"..###...", ".##.##..", "##...##.", "##...##.", ".##.##..", ".##.##..", "###.###.", "........"}},
    {0xEB, {"..###...", ".##.....", "..##....", ".#####..", "##..##..", "##..##..", ".####...", "........"}},
    {0xEC, {"........", "........", ".##.##..", "#..#..#.", "#..#..#.", ".##.##..", "........", "........"}},
    {0xED, {".....##.", "....##..", ".######.", "##.##.##", "##.##.##", ".######.", ".##.....", "##......"}},
    {0xEE, {"..####..", ".##.....", "##......", "######..", "##......", ".##.....", "..####..", "........"}},
    {0xEF, {"........", ".####...", "##..##..", "##..##..", "##..##..", "##..##..", "##..##..", "........"}},
    {0xF0, {"........", "######..", "........", "######..", "........", "######..", "........", "........"}},
};

VgaFont::Glyph Parse(const char* const (&rows)[8]) {
  VgaFont::Glyph g{};
  for (size_t r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c)
      if (rows[r][c] == '#') g[r] |= static_cast<uint8_t>(0x80 >> c);
  return g;
}

std::vector<uint8_t> ReadWhole(const std::string& path) {
  gzFile f = gzopen(path.c_str(), "rb");  // reads plain files as they are
  if (!f) throw std::runtime_error("cannot open the console font " + path + ": " + std::strerror(errno));
  std::vector<uint8_t> bytes;
  uint8_t buf[8192];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) {
    bytes.insert(bytes.end(), buf, buf + n);
    if (bytes.size() > (8u << 20)) break;  // no console font is this big
  }
  bool failed = n < 0;
  gzclose(f);
  if (failed) throw std::runtime_error("the console font " + path + " is damaged");
  return bytes;
}

uint32_t Le32(std::span<const uint8_t> b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

// Decodes one UTF-8 character of a PSF 2 table; 0xFFFFFFFF on a bad byte.
char32_t NextUtf8(std::span<const uint8_t> b, size_t& at) {
  uint8_t c = b[at++];
  int more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
  if (more < 0) return 0xFFFFFFFF;
  char32_t v = more == 0 ? c : c & (0x3F >> more);
  for (int i = 0; i < more; ++i) {
    if (at >= b.size() || (b[at] & 0xC0) != 0x80) return 0xFFFFFFFF;
    v = v << 6 | (b[at++] & 0x3F);
  }
  return v;
}

}  // namespace

VgaFont VgaFont::FromPsf(std::span<const uint8_t> b) {
  auto bad = [](const std::string& why) { return std::runtime_error("unusable console font: " + why); };
  size_t count = 0, height = 0, width = 0, glyphBytes = 0, glyphsAt = 0, tableAt = 0;
  bool psf2 = false;
  if (b.size() >= 4 && b[0] == 0x36 && b[1] == 0x04) {
    uint8_t mode = b[2];
    if (!(mode & 0x02)) throw bad("it has no Unicode table");
    count = (mode & 0x01) ? 512 : 256;
    height = b[3];
    width = 8;
    glyphBytes = height;
    glyphsAt = 4;
  } else if (b.size() >= 32 && Le32(b, 0) == 0x864AB572) {
    psf2 = true;
    uint32_t headerSize = Le32(b, 8), flags = Le32(b, 12);
    count = Le32(b, 16);
    glyphBytes = Le32(b, 20);
    height = Le32(b, 24);
    width = Le32(b, 28);
    if (!(flags & 0x01)) throw bad("it has no Unicode table");
    glyphsAt = headerSize;
  } else {
    throw bad("not a PSF font");
  }
  if (width != 8 || height != 8 || glyphBytes != 8) throw bad("its glyphs are not 8 x 8");
  if (count > 65536 || glyphsAt + count * glyphBytes > b.size()) throw bad("it is cut short");
  tableAt = glyphsAt + count * glyphBytes;

  // The first glyph listed for each character, sequences skipped.
  std::unordered_map<char32_t, size_t> glyphOf;
  size_t glyph = 0, at = tableAt;
  bool inSequence = false;
  while (glyph < count && at < b.size()) {
    char32_t ch;
    if (psf2) {
      if (b[at] == 0xFF) { ++glyph, ++at, inSequence = false; continue; }
      if (b[at] == 0xFE) { ++at, inSequence = true; continue; }
      ch = NextUtf8(b, at);
    } else {
      if (at + 1 >= b.size()) break;
      ch = static_cast<char32_t>(b[at] | b[at + 1] << 8);
      at += 2;
      if (ch == 0xFFFF) { ++glyph, inSequence = false; continue; }
      if (ch == 0xFFFE) { inSequence = true; continue; }
    }
    if (!inSequence && ch != 0xFFFFFFFF) glyphOf.emplace(ch, glyph);
  }

  VgaFont font;
  for (int code = 0; code < 256; ++code) {
    auto it = glyphOf.find(Cp437ToUnicode(static_cast<uint8_t>(code)));
    if (it == glyphOf.end()) continue;
    std::memcpy(font.glyphs_[static_cast<size_t>(code)].data(), b.data() + glyphsAt + it->second * 8, 8);
    font.fromFile_.set(static_cast<size_t>(code));
  }
  for (const Arms& a : kDoubleBoxes) {
    font.glyphs_[a.code] = BoxGlyph(a);
    font.fromFile_.reset(a.code);
  }
  for (const Drawn& d : kDrawnGlyphs) {
    font.glyphs_[d.code] = Parse(d.rows);
    font.fromFile_.reset(d.code);
  }
  // 00h and FFh are blank on the PC whatever the font says.
  font.glyphs_[0x00] = {};
  font.glyphs_[0xFF] = {};
  for (int code = 1; code < 0xFF; ++code)
    if (!font.fromFile_[static_cast<size_t>(code)] && font.glyphs_[static_cast<size_t>(code)] == Glyph{})
      throw bad("it has no glyph for code " + std::to_string(code));
  return font;
}

VgaFont VgaFont::Load(const std::string& path) {
  std::vector<uint8_t> bytes = ReadWhole(path);
  try {
    return FromPsf(bytes);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(std::string(e.what()) + " (" + path + ")");
  }
}

}  // namespace tw
