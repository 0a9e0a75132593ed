/*
 * Draws a screen with a block-letter picture that sways from side to side, and holds the program
 * there until the user presses a key or clicks OK. The fixed parts are written once; the loop then
 * redraws the picture's rows, presents the frame, moves the bands and looks at the mouse and
 * keyboard, one tick per pass. Screen rows and columns count from 1. The caller's screen is saved
 * first and put back last, after the card has been silenced.
 */
#include "settings/VersionScreen.h"

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "TarnwickVersion.h"
#include "tui/Input.h"
#include "tui/ScreenPrimitives.h"

namespace tw {

namespace {

// Text attributes hold the background in the high nibble: 31 is 1Fh, bright white on blue, and 7
// is light grey on black.
constexpr int kAttr = 31;
constexpr int kPressedAttr = 7;
constexpr int kOkRow = 43, kOkCol = 37;
const std::string kOkText = "< OK >";

// The name in block letters, the version, and the credit. Drawn with stand-ins
// that Glyphs() turns into code page 437: '#' full block, '_' lower half,
// '^' upper half, '=' double line, '-' single line, '(' ')' '{' '}' corners,
// '<' '>' the tees either side of the signature. Every line starts and ends
// with a blank, so shifting it by one column leaves nothing behind.
constexpr std::array<std::string_view, 24> kPicture = {
    " ___________________________________________________________________ ",
    " #                                                                 # ",
    " #  =============================================================  # ",
    " #                                                                 # ",
    " #                                                                 # ",
    " #    version                                                      # ",
    " #                                                                 # ",
    " #  #######  _###_  ######_ #_   ## ##   ## #####  _####_ ##   ##  # ",
    " #  ^^###^^ ##^ ^## ##   ## ##_  ## ##   ##  ###  ##^  ^# ##  ##   # ",
    " #    ###   ##   ## ##   ## ###_ ## ##   ##  ###  ##      ## ##    # ",
    " #    ###   ##   ## ######^ ##^#_## ##   ##  ###  ##      ####     # ",
    " #    ###   ####### ##  ##  ## ^### ## _ ##  ###  ##      ###      # ",
    " #    ###   ##^^^## ##  ##  ##  ^## ##_#_##  ###  ##      ####     # ",
    " #    ###   ##   ## ##   ## ##   ## #######  ###  ##      ## ##    # ",
    " #    ###   ##   ## ##   ## ##   ## ###^### _###_ ##_  _# ##  ##   # ",
    " #    ^^^   ^^   ^^ ^^   ^^ ^^   ^^ ^^   ^^ ^^^^^  ^^^^^  ^^   ^^  # ",
    " #                                                                 # ",
    " #  =============================================================  # ",
    " #                                                                 # ",
    " ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^ ",
    "                    (-----------------------------)  ",
    "              by  --<   the Tarnwick developers   >--  ",
    "                    {-----------------------------}  ",
    "                 -------------------------------------   ",
};

// The picture's line with the version, which the build writes in.
constexpr size_t kVersionLine = 5, kVersionColumn = 14;
// The version overwrites as many characters as it has, so the line keeps its length and the right
// border stays in place as long as the version ends before it.
std::string PictureLine(size_t index) {
  std::string line(kPicture[index]);
  if (index == kVersionLine) {
    const std::string version = kShortVersion;
    line.replace(kVersionColumn, version.size(), version);
  }
  return line;
}

std::string Glyphs(std::string_view line) {
  std::string out(line);
  for (char& c : out) {
    switch (c) {
      case '#': c = '\xDB'; break;
      case '_': c = '\xDC'; break;
      case '^': c = '\xDF'; break;
      case '=': c = '\xCD'; break;
      case '-': c = '\xC4'; break;
      case '(': c = '\xDA'; break;
      case ')': c = '\xBF'; break;
      case '{': c = '\xC0'; break;
      case '}': c = '\xD9'; break;
      case '<': c = '\xB4'; break;
      case '>': c = '\xC3'; break;
      default: break;
    }
  }
  return out;
}

// Six bands of four lines, each sweeping between columns 1 and 8 and resting
// a frame at either end; they start out of step, so the picture waves.
struct Band {
  int column;
  int direction;
};

// The step is taken first and then corrected at the ends: from 8 moving right the column becomes
// 9, is set back to 8 and turns round, which gives 7, 8, 8, 7. At the left end it runs 2, 1, 1, 2.
void MoveBand(Band& b) {
  b.column += b.direction;
  if (b.column > 8) {
    b.column = 8;
    b.direction = -1;
  } else if (b.column <= 0) {
    b.column = 1;
    b.direction = 1;
  }
}

// Calls detect(), so it needs a card whose function is set. Port 220h with 1024k reads "Ultrasound
// detected on port 220h, with 1024k of DRAM on board". Four hex digits at most and the terminator
// fit the buffer.
std::string CardLine(const VersionScreenCard& card) {
  const VersionScreenCard::Facts facts = card.detect();
  char port[8];
  std::snprintf(port, sizeof port, "%X", facts.port);
  return "Ultrasound detected on port " + std::string(port) + "h, with " + std::to_string(facts.memoryK) +
         "k of DRAM on board";
}

}  // namespace

void ShowVersionScreen(Tui& tui, const VersionScreenCard& versionCard) {
  Pc& pc = tui.pc;
  const bool card = versionCard.present;
  std::string saved;
  SaveWholeScreen(pc, saved);

  HidePointer(tui);
  // One corner, 78 double lines and one corner fill the 80 columns.
  const std::string bar = "[" + std::string(78, '\xCD') + "]";
  PutText(pc, bar, 6, 1, kAttr);
  for (int row = 7; row <= 44; ++row) PutText(pc, std::string(80, ' '), row, 1, kAttr);
  // These rows lie below the picture, which takes rows 8 to 31, so the loop does not have to
  // redraw them.
  for (int row = 33; row <= 39; ++row) PutText(pc, std::string(60, '-'), row, 10, kAttr);
  PutText(pc, card ? CardLine(versionCard) : std::string(kNoSoundDevice), 41, 10, kAttr);
  PutText(pc, kOkText, kOkRow, kOkCol, kAttr);
  PutText(pc, bar, 45, 1, kAttr);

  // Column 39 is the O of "< OK >"; the mouse pointer starts on the same cell.
  PlaceCursor(pc, kOkRow, kOkCol + 2, true);
  if (tui.mousePresent) {
    MouseCursor(tui, PointerView::kShow);
    MouseSetPos(tui, kOkRow, kOkCol + 2, MouseUnits::kCells);
  }

  std::array<Band, 6> bands{};
  int firstColumn = 1;
  // The bands start at columns 1 to 6, all moving right.
  for (Band& band : bands) band = {firstColumn++, 1};
  bool pressed = false;
  for (;;) {
    HidePointer(tui);
    for (size_t line = 0; line < 24; ++line)
      PutText(pc, Glyphs(PictureLine(line)), 8 + static_cast<int>(line), bands[line / 4].column, kAttr);
    ShowPointer(tui);
    pc.Present();
    for (Band& b : bands) MoveBand(b);

    if (tui.mousePresent) {
      MouseButtonState buttons = MouseButtons(tui);
      int row = 0, col = 0;
      MouseGetPos(tui, row, col, MouseUnits::kCells);
      bool over = row == kOkRow && col >= kOkCol && col < kOkCol + static_cast<int>(kOkText.size());
      // While the button is held, pressed follows whether the pointer is on OK, and the text is
      // repainted just when that changes. Finding the button up with the pointer on a pressed OK
      // closes the screen.
      if (buttons.left) {
        if (over != pressed) {
          HidePointer(tui);
          PutText(pc, kOkText, kOkRow, kOkCol, over ? kPressedAttr : kAttr);
          ShowPointer(tui);
        }
        pressed = over;
      } else if (over && pressed) {
        break;
      }
    }

    // The wait sets the pace of the animation; an empty result from ReadKey means no key, and the
    // loop goes on.
    WaitTicks(pc, 1);
    if (!ReadKey(pc).empty()) break;
  }

  HidePointer(tui);
  if (card) versionCard.silence();
  RestoreWholeScreen(pc, saved);
  pc.Present();
}

}  // namespace tw
