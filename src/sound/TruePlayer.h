#pragma once
// True playback: the song as MOD players on the Amiga played it (real periods
// with finetune, the volume curve, left/right channels, the tracker's loops,
// tick timing from speed and BPM, the effects), still on the sound card
// through the same driver, with the Patterns pane following the rows.
#include <cstdint>

#include "model/ModuleFile.h"
#include "model/PlayingView.h"
#include "model/Song.h"
#include "sound/GusDriver.h"
#include "model/SampleMap.h"
#include "sound/SongPlayer.h"
#include "tui/Tui.h"

namespace tw {

// The card runs 14 voices for true playback: 44100 frames a second.
constexpr int kTrueVoices = 14;
constexpr double kTrueOutputRate = 617400.0 / kTrueVoices;

// Card frequency value for a byte rate at the true output rate, before the
// card drops its bit 0.
double TrueFrequencyValue(double bytesPerSecond);
// The 12-bit card level of MOD volume 0..64: 20 log10(v / 64) dB, 0 silent.
int TrueLevel(int volume);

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
