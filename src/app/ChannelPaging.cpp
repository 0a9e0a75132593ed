/*
 * Moves the Patterns pane through a module's channels, a page of four at a time. PageChannels
 * works out the new first channel and refuses a step that leaves the module. ShowChannelPage reads
 * the rows into a local and only then changes the view, the song's rows and the screen.
 */
#include "app/ChannelPaging.h"

#include <algorithm>
#include <utility>

#include "editors/PaneLayout.h"
#include "editors/PatternPane.h"
#include "tui/DialogBoxes.h"

namespace tw {

namespace {
constexpr int kChannelsPerPage = 4;
}  // namespace

bool HasChannelPages(const App& app) { return app.song.layout.channels > kChannelsPerPage; }

void PageChannels(App& app, int step) {
  const int first = app.view.firstChannel + kChannelsPerPage * step;
  // With 6 channels, a step of +1 from channel 0 gives 4, a page of two; one more gives 8 and
  // beeps.
  if (step == 0 || first < 0 || first >= app.song.layout.channels) {
    DialogBeep(app.pc);
    return;
  }
  ShowChannelPage(app, first, app.view.cursorChannel + kChannelsPerPage * step);
}

void ShowChannelPage(App& app, int first, int cursorChannel) {
  PatternRows rows;
  {
    StatusBoxScope box(app.tui, "Reading pattern...");
    LoadPatternRows(app.Copy(), app.song.layout, app.view.currentPattern, rows, first);
  }
  app.view.firstChannel = static_cast<int16_t>(first);
  // For 6 channels and first 4, min(8, 6) - 1 is 5, the last channel the cursor may take.
  app.view.cursorChannel = static_cast<int16_t>(
      std::clamp(cursorChannel, first, std::min(first + kChannelsPerPage, app.song.layout.channels) - 1));
  app.song.patternRows = std::move(rows);
  const ViewState& v = app.view;
  const PaneOrigin& origin = app.config.panes[kPatternsPane];
  DrawPatternRows(app.tui, app.song.patternRows, origin, v.cursorRow, v.topRow, -1, -1, v.currentPattern);
  if (app.config.EditOn()) PaintEditMarks(app.tui, app.view, app.config);
  // A shorter label than the last one leaves part of it behind: the whole
  // frame is drawn again, in the style it has now.
  if (v.activePane == kPatternsPane)
    MarkActivePane(app.tui, app.song, app.view, app.config);
  else
    RedrawPanes(app.tui, app.song, app.view, app.config);
}

}  // namespace tw
