#pragma once
// The main screen's backdrop (menu bar line, desk fill, panel labels) and the
// song information panel on rows 49 and 50.
#include "model/Configuration.h"
#include "model/Song.h"
#include "tui/Tui.h"

namespace tw {

extern const char* const kMenuBarText;  // "   File  Edit  Play  Samples  Configuration"

// The menu bar text padded with blanks to 80 characters.
std::string MenuBarLine();
void DrawMainScreen(Tui& tui, const ColorScheme& colors);
void ShowSongInfo(Tui& tui, const Song& song, const ColorScheme& colors);
// The title value alone, padded with dots to 20 characters.
void ShowSongTitleValue(Tui& tui, const Song& song, const ColorScheme& colors);

}  // namespace tw
