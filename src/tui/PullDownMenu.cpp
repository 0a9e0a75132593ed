/*
 * Parses the menu table from text and runs a modal menu bar over it, drawing into text-mode video
 * memory and polling keyboard and mouse. ReadMenuTable turns rows into menus or throws;
 * PullDownMenu then builds a driver that lives for one call. The driver finds the titles in the
 * bar text and prepares the item lines, loops until a key or mouse action marks the run as done,
 * then reports the choice and updates the check marks in the caller's table. Menus, titles and
 * items are numbered from 1, with 0 for none.
 */
#include "tui/PullDownMenu.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>
#include <stdexcept>

#include "tui/Input.h"
#include "tui/ScreenPrimitives.h"
#include "tui/SpeakerTones.h"

namespace tw {

// The first row, "1,9,12", means hot letter 1, nine items and an interior 12 wide, so nine item
// rows follow before the next header. Change the count along with the items, or an item is read as
// a header and refused.
const char* const kMenuTableLines = R"(1,9,12
"New",1,1,0
"Open...",1,1,0
"Save",1,1,0
"Save As...",6,1,0
"~",0,0,0
"Print",1,1,0
"DOS Shell",1,1,0
"~",0,0,0
"Exit",2,1,0
1,13,15
"Patterns",1,1,0
"Sequence",1,1,0
"Instruments",1,1,0
"~",0,0,0
"Song Title...",6,1,0
"~",0,0,0
"Undo",1,1,0
"Redo",1,1,0
"~",0,0,0
"Edit Patterns",1,1,-1
"Copy Block",1,1,0
"Cut Block",5,1,0
"Paste Block",2,1,0
1,4,20
"Entire Song",1,1,0
"Current Pattern",9,1,0
"Current Instrument",9,1,0
"Partial Song",9,1,0
1,14,29
"Modify Sample Attributes...",1,1,0
"~",0,0,0
"Erase Current Sample",1,1,0
"Load Sample into Memory",1,1,0
"Write Sample into File",1,1,0
"~",0,0,0
"Play Current Sample",1,1,0
"~",0,0,0
"Search for Sample Usage",1,1,0
"Search for Next Match",12,1,0
"Change Sample Usage",1,1,0
"~",0,0,0
"Reread All Samples",1,1,0
"Show Sample",2,1,0
1,9,21
"Repaint screen",1,1,0
"~",0,0,0
"Window Position...",1,1,0
"Screen Colors...",8,1,0
"Hex Mode Toggle",1,1,0
"True Playback",1,1,-1
"~",0,0,0
"Reset Configuration",1,1,0
"Save Configuration",1,1,0
)";

namespace {

// Never returns, so code after a failed check can rely on the checked condition. lineNumber counts
// from 1 over the rows that are not blank.
[[noreturn]] void Malformed(int lineNumber, const std::string& why) {
  throw std::invalid_argument("menu table line " + std::to_string(lineNumber) + ": " + why);
}

// Comma-separated numbers, each a whole 16-bit value.
std::vector<int16_t> Numbers(const std::string& text, size_t expected, int lineNumber) {
  std::vector<int16_t> out;
  std::stringstream s(text);
  std::string field;
  while (std::getline(s, field, ',')) {
    size_t a = field.find_first_not_of(" \t"), b = field.find_last_not_of(" \t\r");
    // An empty or blank field, as in "1,,12", has to stop here, before substr is given npos as a
    // position.
    if (a == std::string::npos) Malformed(lineNumber, "empty number");
    field = field.substr(a, b - a + 1);
    size_t used = 0;
    long v = 0;
    try {
      v = std::stol(field, &used);
    } catch (const std::exception&) {
      Malformed(lineNumber, "\"" + field + "\" is not a number");
    }
    // stol stops at the first character it cannot use: "12x" gives 12 with used at 2 of 3, and the
    // length comparison refuses it. The range test keeps the cast to 16 bits lossless.
    if (used != field.size() || v < -32768 || v > 32767) Malformed(lineNumber, "\"" + field + "\" is not a number");
    out.push_back(static_cast<int16_t>(v));
  }
  if (out.size() != expected) Malformed(lineNumber, "expected " + std::to_string(expected) + " numbers");
  return out;
}

}  // namespace

