#include "app/SaveCommands.h"

#include "app/Program.h"
#include "app/SongHistory.h"
#include "editors/InfoPanel.h"
#include "platform/RuntimeError.h"
#include "tui/DialogBoxes.h"
#include "tui/DriveServices.h"
#include "tui/FileDialog.h"
#include "tui/MessageBox.h"

namespace tw {

namespace {

// The working copy is never a module file: saving onto it would lose the
// song at Exit, when the copy's name is removed.
void RefuseUnsaveable(App& app, const std::string& path) {
  const std::string target = app.pc.dos.LinkTarget(path);
  if (app.Copy().IsCopy(path) || app.Copy().IsCopy(target)) throw RuntimeError(ErrorNumber::kBadFileName, path + ": the working copy");
  // A FIFO or device would wait for a reader (or never end), as at Open.
  if (app.pc.dos.IsSpecialFile(target)) throw RuntimeError(ErrorNumber::kPathFileAccessError, path + ": not a file");
}

bool SaveUnderStatus(App& app, const std::string& path) {
  StatusBoxScope box(app.tui, "Saving module...");
  return Guarded(app, [&] { SaveModuleAs(app, path); }, path);
}

}  // namespace

std::string SaveAsPath(App& app, const std::string& typed) {
  const size_t first = typed.find_first_not_of(' ');
  if (first == std::string::npos) throw RuntimeError(ErrorNumber::kBadFileName, typed + ": not a file name");
  const std::string name = typed.substr(first, typed.find_last_not_of(' ') - first + 1);
  std::string last = FileNamePart(name);
  if (name.back() == '/' || last.empty() || last == "." || last == "..")
    throw RuntimeError(ErrorNumber::kBadFileName, name + ": not a file name");
  const std::string path = ModulePath(app, name);
  RefuseUnsaveable(app, path);
  return path;
}

void SaveModuleAs(App& app, const std::string& path) {
  RefuseUnsaveable(app, path);
  // Through a symbolic link to the file it names: the link stays a link.
  const std::string target = app.pc.dos.LinkTarget(path);
  app.Copy().SaveTo(target);
  ModuleOnDisk& module = app.history.Module();
  module.name = path;
  module.stamp = app.pc.dos.Stamp(target);
  app.history.MarkSaved();
  ModuleFileChanged(app);
}

bool SaveCommand(App& app) {
  if (SongUntitled(app)) return SaveAsCommand(app);
  const std::string path = app.song.moduleFileName;
  const std::optional<FileStamp>& seen = app.history.Module().stamp;
  const std::optional<FileStamp> now = app.pc.dos.Stamp(path);
  if (now && now != seen) {
    // Written by another program since it was opened or saved here (or
    // never seen here at all): its bytes are not replaced without a word.
    const char* question = seen ? "File changed on disk.  Overwrite? (Y/N)" : "File exists.  Overwrite? (Y/N)";
    if (AskInMessageBox(app.tui, question, EscapeKey::kGoesBack) != Answer::Yes) return false;
  }
  const bool saved = SaveUnderStatus(app, path);
  ShowSongInfo(app.tui, app.song, app.config.colors);
  return saved;
}

bool SaveAsCommand(App& app) {
  std::string name;
  if (!FileDialog(app.tui, name, FileDialogMode::kSaveAs)) return false;
  std::string path;
  if (!Guarded(app, [&] { path = SaveAsPath(app, name); }, name)) return false;
  if ((FileExists(app.pc, path) || app.pc.dos.IsSymbolicLink(path)) &&
      AskInMessageBox(app.tui, "File exists.  Overwrite? (Y/N)", EscapeKey::kGoesBack) != Answer::Yes)
    return false;
  // The song takes the new name only once it is saved under it.
  const bool saved = SaveUnderStatus(app, path);
  ShowSongInfo(app.tui, app.song, app.config.colors);
  return saved;
}

bool SettleUnsavedEdits(App& app) {
  if (!app.history.Unsaved()) return true;
  switch (AskInMessageBox(app.tui, "Save changes?  (Y/N)", EscapeKey::kGoesBack)) {
    case Answer::No: return true;
    case Answer::Back: return false;
    case Answer::Yes: break;
  }
  return SaveCommand(app);
}

}  // namespace tw
