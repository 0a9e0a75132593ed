#include "app/Program.h"

#include <cctype>
#include <cstdlib>

#include "app/MainLoopSteps.h"
#include "app/MenuCommands.h"
#include "app/PatternEditing.h"
#include "app/SaveCommands.h"
#include "app/SongHistory.h"
#include "editors/InfoPanel.h"
#include "editors/PaneLayout.h"
#include "editors/PatternPane.h"
#include "platform/RuntimeError.h"
#include "tui/ErrorReporting.h"
#include "settings/VersionScreen.h"
#include "tui/DialogBoxes.h"
#include "tui/DriveServices.h"
#include "tui/Input.h"
#include "tui/MessageBox.h"
#include "tui/PullDownMenu.h"
#include "tui/ScreenPrimitives.h"

namespace tw {

bool Guarded(App& app, const std::function<void()>& step, const std::string& file) {
  return TrapErrors(app.tui, step, file.empty() ? "" : FileNamePart(file));
}

void InitialiseMouse(App& app) {
  app.tui.mousePresent = MouseDriverPresent(app.pc);
  if (!app.tui.mousePresent) return;
  MouseReset(app.tui, MouseResetKind::kSoftware);
  MouseCursor(app.tui, PointerView::kHide);
  MouseSetPos(app.tui, 1, 1, MouseUnits::kCells);
  MouseCursor(app.tui, PointerView::kShow);
}

void ShowModuleName(App& app) {
  if (HostLink* host = app.pc.Host()) host->ShowModuleName(FileNamePart(app.song.moduleFileName));
}

void FullRedraw(App& app) {
  DrawMainScreen(app.tui, app.config.colors);
  InitialiseMouse(app);
  ShowSongInfo(app.tui, app.song, app.config.colors);
  ShowModuleName(app);
  DrawPaneWindows(app.tui, app.config);
  RedrawPanes(app.tui, app.song, app.view, app.config);
}

void RequireFile(App& app, const std::string& path) {
  // A FIFO or device would wait for a writer (or never end) when copied.
  if (app.pc.dos.IsSpecialFile(path)) throw RuntimeError(ErrorNumber::kPathFileAccessError, path + ": not a file");
  if (!FileExists(app.pc, path) || app.pc.dos.IsDirectory(path)) throw RuntimeError(ErrorNumber::kFileNotFound, path + ": file not found");
}

namespace {

// Reads the working copy's header and pattern 0 into song.
void ReadHeaderAndFirstPattern(App& app, Song& song) {
  StatusBoxScope box(app.tui, "Reading module...");
  ReadModuleHeader(app.Copy(), song);
  LoadPatternRows(app.Copy(), song.layout, 0, song.patternRows, 0);
}

void UploadAll(App& app) {
  Guarded(app, [&] { UploadModuleSamples(app, app.Copy()); });
}

// A directory for the message box, cut at the front to fit beside the text.
std::string ShownDirectory(const std::string& dir, size_t room) {
  std::string shown = NameGlyphs(dir);
  return FitGlyphs(shown, room, GlyphsKept::kEnd);
}

const std::string kWorkingCopyName = "TARNWICK.$$$";

// "NAME is an XM module, not a MOD.", the name cut to fit the status box.
std::string ForeignFileMessage(const std::string& path, const ModuleKind& kind) {
  const std::string rest = ForeignFormatMessage("", kind.foreignFormat);
  const size_t room = rest.size() < 60 ? 70 - rest.size() : 10;
  return FitGlyphs(NameGlyphs(FileNamePart(path)), room, GlyphsKept::kStart) + rest;
}

}  // namespace

void UploadModuleSamples(App& app, const WorkingCopy& copy, int toldSlot) {
  app.player->UploadSamples(app.Card(), app.song, copy, toldSlot);
}

void ChoosePlayer(App& app) { app.player = &PlayerFor(app.config.TrueOn()); }

void ShowTruePlaybackCheck(App& app) {
  if (MenuItem* item = FindItem(app.menuTable, Command::kTruePlayback)) item->check = app.config.TrueOn() ? 1 : -1;
}

bool LoadModule(App& app, const std::string& name) {
  bool loaded = false;
  if (!name.empty()) {
    // A module that cannot be copied or read leaves the song that was open,
    // its name and its working copy exactly as they were.
    std::string refusal;
    loaded = Guarded(app, [&] {
      const std::string path = ModulePath(app, name);
      RequireFile(app, path);
      // Another format's file is not read as a module: nothing changes.
      if (const ModuleKind kind = ReadModuleKind(app.pc.dos, path); !kind.IsModule()) {
        refusal = ForeignFileMessage(path, kind);
        return;
      }
      Song song = app.song;
      // The file as it is before it is read: a change made meanwhile is seen at Save.
      auto module = std::make_shared<ModuleOnDisk>();
      module->name = path;
      module->stamp = app.pc.dos.Stamp(path);
      {
        StatusBoxScope copying(app.tui, "Copying module...");
        app.Copy().ReplaceFrom(path, [&] {
          copying.Close();
          ReadHeaderAndFirstPattern(app, song);
        }, EncodeModuleRecord(*module));
      }
      app.song = song;
      // Kept absolute, so Save writes where the module came from even after
      // the file dialog changed the current directory.
      app.song.moduleFileName = path;
      // Another module: the history starts again.
      StartHistory(app, module, true);
      ResetViewState(app.view);
      UploadAll(app);
    }, name);
    if (!refusal.empty()) {
      ShowMessage(app.tui, refusal);
      loaded = false;
    }
  } else {
    // The working copy holds the new song too, so that Save, a crash and the
    // backup it leaves all hold what the screen shows.
    Song song;
    NewSong(song);
    // Untitled: the copy's record names no module from the start.
    loaded = Guarded(app, [&] {
      const std::vector<uint8_t> bytes = EncodeSongFile(song);
      app.Copy().Replace([&](int h) { app.pc.dos.Write(h, 0, bytes.data(), bytes.size()); }, {}, std::string());
      song.fileSize = static_cast<int32_t>(bytes.size());
    });
    if (loaded) {
      app.song = song;
      ResetViewState(app.view);
    }
  }
  FullRedraw(app);
  return loaded;
}

std::string ModulePath(App& app, const std::string& name) {
  if (name.find_first_of("*?") != std::string::npos) throw RuntimeError(ErrorNumber::kBadFileName, name + ": not a file name");
  if (name.empty() || name[0] == '/') return name;
  return Dos::JoinPath(CurrentDirectory(app.pc), name);
}

WorkingCopy::Claimed ClaimWorkingCopy(App& app) {
  WorkingCopy::Claimed claimed = WorkingCopy::Claimed::Fresh;
  app.Copy().SetPath(app.workingCopyPath);
  try {
    claimed = app.Copy().Claim();
  } catch (const RuntimeError&) {
    // A start directory that cannot hold the copy: the run keeps one without
    // a name elsewhere, so modules still open and save; only the backup is lost.
    const char* tmp = std::getenv("TMPDIR");
    std::string elsewhere = tmp && *tmp == '/' ? tmp : "/tmp";
    Guarded(app, [&] { app.Copy().ClaimUnnamed(elsewhere); });
    // A directory under the copy's name is no directory that refuses files.
    const bool directoryInTheWay =
        !app.pc.dos.IsSymbolicLink(app.workingCopyPath) && app.pc.dos.IsDirectory(app.workingCopyPath);
    app.startNotice = directoryInTheWay
                          ? std::string("No backup: TARNWICK.$$$ here is a directory.  Press a key.")
                          : "No backup: cannot write in " + ShownDirectory(app.startDirectory, 31) + ".  Press a key.";
  }
  if (claimed == WorkingCopy::Claimed::HeldElsewhere) {
    ShowMessage(app.tui, "Another running Tarnwick uses this directory.  Press a key.", MessageEnds::kOnKey);
    ClearScreen(app.pc);
    throw ProgramEnd{2};
  }
  return claimed;
}

void CheckBackup(App& app, WorkingCopy::Claimed claimed, bool& loaded) {
  loaded = false;
  if (claimed != WorkingCopy::Claimed::Backup) return;
  // A copy that holds only the new song holds nothing to recover.
  Song empty;
  NewSong(empty);
  const std::vector<uint8_t> emptyFile = EncodeSongFile(empty);
  if (app.Copy().Length() == emptyFile.size() && app.Copy().Read(0, emptyFile.size()) == emptyFile) return;
  if (AskInMessageBox(app.tui, "Backup file found.  Load? (Y/N)", EscapeKey::kRefused) == Answer::Yes) {
    NewSong(app.song);
    // The copy's record tells which module it was, when it can: Save goes
    // there (asking first when that file changed since); else it is untitled.
    auto module = std::make_shared<ModuleOnDisk>();
    module->name = app.song.moduleFileName;
    std::optional<std::string> record;
    Guarded(app, [&] { record = app.Copy().Record(); });
    if (record)
      if (std::optional<ModuleOnDisk> known = DecodeModuleRecord(*record)) *module = *known;
    Guarded(app, [&] {
      ReadHeaderAndFirstPattern(app, app.song);
      UploadAll(app);
    });
    // What it holds was never saved: leaving it asks first.
    StartHistory(app, module, false);
    ResetViewState(app.view);
    FullRedraw(app);
    loaded = true;
    return;
  }
  Guarded(app, [&] { app.Copy().Discard(); });
}

void ExitProgram(App& app) {
  HidePointer(app.tui);
  if (app.cardPort != 0) app.gus.GusReset();
  Guarded(app, [&] { app.pc.dos.ChangeDirectory(app.startDirectory); });
  Guarded(app, [&] { app.Copy().Delete(); });
  ClearScreen(app.pc);
  throw ProgramEnd{0};
}

void StartUp(App& app, const std::string& commandTail) {
  app.menuTable = ReadProgramMenus();
  size_t first = commandTail.find_first_not_of(' ');
  const std::string module = first == std::string::npos ? "" : commandTail.substr(first);
  Guarded(app, [&] { app.startDirectory = CurrentDirectory(app.pc); });
  Guarded(app, [&] { app.cardPort = app.gus.DetectCardPort(); });
  app.configPath = Dos::JoinPath(app.startDirectory, "TARNWICK.CFG");
  app.workingCopyPath = Dos::JoinPath(app.startDirectory, kWorkingCopyName);
  // Before anything is shown, so that a second program in the directory ends
  // without touching what the first one holds.
  WorkingCopy::Claimed claimed = ClaimWorkingCopy(app);
  NewSong(app.song);
  if (FileExists(app.pc, app.configPath)) {
    Guarded(app, [&] { ReadConfiguration(app.pc.dos, app.configPath, app.config); });
    ChoosePlayer(app);
    ShowTruePlaybackCheck(app);
    ShowEditPatternsCheck(app);
    DrawMainScreen(app.tui, app.config.colors);
  } else {
    ResetConfiguration(app.config);
    DrawMainScreen(app.tui, app.config.colors);
    InitialiseMouse(app);
    Guarded(app, [&] {
      VersionScreenCard card{app.cardPort != 0, [&app] { return VersionScreenCard::Facts{app.gus.DetectCardPort(), app.gus.CardMemoryK()}; },
                             [&app] { app.gus.GusVoiceStop(0); }};
      ShowVersionScreen(app.tui, card);
    });
  }
  if (!app.startNotice.empty()) ShowMessage(app.tui, app.startNotice, MessageEnds::kOnKey);
  if (claimed == WorkingCopy::Claimed::LinkReplaced)
    Guarded(app, [&] { throw RuntimeError(ErrorNumber::kPathFileAccessError, app.workingCopyPath + ": a symbolic link, not followed"); },
            app.workingCopyPath);
  bool loaded = false;
  CheckBackup(app, claimed, loaded);
  // A module that cannot be opened at start-up gives the new song.
  if (!loaded && !LoadModule(app, module) && !module.empty()) LoadModule(app, "");
  if (!loaded && SongUntitled(app)) StartUntitledHistory(app);
}

void MainLoopPass(App& app) {
  PlaceCursor(app.pc, 1, 1, false);
  // Editing tells Shift and Ctrl with the arrows, Insert and Delete apart.
  std::string key = app.config.EditOn() ? ReadKeyWithModifiers(app.pc) : ReadKey(app.pc);
  if (UndoKeyStep(app, key)) return;
  if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') key[0] = static_cast<char>(key[0] - 32);
  bool alt = (app.pc.BiosByte(bios::kKeyboardFlags) & 0x08) != 0;
  bool menu = MenuKeyRequested(app, key);
  if (app.tui.mousePresent && !alt && MouseStep(app)) menu = true;
  if (alt || menu) MenuStep(app);
  KeyStep(app, key);
  // Looked at when the user did something, not on every idle pass.
  if (alt || menu || !key.empty()) app.Copy().KeepName();
  if (app.Copy().TakeNameLost())
    ShowMessage(app.tui,
                kWorkingCopyName + (app.Copy().NameUnwritable() ? " replaced and cannot be written"
                                                                 : " taken by another program") +
                    ": no backup.  Press a key.",
                MessageEnds::kOnKey);
}

int RunProgram(Pc& pc, const std::string& commandTail) {
  App app(pc);
  try {
    Guarded(app, [&] { StartUp(app, commandTail); });
    for (;;) Guarded(app, [&] { MainLoopPass(app); });
  } catch (const ProgramEnd& end) {
    return end.status;
  }
}

}  // namespace tw