// Works in two passes: the first collects the rows that are not blank, the second walks them with
// at, taking a header and then as many items as it announces. Text without rows gives an empty
// table.
MenuTable ReadMenuTable(const std::string& lines) {
  std::vector<std::string> rows;
  {
    std::stringstream s(lines);
    std::string line;
    while (std::getline(s, line)) {
      // getline splits at the line feed only, so a CR LF ending leaves its '\r' behind.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.find_first_not_of(" \t") != std::string::npos) rows.push_back(line);
    }
  }
  MenuTable table;
  size_t at = 0;
  while (at < rows.size()) {
    int headerLine = static_cast<int>(at) + 1;
    if (table.MenuCount() == MenuTable::kMaxMenus) Malformed(headerLine, "more than 20 menus");
    std::vector<int16_t> h = Numbers(rows[at++], 3, headerLine);
    if (h[1] < 0 || h[1] > MenuTable::kMaxItems) Malformed(headerLine, "a menu holds 0 to 15 items");
    if (h[2] < 0 || h[2] > 78) Malformed(headerLine, "width out of range");
    Menu menu;
    menu.titleHot = h[0];
    menu.width = h[2];
    for (int i = 0; i < h[1]; ++i) {
      int lineNumber = static_cast<int>(at) + 1;
      // Tested before rows[at] is read; the number reported is then one past the last row.
      if (at >= rows.size()) Malformed(lineNumber, "missing item");
      const std::string& row = rows[at++];
      size_t open = row.find('"');
      // The text runs to the next quote, so it cannot contain one. Commas inside it are fine,
      // because only the part after the closing quote is split into numbers.
      size_t close = open == std::string::npos ? open : row.find('"', open + 1);
      if (close == std::string::npos) Malformed(lineNumber, "item text must be quoted");
      size_t comma = row.find_first_not_of(" \t", close + 1);
      if (comma == std::string::npos || row[comma] != ',') Malformed(lineNumber, "numbers must follow the text");
      std::vector<int16_t> n = Numbers(row.substr(comma + 1), 3, lineNumber);
      MenuItem item{row.substr(open + 1, close - open - 1), n[0], n[1], n[2], 0};
      // The position is 1-based, so the text size is the last valid value: 6 in "Save As..." is
      // the A. 0 passes as no hot letter.
      if (item.hotPos < 0 || item.hotPos > static_cast<int>(item.text.size()))
        Malformed(lineNumber, "hot letter outside the text");
      menu.items.push_back(std::move(item));
    }
    table.menus.push_back(std::move(menu));
  }
  return table;
}

// Tries the letters in turn: each Alt+letter is turned into its key word, whose high byte is
// compared with the scan code in key. The low byte must be 0, meaning the key carries no
// character.
char AltLetter(const std::string& key) {
  if (key.size() != 2 || key[0] != '\0') return 0;
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    auto word = Keyboard::WordFor(KeyEvent{.code = KeyCode::Char, .ch = static_cast<char32_t>(letter), .alt = true});
    if (word && (*word >> 8) == static_cast<unsigned char>(key[1]) && (*word & 0xFF) == 0) return letter;
  }
  return 0;
}

void MenuRefusalSound(Pc& pc) {
  PlayTone(pc, 700, 0.2);
  PlayTone(pc, 880, 0.3);
}

namespace {

// The cast keeps toupper defined for characters above 0x7F, which are negative where char is
// signed.
int Upper(char c) { return std::toupper(static_cast<unsigned char>(c)); }

// One run of the menu bar, from entry to exit.
class MenuDriver {
 public:
  // Keeps references to its arguments, so they must outlive the run.
  MenuDriver(Tui& tui, const std::string& bar, const MenuColours& colours, MenuTable& table,
             const PullDownOptions& options)
      : tui_(tui), pc_(tui.pc), bar_(bar), c_(colours), table_(table), o_(options) {}

