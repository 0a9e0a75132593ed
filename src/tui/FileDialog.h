#pragma once
// The dialog in which the user picks the module to open or the name to save
// under, and the same for samples and listings.
#include <string>

#include "tui/Tui.h"

namespace tw {

enum class FileDialogMode { kSaveAs = 1, kOpen = 2 };

// True when the user chose OK; name receives the name field's text.
// "~" and "~/..." at the start of a typed name stand for the home directory.
bool FileDialog(Tui& tui, std::string& name, FileDialogMode mode);
std::string ExpandHome(const std::string& name);

// The same dialog for other files: its title, the wildcard its file list
// shows, and the name the field starts with (the wildcard when empty).
struct FileDialogSetup {
  std::string title;
  std::string pattern;
  std::string initialName;
};
bool FileDialog(Tui& tui, std::string& name, const FileDialogSetup& setup);

}  // namespace tw
