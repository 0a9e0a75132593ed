#include "app/Program.h"

#include <cctype>

#include "app/MainLoopSteps.h"
#include "editors/InfoPanel.h"
#include "editors/PaneLayout.h"
#include "editors/PatternPane.h"
#include "platform/RuntimeError.h"
#include "settings/ErrorReporting.h"
#include "settings/VersionScreen.h"
#include "sound/SampleUpload.h"
#include "tui/DialogBoxes.h"
#include "tui/DriveServices.h"
#include "tui/Input.h"
#include "tui/PullDownMenu.h"
#include "tui/ScreenPrimitives.h"

namespace tw {

StatusBox::StatusBox(Tui& tui, const std::string& message) : tui_(tui) { ShowStatusBox(tui_, message); }
StatusBox::~StatusBox() { Close(); }
void StatusBox::Close() {
  if (open_) {
    open_ = false;
    ShowStatusBox(tui_, "");
  }
}

namespace {

void ClearScreen(Pc& pc) {
  pc.video.Clear(0x07);
  pc.video.SetCursor(0, 0);
  pc.video.SetCursorVisible(true);
  pc.Present();
}

}  // namespace

bool Guarded(App& app, const std::function<void()>& step) {
  int number = 0;
  try {
    step();
    return true;
  } catch (const HostShutdown&) {
    throw;
  } catch (const ProgramEnd&) {
    throw;
  } catch (...) {
    number = ErrorNumberOf(std::current_exception());
  }
  ErrorAction action = ShowErrorBox(app.tui, number);
  if (action == ErrorAction::Stop) {
    ClearScreen(app.pc);
    throw ProgramEnd{1};
  }
  return false;
}

void InitialiseMouse(App& app) {
  app.tui.mousePresent = MouseDriverPresent(app.pc);
  if (!app.tui.mousePresent) return;
  MouseReset(app.tui, 1);
  MouseCursor(app.tui, 0);
  MouseSetPos(app.tui, 1, 1, 1);
  MouseCursor(app.tui, 1);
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
  if (!FileExists(app.pc, path) || app.pc.dos.IsDirectory(path)) throw RuntimeError(53, path + ": file not found");
}

namespace {

// Reads the working copy's header and pattern 0, then loads the samples.
void ReadWorkingCopy(App& app) {
  WorkingCopy copy = app.Copy();
  {
    StatusBox box(app.tui, "Reading module...");
    ReadModuleHeader(copy, app.song);
    app.view.currentPattern = 0;
    LoadPatternRows(copy, 0, app.song.patternRows);
  }
  Guarded(app, [&] { UploadSamples(app.tui, app.gus, app.cardPort, app.song, copy, app.sampleMap); });
}

}  // namespace

void LoadModule(App& app) {
  const std::string name = app.song.moduleFileName;
  bool loaded = false;
  if (!name.empty() && FileExists(app.pc, name) && !app.pc.dos.IsDirectory(name)) {
    // A module that cannot be copied leaves the song that was open (the
    // working copy is replaced whole or not at all).
    loaded = Guarded(app, [&] {
      {
        StatusBox box(app.tui, "Copying module...");
        CopyFile(app.pc.dos, name, app.workingCopyPath);
      }
      ReadWorkingCopy(app);
      // Kept absolute, so Save writes where the module came from even after
      // the file dialog changed the current directory.
      app.song.moduleFileName = ModulePath(app, name);
    });
    if (!loaded) app.song.moduleFileName = name;
  } else {
    if (!name.empty()) Guarded(app, [&] { throw RuntimeError(53, name + ": file not found"); });
    NewSong(app.song);
    loaded = true;
  }
  if (loaded) ResetViewState(app.view);
  FullRedraw(app);
}

std::string ModulePath(App& app, const std::string& name) {
  if (name.find_first_of("*?") != std::string::npos) throw RuntimeError(64, name + ": not a file name");
  if (name.empty() || name[0] == '/') return name;
  return Dos::JoinPath(CurrentDirectory(app.pc), name);
}

void SaveModule(App& app) { CopyFile(app.pc.dos, app.workingCopyPath, app.song.moduleFileName); }

void CheckBackup(App& app, bool& loaded) {
  loaded = false;
  WorkingCopy copy = app.Copy();
  if (!copy.Exists()) return;
  PlaceCursor(app.pc, 1, 1, false);
  ShowStatusBox(app.tui, "Backup file found.  Load? (Y/N)");
  for (;;) {
    std::string k = ReadKey(app.pc);
    if (k.size() != 1) {
      if (!k.empty()) DialogBeep(app.pc);
      continue;
    }
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(k[0])));
    if (c == 'Y') {
      ShowStatusBox(app.tui, "");
      NewSong(app.song);
      app.song.moduleFileName = "NONAME.MOD";
      Guarded(app, [&] { ReadWorkingCopy(app); });
      ResetViewState(app.view);
      FullRedraw(app);
      loaded = true;
      return;
    }
    if (c == 'N') {
      ShowStatusBox(app.tui, "");
      Guarded(app, [&] { copy.Delete(); });
      return;
    }
    DialogBeep(app.pc);
  }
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
  app.menuTable = ReadMenuTable(kMenuTableLines);
  size_t first = commandTail.find_first_not_of(' ');
  app.song.moduleFileName = first == std::string::npos ? "" : commandTail.substr(first);
  Guarded(app, [&] { app.startDirectory = CurrentDirectory(app.pc); });
  Guarded(app, [&] { app.cardPort = app.gus.DetectCardPort(); });
  app.configPath = Dos::JoinPath(app.startDirectory, "TARNWICK.CFG");
  app.workingCopyPath = Dos::JoinPath(app.startDirectory, "TARNWICK.$$$");
  NewSong(app.song);
  app.song.moduleFileName = first == std::string::npos ? "" : commandTail.substr(first);
  if (FileExists(app.pc, app.configPath)) {
    Guarded(app, [&] { ReadConfiguration(app.pc.dos, app.configPath, app.config); });
    DrawMainScreen(app.tui, app.config.colors);
  } else {
    ResetConfiguration(app.config);
    DrawMainScreen(app.tui, app.config.colors);
    InitialiseMouse(app);
    Guarded(app, [&] { ShowVersionScreen(app.tui, app.gus, app.cardPort); });
  }
  bool loaded = false;
  CheckBackup(app, loaded);
  if (!loaded) LoadModule(app);
}

void MainLoopPass(App& app) {
  PlaceCursor(app.pc, 1, 1, false);
  std::string key = ReadKey(app.pc);
  if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') key[0] = static_cast<char>(key[0] - 32);
  bool alt = (app.pc.BiosByte(bios::kKeyboardFlags) & 0x08) != 0;
  bool menu = MenuKeyRequested(app, key);
  if (app.tui.mousePresent && !alt && MouseStep(app)) menu = true;
  if (alt || menu) MenuStep(app);
  KeyStep(app, key);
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
