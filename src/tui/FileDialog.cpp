/*
 * Lets the user settle on a file name by typing it, picking it from a list or walking through
 * directories. FileDialog builds a Dialog and runs it; keys go to the handler of the focused part
 * and the mouse goes through FollowMouse to Track. Both change the dialog's state, and Refresh
 * then draws what changed. Picking a list entry copies its name into the name field, whose text is
 * the result whichever way the dialog is accepted. Entering a directory changes the program's
 * current directory, and cancelling does not change it back.
 */
#include "tui/FileDialog.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <functional>
#include <vector>

#include "platform/HostLink.h"
#include "tui/ErrorReporting.h"
#include "tui/DialogBoxes.h"
#include "tui/DriveServices.h"
#include "tui/Input.h"
#include "tui/ModalDialog.h"
#include "tui/NameFieldText.h"
#include "tui/ScreenPrimitives.h"

namespace tw {

namespace {

// The dialog's frame interior starts here; every element is placed from it.
constexpr int kTop = 16;
constexpr int kLeft = 10;

constexpr int kBoxAttr = 0x70;
constexpr int kSelectedAttr = 0x07;
constexpr int kDefaultButtonAttr = 0x7F;

// The name field shows 50 cells of a text that may be as long as a path
// (4096 bytes): the view follows the cursor. A cell is one character.
constexpr int kNameCells = 50;
// Counted in bytes, not characters, and checked when a typed character is inserted.
constexpr size_t kNameMax = 4096;
// Every entry of a directory is listed, however many there are.
constexpr size_t kNoLimit = SIZE_MAX;
constexpr int kListRows = 9;

// The lists number their entries from 1, as the selections do.
const ListEntry& EntryNumbered(const std::vector<ListEntry>& list, int number) {
  return list[static_cast<size_t>(number - 1)];
}
// Three columns of kListRows entries. Each column is 14 wide: the 12-character field with a blank
// on either side.
constexpr int kFileCellsShown = 27;
constexpr int kFileColumnWidth = 14;
constexpr int kPathWidth = 64;

// Rows and columns of the elements.
constexpr int kNameRow = kTop + 1;
// The first text cell of the field. Cursor and mouse code count from kLeft + 12, so that position
// 1 falls on this column.
constexpr int kNameCol = kLeft + 13;
constexpr int kPathRow = kTop + 4;
constexpr int kListTop = kTop + 7;
constexpr int kListBottom = kTop + 15;
constexpr int kFileBarRow = kTop + 16;
constexpr int kFileLeft = kLeft + 2;    // interior of the file list box
constexpr int kFileRight = kLeft + 45;
constexpr int kDirLeft = kLeft + 49;    // interior of the directory list box
constexpr int kDirRight = kLeft + 62;
constexpr int kDirBarCol = kLeft + 63;
constexpr int kButtonRow = kTop + 18;
constexpr int kOkCol = kLeft + 16;
constexpr int kCancelCol = kLeft + 37;

const std::string kOkText = "< OK >";
const std::string kCancelText = "< Cancel >";
const std::string kStartPattern = "*.MOD";

void TextEntry(Pc& pc, bool on) {
  if (HostLink* host = pc.Host()) host->TextEntry(on);
}

// Numbered in Tab order; Tab on the last goes back to the first.
enum Focus { kNameFocus = 1, kFilesFocus = 2, kDirsFocus = 3, kOkFocus = 4, kCancelFocus = 5 };

// Position of the marker on a scroll bar of the given number of steps.
int MarkerStep(int steps, int selected, int count) {
  // Rounds steps * selected / count to the nearest whole step: entry 5 of 20 on 42 steps is 10.5
  // and gives (420 + 20) / 40 = 11. The last entry gives exactly steps. The count must not be 0,
  // so callers test it first.
  return (2 * steps * selected + count) / (2 * count);
}

// List positions count from 1. The selected number stays at a valid start value even when nothing
// is selected, so the matching HasSel flag has to be asked before it is used as a selection. At
// most one of the two lists has a selection at a time.
class Dialog : public ModalDialog {
 public:
  Dialog(Tui& tui, FileDialogSetup setup)
      : ModalDialog(tui, {kCancelFocus, kCancelFocus}), setup_(std::move(setup)),
        nameText_(setup_.initialName.empty() ? setup_.pattern : setup_.initialName),
        cursorPos_(nameText_.Length() + 1) {
    // A directory removed since it was last shown: its nearest parent instead.
    pc_.dos.RecoverCurrentDirectory();
  }