  void Run(int16_t& menu, int16_t& item) {
    // Read first, because Leave overwrites item with the result.
    const bool blink = item < 0;
    Enter();
    Loop();
    Leave(blink, menu, item);
  }

 private:
  // --- geometry -----------------------------------------------------------
  int TitleCount() const { return static_cast<int>(titleCol_.size()); }
  // Null for a title with no entry in the table. ItemCount and Width then give 0, so such a title
  // acts as a menu without items.
  const Menu* MenuOf(int m) const { return m >= 1 && m <= table_.MenuCount() ? &table_.At(m) : nullptr; }
  int ItemCount() const { return MenuOf(current_) ? MenuOf(current_)->ItemCount() : 0; }
  int Width() const { return MenuOf(current_) ? MenuOf(current_)->width : 0; }
  const MenuItem& ItemAt(int i) const { return MenuOf(current_)->Item(i); }
  int BoxTop() const { return o_.row + 1; }
  // The frame starts one column left of the title: a title at column 2 with width 12 gives a frame
  // from 1 to 14 and an interior from 2 to 13. current_ must already be a valid title number,
  // since the index is not checked.
  int BoxLeft() const { return titleCol_[static_cast<size_t>(current_ - 1)] - 1; }
  int BoxRight() const { return BoxLeft() + Width() + 1; }
  std::string TitleText(int t) const {
    // Undoes the bar offset added in Enter. The stored width includes a blank on each side, hence
    // the 2 taken off.
    size_t at = static_cast<size_t>(titleCol_[static_cast<size_t>(t - 1)] - o_.col);
    return bar_.substr(at, static_cast<size_t>(titleWidth_[static_cast<size_t>(t - 1)] - 2));
  }

  // A title owns its letters and one cell on each side: "File" at column 2 covers columns 1 to 6.
  // Where two titles share a blank, the left one wins because it is tested first.
  int TitleUnder(int row, int col) const {
    if (row != o_.row) return 0;
    for (int t = 1; t <= TitleCount(); ++t) {
      int first = titleCol_[static_cast<size_t>(t - 1)] - 1;
      if (col >= first && col <= first + titleWidth_[static_cast<size_t>(t - 1)] - 1) return t;
    }
    return 0;
  }
  // Items start two rows below the bar, under the frame's top line: with the bar at row 1 and nine
  // items, rows 3 to 11. The frame's side columns and the separator lines count too.
  bool OnItemRow(int row, int col) const {
    return open_ && ItemCount() > 0 && row >= o_.row + 2 && row <= o_.row + ItemCount() + 1 && col >= BoxLeft() &&
           col <= BoxRight();
  }

  // --- drawing ------------------------------------------------------------
  void Text(const std::string& text, int row, int col, int attr) {
    // pointerWanted_ stays false until Enter has finished, so drawing during setup does not bring
    // the pointer back early.
    HidePointer(tui_);
    PutTextSynced(pc_, text, row, col, attr);
    if (pointerWanted_) ShowPointer(tui_);
  }
  void Attr(int row, int col, int attr) {
    if (row < 1 || row > VideoMemory::kRows || col < 1 || col > VideoMemory::kColumns) return;
    // 160 bytes per row, two per cell with the attribute second: row 1, column 3 is offset 5. The
    // character stays as it is.
    pc_.video.Poke(segment_, static_cast<uint32_t>((row - 1) * 160 + (col - 1) * 2 + 1), static_cast<uint8_t>(attr));
  }
  // High four bits from background, low four from the hot colour: with the defaults, 0x07 and 0x7F
  // give 0x0F.
  int HotOn(int background) const { return (background / 16) * 16 + c_.hot % 16; }

