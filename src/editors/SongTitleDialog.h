#pragma once
// The dialog that edits the song title; the title goes into the working copy
// and the information panel however it closes.
#include "model/Configuration.h"
#include "model/ModuleFile.h"
#include "model/Song.h"
#include "tui/Tui.h"

namespace tw {

void SongTitleDialog(Tui& tui, Song& song, WorkingCopy& copy, const ColorScheme& colors);

}  // namespace tw