  // The bytes as typed, with a leading "~" not yet expanded. The reference lasts only as long as
  // the dialog.
  const std::string& Name() const { return nameText_.Bytes(); }

 private:
  // A failing file-system step shows the error box; the dialog carries on
  // unless the error stops the program.
  void Attempt(const std::function<void()>& step) { TrapErrors(tui_, step); }

  // Both lists are emptied before either is read. If reading fails, the dialog shows blank lists
  // rather than entries of a directory it has left.
  void FillLists() {
    files_.clear();
    dirs_.clear();
    files_ = ListFiles(pc_, setup_.pattern, kNoLimit);
    dirs_ = ListDirectories(pc_, kNoLimit);
    // There are no drive letters to append to the directory list here.
  }

  // ---- drawing ----

  void DrawLayout() override {
    DrawDialogBox(pc_, kTop, kLeft, kTop + 18, kLeft + 64, FrameStyle::kSingle, kBoxAttr, {.shadow = true});
    const std::string title = " " + setup_.title + " ";
    PutText(pc_, title, kTop - 1, kLeft + (64 - static_cast<int>(title.size())) / 2, kBoxAttr);
    PutText(pc_, "File Name:", kNameRow, kLeft + 1, kBoxAttr);
    DrawFrame(pc_, kNameRow, kNameCol, kNameRow, kNameCol + 49, FrameStyle::kSingle, kBoxAttr);
    PutText(pc_, "Files:", kTop + 5, kLeft + 21, kBoxAttr);
    DrawFrame(pc_, kListTop, kFileLeft, kListBottom, kFileRight, FrameStyle::kSingle, kBoxAttr);
    PutText(pc_, "Dirs/Drives:", kTop + 5, kLeft + 50, kBoxAttr);
    DrawFrame(pc_, kListTop, kDirLeft, kListBottom, kDirRight, FrameStyle::kSingle, kBoxAttr);
    PutText(pc_, "\xC3" + std::string(65, '\xC4') + "\xB4", kTop + 17, kLeft - 1, kBoxAttr);
    DrawButtons();
    // Read after the frame is drawn: an error box raised here saves and restores the finished
    // frame. The lists are drawn afterwards whether or not the reading worked.
    Attempt([&] { FillLists(); });
    DrawPath();
    DrawFiles();
    DrawDirs();
  }

  void DrawPath() {
    std::string path;
    Attempt([&] { path = CurrentDirectory(pc_); });
    // Paths here run long; the end of one says more than its beginning.
    path = FitGlyphs(NameGlyphs(path), kPathWidth, GlyphsKept::kEnd);
    // Padded to the full width so that a shorter path wipes out a longer one. If reading the
    // directory failed, the line becomes blank.
    path.resize(kPathWidth, ' ');
    PutText(pc_, path, kPathRow, kLeft + 1, kBoxAttr);
  }

  // A number past the end of the list gives 14 blanks, which wipes what an earlier, longer list
  // left in that cell.
  static std::string Cell(const std::vector<ListEntry>& list, int index) {
    if (index >= 1 && index <= static_cast<int>(list.size())) return " " + EntryNumbered(list, index).field + " ";
    return std::string(14, ' ');
  }

  void DrawFiles() {
    for (int k = 0; k < kFileCellsShown; ++k) {
      int index = fileTop_ + k;
      int attr = fileHasSel_ && index == fileSel_ ? kSelectedAttr : kBoxAttr;
      // Entries run down a column before moving right: k = 10 is the second row of the second
      // column.
      PutText(pc_, Cell(files_, index), kListTop + k % kListRows, kLeft + 3 + kFileColumnWidth * (k / kListRows), attr);
    }
    PutText(pc_, "\x1B" + std::string(42, '\xB0') + "\x1A", kFileBarRow, kFileLeft, kBoxAttr);
    int count = FileCount();
    if (count > 0 && fileHasSel_) PutText(pc_, " ", kFileBarRow, kFileLeft + MarkerStep(42, fileSel_, count), kSelectedAttr);
    redrawFiles_ = false;
  }

