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

// True playback gives each channel of the song a voice of its own, on voices
// 0 up. The card's output rate is its master rate over the number of active
// voices, and it runs at least 14: up to 14 channels it plays at 44100 frames
// a second, beyond that slower (16 channels 38587.5, 32 channels 19293.75).
constexpr double kTrueMasterRate = 617400.0;
constexpr int kTrueVoices = 14;
constexpr double kTrueOutputRate = kTrueMasterRate / kTrueVoices;
// The active voices for a song of this many channels, and the card's output rate then.
int TrueVoices(int channels);
double TrueOutputRate(int channels);

// Card frequency value for a byte rate at the output rate for this many
// channels, before the card drops its bit 0.
double TrueFrequencyValue(double bytesPerSecond, int channels = 4);
// The 12-bit card level of MOD volume 0..64: 20 log10(v / 64) dB, 0 silent.
int TrueLevel(int volume);
// How far below TrueLevel every voice of a song of this many channels plays,
// in card level steps (256 a halving): 0 up to four channels, whose voices at
// full volume add up to the card's full scale; 256 log2(N / 4), rounded up,
// for N channels, so that N voices at full volume still add up to no more
// than four did and the mix never clips, at one fixed level for the whole
// song.
int TrueHeadroom(int channels);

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