  void WrapCurrentMenu() {
    if (current_ < 1) current_ = static_cast<int16_t>(TitleCount());
    if (current_ > TitleCount()) current_ = 1;
  }
  // Draws the old title first, so the highlight survives when previous_ equals current_. Whole
  // titles are redrawn, which wipes the hot letter colours until PaintBarHotLetters runs again.
  void HighlightTitle() {
    WrapCurrentMenu();
    // The title with one blank on each side, as the bar text has it.
    auto draw = [&](int t, int attr) {
      size_t i = static_cast<size_t>(t - 1);
      size_t at = static_cast<size_t>(titleCol_[i] - 1 - o_.col);
      Text(bar_.substr(at, static_cast<size_t>(titleWidth_[i])), o_.row, titleCol_[i] - 1, attr);
    };
    if (previous_ >= 1 && previous_ <= TitleCount()) draw(previous_, c_.normal);
    draw(current_, c_.high);
  }
  // With plain set, the hot letters take the colour of their title. Callers use this once a
  // pull-down opens, since Key then matches letters against items instead of titles.
  void PaintBarHotLetters(bool plain) {
    HidePointer(tui_);
    for (int t = 1; t <= TitleCount(); ++t) {
      const Menu* m = MenuOf(t);
      if (!m || m->titleHot < 1) continue;
      int attr = t == current_ ? (plain ? c_.high : HotOn(c_.high)) : (plain ? c_.normal : HotOn(c_.normal));
      Attr(o_.row, titleCol_[static_cast<size_t>(t - 1)] + m->titleHot - 1, attr);
    }
    if (pointerWanted_) ShowPointer(tui_);
  }

  std::string ItemLine(int i) const {
    const Menu& m = *MenuOf(current_);
    std::string line = lines_[static_cast<size_t>(current_ - 1)][static_cast<size_t>(i - 1)];
    // The first cell is the blank that Enter puts before the text, so the mark covers no letter.
    if (m.Item(i).check > 0 && !line.empty()) line[0] = '\x07';
    return line;
  }
  void DrawItem(int i, bool highlighted) {
    const MenuItem& it = ItemAt(i);
    if (it.IsSeparator()) return;
    int attr = highlighted ? c_.high : it.enabled ? c_.normal : c_.grey;
    Text(ItemLine(i), BoxTop() + i, BoxLeft() + 1, attr);
  }
  void PaintItemHotLetters() {
    HidePointer(tui_);
    for (int i = 1; i <= ItemCount(); ++i) {
      const MenuItem& it = ItemAt(i);
      if (!it.enabled || it.hotPos == 0 || it.IsSeparator()) continue;
      // hotPos 1 falls on the second interior cell, because the line starts with a blank.
      Attr(BoxTop() + i, BoxLeft() + 1 + it.hotPos, HotOn(i == item_ ? c_.high : c_.normal));
    }
    if (pointerWanted_) ShowPointer(tui_);
  }
  void ClosePullDown() {
    HidePointer(tui_);
    CloseTextWindow(pc_, stack_);
    if (pointerWanted_) ShowPointer(tui_);
  }
  // Closes the old pull-down before opening the next, so they do not pile up on stack_. No item is
  // highlighted afterwards; callers follow with MoveHighlight or PaintItemHotLetters. A menu
  // without items gets no window, although open_ may be set.
  void OpenPullDown() {
    ClosePullDown();
    shownItem_ = 0;
    if (ItemCount() == 0) return;
    TextWindow w;
    w.titlePlacement = 0;
    w.top = BoxTop();
    w.left = BoxLeft();
    w.bottom = w.top + ItemCount() + 1;
    w.right = BoxRight();
    w.attr = c_.normal;
    w.frameStyle = FrameStyle::kSingle;
    w.shadowSide = o_.shadowSide;
    w.soundType = 0;
    HidePointer(tui_);
    OpenTextWindow(pc_, w, stack_);
    for (int i = 1; i <= ItemCount(); ++i) {
      // The separator starts on the frame's left column; its end characters are T-pieces in code
      // page 437 that join it to both sides.
      if (ItemAt(i).IsSeparator())
        PutTextSynced(pc_, "\xC3" + std::string(static_cast<size_t>(Width()), '\xC4') + "\xB4", w.top + i, w.left,
                      c_.normal);
      else
        DrawItem(i, false);
    }
    if (pointerWanted_) ShowPointer(tui_);
  }
  // Moves the highlight to the current item, wrapped into the menu.
  void MoveHighlight() {
    int n = ItemCount();
    if (n == 0) return;
    // Callers may leave item_ one step outside the menu: 0 becomes the last item, n + 1 the first.
    if (item_ < 1) item_ = static_cast<int16_t>(n);
    if (item_ > n) item_ = 1;
    if (shownItem_ >= 1 && shownItem_ <= n && shownItem_ != item_) DrawItem(shownItem_, false);
    DrawItem(item_, true);
    shownItem_ = item_;
    // DrawItem gives the whole line one attribute, so the hot letters need their colour again.
    PaintItemHotLetters();
  }
  void RemoveItemHighlight() {
    if (shownItem_ >= 1 && shownItem_ <= ItemCount()) DrawItem(shownItem_, false);
    shownItem_ = 0;
    item_ = 0;
    PaintItemHotLetters();
  }
  void Refuse() {
    if (o_.clickSound) MenuRefusalSound(pc_);
  }