  void DrawDirs() {
    for (int k = 0; k < kListRows; ++k) {
      int index = dirTop_ + k;
      int attr = dirHasSel_ && index == dirSel_ ? kSelectedAttr : kBoxAttr;
      PutText(pc_, Cell(dirs_, index), kListTop + k, kDirLeft, attr);
    }
    for (int r = kListTop; r <= kListBottom; ++r) {
      // Arrows take the first and last of the nine rows, leaving seven for the marker, hence the 7
      // steps below.
      char c = r == kListTop ? '\x18' : r == kListBottom ? '\x19' : '\xB0';
      PutText(pc_, std::string(1, c), r, kDirBarCol, kBoxAttr);
    }
    int count = DirCount();
    if (count > 0 && dirHasSel_) PutText(pc_, " ", kListTop + MarkerStep(7, dirSel_, count), kDirBarCol, kSelectedAttr);
    redrawDirs_ = false;
  }

  // The first character shown: the cursor stays within the field's cells.
  void KeepCursorInView() {
    // viewStart_ counts the characters hidden on the left. With the cursor at 60 it becomes at
    // least 10, so characters 11 to 60 show and the cursor sits in the last cell. Moving left of
    // the view pulls it back to cursorPos_ - 1.
    viewStart_ = std::min(viewStart_, cursorPos_ - 1);
    viewStart_ = std::max(viewStart_, cursorPos_ - kNameCells);
    viewStart_ = std::max(viewStart_, 0);
  }

  void DrawNameField() {
    KeepCursorInView();
    std::string shown = nameText_.Glyphs(viewStart_, kNameCells);
    // Fresh text is shown highlighted because the next typed character replaces all of it. Only
    // its own cells are lit; the rest of the field is blanked in the box colour.
    if (freshText_) {
      PutText(pc_, shown, kNameRow, kNameCol, kSelectedAttr);
      const size_t blanks = static_cast<size_t>(kNameCells) - shown.size();
      PutText(pc_, std::string(blanks, ' '), kNameRow, kNameCol + static_cast<int>(shown.size()), kBoxAttr);
    } else {
      shown.resize(static_cast<size_t>(kNameCells), ' ');
      PutText(pc_, shown, kNameRow, kNameCol, kBoxAttr);
    }
  }

  void DrawButtons() {
    // OK looks like the default button while any other part has the focus; only focus on Cancel
    // moves the highlight.
    bool cancelFocused = focus_ == kCancelFocus;
    PutText(pc_, kOkText, kButtonRow, kOkCol, cancelFocused ? kBoxAttr : kDefaultButtonAttr);
    PutText(pc_, kCancelText, kButtonRow, kCancelCol, cancelFocused ? kDefaultButtonAttr : kBoxAttr);
  }

  void PlaceFocusCursor() override {
    KeepCursorInView();
    int row = kNameRow, col = kLeft + 12 + std::min<int>(cursorPos_ - viewStart_, kNameCells + 1);
    switch (focus_) {
      case kFilesFocus: {
        // Entry 12 with fileTop_ 1 gives k = 11: third row, second column. The column starts at
        // kLeft + 4 to skip the cell's leading blank.
        int k = std::max(0, fileSel_ - fileTop_);
        row = kListTop + k % kListRows;
        col = kLeft + 4 + kFileColumnWidth * (k / kListRows);
        break;
      }
      case kDirsFocus:
        row = kListTop + std::max(0, dirSel_ - dirTop_);
        col = kLeft + 50;
        break;
      case kOkFocus:
        row = kButtonRow;
        col = kLeft + 18;
        break;
      case kCancelFocus:
        row = kButtonRow;
        col = kLeft + 39;
        break;
      default:
        break;
    }
    PlaceCursor(pc_, row, col, true);
  }

  void DrawFields() override {
    DrawNameField();
    if (redrawFiles_) DrawFiles();
    if (redrawDirs_) DrawDirs();
    // An armed button has a pressed look that ArmButton drew; drawing the buttons here would erase
    // it while the mouse is still down.
    if (!buttonArmed_) DrawButtons();
  }

