#include "app/SampleUsageCommands.h"

#include <algorithm>
#include <string>

#include "app/Program.h"
#include "app/SongEdits.h"
#include "editors/ChangeSampleUsageDialog.h"
#include "editors/PaneLayout.h"
#include "editors/PatternPane.h"
#include "model/TextHelpers.h"
#include "tui/DialogBoxes.h"
#include "tui/MessageBox.h"

namespace tw {

namespace {

constexpr int kLastTopRow = 27;
constexpr int kMiddleLine = 18;

// The use on screen: its position selected, its pattern in the Patterns pane
// with the bar on its row (in the middle of the pane where it can be) and the
// four channels that hold its channel, that pane active, the found note's
// cell marked on the bar (until the bar moves or the next search draws it).
void ShowUse(App& app, const SampleUse& use) {
  app.view.currentOrder = use.position;
  app.view.currentPattern = app.song.orderTable[static_cast<size_t>(use.position)];
  app.view.firstChannel = static_cast<int16_t>(use.channel - use.channel % 4);
  LoadPatternRows(app.Copy(), app.song.layout, app.view.currentPattern, app.song.patternRows, app.view.firstChannel);
  app.view.cursorRow = use.row;
  app.view.topRow = static_cast<int16_t>(std::clamp(use.row - kMiddleLine, 0, kLastTopRow));
  app.view.activePane = kPatternsPane;
  RedrawPanes(app.tui, app.song, app.view, app.config);
  MarkPatternCell(app.tui, app.config.panes[kPatternsPane], app.view.cursorRow, app.view.topRow, use.channel % 4);
}

// Searches on from the last use; false when there is none further on.
bool FindNext(App& app, App::UsageSearch& search) {
  std::optional<SampleUse> use;
  if (!Guarded(app, [&] { use = FindSampleUse(app.song, app.Copy(), search.sample, search.last); })) return true;
  if (!use) return false;
  search.last = use;
  ShowUse(app, *use);
  return true;
}

}  // namespace

void SearchForSampleUsage(App& app) {
  App::UsageSearch search{app.view.currentSample, std::nullopt};
  if (FindNext(app, search)) {
    app.usageSearch = search;
  } else {
    app.usageSearch.reset();
    ShowMessage(app.tui, "Sample " + TwoDigits(search.sample) + " is not used.");
  }
}

void SearchForNextMatch(App& app) {
  if (!app.usageSearch) {
    DialogBeep(app.pc);
    return;
  }
  App::UsageSearch& search = *app.usageSearch;
  const bool fromStart = !search.last;
  if (FindNext(app, search)) return;
  if (fromStart) {
    // Not even from the start of the song: the notes have gone since.
    const int sample = search.sample;
    app.usageSearch.reset();
    ShowMessage(app.tui, "Sample " + TwoDigits(sample) + " is not used.");
    return;
  }
  // The next search starts again from the top of the song.
  search.last.reset();
  ShowMessage(app.tui, "No more uses.");
}

void ChangeSampleUsageCommand(App& app) {
  const std::optional<SampleUsageChange> change = ChangeSampleUsageDialog(
      app.tui, app.view.currentSample, app.config.HexOn(), app.song.layout.sampleSlots, app.view.currentPattern);
  if (!change) return;
  int changed = 0;
  WorkingCopy& copy = app.Copy();
  const std::optional<int16_t> where =
      change->wholeSong ? std::nullopt : std::optional<int16_t>(app.view.currentPattern);
  if (change->into == 0) {
    // Taking the number away loses which sample the notes played: asked first.
    int uses = 0;
    if (!Guarded(app, [&] { uses = CountSampleUsage(copy, app.song, change->from, where); })) return;
    if (uses > 0 && !AskYesNo(app.tui, "Remove sample " + TwoDigits(change->from) + " from " + std::to_string(uses) +
                                            (uses == 1 ? " note" : " notes") + "?  (Y/N)"))
      return;
  }
  const bool done = Guarded(app, [&] { changed = ChangeSampleUsage(copy, app.song, change->from, change->into, where); });
  if (!done) return;
  if (changed > 0) {
    MarkSongEdited(app);
    LoadPatternRows(copy, app.song.layout, app.view.currentPattern, app.song.patternRows, app.view.firstChannel);
    RedrawPanes(app.tui, app.song, app.view, app.config);
  }
  ShowMessage(app.tui, std::to_string(changed) + (changed == 1 ? " note changed." : " notes changed."));
}

}  // namespace tw
