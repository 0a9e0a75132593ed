#pragma once
// The one place every command that changes the song reports the change
// after writing it into the working copy.
#include "app/App.h"

namespace tw {

// The working copy already holds the edit (so the crash backup has it): the
// information panel shows the song as it now is. Whether it is unsaved is
// the edit history's to say (EditSong).
void MarkSongEdited(App& app);

}  // namespace tw