  // The cursor goes with the fields here, and the frame is shown at once.
  void Refresh() override {
    // The name field takes a pasted name whole.
    TextEntry(pc_, focus_ == kNameFocus);
    // The pointer stays off while cells are rewritten, and Present comes last so that the whole
    // change appears together.
    HidePointer(tui_);
    DrawFields();
    PlaceFocusCursor();
    ShowPointer(tui_);
    pc_.Present();
  }

  // ---- state changes ----

  int FileCount() const { return static_cast<int>(files_.size()); }
  int DirCount() const { return static_cast<int>(dirs_.size()); }

  // Puts the cursor after the last character and ends the fresh state, so typing extends a picked
  // name instead of replacing it.
  void SetName(const std::string& text) {
    nameText_.Set(text);
    freshText_ = false;
    cursorPos_ = nameText_.Length() + 1;
  }

  void ClearFileSelection() {
    // Tested before the fields are reset, as afterwards the difference is gone. A list already in
    // its start state is not redrawn.
    if (fileHasSel_ || fileTop_ != 1 || fileSel_ != 1) redrawFiles_ = true;
    fileHasSel_ = false;
    fileTop_ = fileSel_ = 1;
  }

  void ClearDirSelection() {
    if (dirHasSel_ || dirTop_ != 1 || dirSel_ != 1) redrawDirs_ = true;
    dirHasSel_ = false;
    dirTop_ = dirSel_ = 1;
  }

  // An arrow in the file list: the first one only selects.
  void MoveFileSelection(int delta) {
    if (FileCount() == 0) {
      DialogBeep(pc_);
      return;
    }
    ClearDirSelection();
    // Without a selection the arrow marks the current entry and does not move. Scrolling goes by
    // whole columns: from fileTop_ 1, reaching entry 28 leaves the 27 shown, so fileTop_ becomes
    // 10.
    if (!fileHasSel_)
      fileHasSel_ = true;
    else
      fileSel_ = std::clamp(fileSel_ + delta, 1, FileCount());
    while (fileSel_ < fileTop_) fileTop_ -= kListRows;
    while (fileSel_ > fileTop_ + kFileCellsShown - 1) fileTop_ += kListRows;
    fileTop_ = std::max(fileTop_, 1);
    SetName(EntryNumbered(files_, fileSel_).name);
    redrawFiles_ = true;
  }

  void MoveDirSelection(int delta) {
    if (DirCount() == 0) {
      DialogBeep(pc_);
      return;
    }
    ClearFileSelection();
    if (!dirHasSel_)
      dirHasSel_ = true;
    else
      dirSel_ = std::clamp(dirSel_ + delta, 1, DirCount());
    // Scrolls just far enough, unlike the file list: from dirTop_ 1, entry 10 moves the top to 2.
    if (dirSel_ < dirTop_) dirTop_ = dirSel_;
    if (dirSel_ > dirTop_ + kListRows - 1) dirTop_ = dirSel_ - (kListRows - 1);
    // The slash marks the name as a directory, which Accept and Activate look for.
    SetName(EntryNumbered(dirs_, dirSel_).name + "/");
    redrawDirs_ = true;
  }

  // The entry must lie between 1 and FileCount(). The list is not scrolled, since the clicked
  // entry is already on screen.
  void SelectFile(int entry) {
    ClearDirSelection();
    fileSel_ = entry;
    fileHasSel_ = true;
    SetName(EntryNumbered(files_, entry).name);
    redrawFiles_ = true;
  }

  void SelectDir(int entry) {
    ClearFileSelection();
    dirSel_ = entry;
    dirHasSel_ = true;
    SetName(EntryNumbered(dirs_, entry).name + "/");
    redrawDirs_ = true;
  }

