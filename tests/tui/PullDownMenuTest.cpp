/*
 * Runs the menu bar driver on a headless host, feeds it keys and mouse events, and checks the
 * screen, the sounds and the menu and item it returns. MenuRun starts PullDownMenu as the hosted
 * program over a patterned screen; a test then sends input, lets time pass with RunFor before it
 * looks at the screen, and waits in Returned before it reads the result. Rows and columns count
 * from 1, and item i of an open menu is on row 2 + i.
 */
#include "tui/PullDownMenu.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "host/HeadlessHost.h"
#include "tui/Input.h"

namespace tw {
namespace {

// Each title has a field with a blank on either side: File fills columns 3-8 with its letters in
// 4-7. The padding to 80 lets row 1 be compared as a whole.
const std::string kBar = [] {
  std::string b = "   File  Edit  Play  Samples  Configuration";
  b.resize(80, ' ');
  return b;
}();

// Normal is black on light grey and the highlight swaps the two. The hot variants change just the
// foreground, to bright white, and grey sets the intensity bit of black.
constexpr int kNormal = 0x70, kHotOnNormal = 0x7F, kHigh = 0x07, kHotOnHigh = 0x0F, kGrey = 0x78;

// The characters run from 33 to 122, so the pattern never holds a blank or a line-drawing
// character that could pass for part of a menu box.
uint8_t PatternChar(int row, int col) { return static_cast<uint8_t>(33 + (row * 7 + col) % 90); }
uint8_t PatternAttr(int row, int col) { return static_cast<uint8_t>((row + col * 3) & 0x7F); }

// The program's menus with Print and Change Sample Usage greyed: the driver's
// rules for greyed items, which the program's own menus no longer hold.
MenuTable TableWithGreyedItems() {
  // An item line holds the text, the hot position, the enabled flag and the check value. Each
  // search string ends just before the flag, so the character after it is the one to turn into 0.
  // An item that is not found throws, or the tests would run with nothing greyed.
  std::string lines = kMenuTableLines;
  for (std::string item : {"\"Print\",1,", "\"Change Sample Usage\",1,"}) {
    const size_t at = lines.find(item);
    if (at == std::string::npos) throw std::logic_error("no " + item);
    lines[at + item.size()] = '0';
  }
  return ReadMenuTable(lines);
}

// Runs the menu bar once on the headless host over a patterned screen.
struct MenuRun {
  HeadlessHost host;
  MenuTable table = ReadMenuTable(kMenuTableLines);
  // Both stay at -1 until the driver has returned; the hosted program writes them and the test
  // reads them.
  std::atomic<int> menu{-1}, item{-1};

