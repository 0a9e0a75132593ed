#pragma once
// The Samples menu's file commands on the current sample: erase it, load it
// from a sound file, write it into one.
#include "app/App.h"

namespace tw {

void EraseCurrentSample(App& app);
// Runs its own undoable steps (the load; cutting a sample too long for the
// default player's card when the user asks): called outside EditSong.
void LoadSampleIntoMemory(App& app);
void WriteSampleIntoFile(App& app);

// The sample name a file gives: its name without the extension, as code page
// 437 text ("?" for what that has no glyph for), cut to 22 characters.
std::string SampleNameForFile(const std::string& path);
// The file name a sample suggests: its name with blanks and characters file
// names do not take made "_", or "SAMPLEnn" when nothing is left; no extension.
std::string FileNameForSample(const std::string& sampleName, int slot);

}  // namespace tw
