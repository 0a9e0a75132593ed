/*
 * Only an existing path that is not a directory leads to the question.
 */
#include "app/OverwriteQuestion.h"

#include "tui/MessageBox.h"

namespace tw {

bool MayWriteFile(App& app, const std::string& path) {
  if (!app.pc.dos.FileExists(path) || app.pc.dos.IsDirectory(path)) return true;
  return AskYesNo(app.tui, "File exists.  Overwrite? (Y/N)");
}

}  // namespace tw
