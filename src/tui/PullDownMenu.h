#pragma once
// The menu bar and its pull-down menus: the table of menus and items, read
// from text lines, and the modal driver that lets the user pick an item with
// the keyboard or the mouse.
#include <cstdint>
#include <string>
#include <vector>

#include "tui/PopupWindows.h"
#include "tui/Tui.h"

namespace tw {

struct MenuItem {
  std::string text;     // a text beginning with "~" is a separator line
  int16_t hotPos = 0;   // 1-based position of the hot letter in text, 0 none
  int16_t enabled = 1;  // 0: greyed
  int16_t check = 0;    // 0 plain, +1/-1 check mark set/clear, +2/-2 radio selected/not
  int command = 0;      // the program's id for the item, given after reading; 0 none
  bool IsSeparator() const { return !text.empty() && text[0] == '~'; }
};

struct Menu {
  int16_t titleHot = 1;  // 1-based position of the hot letter in the bar title
  int16_t width = 0;     // interior width of the pull-down
  std::vector<MenuItem> items;
  int ItemCount() const { return static_cast<int>(items.size()); }
  // 1-based.
  MenuItem& Item(int i) { return items.at(static_cast<size_t>(i - 1)); }
  const MenuItem& Item(int i) const { return items.at(static_cast<size_t>(i - 1)); }
};

struct MenuTable {
  static constexpr int kMaxMenus = 20;
  static constexpr int kMaxItems = 15;
  std::vector<Menu> menus;
  int MenuCount() const { return static_cast<int>(menus.size()); }
  // 1-based.
  Menu& At(int m) { return menus.at(static_cast<size_t>(m - 1)); }
  const Menu& At(int m) const { return menus.at(static_cast<size_t>(m - 1)); }
};

// The program's menus as text lines: per menu a line "titleHot,itemCount,width",
// then per item a line "\"text\",hotPos,enabled,check".
extern const char* const kMenuTableLines;

// Reads a table in that form; a malformed one raises std::invalid_argument
// naming the line.
MenuTable ReadMenuTable(const std::string& lines);

struct MenuColours {
  int normal = 0x70;
  int hot = 0x7F;   // only its foreground is used
  int high = 0x07;
  int grey = 0x78;
};

struct PullDownOptions {
  int row = 1;               // screen row of the bar
  int col = 1;               // column where the bar text starts
  bool closeAtExit = true;   // remove the open pull-down before returning
  int startMenu = 1;
  int shadowSide = 4;        // for the pull-down windows
  bool clickSound = true;    // the refusal sound
};

// Runs the bar until an item is chosen or the user cancels. The titles are
// found in bar (each begins after a blank). menu receives the current menu;
// item, when negative on entry, asks for the chosen line to blink, and
// receives the chosen item (0 when nothing was chosen). Only check values of
// the table change.
void PullDownMenu(Tui& tui, const std::string& bar, const MenuColours& colours, MenuTable& table,
                  const PullDownOptions& options, int16_t& menu, int16_t& item);

// The letter of an Alt+letter key ("\0" and the scan code), in lower case; 0
// for any other key. A terminal sends these while Alt is held, so the menus
// take them as the plain letter.
char AltLetter(const std::string& key);

// The refusal sound: 700 Hz for 0.2 clock ticks, then 880 Hz for 0.3 ticks.
void MenuRefusalSound(Pc& pc);

}  // namespace tw
