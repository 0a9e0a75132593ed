#pragma once
// The dialog that edits the song title; the title goes into the working copy
// and the information panel however it closes.
#include "app/Configuration.h"
#include "app/ModuleFile.h"
#include "app/Song.h"
#include "tui/Tui.h"

namespace tw {

void SongTitleDialog(Tui& tui, Song& song, WorkingCopy& copy, const ColorScheme& colors);

}  // namespace tw
