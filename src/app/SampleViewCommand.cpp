#include "app/SampleViewCommand.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "app/Program.h"
#include "app/SongHistory.h"
#include "editors/InstrumentPane.h"
#include "editors/SampleView.h"
#include "model/SampleData.h"
#include "model/TextHelpers.h"
#include "sound/TrueSampleUpload.h"
#include "tui/DialogBoxes.h"
#include "tui/DialogControls.h"
#include "tui/Input.h"
#include "tui/MessageBox.h"
#include "tui/PopupWindows.h"
#include "tui/ScreenPrimitives.h"

namespace tw {

namespace {

// The window fills the desk under the menu bar; its shadow takes the last row and columns.
constexpr int kTop = 2, kLeft = 1, kBottom = 49, kRight = 78;
constexpr int kWaveTop = kTop + 1, kWaveLeft = kLeft + 1;
constexpr int kWaveColumns = kRight - kLeft - 1;
constexpr int kRulerRow = kBottom - 3;
constexpr int kWaveRows = kRulerRow - kWaveTop;  // odd: the zero line has a row of its own
static_assert(kWaveRows % 2 == 1);
constexpr int kNumbersRow = kBottom - 2, kNotesRow = kBottom - 1;
constexpr int kWindowAttr = 0x70;  // as the dialogs
constexpr int kWindowShadow = -4;  // lower right, growing
constexpr int kSweeps = 1;

constexpr const char* kKeysHelp =
    "Tab marker  Shift/Ctrl+\x1B\x1A move  +/- zoom  Space play  Enter keep  Esc close";

enum class Ending { kKeep, kDrop };

class SampleViewer {
 public:
  SampleViewer(App& app, int slot, std::vector<uint8_t> data, uint32_t present)
      : app_(app), slot_(slot), original_(app.song.samples[static_cast<size_t>(slot)]), data_(std::move(data)),
        v_(StartSampleView(original_, present, kWaveColumns)), note_(Notes()) {}

  Ending Run() {
    Tui& tui = app_.tui;
    TextWindow w;
    w.title = " Sample " + TwoDigits(slot_) + ": " + original_.name + " ";
    w.titlePlacement = 2;
    w.top = kTop, w.left = kLeft, w.bottom = kBottom, w.right = kRight;
    w.attr = kWindowAttr;
    w.frameStyle = FrameStyle::kDouble;
    w.shadowSide = kWindowShadow;
    w.soundType = kSweeps;
    HidePointer(tui);
    PlaceCursor(app_.pc, 1, 1, false);
    OpenTextWindow(app_.pc, w, stack_);
    Draw();
    ReadMouseStatus(tui);  // the wheel turned before the view opened zooms nothing
    std::optional<Ending> ending;
    while (!ending) {
      const std::string key = ReadKey(app_.pc);
      if (!key.empty()) {
        ending = Key(key);
        continue;
      }
      if (!tui.mousePresent) continue;
      const MouseStatus mouse = ReadMouseStatus(tui);
      if (mouse.wheel != 0) Wheel(mouse);
      if (mouse.buttons.left) FollowMouse();
    }
    HidePointer(tui);
    CloseTextWindow(app_.pc, stack_);
    ShowPointer(tui);
    return *ending;
  }

  bool Changed() const { return v_.loopStart != original_.loopStart || v_.loopLength != original_.loopLength; }
  const SampleViewState& State() const { return v_; }

 private:
  std::string Notes() const {
    std::string note = MissingDataNote(v_, app_.config.HexOn());
    const std::string card = CardNote(app_, slot_);
    if (!card.empty()) note += (note.empty() ? "" : "; ") + card;
    return note;
  }

  void PutCells(const std::vector<ViewCell>& cells, int row, int col) {
    // Runs of one attribute at a time.
    size_t i = 0;
    while (i < cells.size()) {
      size_t j = i;
      std::string text;
      while (j < cells.size() && cells[j].attr == cells[i].attr) text.push_back(static_cast<char>(cells[j++].ch));
      PutText(app_.pc, text, row, col + static_cast<int>(i), cells[i].attr);
      i = j;
    }
  }

