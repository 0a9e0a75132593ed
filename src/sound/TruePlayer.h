#pragma once
// True playback: the song as MOD players on the Amiga played it (real periods
// with finetune, the volume curve, left/right channels, the tracker's loops,
// tick timing from speed and BPM, the effects), still on the sound card
// through the same driver, with the Patterns pane following the rows.
#include <cstdint>

#include "model/ModuleFile.h"
#include "model/PlayingView.h"
#include "model/Song.h"
#include "model/SampleMap.h"
#include "sound/GusDriver.h"
#include "sound/SongPlayer.h"
#include "sound/TrueCardWriter.h"
#include "tui/Tui.h"

namespace tw {

// The song is played by a TrackerEngine (sound/TrackerEngine.h) and heard
// through a TrueCardWriter (sound/TrueCardWriter.h, which also holds the
// rate, pitch and level figures of True Playback: TrueVoices, TrueLevel,
// TrueHeadroom, ...).
void PlaySongTrue(Tui& tui, GusDriver& gus, uint16_t cardPort, Song& song, const ViewState& view,
                  PlayingView& panes, const WorkingCopy& copy, const SampleMap& sampleMap,
                  const PositionObserver& onPosition = {});
// The same in any of the song player's modes, with their meaning; Escape ends each of them.
void PlaySongTrueInMode(PlayMode mode, Tui& tui, GusDriver& gus, uint16_t cardPort, Song& song,
                        const ViewState& view, PlayingView& panes, const WorkingCopy& copy,
                        const SampleMap& sampleMap, const PositionObserver& onPosition = {});

// The sample at C-2 (period 428, with its finetune) and its own volume on
// voice 0, looped as the module defines, until the card is reset.
void PreviewSampleTrue(Pc& pc, GusDriver& gus, uint16_t cardPort, const Song& song, const SampleMap& sampleMap,
                       int16_t sample);
// A note entered: the sample at the cell's period (with the sample's
// finetune) on the channel's voice, as True Playback plays it. No card: nothing.
void PreviewNoteTrue(GusDriver& gus, uint16_t cardPort, const Song& song, const SampleMap& sampleMap, int16_t sample,
                     int cellPeriod, int channel);

}  // namespace tw
