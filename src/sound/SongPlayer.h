#pragma once
// Plays the song on card voices 0-3 while the Patterns pane follows the rows:
// the whole song, the current pattern over and over, the song from the
// selected sequence position, or the song with only the current sample's notes.
// A song of more channels plays its first four; the first time after it was
// opened (view.toldTrueChannels still false) the status box says for a moment
// that True Playback plays them all.
#include <cstdint>
#include <functional>

#include "model/ModuleFile.h"
#include "model/PlayingView.h"
#include "model/Song.h"
#include "sound/GusDriver.h"
#include "model/SampleMap.h"
#include "tui/Tui.h"

namespace tw {

// Told the sequence position each time one starts playing (the offline
// render's progress line).
using PositionObserver = std::function<void(int position)>;

enum class PlayMode { kEntireSong, kCurrentPattern, kPartialSong, kCurrentInstrument };

// Where the song jumps back to a position it has played: heard live it plays
// on until Escape; a render ends there, since the song would only play the
// same again.
enum class JumpBack { kPlayOn, kEnd };

void PlaySong(Tui& tui, GusDriver& gus, uint16_t cardPort, Song& song, ViewState& view,
              PlayingView& panes, const WorkingCopy& copy, const SampleMap& sampleMap,
              const PositionObserver& onPosition = {}, JumpBack jumpBack = JumpBack::kPlayOn);
// The same in any mode; Escape ends each of them.
void PlaySongInMode(PlayMode mode, Tui& tui, GusDriver& gus, uint16_t cardPort, Song& song, ViewState& view,
                    PlayingView& panes, const WorkingCopy& copy, const SampleMap& sampleMap,
                    const PositionObserver& onPosition = {}, JumpBack jumpBack = JumpBack::kPlayOn);

}  // namespace tw