  // Enter in the directory list: change to the directory the name field
  // names (it ends in "/"). A drive letter ("X:") names nothing here.
  void Activate() {
    // Done first because a relative name is looked up from the current directory, which may have
    // been removed meanwhile.
    pc_.dos.RecoverCurrentDirectory();
    const std::string& name = nameText_.Bytes();
    std::string dir;
    if (EndsInSlash()) {
      // Trailing slashes are then stripped, but one character is kept: "music//" becomes "music"
      // and "/" stays the root.
      dir = ExpandHome(name);
      while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    } else if (ExpandHome(name) != name) {
      dir = ExpandHome(name);  // "~" alone
    }
    bool changed = false;
    if (!dir.empty() && pc_.dos.IsDirectory(dir)) {
      Attempt([&] {
        pc_.dos.ChangeDirectory(dir);
        // Reached only if the change did not throw. After a failure the name, the lists and the
        // focus stay as they were.
        changed = true;
      });
    } else {
      size_t first = name.find_first_not_of(' ');
      if (first != std::string::npos && first + 1 < name.size() && name[first + 1] == ':')
        SelectDrive(pc_, name.substr(first, 1));
    }
    if (!changed) return;
    focus_ = kNameFocus;
    // Replaces the text that name refers to, so name must not be read from here on. The pattern
    // comes back as fresh text, and both selections are reset because they number entries of the
    // old directory.
    nameText_.Set(setup_.pattern);
    freshText_ = true;
    cursorPos_ = nameText_.Length() + 1;
    fileTop_ = fileSel_ = dirTop_ = dirSel_ = 1;
    fileHasSel_ = dirHasSel_ = false;
    HidePointer(tui_);
    DrawPath();
    Attempt([&] { FillLists(); });
    DrawFiles();
    DrawDirs();
    ShowPointer(tui_);
  }

  bool EndsInSlash() const { return !nameText_.Bytes().empty() && nameText_.Bytes().back() == '/'; }

  // Enter on the name: a name ending in "/" changes into that directory
  // rather than ending the dialog.
  void Accept() override {
    // "~" is tested separately as it has no slash. Any other text closes the dialog as it stands,
    // with no check that such a file exists, so the caller has to deal with a missing one.
    if ((EndsInSlash() || nameText_.Bytes() == "~") && pc_.dos.IsDirectory(ExpandHome(nameText_.Bytes()))) {
      Activate();
      return;
    }
    Close(true);
  }

  // ---- keyboard ----

  // Each part of the dialog has keys of its own; Tab skips an empty file list.
  void HandleKey(const std::string& key) override {
    switch (focus_) {
      case kNameFocus: NameKey(key); break;
      case kFilesFocus: FilesKey(key); break;
      case kDirsFocus: DirsKey(key); break;
      case kOkFocus: OkKey(key); break;
      default: CancelKey(key); break;
    }
  }

  static bool Is(const std::string& key, char c) { return key.size() == 1 && key[0] == c; }
  static bool IsExt(const std::string& key, int scan) { return keys::IsExtended(key, scan); }

  void NameKey(const std::string& key) {
    // Positions count characters; the text keeps the name's bytes.
    const int length = nameText_.Length();
    if (Is(key, keys::kEscape)) {
      Close(false);
    } else if (Is(key, keys::kEnter)) {
      Accept();
    } else if (Is(key, keys::kTab)) {
      focus_ = FileCount() > 0 ? kFilesFocus : kDirsFocus;
    } else if (IsExt(key, keys::kShiftTab)) {
      focus_ = kCancelFocus;
    } else if (IsExt(key, keys::kLeft)) {
      if (cursorPos_ > 1) {
        --cursorPos_;
        freshText_ = false;
      }
    } else if (IsExt(key, keys::kRight)) {
      if (cursorPos_ <= length) {
        ++cursorPos_;
        freshText_ = false;
      }
    } else if (IsExt(key, keys::kHome)) {
      if (cursorPos_ > 1) {
        cursorPos_ = 1;
        freshText_ = false;
      }
    } else if (IsExt(key, keys::kEnd)) {
      if (cursorPos_ <= length) {
        cursorPos_ = length + 1;
        freshText_ = false;
      }
    } else if (IsExt(key, keys::kDel)) {
      if (cursorPos_ > length) {
        DialogBeep(pc_);
      } else if (freshText_) {
        nameText_.Set("");
        cursorPos_ = 1;
        freshText_ = false;
      } else {
        // The text counts characters from 0 and the cursor from 1. Del erases index cursorPos_ -
        // 1, Backspace the one before it, cursorPos_ - 2; the position that Erase returns is
        // turned back by adding 1.
        cursorPos_ = nameText_.Erase(cursorPos_ - 1) + 1;
      }
    } else if (Is(key, keys::kBackspace)) {
      if (cursorPos_ > 1) {
        cursorPos_ = nameText_.Erase(cursorPos_ - 2) + 1;
        freshText_ = false;
      } else {
        DialogBeep(pc_);
      }
    } else if (std::string text = key.size() == 1 ? TypedNameText(static_cast<unsigned char>(key[0])) : "";
               !text.empty()) {
      // A character of the code page goes in as its UTF-8 bytes.
      if (freshText_) {
        nameText_.Set(text);
        cursorPos_ = 2;
        freshText_ = false;
      } else if (nameText_.Bytes().size() + text.size() <= kNameMax) {
        cursorPos_ = nameText_.Insert(cursorPos_ - 1, text) + 1;
      } else {
        DialogBeep(pc_);
      }
    } else {
      DialogBeep(pc_);
    }
  }

