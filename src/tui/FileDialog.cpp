#include "tui/FileDialog.h"

namespace tw {

bool FileDialog(Tui&, std::string&, int) { return false; }

}  // namespace tw
