#pragma once
// How the 16 PC colours reach a terminal: the terminal's kind of colour, told
// by its environment or its answers, and the colour numbers to send in each.
#include <cstdint>
#include <string_view>

namespace tw {

enum class ColourMode {
  // The 16 ANSI colours, whose shades every terminal picks for itself; a pair
  // that would show nearly alike there is drawn in a distinct pair instead.
  Ansi16,
  // The Linux console: the 16 colours are the VGA ones, brightness is its own
  // attribute that a colour change leaves alone.
  LinuxConsole,
  // The 256-colour palette: cube and grey-ramp entries, whose shades are fixed.
  Indexed256,
  // 24-bit colour: the VGA palette exactly.
  Direct,
};

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// The VGA palette entry of a PC colour (0-15).
Rgb VgaColour(int pc);

// The 256-colour palette entry (16-255) nearest to a PC colour's VGA shade,
// and that entry's shade as terminals define it.
int Palette256Of(int pc);
Rgb Palette256Colour(int index);

// The ANSI colour number (0-15) of a PC colour: red and blue bits swapped.
constexpr int AnsiOf(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2) | (pc & 8); }

// The PC colour to show as foreground on background bg with the 16 ANSI
// colours: fg itself, unless fg is the other shade of bg's colour (bright
// white on light grey, yellow on brown). Those pairs differ by a shade the
// terminal chooses, often too little to see; the stand-in is the colour
// nearest to fg's VGA shade that is of another colour and stands out from bg
// at least as much as fg does on a VGA. Black and dark grey always differ
// enough, and a cell whose colours are equal stays so.
int DistinctAnsiForeground(int fg, int bg);

// What the environment says of the terminal.
struct TerminalEnvironment {
  std::string_view term;       // TERM
  std::string_view colorTerm;  // COLORTERM
  std::string_view xtermVersion;  // XTERM_VERSION (set by xterm, inherited by what runs in it)
  std::string_view sty = {};   // STY: the session of GNU screen the program runs in
  std::string_view tmux = {};  // TMUX: the tmux server it runs in
};
TerminalEnvironment TerminalEnvironmentFromProcess();

ColourMode ColourModeOf(const TerminalEnvironment& env);

// Whether the terminal is of the xterm family, whose Alt may set the eighth
// bit of the character instead of sending Esc before it.
bool IsXtermFamily(const TerminalEnvironment& env);

// Whether the program's terminal is a window of GNU screen (and not tmux
// started inside one, which passes STY on).
bool InsideGnuScreen(const TerminalEnvironment& env);

// The answer to the colour queries the host sends: a DECRQSS report of the
// SGR state after 38;2;1;2;3 (body of the DCS string), and an OSC 4 report of
// palette entry 255 (body of the OSC string). Each gives the mode the answer
// proves, or Ansi16 when it proves nothing.
ColourMode ColourModeFromStatusReport(std::string_view dcsBody);
ColourMode ColourModeFromPaletteReport(std::string_view oscBody);

}  // namespace tw
