#pragma once
// True Playback's side of the sound card: what the tracker engine asks of
// each channel's voice (sample, period, volume, note starts, sample swaps)
// written to the card through the driver, one voice a channel: pitch as the
// card's frequency value, level on the card's curve less the song's
// headroom, ramps, pan, and the swap to a new sample where the playing one
// reaches the end of its loop.
#include <array>
#include <cstdint>
#include <span>

#include "model/ModuleLayout.h"
#include "model/SampleMap.h"
#include "model/Song.h"
#include "platform/Clock.h"
#include "sound/GusDriver.h"
#include "sound/TrackerEngine.h"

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

class TrueCardWriter {
 public:
  // Channel c plays on voice c; the song gives each sample's span, the map its card address.
  TrueCardWriter(GusDriver& gus, const Clock& clock, const Song& song, const SampleMap& sampleMap);

  // The card reset for the song: its active voices, every voice silent at its channel's pan.
  void Reset();
  // Every channel's voice stopped.
  void Silence();
  // The tick the engine has just played, onto the card now: note starts and
  // sample numbers alone first, then each sounding voice's pitch and level.
  void Tick(std::span<const VoiceState> voices);
  // A channel switched off falls silent at once (ramped down, so without a
  // click), and its notes start nothing until it is switched on again.
  void ToggleChannel(int c);

  // Between ticks: when the next sample swap is due (infinity: none), the
  // swaps due by now, and the pitch kept exact (every 2 ms at most).
  double NextSwapTime() const;
  void SwapDue(double now);
  void DitherAll();
  // The same as it would have been at `at`, a moment not before the last one.
  void DitherAt(double at);

 private:
  struct Voice {
    bool on = false;      // the voice plays (it may have reached the end of a sample played once)
    int sample = 0;       // the slot whose data it plays
    // A sample number without a note: that sample follows where the voice
    // reaches its loop's end (or its end), looked at from swapTime on.
    int swapSample = 0;
    double swapTime = 0;
    int writtenIncrement = -1;
    double exactIncrement = 0;  // what the pitch needs, in 1/512 of a byte a frame
    int steadyIncrement = 0;    // the step that holds that pitch (kSteadyCents), or 0
    int lowerIncrement = 0;     // the step below that pitch
    double phaseError = 0;      // increment x seconds played off the exact one
    double ditherTime = 0;      // when the increment was last chosen
    double previousExact = 0;   // the exact increment since then
    int level = 0;              // the level last aimed at
    bool levelExact = true;     // the card holds level exactly (not just its ramp bound)
    int64_t rampTick = -1;      // the tick of the last ramp
  };
  // The voice's sample on the card: where it starts, and the end of the
  // stretch it plays on and on (the loop) or once, in 1/512 bytes.
  struct Stretch {
    int64_t start = 0, loopStart = 0, end = 0;
    bool looped = false;
  };

  int Level(int volume) const;
  int SampleSlots() const;
  void Start(int c, Voice& v, const VoiceState& state);
  bool StretchOf(int sample, Stretch& out) const;
  void AwaitSwap(int c, Voice& v, int sample);
  double SwapTime(int c, const Voice& v, double now);
  void Swap(int c, Voice& v, double now);
  void WriteFrequency(int c, Voice& v, double period);
  void Dither(int c, Voice& v, double now);
  void AimLevel(int c, Voice& v, int level);

  GusDriver& gus_;
  const Clock& clock_;
  const Song& song_;
  const SampleMap& sampleMap_;
  const int channelCount_;  // one voice each, 0..channelCount_ - 1
  const int headroom_;      // card level steps every voice is played below its own
  std::array<Voice, kMaxChannels> voices_{};
  std::array<bool, kMaxChannels> channelOn_{};
  int64_t ticks_ = 0;
  double lastDither_ = 0;
};

}  // namespace tw