  void PutLine(std::string text, int row) {
    text.resize(static_cast<size_t>(kWaveColumns), ' ');
    PutText(app_.pc, text, row, kWaveLeft, kWindowAttr);
  }

  void Draw() {
    HidePointer(app_.tui);
    const std::vector<ViewCell> wave = DrawWave(data_, v_, kWaveRows);
    for (int r = 0; r < kWaveRows; ++r) {
      const auto from = wave.begin() + static_cast<std::ptrdiff_t>(r) * kWaveColumns;
      PutCells(std::vector<ViewCell>(from, from + kWaveColumns), kWaveTop + r, kWaveLeft);
    }
    PutCells(DrawRuler(v_, kWindowAttr), kRulerRow, kWaveLeft);
    PutLine(SampleViewNumbers(v_, app_.config.HexOn()), kNumbersRow);
    PutLine(note_.empty() ? kKeysHelp : note_, kNotesRow);
    ShowPointer(app_.tui);
  }

  // A move that could not be made beeps; one that was is drawn.
  void Moved(bool moved) {
    if (moved)
      Draw();
    else
      DialogBeep(app_.pc);
  }

  std::optional<Ending> Key(const std::string& key) {
    const bool shift = app_.pc.keyboard.ShiftHeld();
    if (key.size() == 1) {
      switch (key[0]) {
        case keys::kEscape: return Escape();
        case keys::kEnter: return Ending::kKeep;
        case keys::kTab: SelectOtherMarker(v_); Draw(); return std::nullopt;
        case ' ': Play(); return std::nullopt;
        case '+': Moved(ZoomIn(v_)); return std::nullopt;
        case '-': Moved(ZoomOut(v_)); return std::nullopt;
        default: DialogBeep(app_.pc); return std::nullopt;
      }
    }
    const int columnWords = ColumnWords(v_);
    if (keys::IsExtended(key, keys::kShiftTab)) {
      SelectOtherMarker(v_);
      Draw();
    } else if (keys::IsExtended(key, keys::kLeft)) {
      Moved(shift ? MoveMarker(v_, -columnWords) : MoveCursor(v_, -1));
    } else if (keys::IsExtended(key, keys::kRight)) {
      Moved(shift ? MoveMarker(v_, columnWords) : MoveCursor(v_, 1));
    } else if (keys::IsExtended(key, keys::kCtrlLeft)) {
      Moved(MoveMarker(v_, -1));
    } else if (keys::IsExtended(key, keys::kCtrlRight)) {
      Moved(MoveMarker(v_, 1));
    } else if (keys::IsExtended(key, keys::kHome)) {
      Moved(CursorHome(v_));
    } else if (keys::IsExtended(key, keys::kEnd)) {
      Moved(CursorEnd(v_));
    } else {
      DialogBeep(app_.pc);
    }
    return std::nullopt;
  }

  std::optional<Ending> Escape() {
    if (!Changed()) return Ending::kDrop;
    switch (AskInMessageBox(app_.tui, "Keep loop changes?  (Y/N)", EscapeKey::kGoesBack)) {
      case Answer::Yes: return Ending::kKeep;
      case Answer::No: return Ending::kDrop;
      default: return std::nullopt;
    }
  }

  // As Play Current Sample plays it, with the loop as the view now sets it.
  void Play() {
    if (app_.cardPort != 0 && !CardNote(app_, slot_).empty()) {
      DialogBeep(app_.pc);  // not in card memory: the card holds nothing of it to play
      return;
    }
    Song heard = app_.song;
    SampleInfo& sample = heard.samples[static_cast<size_t>(slot_)];
    sample.loopStart = v_.loopStart;
    sample.loopLength = v_.loopLength;
    const auto slot = static_cast<int16_t>(slot_);
    Guarded(app_, [&] { app_.player->PreviewSample(app_.Card(), heard, slot); });
  }

  // The wheel zooms about the column under the pointer (the nearest one
  // beside the waveform), up in and down out. At either end of the zoom it
  // does nothing, without the beep of a refused key.
  void Wheel(const MouseStatus& mouse) {
    if (WheelZoom(v_, mouse.col - kWaveLeft, mouse.wheel)) Draw();
  }

