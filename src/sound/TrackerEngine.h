#pragma once
// The tracker's rules on their own, without a sound card: the order of
// positions and rows (jumps, breaks, pattern loops and delays, the song's
// end), the ticks of a row from speed and tempo, and the effects that turn
// each channel's notes into what its voice should play on every tick: which
// sample, at which period and volume, and when a note starts.
#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "model/ModuleFile.h"
#include "model/Song.h"

namespace tw {

// One cell of a pattern: the period, sample number, effect and its parameter.
struct TrackerCell {
  int period = 0, sample = 0, effect = 0, param = 0;
  int X() const { return param >> 4; }
  int Y() const { return param & 15; }
  bool Is(int e) const { return effect == e; }
  bool IsExtended(int x) const;
};
// The cell of the pattern block at the row and channel; bytes past the block read as 0.
TrackerCell CellAt(const std::vector<uint8_t>& block, int row, int channel, int channels);

// What a channel asks of its voice on the tick just played.
struct VoiceState {
  int sample = 0;     // the slot the channel plays (0 none)
  double period = 0;  // heard now: with arpeggio, vibrato and glissando; 0 before the first note
  int volume = 0;     // heard now, 0..64: with tremolo
  // A note starts on this tick (a new note, a retrigger, a delayed note), at
  // this period and volume, offset bytes into the sample.
  bool starts = false;
  double startPeriod = 0;
  int startVolume = 0;
  int offset = 0;
  // A sample number without a note on this tick: the sample is to follow the
  // one playing where that one reaches its loop's end (or its end).
  bool sampleAlone = false;
};

// Where the song is, for the tick about to be played.
struct TrackerPlace {
  int position = 0;
  int16_t pattern = 0;
  int row = 0;
  bool patternStarts = false;  // the first tick of a position's pattern (read afresh)
  bool rowStarts = false;      // the row's first tick
};

class TrackerEngine {
 public:
  // The pattern's block of cells, as the song's layout stores it.
  using PatternReader = std::function<std::vector<uint8_t>(int16_t pattern)>;
  TrackerEngine(const Song& song, PatternReader readPattern);

  // The song from the position given to its end; with a solo sample, only
  // that sample's notes start (the other cells' effects still act).
  void StartSong(int position, int16_t soloSample = 0);
  // One pattern over and over, until F00: a position jump starts it again at
  // row 0, a pattern break at the row it names, its end at row 0.
  void StartPatternLoop(int16_t pattern);

  const TrackerPlace& Place() const { return place_; }
  const std::vector<uint8_t>& PatternBlock() const { return block_; }
  // Plays the tick at Place(): the row's cells on its first tick, the
  // effects on the later ones; Voices() then holds what each channel asks.
  void PlayTick();
  std::span<const VoiceState> Voices() const { return {voices_.data(), static_cast<size_t>(channelCount_)}; }
  // How long the tick just played lasts, in seconds (2.5 / tempo).
  double TickSeconds() const { return 2.5 / tempo_; }
  // On to the next tick; false when the song has ended: F00, the end of the
  // order, or a row it has played before (it would only play the same again).
  bool Advance();

  int Channels() const { return channelCount_; }
  int Speed() const { return speed_; }
  int Tempo() const { return tempo_; }

 private:
  struct Channel {
    int sample = 0;  // slot whose data plays (0 none)
    int finetune = 0;
    int volume = 0;     // 0..64
    double period = 0;  // after slides; 0 before the first note
    double target = 0;  // tone portamento's aim
    int portaSpeed = 0;
    bool glissando = false;  // tone portamento heard in semitone steps
    int vibratoSpeed = 0, vibratoDepth = 0, vibratoPos = 0, vibratoShape = 0;
    int tremoloSpeed = 0, tremoloDepth = 0, tremoloPos = 0, tremoloShape = 0;
    int offsetMemory = 0;
    int loopRow = 0, loopCount = 0;
    double delayedPeriod = 0;
    // What this tick adds on top of period and volume.
    int periodDelta = 0, volumeDelta = 0;
    int arpeggioNote = -1;
  };

  void EnterPosition(int position, int row);
  void LoadPattern(int16_t pattern);
  bool NextSongRow();
  void NextLoopRow();
  void FirstTick(int c, const TrackerCell& cell, int row);
  void FirstTickExtended(Channel& ch, const TrackerCell& cell, int row);
  void LaterTick(int c, const TrackerCell& cell, int tick);
  void LaterTickExtended(int c, Channel& ch, const TrackerCell& cell, int tick);
  void Trigger(int c, double period, int offset);
  void Heard(int c);
  int SampleSlots() const;

  const Song& song_;
  PatternReader readPattern_;
  const int channelCount_;
  bool songMode_ = true;
  int songLength_ = 0;
  int16_t soloSample_ = 0;  // 0: every sample's notes start
  std::vector<uint8_t> block_;
  TrackerPlace place_;
  std::array<TrackerCell, kMaxChannels> cells_{};
  std::array<Channel, kMaxChannels> channels_{};
  std::array<VoiceState, kMaxChannels> voices_{};
  std::array<std::bitset<kPatternRowsPerPattern>, kOrderPositions> visited_{};
  int speed_ = 6, tempo_ = 125;
  int tick_ = 0, repeat_ = 0;  // within the row: the tick, and the pass of a delayed row
  int jumpPosition_ = -1, breakRow_ = -1, loopJumpRow_ = -1;
  int patternDelay_ = -1;
  bool stop_ = false;
};

}  // namespace tw