  // --- mouse --------------------------------------------------------------
  MouseRegs Mouse(int function, int bx = 0) {
    // Functions 3, 5 and 6 are the INT 33h calls for current state, presses and releases; for the
    // last two, bx names the button (0 left, 1 right). Reading a count also resets it, so an event
    // is reported once.
    MouseRegs r{function, bx, 0, 0};
    MouseCall(pc_, r, tui_.mousePresent);
    return r;
  }
  // The pointer cell: x / 8 + 1 and y / 8 + 1 to the nearest whole number.
  static int Cell(int pixels) { return static_cast<int>(std::nearbyint(pixels / 8.0 + 1)); }
  void ReadPointer() {
    MouseRegs r = Mouse(3);
    buttons_ = r.bx & 7;
    pointerRow_ = Cell(r.dx);
    pointerCol_ = Cell(r.cx);
  }
  void WaitNoButton() {
    if (!tui_.mousePresent) return;
    while (Mouse(3).bx & 7) {
    }
  }

  // --- the run --------------------------------------------------------------
  void Enter() {
    if (tui_.mousePresent) ReadPointer();
    // A button already down at entry becomes the first event. Loop does not read the pointer again
    // in its first pass, so the press counts where it was found here, even if the button is up by
    // then.
    initialPending_ = buttons_ != 0;
    // Reading the counts discards presses and releases from before the call.
    Mouse(5, 0);
    Mouse(6, 0);
    Mouse(6, 1);
    HidePointer(tui_);
    segment_ = DetectAdapter(pc_) > kHercules ? VideoMemory::kColourSegment : VideoMemory::kMonoSegment;
    PutTextSynced(pc_, bar_, o_.row, o_.col, c_.normal);

    // A title is a word that follows a blank, so one at the very start of bar is not found. With "
    // File  Edit" at column 1, File gets column 2 and Edit column 8, both with width 6.
    for (size_t i = 1; i < bar_.size() && titleCol_.size() < MenuTable::kMaxMenus; ++i) {
      if (bar_[i] == ' ' || bar_[i - 1] != ' ') continue;
      size_t end = bar_.find(' ', i);
      if (end == std::string::npos) end = bar_.size();
      titleCol_.push_back(static_cast<int>(i) + o_.col);
      titleWidth_.push_back(static_cast<int>(end - i) + 2);
    }
    for (Menu& m : table_.menus) {
      std::vector<std::string> lines;
      for (MenuItem& it : m.items) {
        if (it.IsSeparator()) {
          it.hotPos = 0;
          it.check = 0;
          it.enabled = 1;
        }
        size_t a = it.text.find_first_not_of(' '), b = it.text.find_last_not_of(' ');
        std::string line = " " + (a == std::string::npos ? std::string() : it.text.substr(a, b - a + 1));
        // Makes each line fill the interior exactly: at width 12, "New" becomes a blank, three
        // letters and eight blanks. Longer text is cut.
        line.resize(static_cast<size_t>(std::max<int>(0, m.width)), ' ');
        lines.push_back(line);
      }
      lines_.push_back(std::move(lines));
    }

    current_ = static_cast<int16_t>(o_.startMenu);
    // Without titles there is no column to index, so the run ends before Loop starts; Leave still
    // follows.
    if (TitleCount() == 0) {
      done_ = cancelled_ = true;
      return;
    }
    if (!initialPending_) {
      HighlightTitle();
      PaintBarHotLetters(false);
    }
    pointerWanted_ = true;
    ShowPointer(tui_);
  }

