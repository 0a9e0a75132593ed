#include "editors/SongTitleDialog.h"

namespace tw {

void SongTitleDialog(Tui&, Song&, WorkingCopy&, const ColorScheme&) {}

}  // namespace tw
