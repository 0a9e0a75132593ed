#include "app/SongEdits.h"

#include "editors/InfoPanel.h"

namespace tw {

void MarkSongEdited(App& app) {
  // The information panel shows the sample count and the size, which edits change.
  ShowSongInfo(app.tui, app.song, app.config.colors);
}

}  // namespace tw