  void FilesKey(const std::string& key) {
    if (Is(key, keys::kTab)) focus_ = kDirsFocus;
    else if (IsExt(key, keys::kShiftTab)) focus_ = kNameFocus;
    else if (Is(key, keys::kEnter)) Close(true);
    else if (Is(key, keys::kEscape)) Close(false);
    else if (IsExt(key, keys::kLeft)) MoveFileSelection(-kListRows);
    else if (IsExt(key, keys::kRight)) MoveFileSelection(kListRows);
    else if (IsExt(key, keys::kUp)) MoveFileSelection(-1);
    else if (IsExt(key, keys::kDown)) MoveFileSelection(1);
    else DialogBeep(pc_);
  }

  void DirsKey(const std::string& key) {
    // Opens the directory and keeps the dialog running, where Enter in the file list would end it.
    if (Is(key, keys::kEnter)) Activate();
    else if (Is(key, keys::kEscape)) Close(false);
    else if (Is(key, keys::kTab)) focus_ = kOkFocus;
    else if (IsExt(key, keys::kShiftTab)) focus_ = FileCount() > 0 ? kFilesFocus : kNameFocus;
    else if (IsExt(key, keys::kUp)) MoveDirSelection(-1);
    else if (IsExt(key, keys::kDown)) MoveDirSelection(1);
    else DialogBeep(pc_);
  }

  void OkKey(const std::string& key) {
    if (Is(key, keys::kTab)) focus_ = kCancelFocus;
    else if (IsExt(key, keys::kShiftTab)) focus_ = kDirsFocus;
    else if (Is(key, keys::kEnter)) Accept();
    else if (Is(key, keys::kEscape)) Close(false);
    else DialogBeep(pc_);
  }

  void CancelKey(const std::string& key) {
    if (Is(key, keys::kTab)) focus_ = kNameFocus;
    else if (IsExt(key, keys::kShiftTab)) focus_ = kOkFocus;
    else if (Is(key, keys::kEnter) || Is(key, keys::kEscape)) Close(false);
    else DialogBeep(pc_);
  }

  // ---- mouse ----

  void PointerCell(int& row, int& col) { MouseGetPos(tui_, row, col, MouseUnits::kCells); }

  void FollowMouse() override {
    // Runs at least once, so a click already released by now still counts. While the button is
    // held, each pass acts on the cell under the pointer, so dragging moves the selection.
    while (!Closed()) {
      int row = 0, col = 0;
      PointerCell(row, col);
      Track(row, col);
      if (Closed()) return;
      Refresh();
      if (!MouseButtons(tui_).left) break;
    }
    // The release counts where it was reported: off the armed button it
    // does nothing, even with no motion reported in between.
    if (buttonArmed_) {
      int row = 0, col = 0;
      PointerCell(row, col);
      bool onOk = row == kButtonRow && col >= kOkCol && col <= kOkCol + 5;
      bool onCancel = row == kButtonRow && col >= kCancelCol && col <= kCancelCol + 9;
      if (!(focus_ == kOkFocus ? onOk : focus_ == kCancelFocus && onCancel)) buttonArmed_ = false;
    }
    HidePointer(tui_);
    // Called directly because DrawFields skips the buttons while one is armed. This removes the
    // pressed look before the button acts.
    DrawButtons();
    ShowPointer(tui_);
    if (buttonArmed_ && focus_ == kOkFocus) Accept();
    else if (buttonArmed_ && focus_ == kCancelFocus) Close(false);
    // Needed even after Accept, which may have opened a directory and left the dialog running.
    buttonArmed_ = false;
  }

