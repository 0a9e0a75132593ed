// The menu step of the main loop and its command table, the keys that open the
// menus on a terminal, and the DOS shell.
#include <optional>
#include <string>
#include <utility>

#include "app/MainLoopSteps.h"
#include "app/PanePlacement.h"
#include "app/PatternEditing.h"
#include "app/Program.h"
#include "app/SaveCommands.h"
#include "app/SongHistory.h"
#include "app/SampleFileCommands.h"
#include "app/SampleUsageCommands.h"
#include "app/SampleViewCommand.h"
#include "app/SongListing.h"
#include "editors/InfoPanel.h"
#include "model/SampleUsage.h"
#include "model/TextHelpers.h"
#include "editors/InstrumentPane.h"
#include "editors/PaneLayout.h"
#include "editors/PlayingPanes.h"
#include "editors/SampleAttributesDialog.h"
#include "editors/SongTitleDialog.h"
#include "platform/RuntimeError.h"
#include "settings/ScreenColours.h"
#include "settings/VersionScreen.h"
#include "sound/SamplePreview.h"
#include "sound/SampleUpload.h"
#include "sound/SongPlayer.h"
#include "sound/TruePlayer.h"
#include "tui/DialogBoxes.h"
#include "tui/DriveServices.h"
#include "tui/FileDialog.h"
#include "tui/Input.h"
#include "tui/MessageBox.h"
#include "tui/PullDownMenu.h"
#include "tui/ScreenPrimitives.h"

