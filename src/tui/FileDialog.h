#pragma once
// The dialog in which the user picks the module to open or the name to save under.
#include <string>

#include "tui/Tui.h"

namespace tw {

enum FileDialogMode { kSaveAsDialog = 1, kOpenDialog = 2 };

// True when the user chose OK; name receives the name field's text.
// "~" and "~/..." at the start of a typed name stand for the home directory.
bool FileDialog(Tui& tui, std::string& name, int mode);
std::string ExpandHome(const std::string& name);

}  // namespace tw
