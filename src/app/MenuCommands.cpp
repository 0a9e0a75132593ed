/*
 * Ties the items of the menu table to command ids through one list of texts, kNamed.
 * ReadProgramMenus reads the table and TagMenuCommands writes each id into its item, throwing when
 * the list and the table disagree. From then on CommandAt turns a chosen place into a command, and
 * FindItem goes the other way, from a command to its item.
 */
#include "app/MenuCommands.h"

#include <stdexcept>
#include <string>

namespace tw {

namespace {

// The text must equal the menu item's text to the letter, dots and capitals included, since
// CommandNamed compares whole strings.
struct Named {
  Command command;
  std::string_view text;
};

// Each command and the text of its item in kMenuTableLines.
constexpr Named kNamed[] = {
    {Command::kNew, "New"},
    {Command::kOpen, "Open..."},
    {Command::kSave, "Save"},
    {Command::kSaveAs, "Save As..."},
    {Command::kPrint, "Print"},
    {Command::kDosShell, "DOS Shell"},
    {Command::kExit, "Exit"},
    {Command::kPatternsPane, "Patterns"},
    {Command::kSequencePane, "Sequence"},
    {Command::kInstrumentsPane, "Instruments"},
    {Command::kSongTitle, "Song Title..."},
    {Command::kUndo, "Undo"},
    {Command::kRedo, "Redo"},
    {Command::kEditPatterns, "Edit Patterns"},
    {Command::kCopyBlock, "Copy Block"},
    {Command::kCutBlock, "Cut Block"},
    {Command::kPasteBlock, "Paste Block"},
    {Command::kPlayEntireSong, "Entire Song"},
    {Command::kPlayCurrentPattern, "Current Pattern"},
    {Command::kPlayCurrentInstrument, "Current Instrument"},
    {Command::kPlayPartialSong, "Partial Song"},
    {Command::kModifySampleAttributes, "Modify Sample Attributes..."},
    {Command::kEraseCurrentSample, "Erase Current Sample"},
    {Command::kLoadSample, "Load Sample into Memory"},
    {Command::kWriteSample, "Write Sample into File"},
    {Command::kPlayCurrentSample, "Play Current Sample"},
    {Command::kSearchSampleUsage, "Search for Sample Usage"},
    {Command::kSearchNextMatch, "Search for Next Match"},
    {Command::kChangeSampleUsage, "Change Sample Usage"},
    {Command::kRereadAllSamples, "Reread All Samples"},
    {Command::kShowSample, "Show Sample"},
    {Command::kRepaintScreen, "Repaint screen"},
    {Command::kWindowPosition, "Window Position..."},
    {Command::kScreenColours, "Screen Colors..."},
    {Command::kHexMode, "Hex Mode Toggle"},
    {Command::kTruePlayback, "True Playback"},
    {Command::kResetConfiguration, "Reset Configuration"},
    {Command::kSaveConfiguration, "Save Configuration"},
};

Command CommandNamed(std::string_view text) {
  for (const Named& n : kNamed)
    if (n.text == text) return n.command;
  return Command::kNone;
}

}  // namespace

std::string_view CommandText(Command command) {
  for (const Named& n : kNamed)
    if (n.command == command) return n.text;
  return {};
}

// Works in two passes because each catches a different mismatch. The first stops at an item whose
// text is not in kNamed; the second finds commands that no item carries, or more than one.
void TagMenuCommands(MenuTable& table) {
  for (Menu& menu : table.menus)
    for (MenuItem& item : menu.items) {
      if (item.IsSeparator()) continue;
      const Command command = CommandNamed(item.text);
      if (command == Command::kNone) throw std::logic_error("no command for the menu item \"" + item.text + "\"");
      item.command = static_cast<int>(command);
    }
  for (const Named& n : kNamed) {
    // Two items reading "Save" would both be tagged in the first pass and give a count of 2 here;
    // a "Save" left out of the table gives 0. Either throws.
    int carriers = 0;
    for (const Menu& menu : table.menus)
      for (const MenuItem& item : menu.items) carriers += item.command == static_cast<int>(n.command) ? 1 : 0;
    if (carriers != 1)
      throw std::logic_error("the menu item \"" + std::string(n.text) + "\" appears " + std::to_string(carriers) +
                             " times");
  }
}

MenuTable ReadProgramMenus() {
  MenuTable table = ReadMenuTable(kMenuTableLines);
  TagMenuCommands(table);
  return table;
}

// Both numbers count from 1, and both are checked before the table is indexed, so the 0 or -1 of a
// menu closed without a choice is a valid argument.
Command CommandAt(const MenuTable& table, int menu, int item) {
  if (menu < 1 || menu > table.MenuCount()) return Command::kNone;
  const Menu& m = table.At(menu);
  if (item < 1 || item > m.ItemCount()) return Command::kNone;
  return static_cast<Command>(m.Item(item).command);
}

MenuItem* FindItem(MenuTable& table, Command command) {
  // Items without a command must not be found: a search for kNone would otherwise stop at the
  // first of them.
  if (command == Command::kNone) return nullptr;
  // The pointer leads into the table itself, so changes made through it show in the menu; it holds
  // only while the menus and items stay in place.
  for (Menu& menu : table.menus)
    for (MenuItem& item : menu.items)
      if (item.command == static_cast<int>(command)) return &item;
  return nullptr;
}

}  // namespace tw