  // The pattern is drawn before the driver starts, so later differences are the driver's doing.
  // The driver works on the member table itself, so changed check marks can be read there
  // afterwards. The wait at the end lets the bar appear before the caller looks.
  void Start(bool mouse = true, int16_t itemIn = -1, const std::string& bar = kBar) {
    host.Start([this, mouse, itemIn, bar](Pc& pc) {
      for (int r = 1; r <= 50; ++r)
        for (int c = 1; c <= 80; ++c) pc.video.Set(r - 1, c - 1, {PatternChar(r, c), PatternAttr(r, c)});
      Tui tui(pc);
      tui.mousePresent = mouse;
      int16_t m = 0, i = itemIn;
      PullDownMenu(tui, bar, MenuColours{}, table, PullDownOptions{}, m, i);
      menu = m;
      item = i;
      return 0;
    });
    host.RunFor(0.05);
  }
  // Call this before reading menu and item; 0 is what the hosted lambda returns.
  bool Returned() { return host.Finish(10) == 0; }
  // A refusal is a tone of 700 Hz directly followed by one of 880 Hz. Other sounds are not
  // counted, and fewer than two tones give 0.
  int Refusals() const {
    int n = 0;
    std::vector<HeardTone> t = host.Beeps();
    for (size_t i = 0; i + 1 < t.size(); ++i)
      if (std::abs(t[i].frequency - 700) < 2 && std::abs(t[i + 1].frequency - 880) < 2) ++n;
    return n;
  }
  std::string Text(int row, int col, size_t n) const { return host.Text(row).substr(static_cast<size_t>(col - 1), n); }
  bool PatternAt(int row, int col) const {
    return host.Char(row, col) == PatternChar(row, col) && host.Attr(row, col) == PatternAttr(row, col);
  }
  bool ScreenIsPatternBelowTheBar() const {
    for (int r = 2; r <= 50; ++r)
      for (int c = 1; c <= 80; ++c)
        if (!PatternAt(r, c)) return false;
    return true;
  }
};

TEST(MenuTableReader, ReadsTheProgramsMenus) {
  MenuTable t = ReadMenuTable(kMenuTableLines);
  ASSERT_EQ(t.MenuCount(), 5);
  // Each width is the menu's longest text plus 2: "Save As..." has 10 characters, so File is 12
  // wide.
  const int counts[] = {9, 13, 4, 14, 9}, widths[] = {12, 15, 20, 29, 21};
  for (int m = 1; m <= 5; ++m) {
    EXPECT_EQ(t.At(m).ItemCount(), counts[m - 1]);
    EXPECT_EQ(t.At(m).width, widths[m - 1]);
    EXPECT_EQ(t.At(m).titleHot, 1);
  }
  EXPECT_EQ(t.At(1).Item(4).text, "Save As...");
  // Hot positions count from 1 and include spaces, so 6 is the A of "Save As...".
  EXPECT_EQ(t.At(1).Item(4).hotPos, 6);
  EXPECT_TRUE(t.At(1).Item(5).IsSeparator());
  // Every item can be chosen.
  for (int m = 1; m <= 5; ++m) {
    for (int i = 1; i <= t.At(m).ItemCount(); ++i) {
      if (!t.At(m).Item(i).IsSeparator()) {
        EXPECT_EQ(t.At(m).Item(i).enabled, 1) << t.At(m).Item(i).text;
      }
    }
  }
  EXPECT_EQ(t.At(4).Item(10).text, "Search for Next Match");
  EXPECT_EQ(t.At(4).Item(10).hotPos, 12);
  EXPECT_EQ(t.At(5).Item(4).hotPos, 8);
  EXPECT_EQ(t.At(5).Item(6).text, "True Playback");
  EXPECT_EQ(t.At(5).Item(6).check, -1);  // a check-mark item, unmarked
  EXPECT_EQ(t.At(2).Item(10).text, "Edit Patterns");
  EXPECT_EQ(t.At(2).Item(10).check, -1);
}

TEST(MenuTableReader, RefusesMalformedTablesNamingTheLine) {
  struct Case {
    const char* text;
    const char* where;
  };
  const Case cases[] = {
      {"1,2,10\n\"A\",1,1,0\n", "line 3"},           // an item missing
      {"1,1,10\nA,1,1,0\n", "line 2"},               // text not quoted
      {"1,1,10\n\"A\",1,x,0\n", "line 2"},           // not a number
      {"1,1\n\"A\",1,1,0\n", "line 1"},              // header short of a number
      {"1,16,10\n", "line 1"},                       // more than 15 items
      {"1,1,10\n\"A\",5,1,0\n", "line 2"},           // hot letter past the text
      {"1,1,10\n\"A\",1,1,0,7\n", "line 2"},         // a number too many
      {"1,1,10\n\"A\",1,1,99999\n", "line 2"},       // out of range
  };
  for (const Case& c : cases) {
    try {
      ReadMenuTable(c.text);
      ADD_FAILURE() << c.text;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.where), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(ReadMenuTable("").MenuCount(), 0);
}

// What a person sees with each pull-down open: its place, frame, lines,
// colours, hot letters, greyed items and shadow.
struct ItemLook {
  const char* text;  // "~" for a separator
  int hotPos;
  bool enabled;
};
// left is the column of the left frame line, which is also where the title's field starts; width
// counts the columns between the frame lines.
struct MenuLook {
  char key;
  int menu, left, width;
  std::vector<ItemLook> items;
};

// Written out apart from kMenuTableLines, so a change to the program's menus must be made here as
// well. The keys mix upper and lower case because either opens a menu.
const std::vector<MenuLook> kLooks = {
    {'F', 1, 3, 12,
     {{"New", 1, true}, {"Open...", 1, true}, {"Save", 1, true}, {"Save As...", 6, true}, {"~", 0, true},
      {"Print", 1, true}, {"DOS Shell", 1, true}, {"~", 0, true}, {"Exit", 2, true}}},
    {'e', 2, 9, 15,
     {{"Patterns", 1, true}, {"Sequence", 1, true}, {"Instruments", 1, true}, {"~", 0, true},
      {"Song Title...", 6, true}, {"~", 0, true}, {"Undo", 1, true}, {"Redo", 1, true}, {"~", 0, true},
      {"Edit Patterns", 1, true}, {"Copy Block", 1, true}, {"Cut Block", 5, true}, {"Paste Block", 2, true}}},
    {'P', 3, 15, 20,
     {{"Entire Song", 1, true}, {"Current Pattern", 9, true}, {"Current Instrument", 9, true},
      {"Partial Song", 9, true}}},
    {'s', 4, 21, 29,
     {{"Modify Sample Attributes...", 1, true}, {"~", 0, true}, {"Erase Current Sample", 1, true},
      {"Load Sample into Memory", 1, true}, {"Write Sample into File", 1, true}, {"~", 0, true},
      {"Play Current Sample", 1, true}, {"~", 0, true}, {"Search for Sample Usage", 1, true},
      {"Search for Next Match", 12, true}, {"Change Sample Usage", 1, true}, {"~", 0, true},
      {"Reread All Samples", 1, true}, {"Show Sample", 2, true}}},
    {'C', 5, 30, 21,
     {{"Repaint screen", 1, true}, {"~", 0, true}, {"Window Position...", 1, true}, {"Screen Colors...", 8, true},
      {"Hex Mode Toggle", 1, true}, {"True Playback", 1, true}, {"~", 0, true}, {"Reset Configuration", 1, true},
      {"Save Configuration", 1, true}}},
};

TEST(PullDownScreens, EveryMenuAsAPersonSeesIt) {
  const int titleFirst[] = {3, 9, 15, 21, 30}, titleWidth[] = {6, 6, 6, 9, 15};
  for (const MenuLook& look : kLooks) {
    SCOPED_TRACE(look.key);
    MenuRun run;
    run.Start();
    run.host.Type(std::string(1, look.key));
    run.host.RunFor(0.1);
    HeadlessHost& h = run.host;
    const int n = static_cast<int>(look.items.size());
    // For File, left 3 and width 12 put the right edge in column 16, and nine items put the bottom
    // on row 12. The shadow then reaches row 13 and column 18.
    const int top = 2, left = look.left, right = left + look.width + 1, bottom = top + n + 1;

    // The bar: the open menu's title in the highlight, hot letters plain.
    EXPECT_EQ(h.Text(1), kBar);
    for (int t = 0; t < 5; ++t)
      for (int c = titleFirst[t]; c < titleFirst[t] + titleWidth[t]; ++c)
        EXPECT_EQ(h.Attr(1, c), t + 1 == look.menu ? kHigh : kNormal) << c;

    // Frame.
    EXPECT_EQ(h.Char(top, left), 0xDA);
    EXPECT_EQ(h.Char(top, right), 0xBF);
    EXPECT_EQ(h.Char(bottom, left), 0xC0);
    EXPECT_EQ(h.Char(bottom, right), 0xD9);
    for (int c = left + 1; c < right; ++c) {
      EXPECT_EQ(h.Char(top, c), 0xC4);
      EXPECT_EQ(h.Char(bottom, c), 0xC4);
      EXPECT_EQ(h.Attr(top, c), kNormal);
    }

    for (int i = 1; i <= n; ++i) {
      const ItemLook& it = look.items[static_cast<size_t>(i - 1)];
      const int row = top + i;
      // A separator joins the frame on both sides with tee characters and has no hot letter.
      if (std::string(it.text) == "~") {
        EXPECT_EQ(run.Text(row, left, static_cast<size_t>(look.width + 2)),
                  "\xC3" + std::string(static_cast<size_t>(look.width), '\xC4') + "\xB4");
        for (int c = left; c <= right; ++c) EXPECT_EQ(h.Attr(row, c), kNormal);
        continue;
      }
      EXPECT_EQ(h.Char(row, left), 0xB3);
      EXPECT_EQ(h.Char(row, right), 0xB3);
      std::string line = " " + std::string(it.text);
      line.resize(static_cast<size_t>(look.width), ' ');
      EXPECT_EQ(run.Text(row, left + 1, static_cast<size_t>(look.width)), line) << i;
      // A menu opened by its letter starts with item 1 highlighted.
      const int lineAttr = i == 1 ? kHigh : it.enabled ? kNormal : kGrey;
      // The frame is at left and a blank at left + 1, so position 1 of the text is at left + 2. In
      // File, "Save As..." with hot position 6 has its A in column 10.
      const int hotCol = left + 1 + it.hotPos;
      for (int c = left + 1; c <= left + look.width; ++c) {
        int want = lineAttr;
        if (c == hotCol && it.enabled) want = i == 1 ? kHotOnHigh : kHotOnNormal;
        EXPECT_EQ(h.Attr(row, c), want) << "item " << i << " column " << c;
      }
    }

    // Shadow, lower right: dark grey over what was there.
    for (int c = left + 2; c <= right + 2; ++c) {
      EXPECT_EQ(h.Attr(bottom + 1, c), 0x08) << c;
      EXPECT_EQ(h.Char(bottom + 1, c), PatternChar(bottom + 1, c));
    }
    for (int r = top + 1; r <= bottom + 1; ++r)
      for (int c : {right + 1, right + 2}) EXPECT_EQ(h.Attr(r, c), 0x08) << r;
    // The shadow starts one row down and two columns in, so these corner cells still show the
    // pattern, as does the row below it.
    EXPECT_TRUE(run.PatternAt(top, right + 1));
    EXPECT_TRUE(run.PatternAt(bottom + 1, left + 1));
    EXPECT_TRUE(run.PatternAt(bottom + 2, left + 2));

    h.Type("\x1b");
    ASSERT_TRUE(run.Returned());
    EXPECT_TRUE(run.ScreenIsPatternBelowTheBar());
  }
}

TEST(PullDownScreens, TheBarAloneShowsItsHotLetters) {
  MenuRun run;
  run.Start();
  HeadlessHost& h = run.host;
  EXPECT_EQ(h.Text(1), kBar);
  // With no menu open the current title keeps its hot letter, here the F in column 4.
  for (int c = 3; c <= 8; ++c) EXPECT_EQ(h.Attr(1, c), c == 4 ? kHotOnHigh : kHigh);
  for (int c : {10, 16, 22, 31}) EXPECT_EQ(h.Attr(1, c), kHotOnNormal);
  EXPECT_EQ(h.Attr(1, 11), kNormal);
  EXPECT_EQ(h.Attr(1, 60), kNormal);
  EXPECT_TRUE(run.ScreenIsPatternBelowTheBar());
  // Right moves the highlight and the hot letters follow.
  h.Key(KeyCode::Right);
  h.RunFor(0.05);
  EXPECT_EQ(h.Attr(1, 4), kHotOnNormal);
  EXPECT_EQ(h.Attr(1, 5), kNormal);
  EXPECT_EQ(h.Attr(1, 10), kHotOnHigh);
  EXPECT_EQ(h.Attr(1, 9), kHigh);
  EXPECT_TRUE(run.ScreenIsPatternBelowTheBar());
}

// Keyboard edge cases: the keys typed, then what the driver returns.
TEST(PullDownKeys, EdgeCases) {
  // Escape with a menu open makes the refusal sound too, so "fp" followed by Escape expects two:
  // one for the greyed Print and one for the Escape.
  struct Case {
    const char* what;
    std::vector<KeyCode> before;  // arrows and the like, first
    std::string typed;            // then characters (\r Enter, \x1b Escape)
    int menu, item, refusals;
  };
  using K = KeyCode;
  // In "cr", both Repaint screen and Reset Configuration have R as their hot letter, and the first
  // in the menu wins. "fx" chooses Exit because its hot position is 2.
  const std::vector<Case> cases = {
      {"R in Configuration chooses Repaint screen", {}, "cr", 5, 1, 0},
      {"Escape with a menu open returns the menu and item 0", {}, "e\x1b", 2, 0, 1},
      {"Escape on the bar returns item 0 without a sound", {K::Right, K::Right}, "\x1b", 3, 0, 0},
      {"Down with no menu open is refused", {K::Down}, "\x1b", 1, 0, 1},
      {"Enter opens the current menu; Enter again chooses", {K::Right}, "\r\r", 2, 1, 0},
      {"Left wraps to the last menu", {K::Left}, "\r\r", 5, 1, 0},
      {"a letter without a menu is refused", {}, "q\x1b", 1, 0, 1},
      {"a greyed item's hot letter is refused", {}, "fp\x1b", 1, 0, 2},
      {"the second hot letter of an item", {}, "fx", 1, 9, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MenuRun run;
    run.table = TableWithGreyedItems();
    run.Start();
    for (K k : c.before) run.host.Key(k);
    run.host.Type(c.typed);
    ASSERT_TRUE(run.Returned());
    EXPECT_EQ(run.menu, c.menu);
    EXPECT_EQ(run.item, c.item);
    EXPECT_EQ(run.Refusals(), c.refusals);
  }
}

TEST(PullDownKeys, ArrowsInsideOpenMenus) {
  struct Case {
    const char* what;
    std::string open;
    std::vector<KeyCode> keys;
    int menu, item;
  };
  using K = KeyCode;
  // Left from File wraps round to Configuration at item 1; the first Down passes the separator to
  // item 3 and the second reaches item 4.
  const std::vector<Case> cases = {
      {"Down from item 1 of Configuration skips the separator", "c", {K::Down}, 5, 3},
      {"Up from item 1 wraps to the last", "c", {K::Up}, 5, 9},
      {"Right with a menu open opens the next at item 1", "f", {K::Right, K::Down}, 2, 2},
      {"Left from File opens Configuration", "f", {K::Left, K::Down, K::Down}, 5, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MenuRun run;
    run.Start();
    run.host.Type(c.open);
    for (K k : c.keys) run.host.Key(k);
    run.host.Type("\r");
    ASSERT_TRUE(run.Returned());
    EXPECT_EQ(run.menu, c.menu);
    EXPECT_EQ(run.item, c.item);
    EXPECT_EQ(run.Refusals(), 0);
  }
}

TEST(PullDownKeys, AltLettersCountAsTheirLetters) {
  // What a terminal sends while Alt is still held after it opened the bar.
  MenuRun run;
  run.Start();
  run.host.AltKey('c');
  run.host.AltKey('R');
  ASSERT_TRUE(run.Returned());
  EXPECT_EQ(run.menu, 5);
  EXPECT_EQ(run.item, 1);
  EXPECT_EQ(run.Refusals(), 0);
  // 21h is the scan code of the F key. AltLetter gives the lower-case letter for an Alt key and 0
  // for other input, such as an arrow or a plain letter.
  EXPECT_EQ(AltLetter(keys::Extended(0x21)), 'f');
  EXPECT_EQ(AltLetter(keys::Extended(keys::kDown)), 0);
  EXPECT_EQ(AltLetter("f"), 0);
}

TEST(PullDownKeys, EnterOnAGreyedItemRefusesAndTheMenuStaysOpen) {
  MenuRun run;
  run.table = TableWithGreyedItems();
  run.Start();
  HeadlessHost& h = run.host;
  h.Type("f");
  // The highlight goes 1, 2, 3, 4, 6: arrows pass over separators but do stop on greyed items.
  // Print is item 6 and so on row 8.
  for (int i = 0; i < 4; ++i) h.Key(KeyCode::Down);  // New, Open, Save, Save As, (separator) Print
  h.Type("\r");
  h.RunFor(0.3);
  EXPECT_FALSE(h.Finished());
  EXPECT_EQ(run.Refusals(), 1);
  EXPECT_EQ(run.Text(8, 4, 6), " Print");
  // A greyed item shows no hot colour even when highlighted, so the P itself has the plain
  // highlight.
  EXPECT_EQ(h.Attr(8, 5), kHigh);
  // A click on it refuses the same way.
  h.Click(8, 6);
  h.RunFor(0.3);
  EXPECT_FALSE(h.Finished());
  EXPECT_EQ(run.Refusals(), 2);
  h.Type("\x1b");
  ASSERT_TRUE(run.Returned());
  EXPECT_EQ(run.menu, 1);
  EXPECT_EQ(run.item, 0);
}

TEST(PullDownKeys, DownFromAGreyedItemLandsOnRereadThenShowThenWraps) {
  MenuRun run;
  run.table = TableWithGreyedItems();
  run.Start();
  HeadlessHost& h = run.host;
  h.Type("s");
  // 1 -> 3 -> 4 -> 5 -> 7 -> 9 -> 10 -> 11 "Change Sample Usage".
  for (int i = 0; i < 7; ++i) h.Key(KeyCode::Down);
  h.RunFor(0.2);
  EXPECT_EQ(run.Text(13, 23, 19), "Change Sample Usage");
  EXPECT_EQ(h.Attr(13, 23), kHigh);
  // Item 12 is a separator, so this step goes from row 13 to row 15.
  h.Key(KeyCode::Down);
  h.RunFor(0.05);
  EXPECT_EQ(h.Attr(13, 23), kGrey);
  EXPECT_EQ(h.Attr(14, 23), kNormal);  // the separator is never highlighted
  EXPECT_EQ(run.Text(15, 23, 18), "Reread All Samples");
  // Enabled items are checked one column past their hot letter, which has its own colour: the R is
  // in column 23, and the h of "Show Sample" in 24.
  EXPECT_EQ(h.Attr(15, 24), kHigh);
  h.Key(KeyCode::Down);
  h.RunFor(0.05);
  EXPECT_EQ(h.Attr(15, 24), kNormal);
  EXPECT_EQ(run.Text(16, 23, 11), "Show Sample");
  EXPECT_EQ(h.Attr(16, 25), kHigh);
  h.Key(KeyCode::Down);
  h.RunFor(0.05);
  EXPECT_EQ(h.Attr(16, 25), kNormal);
  EXPECT_EQ(h.Attr(3, 24), kHigh);
  h.Type("\r");
  ASSERT_TRUE(run.Returned());
  EXPECT_EQ(run.menu, 4);
  EXPECT_EQ(run.item, 1);
}

TEST(PullDownKeys, WorksWithoutAMouse) {
  MenuRun run;
  run.Start(/*mouse=*/false);
  HeadlessHost& h = run.host;
  EXPECT_FALSE(h.pc().mouse.PointerShown());
  h.Type("p");
  h.RunFor(0.05);
  EXPECT_EQ(run.Text(3, 17, 11), "Entire Song");
  // Column 11 is on Edit, so a working mouse would open that menu. Play's title staying
  // highlighted shows that the click had no effect.
  h.MousePress(1, 11);  // no driver in use: ignored
  h.MouseRelease(1, 11);
  h.RunFor(0.1);
  EXPECT_FALSE(h.Finished());
  EXPECT_EQ(h.Attr(1, 16), kHigh);
  h.Type("\r");
  ASSERT_TRUE(run.Returned());
  EXPECT_EQ(run.menu, 3);
  EXPECT_EQ(run.item, 1);
  EXPECT_FALSE(h.pc().mouse.PointerShown());
}

// The attribute of one cell sampled while the driver finishes.
std::vector<int> WatchUntilReturned(HeadlessHost& h, int row, int col) {
  std::vector<int> seen;
  for (int i = 0; i < 3000 && !h.Finished(); ++i) {
    int a = h.Attr(row, col);
    if (seen.empty() || seen.back() != a) seen.push_back(a);
    h.RunFor(0.001);
  }
  return seen;
}

TEST(PullDownMouse, PressOnEditDragToSequenceReleaseBlinksThreeTimes) {
  MenuRun run;
  run.Start();
  HeadlessHost& h = run.host;
  // The press opens Edit, and moving with the button held highlights the item under the pointer;
  // row 4 is item 2. Column 12 is next to the hot S in column 11, so it shows the plain highlight.
  h.MouseMove(1, 11);
  h.MousePress(1, 11);
  h.MouseMove(3, 12);
  h.MouseMove(4, 12);
  h.RunFor(0.2);
  EXPECT_EQ(run.Text(4, 10, 9), " Sequence");
  EXPECT_EQ(h.Attr(4, 12), kHigh);
  h.MouseRelease(4, 12);
  h.RunFor(0.021);
  std::vector<int> seen = WatchUntilReturned(h, 4, 12);
  ASSERT_TRUE(run.Returned());
  EXPECT_EQ(run.menu, 2);
  EXPECT_EQ(run.item, 2);
  // The item starts highlighted, then goes to normal and back three times. Removing the menu can
  // add further entries, so the first seven alone are compared.
  const std::vector<int> blinks = {kHigh, kNormal, kHigh, kNormal, kHigh, kNormal, kHigh};
  ASSERT_GE(seen.size(), blinks.size());
  EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + 7), blinks);
  EXPECT_TRUE(run.ScreenIsPatternBelowTheBar());
  EXPECT_EQ(run.Refusals(), 0);
}

TEST(PullDownMouse, ReleaseOverASeparatorReturnsItemZeroWithoutBlinking) {
  MenuRun run;
  run.Start();
  HeadlessHost& h = run.host;
  h.MousePress(1, 5);
  // Row 7 is item 5. A release here ends the driver without the refusal sound that Escape makes in
  // an open menu.
  h.MouseMove(7, 8);  // File's first separator
  h.MouseRelease(7, 8);
  ASSERT_TRUE(run.Returned());
  EXPECT_EQ(run.menu, 1);
  EXPECT_EQ(run.item, 0);
  EXPECT_EQ(run.Refusals(), 0);
}

TEST(PullDownMouse, ClicksThatCancel) {
  struct Case {
    const char* what;
    int row, col;
    MouseButton button;
    int refusals;
  };
  // The right button goes down over item 3 of Play and cancels all the same, with the refusal
  // sound. A second click on the title closes the menu silently.
  const Case cases[] = {
      {"a click outside the open menu", 30, 60, MouseButton::Left, 1},
      {"a second click on the open menu's title", 1, 17, MouseButton::Left, 0},
      {"the right button", 5, 17, MouseButton::Right, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MenuRun run;
    run.Start();
    run.host.Click(1, 17);  // opens Play, item 1 highlighted
    run.host.RunFor(0.2);
    ASSERT_FALSE(run.host.Finished());
    EXPECT_EQ(run.host.Attr(3, 18), kHigh);
    run.host.MouseMove(c.row, c.col);
    run.host.MousePress(c.row, c.col, c.button);
    run.host.MouseRelease(c.row, c.col, c.button);
    ASSERT_TRUE(run.Returned());
    EXPECT_EQ(run.menu, 3);
    EXPECT_EQ(run.item, 0);
    EXPECT_EQ(run.Refusals(), c.refusals);
    EXPECT_TRUE(run.ScreenIsPatternBelowTheBar());
  }
}

TEST(PullDownMouse, APressAndReleaseArrivingTogetherCountAsAClick) {
  MenuRun run;
  run.Start();
  HeadlessHost& h = run.host;
  // Both events go in within one injected call, so a driver that looked just at the button's
  // present state would miss the click.
  auto quickClick = [&](int row, int col) {
    h.Inject([row, col](Pc& pc) {
      pc.mouse.Deliver({MouseAction::Press, MouseButton::Left, row, col});
      pc.mouse.Deliver({MouseAction::Release, MouseButton::Left, row, col});
    });
    h.RunFor(0.2);
  };
  quickClick(1, 17);  // Play opens with item 1
  EXPECT_EQ(h.Attr(3, 18), kHigh);
  quickClick(1, 5);   // File instead
  EXPECT_EQ(run.Text(3, 4, 4), " New");
  EXPECT_EQ(h.Attr(3, 6), kHigh);
  quickClick(11, 6);  // Exit
  ASSERT_TRUE(run.Returned());
  EXPECT_EQ(run.menu, 1);
  EXPECT_EQ(run.item, 9);
  EXPECT_EQ(run.Refusals(), 0);
}

TEST(PullDownMouse, EnteredWithTheButtonHeldOnATitle) {
  // As the main loop calls it: the button went down on "Samples" before the driver started.
  MenuRun run;
  // Delivered before Start, so that the button is already down when the driver first looks.
  run.host.Inject([](Pc& pc) { pc.mouse.Deliver({MouseAction::Press, MouseButton::Left, 1, 24}); }, 0);
  run.Start();
  HeadlessHost& h = run.host;
  EXPECT_EQ(h.Attr(1, 24), kHigh);
  EXPECT_EQ(h.Char(2, 21), 0xDA);
  EXPECT_EQ(h.Attr(3, 24), kNormal);  // no item yet
  h.MouseRelease(1, 24);
  h.RunFor(0.1);
  EXPECT_EQ(h.Attr(3, 24), kHigh);  // the release on the title highlights item 1
  h.Click(9, 30);                    // "Play Current Sample"
  ASSERT_TRUE(run.Returned());
  EXPECT_EQ(run.menu, 4);
  EXPECT_EQ(run.item, 7);
}

TEST(PullDownChecks, CheckMarksFlipAndRadioItemsSelectOne) {
  MenuRun run;
  // The sign of the last number says whether an item is marked; 1 stands for a check-mark item and
  // 2 for a radio item. Alpha starts unmarked, Beta marked and Gamma unmarked.
  run.table = ReadMenuTable("1,3,10\n\"Alpha\",1,1,-1\n\"Beta\",1,1,2\n\"Gamma\",1,1,-2\n");
  const std::string bar = " Opts";
  struct Step {
    std::string keys;
    int alpha, beta, gamma;
  };
  run.Start(true, 0, bar);
  run.host.Type("oa");
  ASSERT_TRUE(run.Returned());
  EXPECT_EQ(run.item, 1);
  EXPECT_EQ(run.table.At(1).Item(1).check, 1);
  // Choosing a check-mark item leaves the radio items as they were.
  EXPECT_EQ(run.table.At(1).Item(2).check, 2);

  // Choosing a radio item marks it and unmarks the others, Alpha included: Alpha is 1 before the
  // first "og" and -1 after it. A second "og" changes nothing, and "oa" flips Alpha alone.
  for (const Step& s : {Step{"og", -1, -2, 2}, Step{"og", -1, -2, 2}, Step{"oa", 1, -2, 2}, Step{"ob", -1, 2, -2}}) {
    SCOPED_TRACE(s.keys);
    MenuRun again;
    again.table = run.table;
    again.Start(true, 0, bar);
    // The title's letter goes in first and the item's letter later, so that the open menu can be
    // compared with the table before the choice changes it.
    again.host.Type(s.keys.substr(0, 1));
    again.host.RunFor(0.05);
    // A marked item shows the mark in place of its leading blank.
    for (int i = 1; i <= 3; ++i)
      EXPECT_EQ(again.host.Char(2 + i, 2), again.table.At(1).Item(i).check > 0 ? 0x07 : ' ') << i;
    again.host.Type(s.keys.substr(1));
    ASSERT_TRUE(again.Returned());
    EXPECT_EQ(again.table.At(1).Item(1).check, s.alpha);
    EXPECT_EQ(again.table.At(1).Item(2).check, s.beta);
    EXPECT_EQ(again.table.At(1).Item(3).check, s.gamma);
    // Hands the marks on, so each step starts from what the one before it left.
    run.table = again.table;
  }
}

TEST(PullDownSound, RefusalIsTwoTonesOfTwoAndThreeTenthsOfATick) {
  MenuRun run;
  run.Start();
  // Down is refused because no menu is open, and Escape on the bar is silent, so exactly one pair
  // of tones is expected.
  run.host.Key(KeyCode::Down);
  run.host.Type("\x1b");
  ASSERT_TRUE(run.Returned());
  std::vector<HeardTone> t = run.host.Beeps();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_NEAR(t[0].frequency, 700, 1);
  EXPECT_NEAR(t[1].frequency, 880, 1);
  EXPECT_NEAR(t[0].duration, 0.2 / kTickHz, 0.002);
  EXPECT_NEAR(t[1].duration, 0.3 / kTickHz, 0.002);
}

}  // namespace
}  // namespace tw
