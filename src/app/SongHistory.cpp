#include "app/SongHistory.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "app/MenuCommands.h"
#include "app/Program.h"
#include "editors/InfoPanel.h"
#include "editors/PaneLayout.h"
#include "model/ModuleFile.h"
#include "platform/RuntimeError.h"
#include "tui/DialogBoxes.h"
#include "tui/Input.h"

namespace tw {

namespace {

using Bytes = std::vector<uint8_t>;

std::optional<Bytes> ReadCopy(const App& app) {
  try {
    return app.workingCopy.ReadAll();
  } catch (const RuntimeError&) {
    return std::nullopt;
  }
}

// After an edit, whatever it did: the history learns what changed.
void Settle(App& app, std::optional<Bytes>& before) {
  WorkingCopy& copy = app.Copy();
  const std::optional<Bytes> after = ReadCopy(app);
  if (before && after) {
    if (*after != *before) app.history.Record(std::move(*before));
  } else if (copy.Changed()) {
    // The copy could not be read on one side of the edit: what it was is
    // unknown, so no step leads back over it, and the edit counts as unsaved.
    app.history.Start(app.history.ModulePointer(), false);
  }
  copy.SetChanged(app.history.Unsaved());
  ShowSongInfo(app.tui, app.song, app.config.colors);
  ShowUndoItems(app);
}

// Whether what the card holds for the song (the samples' records and data) differs between two states.
bool SamplesDiffer(const Song& a, const Bytes& aBytes, const Song& b, const Bytes& bBytes) {
  if (a.layout.sampleSlots != b.layout.sampleSlots) return true;
  for (int s = 1; s <= kSampleSlots; ++s) {
    const SampleInfo& x = a.samples[static_cast<size_t>(s)];
    const SampleInfo& y = b.samples[static_cast<size_t>(s)];
    if (x.length != y.length || x.volumeWord != y.volumeWord || x.loopStart != y.loopStart ||
        x.loopLength != y.loopLength)
      return true;
  }
  auto tail = [](const Song& song, const Bytes& bytes) {
    const size_t start = std::min<size_t>(bytes.size(), static_cast<size_t>(song.layout.PatternOffset(
                                                              static_cast<uint16_t>(song.patternCount))));
    return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
  };
  return tail(a, aBytes) != tail(b, bBytes);
}

// The view kept where it can be in a song of another shape.
void FitView(ViewState& view, const Song& song) {
  if (view.currentOrder >= song.songLength) view.currentOrder = 0;
  if (view.currentPattern >= song.patternCount)
    view.currentPattern = song.orderTable[static_cast<size_t>(view.currentOrder)];
  const int lastFirst = std::max(0, song.layout.channels - 4);
  if (view.firstChannel > lastFirst) view.firstChannel = static_cast<int16_t>(lastFirst);
}

void Restore(App& app, bool undo) {
  const EditHistory::Step* step = undo ? app.history.NextUndo() : app.history.NextRedo();
  if (!step) {
    DialogBeep(app.pc);
    return;
  }
  WorkingCopy& copy = app.Copy();
  Song restored = app.song;
  Bytes current;
  const Bytes& target = step->bytes;
  // Replaced whole or not at all: a failure leaves the copy, the song and the history as they were.
  const bool done = Guarded(app, [&] {
    current = copy.ReadAll();
    copy.Replace([&](int h) { app.pc.dos.Write(h, 0, target.data(), target.size()); },
                 [&] { ReadModuleHeader(copy, restored); });
  });
  if (!done) return;
  const bool reupload = SamplesDiffer(app.song, current, restored, target);
  if (undo)
    app.history.Undone(std::move(current));
  else
    app.history.Redone(std::move(current));
  restored.moduleFileName = app.history.Module().name;
  app.song = restored;
  FitView(app.view, app.song);
  Guarded(app, [&] {
    LoadPatternRows(copy, app.song.layout, app.view.currentPattern, app.song.patternRows, app.view.firstChannel);
  });
  ModuleFileChanged(app);
  // The samples were told of when the module was opened or they were loaded.
  if (reupload) Guarded(app, [&] { UploadModuleSamples(app, copy, -1); });
  RedrawPanes(app.tui, app.song, app.view, app.config);
  ShowSongInfo(app.tui, app.song, app.config.colors);
  ShowUndoItems(app);
}

}  // namespace

void EditSong(App& app, const std::function<void()>& edit) {
  std::optional<Bytes> before = ReadCopy(app);
  try {
    edit();
  } catch (...) {
    Settle(app, before);
    throw;
  }
  Settle(app, before);
}

void StartHistory(App& app, std::shared_ptr<ModuleOnDisk> module, bool saved) {
  app.history.Start(std::move(module), saved);
  ModuleFileChanged(app);
  ShowUndoItems(app);
}

void StartUntitledHistory(App& app) {
  auto module = std::make_shared<ModuleOnDisk>();
  module->name = app.song.moduleFileName;
  StartHistory(app, std::move(module), true);
}

void NewSongCommand(App& app) {
  std::optional<Bytes> before = ReadCopy(app);
  const std::string previousName = app.song.moduleFileName;
  if (!LoadModule(app, "")) return;
  auto module = std::make_shared<ModuleOnDisk>();
  module->name = app.song.moduleFileName;
  const std::optional<Bytes> after = ReadCopy(app);
  if (before && after && (*before != *after || previousName != module->name)) {
    // The empty song has nothing to lose: it counts as saved.
    app.history.Record(std::move(*before), module, true);
    ModuleFileChanged(app);
  } else if (!before || !after) {
    StartHistory(app, module, true);
  }
  ShowUndoItems(app);
}

bool UndoKeyStep(App& app, std::string& key) {
  constexpr int kBackspaceScan = 0x0E;
  constexpr char kCtrlU = 0x15, kCtrlY = 0x19;
  const bool undo = keys::IsExtended(key, kBackspaceScan) || key == std::string(1, kCtrlU);
  const bool redo = key == std::string(1, kCtrlY);
  if (!undo && !redo) return false;
  key.clear();
  Restore(app, undo);
  return true;
}

void UndoCommand(App& app) { Restore(app, true); }
void RedoCommand(App& app) { Restore(app, false); }

void ModuleFileChanged(App& app) {
  const ModuleOnDisk& module = app.history.Module();
  app.song.moduleFileName = module.name;
  app.Copy().SetRecord(EncodeModuleRecord(module));
  app.Copy().SetChanged(app.history.Unsaved());
  ShowModuleName(app);
}

void ShowUndoItems(App& app) {
  if (MenuItem* undo = FindItem(app.menuTable, Command::kUndo)) undo->enabled = app.history.CanUndo() ? 1 : 0;
  if (MenuItem* redo = FindItem(app.menuTable, Command::kRedo)) redo->enabled = app.history.CanRedo() ? 1 : 0;
}

bool SongUntitled(const App& app) { return app.song.moduleFileName.find('/') == std::string::npos; }

}  // namespace tw
