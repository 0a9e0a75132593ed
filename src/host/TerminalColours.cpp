/*
 * Maps PC colours to what a terminal can show, and tells from its environment or its replies which
 * kind of colour it takes. The nearest palette entries and the distinct foregrounds are worked out
 * at compile time from the VGA shades, so the lookups at run time only mask their arguments and
 * index a table. The classifying functions keep no state and fall back to the 16 ANSI colours when
 * nothing proves more.
 */
#include "host/TerminalColours.h"

#include <array>
#include <cstdlib>
#include <string>

namespace tw {

namespace {

constexpr std::array<Rgb, 16> kVga = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

// Squared distance, which orders shades as the true distance would and needs no root.
constexpr int Distance(Rgb a, Rgb b) {
  int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

// Brightness as the eye weighs the three primaries, in tenths of a thousandth.
constexpr int Luma(Rgb c) { return 2126 * c.r + 7152 * c.g + 722 * c.b; }

constexpr int Abs(int v) { return v < 0 ? -v : v; }

// Entries 16-231 are a 6 x 6 x 6 cube on these levels, 232-255 a grey ramp
// from 8 in steps of 10.
constexpr std::array<uint8_t, 6> kCubeLevels = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};

// Takes 16 to 255 only. Index 110 is 94 into the cube, giving levels 2, 3 and 4, or 87 AF D7 in
// hex.
constexpr Rgb Entry256(int index) {
  if (index >= 232) {
    auto v = static_cast<uint8_t>(8 + 10 * (index - 232));
    return {v, v, v};
  }
  int i = index - 16;
  return {kCubeLevels[static_cast<size_t>(i / 36)], kCubeLevels[static_cast<size_t>(i / 6 % 6)],
          kCubeLevels[static_cast<size_t>(i % 6)]};
}

// Entries 0-15 are passed over because terminals let their shades be changed; on a tie the lowest
// index wins. Light grey (170 in each primary) gets 248, whose grey is 168, rather than the cube's
// 175.
constexpr std::array<uint8_t, 16> Nearest256() {
  std::array<uint8_t, 16> out{};
  for (size_t pc = 0; pc < 16; ++pc) {
    int best = 16;
    for (int i = 16; i < 256; ++i)
      if (Distance(Entry256(i), kVga[pc]) < Distance(Entry256(best), kVga[pc])) best = i;
    out[pc] = static_cast<uint8_t>(best);
  }
  return out;
}
constexpr std::array<uint8_t, 16> kNearest256 = Nearest256();

constexpr int DistinctForeground(int fg, int bg) {
  if (fg == bg || (fg & 7) != (bg & 7) || (bg & 7) == 0) return fg;
  const int need = Abs(Luma(kVga[static_cast<size_t>(fg)]) - Luma(kVga[static_cast<size_t>(bg)]));
  int best = -1;
  for (int c = 0; c < 16; ++c) {
    if ((c & 7) == (bg & 7)) continue;
    if (Abs(Luma(kVga[static_cast<size_t>(c)]) - Luma(kVga[static_cast<size_t>(bg)])) < need) continue;
    if (best < 0 || Distance(kVga[static_cast<size_t>(c)], kVga[static_cast<size_t>(fg)]) <
                        Distance(kVga[static_cast<size_t>(best)], kVga[static_cast<size_t>(fg)]))
      best = c;
  }
  // With no candidate far enough from bg, fg is kept.
  return best < 0 ? fg : best;
}

constexpr std::array<std::array<uint8_t, 16>, 16> DistinctTable() {
  std::array<std::array<uint8_t, 16>, 16> t{};
  for (int bg = 0; bg < 16; ++bg)
    for (int fg = 0; fg < 16; ++fg)
      t[static_cast<size_t>(bg)][static_cast<size_t>(fg)] = static_cast<uint8_t>(DistinctForeground(fg, bg));
  return t;
}
constexpr auto kDistinct = DistinctTable();

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// An unset variable reads as an empty one. The view points into the process environment, so it
// holds only while that variable is left unchanged.
std::string_view Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string_view(v) : std::string_view();
}

}  // namespace

Rgb VgaColour(int pc) { return kVga[static_cast<size_t>(pc & 15)]; }

int Palette256Of(int pc) { return kNearest256[static_cast<size_t>(pc & 15)]; }

// The range check keeps Entry256 from indexing its levels with a negative number; other indexes
// give black.
Rgb Palette256Colour(int index) { return index >= 16 && index <= 255 ? Entry256(index) : Rgb{}; }

int DistinctAnsiForeground(int fg, int bg) { return kDistinct[static_cast<size_t>(bg & 15)][static_cast<size_t>(fg & 15)]; }

TerminalEnvironment TerminalEnvironmentFromProcess() {
  return {Env("TERM"), Env("COLORTERM"), Env("XTERM_VERSION"), Env("STY"), Env("TMUX")};
}

bool InsideGnuScreen(const TerminalEnvironment& env) { return !env.sty.empty() && env.tmux.empty(); }

ColourMode ColourModeOf(const TerminalEnvironment& env) {
  // The console's own TERM wins: it takes 24-bit colours but shows them in
  // its 16, and those are the VGA ones already.
  if (env.term == "linux") return ColourMode::LinuxConsole;
  // Asked before the 256-colour suffix, since a terminal may set COLORTERM to truecolor while its
  // TERM ends in 256color.
  if (env.colorTerm == "truecolor" || env.colorTerm == "24bit" || EndsWith(env.term, "-direct"))
    return ColourMode::Direct;
  if (EndsWith(env.term, "256color")) return ColourMode::Indexed256;
  return ColourMode::Ansi16;
}

// TERM has to match exactly, so xterm-256color counts only when XTERM_VERSION is set too.
bool IsXtermFamily(const TerminalEnvironment& env) { return env.term == "xterm" || !env.xtermVersion.empty(); }

ColourMode ColourModeFromStatusReport(std::string_view body) {
  // "1$r" and the SGR parameters in force, which keep the 24-bit colour the
  // query set only where the terminal has it (as 38;2;1;2;3 or 38:2::1:2:3).
  if (body.substr(0, 3) != "1$r" || body.empty() || body.back() != 'm') return ColourMode::Ansi16;
  std::string numbers;
  // The check above leaves at least four characters here, the prefix and the final m, so the
  // length cannot wrap below zero.
  for (char c : body.substr(3, body.size() - 4)) {
    if (c == ':') c = ';';
    if (c == ';' && (numbers.empty() || numbers.back() == ';')) continue;  // empty fields say nothing
    numbers += c;
  }
  std::string_view n = numbers;
  // The match must fill whole fields: 138;2;1;2;3 and 38;2;1;2;30 both contain the text but prove
  // nothing.
  for (size_t at = n.find("38;2;1;2;3"); at != std::string_view::npos; at = n.find("38;2;1;2;3", at + 1)) {
    bool startsField = at == 0 || n[at - 1] == ';';
    bool endsField = at + 10 == n.size() || n[at + 10] == ';';
    if (startsField && endsField) return ColourMode::Direct;
  }
  return ColourMode::Ansi16;
}

ColourMode ColourModeFromPaletteReport(std::string_view body) {
  // Any reply for entry 255 is enough, whatever shade it names.
  return body.substr(0, 10) == "4;255;rgb:" ? ColourMode::Indexed256 : ColourMode::Ansi16;
}

}  // namespace tw
