/*
 * Checks that menu commands are bound to items by their text and not by their position. The fixed
 * list below is compared with the program's own table in both directions, then altered copies of
 * the table text are read and tagged again, to see commands follow their items or the table be
 * refused. The last test shifts the items of a running program's menus and picks them by hot
 * letter, so drawing, choosing and check marks all have to go by the command id.
 */
#include "app/MenuCommands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>

#include "app/MainLoopSteps.h"
#include "app/Program.h"
#include "support/RunningProgram.h"

namespace tw {
namespace {

// Every command, where the program's menus hold it and the text it shows.
struct Placed {
  Command command;
  // Both count from 1, and separators take a number too: Save As... is item 4 and Print item 6,
  // with a separator at 5.
  int menu, item;
  const char* text;
};
constexpr Placed kPlaced[] = {
    {Command::kNew, 1, 1, "New"},
    {Command::kOpen, 1, 2, "Open..."},
    {Command::kSave, 1, 3, "Save"},
    {Command::kSaveAs, 1, 4, "Save As..."},
    {Command::kPrint, 1, 6, "Print"},
    {Command::kDosShell, 1, 7, "DOS Shell"},
    {Command::kExit, 1, 9, "Exit"},
    {Command::kPatternsPane, 2, 1, "Patterns"},
    {Command::kSequencePane, 2, 2, "Sequence"},
    {Command::kInstrumentsPane, 2, 3, "Instruments"},
    {Command::kSongTitle, 2, 5, "Song Title..."},
    {Command::kUndo, 2, 7, "Undo"},
    {Command::kRedo, 2, 8, "Redo"},
    {Command::kEditPatterns, 2, 10, "Edit Patterns"},
    {Command::kCopyBlock, 2, 11, "Copy Block"},
    {Command::kCutBlock, 2, 12, "Cut Block"},
    {Command::kPasteBlock, 2, 13, "Paste Block"},
    {Command::kPlayEntireSong, 3, 1, "Entire Song"},
    {Command::kPlayCurrentPattern, 3, 2, "Current Pattern"},
    {Command::kPlayCurrentInstrument, 3, 3, "Current Instrument"},
    {Command::kPlayPartialSong, 3, 4, "Partial Song"},
    {Command::kModifySampleAttributes, 4, 1, "Modify Sample Attributes..."},
    {Command::kEraseCurrentSample, 4, 3, "Erase Current Sample"},
    {Command::kLoadSample, 4, 4, "Load Sample into Memory"},
    {Command::kWriteSample, 4, 5, "Write Sample into File"},
    {Command::kPlayCurrentSample, 4, 7, "Play Current Sample"},
    {Command::kSearchSampleUsage, 4, 9, "Search for Sample Usage"},
    {Command::kSearchNextMatch, 4, 10, "Search for Next Match"},
    {Command::kChangeSampleUsage, 4, 11, "Change Sample Usage"},
    {Command::kRereadAllSamples, 4, 13, "Reread All Samples"},
    {Command::kShowSample, 4, 14, "Show Sample"},
    {Command::kRepaintScreen, 5, 1, "Repaint screen"},
    {Command::kWindowPosition, 5, 3, "Window Position..."},
    {Command::kScreenColours, 5, 4, "Screen Colors..."},
    {Command::kHexMode, 5, 5, "Hex Mode Toggle"},
    {Command::kTruePlayback, 5, 6, "True Playback"},
    {Command::kResetConfiguration, 5, 8, "Reset Configuration"},
    {Command::kSaveConfiguration, 5, 9, "Save Configuration"},
};

TEST(MenuCommands, EachCommandIsOnTheItemWithItsText) {
  // The count of tagged items and the lookups below work together: equal counts alone would miss a
  // swapped pair, and the lookups alone would miss a tagged item that this list lacks.
  MenuTable table = ReadProgramMenus();
  int tagged = 0;
  for (const Menu& menu : table.menus)
    for (const MenuItem& item : menu.items) tagged += item.command != 0 ? 1 : 0;
  EXPECT_EQ(tagged, static_cast<int>(std::size(kPlaced))) << "an item with no command, or a command left out here";
  for (const Placed& p : kPlaced) {
    EXPECT_EQ(CommandText(p.command), p.text);
    EXPECT_EQ(CommandAt(table, p.menu, p.item), p.command) << p.text;
    const MenuItem* item = FindItem(table, p.command);
    // ASSERT rather than EXPECT, as the next line dereferences the pointer.
    ASSERT_NE(item, nullptr) << p.text;
    EXPECT_EQ(item->text, p.text);
  }
  // Separators, no choice and places outside the table carry none.
  for (auto [menu, item] : {std::pair{1, 5}, {1, 0}, {0, 1}, {6, 1}, {1, 10}, {4, -1}})
    EXPECT_EQ(CommandAt(table, menu, item), Command::kNone) << menu << "," << item;
  // Separators carry no command, and a search for kNone must not return one of them.
  EXPECT_EQ(FindItem(table, Command::kNone), nullptr);
}

// Reads the program's table with a change made to its text.
MenuTable Tagged(const std::string& from, const std::string& to) {
  std::string lines = kMenuTableLines;
  const size_t at = lines.find(from);
  // Without this a reworded menu would leave the text unaltered and the tests would prove nothing.
  // It is a runtime_error so that the logic_error handler further down cannot take it for a
  // refusal.
  if (at == std::string::npos) throw std::runtime_error("no " + from);
  lines.replace(at, from.size(), to);
  MenuTable table = ReadMenuTable(lines);
  TagMenuCommands(table);
  return table;
}

TEST(MenuCommands, AnInsertedLineMovesNoCommand) {
  // The item count goes from 9 to 10 along with the new separator. New moves from item 1 to 2, DOS
  // Shell from 7 to 8 and Exit from 9 to 10, while the Edit menu stays as it was.
  MenuTable table = Tagged("1,9,12\n\"New\"", "1,10,12\n\"~\",0,0,0\n\"New\"");
  EXPECT_EQ(CommandAt(table, 1, 2), Command::kNew);
  EXPECT_EQ(CommandAt(table, 1, 8), Command::kDosShell);
  EXPECT_EQ(CommandAt(table, 1, 10), Command::kExit);
  EXPECT_EQ(CommandAt(table, 2, 7), Command::kUndo);
}

TEST(MenuCommands, ATableThatDoesNotMatchTheCommandsIsRefused) {
  struct Case {
    const char *from, *to, *named;
  };
  const Case cases[] = {
      {"\"Print\"", "\"Printer\"", "Printer"},                // an item no command names
      {"1,9,12\n\"New\",1,1,0\n", "1,8,12\n", "New"},         // a command on no item
      {"\"Exit\",2,1,0\n", "\"Exit\",2,1,0\n\"Exit\",2,1,0\n", "Exit"},  // on two (the count is off too)
  };
  for (const Case& c : cases) {
    try {
      Tagged(c.from, c.to);
      // Reached only when the altered table was accepted without an exception.
      ADD_FAILURE() << c.to;
    } catch (const std::logic_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
    }
  }
}

// The program with a separator put at the top of the File and Configuration
// menus: the items chosen by their hot letters still run their own commands.
TEST(MenuCommands, DispatchFollowsTheIdNotThePlace) {
  struct Running : test::RunningProgram {
    Running() {
      StartWatched("");
    }
  } r;
  // The pointer is dereferenced next, so the test has to stop here if the program has not supplied
  // it.
  ASSERT_NE(r.app.load(), nullptr);
  App& app = *r.app.load();
  for (int menu : {1, 5}) {
    std::vector<MenuItem>& items = app.menuTable.At(menu).items;
    // The live table is changed after tagging, so each item takes its command id along to its new
    // place.
    items.insert(items.begin(), MenuItem{"~", 0, 0, 0, 0});
  }
  r.Menu("fd");
  EXPECT_EQ(r.host.ShellsRun().size(), 1u) << "DOS Shell";
  r.Menu("ct");
  EXPECT_TRUE(app.config.TrueOn());
  // True Playback was item 6 and is now 7. A mark set by the old place would land on Hex Mode
  // Toggle.
  EXPECT_EQ(app.menuTable.At(5).Item(7).check, 1) << "its check mark, found by its id";
  r.Menu("ch");
  EXPECT_EQ(app.config.hexMode, -1) << "Hex Mode Toggle";
}

}  // namespace
}  // namespace tw
