#pragma once
// File > Print: the song as a text listing (title, the samples as the
// Instruments pane shows them, names padded with blanks, the sequence, then each pattern as the
// Patterns pane shows its rows), written as UTF-8 and, where the machine has
// a printer spooler, handed to it.
#include <string>

#include "app/App.h"

namespace tw {

// The listing, code page 437 glyphs as Unicode, lines ended by "\n".
std::string SongListing(const Song& song, const WorkingCopy& copy, bool hexMode);

// The name Print proposes: the module's, with ".TXT" for its extension.
std::string ListingFileName(const std::string& moduleFileName);

void PrintSong(App& app);

}  // namespace tw