  void ClearMouseCounts() {
    int count = 0, row = 0, col = 0;
    // Reading the counts resets them; the values themselves are not used. A later DoubleClickAt
    // then sees only presses made after this point.
    MousePressInfo(tui_, 0, count, row, col, MouseUnits::kCells);
    MouseReleaseInfo(tui_, 0, count, row, col, MouseUnits::kCells);
  }

  void WaitForRelease() {
    while (MouseButtons(tui_).left) {
    }
  }

  // A second press on the selected entry that is released where it went
  // down: the first press of the pair was counted away when it selected.
  bool DoubleClickAt(int row, int col) {
    int presses = 0, pressRow = 0, pressCol = 0;
    MousePressInfo(tui_, 0, presses, pressRow, pressCol, MouseUnits::kCells);
    // While the first press is still held the count is 0, so holding is no double click. The
    // second press must be the only one since and on the same cell; no time limit is set between
    // the two.
    if (presses != 1 || pressRow != row || pressCol != col) return false;
    int releases = 0, releaseRow = 0, releaseCol = 0;
    MouseReleaseInfo(tui_, 0, releases, releaseRow, releaseCol, MouseUnits::kCells);  // the first click's release
    WaitForRelease();
    MouseReleaseInfo(tui_, 0, releases, releaseRow, releaseCol, MouseUnits::kCells);
    return releases == 1 && releaseRow == row && releaseCol == col;
  }

  void ArmButton(Focus button, int col, const std::string& text) {
    // Track comes here on each pass while the mouse is held, and a button already armed needs no
    // redraw. Below, the focus is set before DrawButtons reads it, and the pressed look goes on
    // last so that it is not painted over.
    if (focus_ == button && buttonArmed_) return;
    focus_ = button;
    buttonArmed_ = true;
    HidePointer(tui_);
    DrawButtons();
    PutText(pc_, text, kButtonRow, col, kSelectedAttr);
    ShowPointer(tui_);
  }

  void Track(int row, int col) {
    auto within = [&](int r0, int r1, int c0, int c1) { return row >= r0 && row <= r1 && col >= c0 && col <= c1; };
    if (within(kButtonRow, kButtonRow, kOkCol, kOkCol + 5)) {
      ArmButton(kOkFocus, kOkCol, kOkText);
    } else if (within(kButtonRow, kButtonRow, kCancelCol, kCancelCol + 9)) {
      ArmButton(kCancelFocus, kCancelCol, kCancelText);
    } else if (within(kNameRow, kNameRow, kNameCol, kNameCol + 49)) {
      focus_ = kNameFocus;
      // Turns the column into a character position: with 10 characters hidden, the first cell
      // gives 1 + 10 = 11. A click beyond the text puts the cursor after its end.
      cursorPos_ = std::min(col - kLeft - 12 + viewStart_, nameText_.Length() + 1);
      freshText_ = false;
    } else if (within(kListTop, kListBottom, kLeft + 3, kLeft + 44)) {
      if (FileCount() == 0) return;
      // With fileTop_ 10, a click 20 columns right of kLeft in the third row gives 10 + 9 * (17 /
      // 14) + 2 = 21. Blank cells past the end pick the last file.
      int entry = fileTop_ + kListRows * ((col - kLeft - 3) / kFileColumnWidth) + (row - kListTop);
      entry = std::min(entry, FileCount());
      focus_ = kFilesFocus;
      // The first press selects and clears the counts; only a press on the entry already selected
      // can complete a double click.
      if (!fileHasSel_ || entry != fileSel_) {
        SelectFile(entry);
        ClearMouseCounts();
      } else if (DoubleClickAt(row, col)) {
        Close(true);
      }
    } else if (within(kListTop, kListBottom, kDirLeft, kDirRight)) {
      if (DirCount() == 0) return;
      int entry = std::min(dirTop_ + row - kListTop, DirCount());
      focus_ = kDirsFocus;
      if (!dirHasSel_ || entry != dirSel_) {
        SelectDir(entry);
        ClearMouseCounts();
      } else if (DoubleClickAt(row, col)) {
        Activate();
        // A button pressed again while the directory was being read is waited out, so it does not
        // act on the new list.
        WaitForRelease();
      }
    } else if (within(kFileBarRow, kFileBarRow, kFileLeft, kFileRight)) {
      if (FileCount() == 0) return;
      focus_ = kFilesFocus;
      if (col == kFileLeft || col == kFileRight) {
        // Holding an arrow repeats the step, since FollowMouse calls again. Refresh shows each
        // step and the wait paces them; elsewhere on the bar a click only moves the focus.
        MoveFileSelection(col == kFileLeft ? -kListRows : kListRows);
        Refresh();
        WaitTicks(pc_, 3);
      }
    } else if (within(kListTop, kListBottom, kDirBarCol, kDirBarCol)) {
      focus_ = kDirsFocus;
      if (row == kListTop || row == kListBottom) {
        MoveDirSelection(row == kListTop ? -1 : 1);
        Refresh();
        WaitTicks(pc_, 1);
      }
    } else {
      // Sliding off a button disarms it here, and the redraw removes its pressed look. Clearing
      // the counts keeps a press out here from becoming half of a double click.
      buttonArmed_ = false;
      HidePointer(tui_);
      DrawButtons();
      ShowPointer(tui_);
      ClearMouseCounts();
    }
  }

