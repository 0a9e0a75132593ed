#pragma once
// The program's menu commands by name: each item of the menu table carries
// the id of its command, given here by the item's text when the table is
// read, so a line added to the table moves no command.
#include <string_view>

#include "tui/PullDownMenu.h"

namespace tw {

enum class Command : int {
  kNone = 0,
  // File
  kNew,
  kOpen,
  kSave,
  kSaveAs,
  kPrint,
  kDosShell,
  kExit,
  // Edit
  kPatternsPane,
  kSequencePane,
  kInstrumentsPane,
  kSongTitle,
  kUndo,
  kRedo,
  kEditPatterns,
  kCopyBlock,
  kCutBlock,
  kPasteBlock,
  // Play
  kPlayEntireSong,
  kPlayCurrentPattern,
  kPlayCurrentInstrument,
  kPlayPartialSong,
  // Samples
  kModifySampleAttributes,
  kEraseCurrentSample,
  kLoadSample,
  kWriteSample,
  kPlayCurrentSample,
  kSearchSampleUsage,
  kSearchNextMatch,
  kChangeSampleUsage,
  kRereadAllSamples,
  kShowSample,
  // Configuration
  kRepaintScreen,
  kWindowPosition,
  kScreenColours,
  kHexMode,
  kTruePlayback,
  kResetConfiguration,
  kSaveConfiguration,
};

// The text of the item that carries the command; empty for kNone.
std::string_view CommandText(Command command);

// Gives each item of the table its command by its text. A table with an
// item no command names, or with a command on no item or on two, is a fault
// of the program and raises std::logic_error naming the text.
void TagMenuCommands(MenuTable& table);

// The program's menus, read and tagged.
MenuTable ReadProgramMenus();

// The command of the given 1-based item; kNone for a separator, an item
// out of range or no item (0).
Command CommandAt(const MenuTable& table, int menu, int item);

// The item that carries the command, or nullptr.
MenuItem* FindItem(MenuTable& table, Command command);

}  // namespace tw
