#pragma once
// File > Save and File > Save As..., and the questions before either writes
// over a file: a file that is there, a file another program changed since.
#include "app/App.h"

namespace tw {

// File > Save: an untitled song goes to Save As; a module file another
// program wrote since it was opened or last saved is asked about first.
// True when the song was saved.
bool SaveCommand(App& app);
// File > Save As...: true when the song was saved.
bool SaveAsCommand(App& app);

}  // namespace tw