  // Declared before nameText_, and that before cursorPos_, because the constructor initialises
  // each from the one above it.
  const FileDialogSetup setup_;

  NameFieldText nameText_;
  int cursorPos_;  // 1-based, in characters
  int viewStart_ = 0;
  // True while the text is one the dialog put there as a suggestion and the user has not touched
  // it.
  bool freshText_ = true;

  std::vector<ListEntry> files_;
  int fileTop_ = 1, fileSel_ = 1;
  bool fileHasSel_ = false;
  std::vector<ListEntry> dirs_;
  int dirTop_ = 1, dirSel_ = 1;
  bool dirHasSel_ = false;
  // Raised when a list's selection or scroll position changes, and lowered by the function that
  // draws that list.
  bool redrawFiles_ = false, redrawDirs_ = false;

  bool buttonArmed_ = false;
};

}  // namespace

bool FileDialog(Tui& tui, std::string& name, FileDialogMode mode) {
  return FileDialog(tui, name,
                    FileDialogSetup{mode == FileDialogMode::kSaveAs ? "Save As" : "Open Module", kStartPattern, ""});
}

bool FileDialog(Tui& tui, std::string& name, const FileDialogSetup& setup) {
  Dialog dialog(tui, setup);
  const bool accepted = dialog.Run();
  // Refresh leaves text entry on when the name field had the focus, so it is switched off on both
  // ways out. On cancel the caller's name is left untouched.
  TextEntry(tui.pc, false);
  tui.pc.Present();
  if (!accepted) return false;
  name = ExpandHome(dialog.Name());
  return true;
}

std::string ExpandHome(const std::string& name) {
  // Only "~" alone or in front of a slash is expanded; "~other/x" comes back unchanged. For
  // "~/songs" the part joined to the home directory is "/songs".
  if (name != "~" && name.rfind("~/", 0) != 0) return name;
  const char* home = std::getenv("HOME");
  if (home && *home) return Dos::JoinPath(home, name.substr(1));
  // Without HOME, the home the password file gives the user, as the shell finds it.
  std::vector<char> buffer(16384);
  // The strings in entry point into buffer, so pw_dir may be used only while buffer lives.
  passwd entry {};
  passwd* found = nullptr;
  // A return of 0 with found still null means there is no such user, so both are tested. Without a
  // usable home the name is returned with its "~".
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
      !*found->pw_dir)
    return name;
  return Dos::JoinPath(found->pw_dir, name.substr(1));
}

}  // namespace tw