  // A press on a marker's column drags that marker; elsewhere on the waveform it places the cursor.
  void FollowMouse() {
    Tui& tui = app_.tui;
    // Where the button went down: the pointer may have moved on since.
    int presses = 0, row = 0, col = 0;
    MousePressInfo(tui, 0, presses, row, col, MouseUnits::kCells);
    if (presses == 0) MouseGetPos(tui, row, col, MouseUnits::kCells);
    const int column = col - kWaveLeft;
    LoopMarker marker = LoopMarker::kStart;
    const bool onWave = row >= kWaveTop && row <= kRulerRow && column >= 0 && column < kWaveColumns;
    if (onWave && MarkerAtColumn(v_, column, marker)) {
      if (v_.selected != marker) {
        v_.selected = marker;
        Draw();
      }
      for (bool held = true; held;) {
        held = MouseButtons(tui).left;
        // Where the button went up counts too: the release may lie past the last motion.
        MouseGetPos(tui, row, col, MouseUnits::kCells);
        if (MarkerToColumn(v_, col - kWaveLeft)) Draw();
      }
      return;
    }
    if (onWave && CursorToColumn(v_, column)) Draw();
    while (MouseButtons(tui).left) {
    }
  }

  App& app_;
  const int slot_;
  const SampleInfo original_;
  const std::vector<uint8_t> data_;
  SampleViewState v_;
  const std::string note_;
  WindowSaveStack stack_;
};

// The moved loop into the sample's record, an edit Undo can take back.
void KeepLoop(App& app, int slot, const SampleViewState& v) {
  WorkingCopy& copy = app.Copy();
  EditSong(app, [&] {
    Guarded(app, [&] {
      SampleInfo sample = app.song.samples[static_cast<size_t>(slot)];
      sample.loopStart = v.loopStart;
      sample.loopLength = v.loopLength;
      WriteSampleRecord(copy, app.song.layout, slot, sample);
      app.song.samples[static_cast<size_t>(slot)] = sample;
    });
  });
  ShowInstrumentDetail(app.tui, app.config.panes[kInstrumentsPane], app.song, app.config.HexOn(),
                       app.view.currentSample, -1);
}

}  // namespace

std::string CardNote(const App& app, int slot) {
  const SampleInfo& sample = app.song.samples[static_cast<size_t>(slot)];
  if (sample.length <= 1) return {};
  if (const std::optional<uint16_t> largest = app.player->LargestSampleWords()) {
    if (sample.length > *largest) return "Too large for the card in the default player: not loaded";
    return {};
  }
  if (app.cardPort != 0 && app.sampleMap[static_cast<size_t>(slot)] == kSampleNotLoaded)
    return "Not in card memory: the card was full";
  return {};
}

void ShowSampleCommand(App& app) {
  const int slot = app.view.currentSample;
  // A 15-sample module has no record for slots 16-31.
  if (slot < 1 || slot > app.song.layout.sampleSlots) {
    DialogBeep(app.pc);
    return;
  }
  if (app.song.samples[static_cast<size_t>(slot)].length == 0) {
    ShowMessage(app.tui, "Sample " + TwoDigits(slot) + " is empty.");
    return;
  }
  std::vector<uint8_t> data;
  uint32_t present = 0;
  const bool read = Guarded(app, [&] {
    const WorkingCopy& copy = app.Copy();
    data = ReadSampleData(copy, app.song, slot);
    // What lies past the copy's end reads as zero: that much is missing.
    const uint64_t offset = SampleDataOffset(app.song, slot);
    const uint64_t length = copy.Exists() ? copy.Length() : 0;
    present = static_cast<uint32_t>(std::min<uint64_t>(length > offset ? length - offset : 0, data.size()));
  });
  if (!read) return;
  SampleViewer viewer(app, slot, std::move(data), present);
  if (viewer.Run() == Ending::kKeep && viewer.Changed()) KeepLoop(app, slot, viewer.State());
}

}  // namespace tw
