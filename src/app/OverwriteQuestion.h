#pragma once
// Asked before a command writes over a file that is already there.
#include <string>

#include "app/App.h"

namespace tw {

// True when nothing is at path, or the user answers Y to "File exists.  Overwrite? (Y/N)".
bool MayWriteFile(App& app, const std::string& path);

}  // namespace tw
