// The menu step of the main loop and its command table, the keys that open the
// menus on a terminal, and the DOS shell.
#include <optional>
#include <string>
#include <utility>

#include "app/MainLoopSteps.h"
#include "app/MenuCommands.h"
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
#include "sound/SongPlayer.h"
#include "tui/DialogBoxes.h"
#include "tui/DriveServices.h"
#include "tui/FileDialog.h"
#include "tui/Input.h"
#include "tui/MessageBox.h"
#include "tui/PullDownMenu.h"
#include "tui/ScreenPrimitives.h"

namespace tw {

namespace {

// The Samples menu's place on the bar (the bar's titles are fixed by MenuBarLine).
constexpr int kSamplesMenu = 4;

void RedrawAll(App& app) { RedrawPanes(app.tui, app.song, app.view, app.config); }

void SetActivePane(App& app, int16_t pane) {
  app.view.activePane = pane;
  RedrawAll(app);
}

const PaneOrigin& InstrumentsOrigin(const App& app) { return app.config.panes[kInstrumentsPane]; }

// The message goes out twice: drawn on the cleared screen, with the cursor two rows below it, and
// handed to RunShell as text. Guarded's result is not looked at, so a shell that failed is
// followed by the full redraw as well.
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

// The result says whether the command belongs to this group, not whether it succeeded. A cancelled
// dialog or edits left unsettled still give true, so RunCommand tries no other group.
bool FileCommand(App& app, Command command) {
  switch (command) {
    case Command::kNew:
      if (SettleUnsavedEdits(app)) NewSongCommand(app);
      break;
    case Command::kOpen: {
      std::string name;
      if (!FileDialog(app.tui, name, FileDialogMode::kOpen)) break;
      // The file is required before SettleUnsavedEdits is called, so a name that fails here ends
      // the command while the song in memory and its edits are still as they were.
      if (!Guarded(app, [&] { RequireFile(app, ModulePath(app, name)); }, name)) break;
      if (SettleUnsavedEdits(app)) LoadModule(app, name);
      break;
    }
    case Command::kSave: SaveCommand(app); break;
    case Command::kSaveAs: SaveAsCommand(app); break;
    case Command::kPrint: PrintSong(app); break;
    case Command::kDosShell: RunDosShell(app); break;
    case Command::kExit:
      // The program is left only once SettleUnsavedEdits gives true; on false the command ends and
      // the main loop goes on.
      if (SettleUnsavedEdits(app)) ExitProgram(app);
      break;
    default: return false;
  }
  return true;
}

bool EditCommand(App& app, Command command) {
  switch (command) {
    case Command::kPatternsPane: SetActivePane(app, kPatternsPane); break;
    case Command::kSequencePane: SetActivePane(app, kSequencePane); break;
    case Command::kInstrumentsPane: SetActivePane(app, kInstrumentsPane); break;
    case Command::kSongTitle: {
      WorkingCopy& copy = app.Copy();
      // Guarded sits inside EditSong: a failure in the dialog is dealt with before control comes
      // back to EditSong.
      EditSong(app, [&] { Guarded(app, [&] { SongTitleDialog(app.tui, app.song, copy, app.config.colors); }); });
      break;
    }
    case Command::kUndo: UndoCommand(app); break;
    case Command::kRedo: RedoCommand(app); break;
    case Command::kEditPatterns: ToggleEditPatterns(app); break;
    case Command::kCopyBlock: CopyBlock(app); break;
    case Command::kCutBlock: CutBlock(app); break;
    case Command::kPasteBlock: PasteBlock(app); break;
    default: return false;
  }
  return true;
}

// Plays in the given mode and redraws the panes afterwards. For the current instrument it first
// looks for a note that uses the sample, and gives up when the search fails or finds none; the
// other modes start without a search.
void PlayCommand(App& app, PlayMode mode) {
  WorkingCopy& copy = app.Copy();
  if (mode == PlayMode::kCurrentInstrument) {
    // A sample no note plays would play nothing: said so instead.
    std::optional<SampleUse> use;
    if (!Guarded(app, [&] { use = FindSampleUse(app.song, copy, app.view.currentSample, std::nullopt); })) return;
    if (!use) {
      ShowMessage(app.tui, "Sample " + TwoDigits(app.view.currentSample) + " is not used.");
      return;
    }
  }
  // The exchange is evaluated only when cardPort is 0, so the flag is set by the first play
  // without a card and the message stays away while it is set. Playing goes on after the message.
  if (app.cardPort == 0 && !std::exchange(app.toldNoSound, true))
    ShowMessage(app.tui, std::string(kNoSoundDevice) + ".  Press a key.", MessageEnds::kOnKey);
  Guarded(app, [&] {
    // The panes are built for this one play, from the channel page on view, and must live until
    // PlayInMode returns, since the context handed to the player refers to them.
    PlayingPanes panes(app.tui, app.song, app.config, app.view.firstChannel);
    app.player->PlayInMode(mode, PlayContext{app.Card(), app.song, app.view, panes, copy});
  });
  RedrawAll(app);
}

// An empty result means that the command is not one of the Play menu's, which lets RunCommand go
// on to the other groups.
std::optional<PlayMode> PlayModeOf(Command command) {
  switch (command) {
    case Command::kPlayEntireSong: return PlayMode::kEntireSong;
    case Command::kPlayCurrentPattern: return PlayMode::kCurrentPattern;
    case Command::kPlayCurrentInstrument: return PlayMode::kCurrentInstrument;
    case Command::kPlayPartialSong: return PlayMode::kPartialSong;
    default: return std::nullopt;
  }
}

bool SamplesCommand(App& app, Command command) {
  // A 15-sample module has no records for slots 16-31: nothing there to change.
  const bool editsSample = command == Command::kModifySampleAttributes || command == Command::kEraseCurrentSample ||
                           command == Command::kLoadSample;
  // The Instruments pane lets the selection go past sampleSlots, so the limit is kept here: with
  // 15 slots, sample 15 passes and 16 beeps. The beep counts as handling the command, hence true.
  if (editsSample && app.view.currentSample > app.song.layout.sampleSlots) {
    DialogBeep(app.pc);
    return true;
  }
  switch (command) {
    case Command::kModifySampleAttributes: {
      WorkingCopy& copy = app.Copy();
      EditSong(app, [&] {
        Guarded(app, [&] {
          SampleAttributesDialog(app.tui, app.song, copy, app.config.HexOn(), app.view.currentSample);
        });
      });
      // List, detail and frame are drawn again whatever came of the dialog, as its outcome is not
      // looked at. The -1 stands where a change of selection passes the sample it leaves; here the
      // selection stays.
      DrawInstrumentList(app.tui, InstrumentsOrigin(app), app.song);
      ShowInstrumentDetail(app.tui, InstrumentsOrigin(app), app.song, app.config.HexOn(), app.view.currentSample, -1);
      MarkActivePane(app.tui, app.song, app.view, app.config);
      break;
    }
    case Command::kEraseCurrentSample: EditSong(app, [&] { EraseCurrentSample(app); }); break;
    case Command::kLoadSample: LoadSampleIntoMemory(app); break;  // undoable steps of its own
    case Command::kWriteSample: WriteSampleIntoFile(app); break;
    case Command::kSearchSampleUsage: SearchForSampleUsage(app); break;
    case Command::kSearchNextMatch: SearchForNextMatch(app); break;
    case Command::kChangeSampleUsage: EditSong(app, [&] { ChangeSampleUsageCommand(app); }); break;
    case Command::kPlayCurrentSample:
      // Goes straight to the player, without PlayCommand's search for a note that uses the sample,
      // so a sample no note plays is not turned away.
      Guarded(app, [&] { app.player->PreviewSample(app.Card(), app.song, app.view.currentSample); });
      break;
    case Command::kRereadAllSamples: {
      WorkingCopy& copy = app.Copy();
      Guarded(app, [&] { UploadModuleSamples(app, copy); });
      break;
    }
    case Command::kShowSample: ShowSampleCommand(app); break;
    default: return false;
  }
  return true;
}

// The two players want the samples in card memory in their own ways.
void ChangePlayer(App& app) {
  // Expects the configuration to hold the new setting already, as ChoosePlayer is given nothing
  // but app.
  ChoosePlayer(app);
  ShowTruePlaybackCheck(app);
  // With no module file name the change ends here: the player is chosen and the check shown, but
  // nothing is uploaded.
  if (app.song.moduleFileName.empty()) return;
  WorkingCopy& copy = app.Copy();
  Guarded(app, [&] { UploadModuleSamples(app, copy); });
}

// The last group RunCommand tries. Its false, for a command no group knows, is ignored there.
bool ConfigurationCommand(App& app, Command command) {
  switch (command) {
    case Command::kRepaintScreen: FullRedraw(app); break;
    case Command::kWindowPosition: Guarded(app, [&] { KeyboardPlacement(app); }); break;
    case Command::kScreenColours:
      if (ScreenColoursDialog(app.tui, app.config.colors)) FullRedraw(app);
      break;
    case Command::kHexMode:
      // The flip works on the pair 0 and -1: ~0 is -1 and ~(-1) is 0. Any other value would not
      // come back to 0 (1 turns into -2), so hexMode has to be held as one of these two.
      app.config.hexMode = static_cast<int16_t>(~app.config.hexMode);
      ShowInstrumentDetail(app.tui, InstrumentsOrigin(app), app.song, app.config.HexOn(), app.view.currentSample,
                           app.lastInstrumentPrevious);
      break;
    case Command::kTruePlayback:
      // On is stored as -1 and off as 0, set before ChangePlayer reads the configuration.
      app.config.truePlayback = app.config.TrueOn() ? 0 : -1;
      ChangePlayer(app);
      break;
    case Command::kResetConfiguration: {
      // Taken before the reset overwrites it: afterwards nothing would tell that True Playback had
      // been on, and the player and its samples in card memory would stay as they were.
      const bool wasTrue = app.config.TrueOn();
      ResetConfiguration(app.config);
      ShowEditPatternsCheck(app);
      FullRedraw(app);
      if (wasTrue) ChangePlayer(app);
      break;
    }
    // The error box of a failed write names the file, as every file's box does.
    case Command::kSaveConfiguration:
      Guarded(app, [&] { WriteConfiguration(app.pc.dos, app.configPath, app.config); }, app.configPath);
      break;
    default: return false;
  }
  return true;
}

// Runs the chosen command, found by its id wherever its item sits.
void RunCommand(App& app, Command command) {
  if (std::optional<PlayMode> mode = PlayModeOf(command)) {
    PlayCommand(app, *mode);
    return;
  }
  // Each group returns false for a command that is not its own, and the && stops at the first that
  // takes it. kNone, from a menu left without a choice, falls through them all and does nothing.
  if (!FileCommand(app, command) && !EditCommand(app, command) && !SamplesCommand(app, command))
    ConfigurationCommand(app, command);
}

// The menu step; firstKey, a BIOS key word, reaches the menus as if typed
// right after they opened.
void RunMenuStep(App& app, std::optional<uint16_t> firstKey) {
  // Flushing has to come before the push, or firstKey would be thrown away with the keys typed
  // earlier.
  FlushKeyboard(app.pc);
  if (firstKey) app.pc.keyboard.Push(*firstKey);
  // Any value below 1 makes CommandAt answer kNone, so a menu that sets no item runs no command.
  int16_t item = -1;
  const ColorScheme& c = app.config.colors;
  const MenuColours colours{c.menuNormal, c.menuHot, c.menuHighlight, c.menuGreyed};
  const std::string bar = MenuBarLine();
  ShowUndoItems(app);
  // The choice comes back as two numbers, the menu in lastMenu and the item in item. lastMenu is
  // kept in app, so the next menu step passes in the menu used last.
  PullDownMenu(app.tui, bar, colours, app.menuTable, PullDownOptions{}, app.lastMenu, item);
  HidePointer(app.tui);
  // The bar is painted again in its normal colour before the command runs, with the pointer hidden
  // while the text is written.
  PutText(app.pc, bar, 1, 1, c.menuNormal);
  ShowPointer(app.tui);
  // Whatever was chosen there, even nothing, the samples are worked on in the Instruments pane.
  if (app.lastMenu == kSamplesMenu && app.view.activePane != kInstrumentsPane) SetActivePane(app, kInstrumentsPane);
  RunCommand(app, CommandAt(app.menuTable, app.lastMenu, item));
}

}  // namespace

// True asks the caller to open the menus; false means that key was no menu key or that the menus
// have already been run here. A key taken here is emptied, and KeyStep ignores an empty key.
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
  // With Alt already released the menus run from here, the plain letter pushed as their first key.
  // The false that follows keeps the caller from opening them a second time.
  RunMenuStep(app, Keyboard::WordFor(KeyEvent{KeyCode::Char, static_cast<char32_t>(letter)}));
  return false;
}

void MenuStep(App& app) { RunMenuStep(app, std::nullopt); }

}  // namespace tw