  // Only records the outcome. Loop stops at its next test, and Leave does the reporting.
  void Exit(bool cancelled) {
    done_ = true;
    cancelled_ = cancelled;
  }

  void Loop() {
    while (!done_) {
      // Bit 3 of the BIOS keyboard flags stands for Alt held down.
      pc_.bios.SetByte(bios::kKeyboardFlags, pc_.bios.Byte(bios::kKeyboardFlags) & ~0x08);
      pc_.bios.SetByte(bios::kKeyboardFlags2, 0);
      std::string key = ReadKey(pc_);
      int releases = 0;
      Press press;
      if (tui_.mousePresent) {
        releases = Mouse(6, 0).bx;
        MouseRegs p = Mouse(5, 0);
        press = {p.bx, Cell(p.dx), Cell(p.cx)};
        if (!initialPending_) ReadPointer();
      }
      if (key.empty() && releases == 0 && buttons_ == 0 && press.count == 0) continue;
      initialPending_ = false;
      lastKeyEscape_ = false;
      // The mouse goes first; if it ends the run, a key read in the same pass is dropped.
      Pointer(releases, press);
      if (!done_ && !key.empty()) Key(key);
    }
  }

  // A press of the left button may come and go between two passes (a host
  // can deliver both at once); it then counts as held where it went down.
  struct Press {
    int count = 0, row = 0, col = 0;
  };

  // The buttons of one pass: a press on the bar or an item, the right button, a release.
  void Pointer(int releases, const Press& press) {
    if (buttons_ & 1)
      LeftDown(pointerRow_, pointerCol_, releases);
    else if (press.count > 0)
      LeftDown(press.row, press.col, releases);
    if (done_) return;
    if (buttons_ & 2) {
      Refuse();
      Exit(true);
      return;
    }
    // Picks up a release that came while the press was being handled, so a quick click is finished
    // in one pass.
    if (releases == 0 && tui_.mousePresent) releases = Mouse(6, 0).bx;
    if (releases == 0) return;
    Released();
  }

  // Runs on each pass while the left button is down, so dragging over titles switches menus and
  // dragging over items moves the highlight. Going back to the open title clears the item.
  // Elsewhere the run is cancelled only once a release has been counted.
  void LeftDown(int row, int col, int releases) {
    if (int t = TitleUnder(row, col)) {
      previous_ = current_;
      current_ = static_cast<int16_t>(t);
      if (!open_) {
        pressFlag_ = 1;
        open_ = true;
        item_ = 0;
        HighlightTitle();
        PaintBarHotLetters(true);
        OpenPullDown();
        PaintItemHotLetters();
      } else if (t != previous_) {
        pressFlag_ = 1;
        item_ = 0;
        HighlightTitle();
        OpenPullDown();
        PaintItemHotLetters();
      } else {
        RemoveItemHighlight();
      }
    } else if (OnItemRow(row, col)) {
      int under = row - o_.row - 1;
      if (under != item_) {
        item_ = static_cast<int16_t>(under);
        MoveHighlight();
      }
    } else if (row == o_.row + 1) {
      // Between the bar and the pull-down: nothing.
    } else if (open_ && releases > 0) {
      Refuse();
      Exit(true);
    }
  }

  void Released() {
    // Tells the first release on a title from a later one. Opening a title sets 1; its release
    // makes 2 and the menu stays open on item 1. Clicking the same title again makes 4 and closes
    // it. A menu opened by keyboard has 0, which doubling keeps, so a click on its title closes
    // it.
    pressFlag_ = std::min(pressFlag_ * 2, 4);
    const bool onBar = pointerRow_ == o_.row;
    if (open_ && onBar) {
      if (pressFlag_ == 2) {
        if (ItemCount() == 0) {
          Exit(false);
        } else {
          item_ = 1;
          PaintBarHotLetters(true);
          MoveHighlight();
        }
      } else {
        ClosePullDown();
        Exit(true);
      }
    } else if (OnItemRow(pointerRow_, pointerCol_)) {
      ChooseWithMouse();
    } else if (open_) {
      ClosePullDown();
      Refuse();
      Exit(true);
    }
    WaitNoButton();
  }

