#pragma once
// The main module's state for the whole run: the song, the user's place in it,
// the settings, the card, the paths and the menu table.
#include <cstdint>
#include <optional>
#include <string>

#include "model/SampleUsage.h"
#include "model/Configuration.h"
#include "model/EditHistory.h"
#include "model/ModuleFile.h"
#include "model/PatternEdits.h"
#include "model/Song.h"
#include "platform/Pc.h"
#include "sound/GusDriver.h"
#include "sound/Player.h"
#include "model/SampleMap.h"
#include "tui/PullDownMenu.h"
#include "tui/Tui.h"

namespace tw {

struct App {
  explicit App(Pc& p) : pc(p), tui(p), gus(p) {}

  Pc& pc;
  Tui tui;
  GusDriver gus;

  Song song;
  ViewState view;
  Configuration config;
  uint16_t cardPort = 0;
  int16_t lastMenu = 0;
  // The sample selected before the last Instruments Up or Down (0 before any).
  int16_t lastInstrumentPrevious = 0;
  // The last click on a sample's line of the Instruments pane (its cell and
  // clock tick), for a double-click.
  struct SampleClick {
    int16_t row = 0, col = 0;
    uint32_t tick = 0;
  };
  SampleClick lastSampleClick;
  SampleMap sampleMap{};
  // The player the True Playback setting chose (ChoosePlayer).
  const Player* player = &PlayerFor(false);
  CardAccess Card() { return CardAccess{tui, gus, cardPort, sampleMap}; }
  // The sample the last usage search looked for and the use it showed last
  // (none once the end was reached): where Search for Next Match goes on.
  struct UsageSearch {
    int16_t sample = 0;
    std::optional<SampleUse> last;
  };
  std::optional<UsageSearch> usageSearch;
  MenuTable menuTable;
  // Edit Patterns: the cells last copied or cut, and the digits typed so far
  // for the Sequence pane's position (a number of up to three).
  CellClip clip;
  std::string sequenceDigits;

  std::string startDirectory;
  std::string workingCopyPath;
  std::string configPath;
  // Shown once the main screen is up: why this run keeps no backup.
  std::string startNotice;
  // Without a sound card (no audio device), the first Play says why it only beeps.
  bool toldNoSound = false;

  WorkingCopy workingCopy{pc.dos, ""};
  // The song's states for Undo and Redo, and which of them its module file holds.
  EditHistory history;
  WorkingCopy& Copy() { return workingCopy; }
};

}  // namespace tw