namespace tw {

namespace {

enum MenuNumber { kFileMenu = 1, kEditMenu, kPlayMenu, kSamplesMenu, kConfigurationMenu };

void RedrawAll(App& app) { RedrawPanes(app.tui, app.song, app.view, app.config); }

void SetActivePane(App& app, int16_t pane) {
  app.view.activePane = pane;
  RedrawAll(app);
}

const PaneOrigin& InstrumentsOrigin(const App& app) { return app.config.panes[kInstrumentsPane]; }

void RunDosShell(App& app) {
  static constexpr const char* kMessage = "Type EXIT to return to the Tarnwick";
  HidePointer(app.tui);
  Pc& pc = app.pc;
  pc.video.Clear(0x07);
  PutText(pc, kMessage, 1, 1, 0x07);
  PlaceCursor(pc, 3, 1, true);
  Guarded(app, [&] { pc.dos.RunShell(std::string(kMessage) + "\r\n\r\n"); });
  FullRedraw(app);
}

void FileCommand(App& app, int item) {
  switch (item) {
    case 1:  // New
      if (SettleUnsavedEdits(app)) NewSongCommand(app);
      break;
    case 2: {  // Open...
      std::string name;
      if (!FileDialog(app.tui, name, FileDialogMode::kOpen)) break;
      if (!Guarded(app, [&] { RequireFile(app, ModulePath(app, name)); }, name)) break;
      if (SettleUnsavedEdits(app)) LoadModule(app, name);
      break;
    }
    case 3:  // Save
      SaveCommand(app);
      break;
    case 4:  // Save As...
      SaveAsCommand(app);
      break;
    case 6:  // Print
      PrintSong(app);
      break;
    case 7:  // DOS Shell
      RunDosShell(app);
      break;
    case 9:  // Exit
      if (SettleUnsavedEdits(app)) ExitProgram(app);
      break;
    default:
      break;
  }
}

void EditCommand(App& app, int item) {
  switch (item) {
    case 1: SetActivePane(app, kPatternsPane); break;
    case 2: SetActivePane(app, kSequencePane); break;
    case 3: SetActivePane(app, kInstrumentsPane); break;
    case 5: {
      WorkingCopy& copy = app.Copy();
      EditSong(app, [&] { Guarded(app, [&] { SongTitleDialog(app.tui, app.song, copy, app.config.colors); }); });
      break;
    }
    case kUndoItem: UndoCommand(app); break;
    case kRedoItem: RedoCommand(app); break;
    case kEditPatternsItem: ToggleEditPatterns(app); break;
    case kCopyBlockItem: CopyBlock(app); break;
    case kCutBlockItem: CutBlock(app); break;
    case kPasteBlockItem: PasteBlock(app); break;
    default: break;
  }
}

void PlayCommand(App& app, int item) {
  static constexpr PlayMode kModes[] = {PlayMode::kEntireSong, PlayMode::kCurrentPattern,
                                        PlayMode::kCurrentInstrument, PlayMode::kPartialSong};
  if (item < 1 || item > 4) return;
  WorkingCopy& copy = app.Copy();
  if (kModes[item - 1] == PlayMode::kCurrentInstrument) {
    // A sample no note plays would play nothing: said so instead.
    std::optional<SampleUse> use;
    if (!Guarded(app, [&] { use = FindSampleUse(app.song, copy, app.view.currentSample, std::nullopt); })) return;
    if (!use) {
      ShowMessage(app.tui, "Sample " + TwoDigits(app.view.currentSample) + " is not used.");
      return;
    }
  }
  if (app.cardPort == 0 && !std::exchange(app.toldNoSound, true))
    ShowMessage(app.tui, std::string(kNoSoundDevice) + ".  Press a key.", MessageEnds::kOnKey);
  Guarded(app, [&] {
    PlayingPanes panes(app.tui, app.song, app.config, app.view.firstChannel);
    if (app.config.TrueOn())
      PlaySongTrueInMode(kModes[item - 1], app.tui, app.gus, app.cardPort, app.song, app.view, panes, copy,
                         app.sampleMap);
    else
      PlaySongInMode(kModes[item - 1], app.tui, app.gus, app.cardPort, app.song, app.view, panes, copy,
                     app.sampleMap);
  });
  RedrawAll(app);
}

void SamplesCommand(App& app, int item) {
  // Whatever was chosen, even nothing, the samples are worked on in the Instruments pane.
  if (app.view.activePane != kInstrumentsPane) SetActivePane(app, kInstrumentsPane);
  // A 15-sample module has no records for slots 16-31: nothing there to change.
  const bool editsSample = item == 1 || item == 3 || item == 4;
  if (editsSample && app.view.currentSample > app.song.layout.sampleSlots) {
    DialogBeep(app.pc);
    return;
  }
  switch (item) {
    case 1: {
      WorkingCopy& copy = app.Copy();
      EditSong(app, [&] {
        Guarded(app, [&] {
          SampleAttributesDialog(app.tui, app.song, copy, app.config.HexOn(), app.view.currentSample);
        });
      });
      DrawInstrumentList(app.tui, InstrumentsOrigin(app), app.song);
      ShowInstrumentDetail(app.tui, InstrumentsOrigin(app), app.song, app.config.HexOn(), app.view.currentSample, -1);
      MarkActivePane(app.tui, app.song, app.view, app.config);
      break;
    }
    case 3: EditSong(app, [&] { EraseCurrentSample(app); }); break;
    case 4: LoadSampleIntoMemory(app); break;  // undoable steps of its own
    case 5: WriteSampleIntoFile(app); break;
    case 9: SearchForSampleUsage(app); break;
    case 10: SearchForNextMatch(app); break;
    case 11: EditSong(app, [&] { ChangeSampleUsageCommand(app); }); break;
    case 7:
      Guarded(app, [&] {
        if (app.config.TrueOn())
          PreviewSampleTrue(app.pc, app.gus, app.cardPort, app.song, app.sampleMap, app.view.currentSample);
        else
          PreviewSample(app.pc, app.gus, app.cardPort, app.song, app.sampleMap, app.view.currentSample);
      });
      break;
    case 13: {
      WorkingCopy& copy = app.Copy();
      Guarded(app, [&] { UploadModuleSamples(app, copy); });
      break;
    }
    case kShowSampleItem: ShowSampleCommand(app); break;
    default: break;
  }
}

// The two players want the samples in card memory in their own ways.
void ChangePlayer(App& app) {
  ShowTruePlaybackCheck(app);
  if (app.song.moduleFileName.empty()) return;
  WorkingCopy& copy = app.Copy();
  Guarded(app, [&] { UploadModuleSamples(app, copy); });
}

void ConfigurationCommand(App& app, int item) {
  switch (item) {
    case 1: FullRedraw(app); break;
    case 3: Guarded(app, [&] { KeyboardPlacement(app); }); break;
    case 4:
      if (ScreenColoursDialog(app.tui, app.config.colors)) FullRedraw(app);
      break;
    case 5:
      app.config.hexMode = static_cast<int16_t>(~app.config.hexMode);
      ShowInstrumentDetail(app.tui, InstrumentsOrigin(app), app.song, app.config.HexOn(), app.view.currentSample,
                           app.lastInstrumentPrevious);
      break;
    case kTruePlaybackItem:
      app.config.truePlayback = app.config.TrueOn() ? 0 : -1;
      ChangePlayer(app);
      break;
    case 8: {
      const bool wasTrue = app.config.TrueOn();
      ResetConfiguration(app.config);
      ShowEditPatternsCheck(app);
      FullRedraw(app);
      if (wasTrue) ChangePlayer(app);
      break;
    }
    // The error box of a failed write names the file, as every file's box does.
    case 9: Guarded(app, [&] { WriteConfiguration(app.pc.dos, app.configPath, app.config); }, app.configPath); break;
    default: break;
  }
}

void RunCommand(App& app, int menu, int item) {
  switch (menu) {
    case kFileMenu: FileCommand(app, item); break;
    case kEditMenu: EditCommand(app, item); break;
    case kPlayMenu: PlayCommand(app, item); break;
    case kSamplesMenu: SamplesCommand(app, item); break;
    case kConfigurationMenu: ConfigurationCommand(app, item); break;
    default: break;
  }
}

// The menu step; firstKey, a BIOS key word, reaches the menus as if typed
// right after they opened.
void RunMenuStep(App& app, std::optional<uint16_t> firstKey) {
  FlushKeyboard(app.pc);
  if (firstKey) app.pc.keyboard.Push(*firstKey);
  int16_t item = -1;
  const ColorScheme& c = app.config.colors;
  const MenuColours colours{c.menuNormal, c.menuHot, c.menuHighlight, c.menuGreyed};
  const std::string bar = MenuBarLine();
  ShowUndoItems(app);
  PullDownMenu(app.tui, bar, colours, app.menuTable, PullDownOptions{}, app.lastMenu, item);
  HidePointer(app.tui);
  PutText(app.pc, bar, 1, 1, c.menuNormal);
  ShowPointer(app.tui);
  RunCommand(app, app.lastMenu, item);
}

}  // namespace

bool MenuKeyRequested(App& app, std::string& key) {
  // F9 too: some terminals keep F10 and Alt+F, Alt+E for their own menus.
  if (keys::IsExtended(key, keys::kF10) || keys::IsExtended(key, keys::kF9)) {
    key.clear();
    return true;
  }
  const char letter = AltLetter(key);
  if (!letter) return false;
  key.clear();
  // A held Alt, as this pass saw it, opens the bar anyway.
  if (app.pc.bios.Byte(bios::kKeyboardFlags) & 0x08) return true;
  RunMenuStep(app, Keyboard::WordFor(KeyEvent{KeyCode::Char, static_cast<char32_t>(letter)}));
  return false;
}

void MenuStep(App& app) { RunMenuStep(app, std::nullopt); }

}  // namespace tw
