#pragma once
// The dialog that edits one sample's name, length, volume word and loop, and
// writes the sample's record into the working copy however it closes.
#include <cstdint>

#include "model/ModuleFile.h"
#include "model/Song.h"
#include "tui/Tui.h"

namespace tw {

void SampleAttributesDialog(Tui& tui, Song& song, WorkingCopy& copy, bool hexMode, int16_t currentSample);

}  // namespace tw