  void ChooseWithMouse() {
    int under = pointerRow_ - o_.row - 1;
    // The pointer may have moved since the last highlight; the line under it at the release is the
    // one that counts.
    if (under != item_) {
      item_ = static_cast<int16_t>(under);
      MoveHighlight();
    }
    if (ItemAt(item_).enabled) {
      Exit(false);
    } else {
      Refuse();
      // A greyed item leaves the menu open. From 2, the next release on the same title makes 4 and
      // closes it.
      pressFlag_ = 2;
    }
  }

  void Key(std::string key) {
    // Must come before the two-byte branch below, which would refuse an Alt+letter as an unknown
    // scan code.
    if (char letter = AltLetter(key)) key = std::string(1, letter);
    if (key.size() == 1 && key[0] == keys::kEnter) {
      if (open_ && ItemCount() > 0) {
        if (item_ < 1 || item_ > ItemCount() || !ItemAt(item_).enabled)
          Refuse();
        else
          Exit(false);
      } else if (open_ || ItemCount() == 0) {
        Exit(false);
      } else {
        open_ = true;
        OpenPullDown();
        item_ = 1;
        PaintBarHotLetters(true);
        MoveHighlight();
      }
      return;
    }
    if (key.size() == 2 && key[0] == '\0') {
      int scan = static_cast<unsigned char>(key[1]);
      if (scan == keys::kRight || scan == keys::kLeft) {
        previous_ = current_;
        current_ = static_cast<int16_t>(current_ + (scan == keys::kRight ? 1 : -1));
        // Wraps current_ into the titles, so it has to run before OpenPullDown uses current_ as an
        // index.
        HighlightTitle();
        if (!open_) {
          PaintBarHotLetters(false);
        } else {
          item_ = 1;
          OpenPullDown();
          MoveHighlight();
        }
        return;
      }
      if ((scan == keys::kDown || scan == keys::kUp) && open_ && ItemCount() > 0) {
        int step = scan == keys::kDown ? 1 : -1;
        item_ = static_cast<int16_t>(item_ + step);
        // Steps over a separator: from "Save As..." (4), Down reaches 5, a separator, and goes on
        // to 6, "Print". The range test comes first because Item throws outside the menu;
        // MoveHighlight wraps such values.
        if (item_ >= 1 && item_ <= ItemCount() && ItemAt(item_).IsSeparator()) item_ = static_cast<int16_t>(item_ + step);
        MoveHighlight();
        return;
      }
      Refuse();
      return;
    }
    if (key.size() != 1) return;
    if (key[0] == keys::kEscape) {
      if (open_) {
        ClosePullDown();
        HighlightTitle();
        Refuse();
      }
      lastKeyEscape_ = true;
      Exit(true);
      return;
    }
    const int wanted = Upper(key[0]);
    if (!open_) {
      for (int t = 1; t <= TitleCount(); ++t) {
        const Menu* m = MenuOf(t);
        std::string title = TitleText(t);
        // A title with no table entry answers to its first letter.
        int hot = m ? m->titleHot : 1;
        if (hot < 1 || hot > static_cast<int>(title.size()) || Upper(title[static_cast<size_t>(hot - 1)]) != wanted)
          continue;
        previous_ = current_;
        current_ = static_cast<int16_t>(t);
        item_ = 1;
        if (ItemCount() > 0) OpenPullDown();
        open_ = true;
        PaintBarHotLetters(true);
        HighlightTitle();
        if (ItemCount() > 0)
          MoveHighlight();
        else
          Exit(false);
        return;
      }
    } else {
      for (int i = 1; i <= ItemCount(); ++i) {
        const MenuItem& it = ItemAt(i);
        // Greyed items are passed over, so a later enabled item with the same letter can still
        // match.
        if (!it.enabled || it.hotPos == 0 || it.IsSeparator() || it.hotPos > static_cast<int>(it.text.size())) continue;
        if (Upper(it.text[static_cast<size_t>(it.hotPos - 1)]) != wanted) continue;
        // Leave makes this call again for the chosen item; by then no other positive mark is left,
        // so the repeat changes nothing.
        if (it.check == -2) UnmarkOthers(i);
        item_ = static_cast<int16_t>(i);
        MoveHighlight();
        Exit(false);
        return;
      }
    }
    Refuse();
  }

