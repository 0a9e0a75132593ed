#pragma once
// The one place every command that changes the song reports the change
// after writing it into the working copy.
#include "app/App.h"

namespace tw {

// The working copy already holds the edit (so the crash backup has it); this
// is where the program learns that the song differs from the saved module.
void MarkSongEdited(App& app);

}  // namespace tw