  void UnmarkOthers(int except) {
    Menu& m = table_.At(current_);
    // The sign is the state, so negating 2 gives -2, not selected. It goes by sign alone: a +1
    // mark in the same menu is cleared as well.
    for (int i = 1; i <= m.ItemCount(); ++i)
      if (i != except && m.Item(i).check > 0) m.Item(i).check = static_cast<int16_t>(-m.Item(i).check);
  }

  void Leave(bool blink, int16_t& menu, int16_t& item) {
    WrapCurrentMenu();
    menu = current_;
    int chosen = cancelled_ || lastKeyEscape_ ? 0 : item_;
    // A mouse release can land on a separator, whose enabled flag is 1; it counts as nothing
    // chosen.
    if (chosen < 1 || chosen > ItemCount() || ItemAt(chosen).IsSeparator()) chosen = 0;
    if (blink && chosen > 0) {
      for (int i = 0; i < 3; ++i) {
        Text(ItemLine(chosen), BoxTop() + chosen, BoxLeft() + 1, c_.high);
        WaitKeyOrMouse(tui_, 1);
        Text(ItemLine(chosen), BoxTop() + chosen, BoxLeft() + 1, c_.normal);
        WaitKeyOrMouse(tui_, 1);
      }
      Text(ItemLine(chosen), BoxTop() + chosen, BoxLeft() + 1, c_.high);
    }
    if (chosen > 0) {
      MenuItem& it = table_.At(current_).Item(chosen);
      if (it.check == -2) UnmarkOthers(chosen);
      // Switches a check mark between 1 and -1 and turns a radio item from -2 to 2. One already at
      // 2 stays selected, and 0 stays 0. The new mark shows the next time the line is drawn.
      if (it.check != 2) it.check = static_cast<int16_t>(-it.check);
    }
    if (o_.closeAtExit) ClosePullDown();
    ShowPointer(tui_);
    // Empties the release counts, so the caller's next query does not see clicks made in the menu.
    Mouse(6, 0);
    Mouse(6, 1);
    WaitNoButton();
    item = static_cast<int16_t>(chosen);
  }

  Tui& tui_;
  Pc& pc_;
  const std::string& bar_;
  const MenuColours& c_;
  MenuTable& table_;
  const PullDownOptions& o_;

  uint16_t segment_ = VideoMemory::kColourSegment;
  // Screen column of each title's first letter, and its width including a blank on each side;
  // indexed by title number minus 1.
  std::vector<int> titleCol_, titleWidth_;
  std::vector<std::vector<std::string>> lines_;  // display lines by menu and item
  WindowSaveStack stack_;
  int16_t current_ = 1, previous_ = 0;
  int16_t item_ = 0;
  int shownItem_ = 0;  // the item drawn highlighted, 0 none
  bool open_ = false;
  bool done_ = false, cancelled_ = false, lastKeyEscape_ = false;
  bool initialPending_ = false, pointerWanted_ = false;
  int buttons_ = 0, pointerRow_ = 0, pointerCol_ = 0;
  int pressFlag_ = 0;
};

}  // namespace

void PullDownMenu(Tui& tui, const std::string& bar, const MenuColours& colours, MenuTable& table,
                  const PullDownOptions& options, int16_t& menu, int16_t& item) {
  MenuDriver(tui, bar, colours, table, options).Run(menu, item);
}

}  // namespace tw
