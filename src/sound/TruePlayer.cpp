#include "sound/TruePlayer.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "sound/AmigaPeriods.h"
#include "sound/PlaybackRun.h"
#include "model/NoteTable.h"
#include "sound/TrueSampleUpload.h"
#include "tui/DialogBoxes.h"
#include "tui/Input.h"

namespace tw {

namespace {

// Channels 1 and 4 on the left, 2 and 3 on the right, as the Amiga wired
// them, each also heard 10 dB down on the other side: the Amiga's picture,
// without a voice in one ear only on headphones, and as wide as PC players
// of these modules usually make it. A song of more channels repeats the
// picture for each four (5 and 8 left, 6 and 7 right, ...).
constexpr std::array<int, 4> kChannelPan = {3, 12, 12, 3};
int ChannelPan(int channel) { return kChannelPan[static_cast<size_t>(channel % 4)]; }
constexpr int kLastVisibleOffset = 36;
constexpr int kRows = kPatternRowsPerPattern;

// Level changes are ramped on the card: this many steps (of 0.0235 dB) a
// frame, so a change from silence to full takes under 3 ms.
constexpr uint8_t kRampRate = 32;
// A note starts this far below its level and is ramped up: no click, and
// still heard at once.
constexpr int kOnsetDrop = 1024;

constexpr int kDefaultSpeed = 6;
constexpr int kDefaultTempo = 125;

// A quarter of the vibrato and tremolo sine, 0..255, in 32 steps to the half wave.
constexpr std::array<int, 32> kSine = {0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212,
                                       224, 235, 244, 250, 253, 255, 253, 250, 244, 235, 224,
                                       212, 197, 180, 161, 141, 120, 97,  74,  49,  24};

namespace fx {
constexpr int kArpeggio = 0x0, kSlideUp = 0x1, kSlideDown = 0x2, kTonePortamento = 0x3, kVibrato = 0x4,
              kTonePortaVolume = 0x5, kVibratoVolume = 0x6, kTremolo = 0x7, kSampleOffset = 0x9,
              kVolumeSlide = 0xA, kPositionJump = 0xB, kSetVolume = 0xC, kPatternBreak = 0xD, kExtended = 0xE,
              kSetSpeed = 0xF;
}
namespace ex {
constexpr int kFineSlideUp = 0x1, kFineSlideDown = 0x2, kGlissando = 0x3, kVibratoWave = 0x4, kFinetune = 0x5, kPatternLoop = 0x6,
              kTremoloWave = 0x7, kRetrigger = 0x9, kFineVolumeUp = 0xA, kFineVolumeDown = 0xB, kNoteCut = 0xC,
              kNoteDelay = 0xD, kPatternDelay = 0xE;
}

struct Cell {
  int period = 0, sample = 0, effect = 0, param = 0;
  int X() const { return param >> 4; }
  int Y() const { return param & 15; }
  bool Is(int e) const { return effect == e; }
  bool IsExtended(int x) const { return effect == fx::kExtended && X() == x; }
};

Cell CellAt(const std::vector<uint8_t>& block, int row, int channel, int channels) {
  const size_t at = 4 * (static_cast<size_t>(channels) * static_cast<size_t>(row) + static_cast<size_t>(channel));
  auto byte = [&](size_t i) { return at + i < block.size() ? block[at + i] : uint8_t{0}; };
  Cell c;
  c.period = ((byte(0) & 0x0F) << 8) | byte(1);
  c.sample = (byte(0) & 0xF0) | (byte(2) >> 4);
  c.effect = byte(2) & 0x0F;
  c.param = byte(3);
  return c;
}

// Signed wave value -255..255 at position 0..63.
int Wave(int shape, int pos) {
  pos &= 63;
  int v;
  switch (shape & 3) {
    case 1: v = (pos & 31) * 8; break;  // ramp
    case 2: v = 255; break;             // square
    default: v = kSine[static_cast<size_t>(pos & 31)]; break;
  }
  return pos & 32 ? -v : v;
}

// An arpeggio note above B-3 is read past the end of the Amiga player's
// 36-note table, 37 words a finetune: it wraps round to the low notes (B-3 +
// 2 is C#1, B-3 + 5 is E-1). The word just past B-3 holds no note, and the
// period stays as it is (-1).
int ArpeggioNote(int note) {
  if (note < kAmigaNotes) return note;
  return note - (kAmigaNotes + 1);
}

// Slides keep to the three octaves, but a note beyond them is not pulled in.
double SlideUp(double period, int by) { return std::max(period - by, std::min<double>(period, kLowestPeriod)); }
double SlideDown(double period, int by) { return std::min(period + by, std::max<double>(period, kHighestPeriod)); }

struct Channel {
  int sample = 0;  // slot whose data plays (0 none)
  int finetune = 0;
  int volume = 0;  // 0..64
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
  // The card side.
  bool voiceOn = false;
  int voiceSample = 0;  // the slot whose data the voice plays
  // A sample number without a note: that sample follows where the voice
  // reaches its loop's end (or its end), looked at from swapTime on.
  int swapSample = 0;
  double swapTime = 0;
  int writtenIncrement = -1;
  double exactIncrement = 0;  // what the pitch needs, in 1/512 of a byte a frame
  double phaseError = 0;      // increment x seconds played off the exact one
  double ditherTime = 0;      // when the increment was last chosen
  double previousExact = 0;   // the exact increment since then
  int level = 0;          // the level last aimed at
  bool levelExact = true; // the card holds level exactly (not just its ramp bound)
  int64_t rampTick = -1;  // the tick of the last ramp
};

class TruePlayerRun {
 public:
  TruePlayerRun(Tui& tui, GusDriver& gus, Song& song, PlayingView& panes, const WorkingCopy& copy,
                const SampleMap& sampleMap)
      : tui_(tui),
        gus_(gus),
        song_(song),
        copy_(copy),
        sampleMap_(sampleMap),
        panes_(panes),
        channelCount_(std::clamp(song.layout.channels, 1, kMaxChannels)),
        headroom_(TrueHeadroom(channelCount_)) {
    channelOn_.fill(true);
  }

  void Play(PlayMode mode, const ViewState& view, const PositionObserver& onPosition) {
    firstChannel_ = view.firstChannel;
    gus_.GusReset();
    gus_.GusActiveVoices(TrueVoices(channelCount_));
    for (int c = 0; c < channelCount_; ++c) {
      gus_.GusVoiceVolume(c, 0);
      gus_.GusVoicePan(c, ChannelPan(c));
    }
    const bool ended = mode == PlayMode::kCurrentPattern
                           ? PlayPatternOverAndOver(view)
                           : PlayPositions(mode == PlayMode::kPartialSong ? std::max<int>(view.currentOrder, 0) : 0,
                                           mode == PlayMode::kCurrentInstrument ? view.currentSample : 0,
                                           onPosition);
    // The last tick is heard to its end, unless Escape cut it short.
    if (ended) WaitUntil(tickTime_);
  }

  void Silence() {
    for (int c = 0; c < channelCount_; ++c) gus_.GusVoiceStop(c);
  }

 private:
  // The song from the position given; with a solo sample, only that sample's
  // notes start. False when Escape ended it.
  bool PlayPositions(int position, int16_t soloSample, const PositionObserver& onPosition) {
    soloSample_ = soloSample;
    const int songLength = std::min<int>(song_.songLength, kOrderPositions);
    int row = 0;
    int shownPosition = -1;
    while (position < songLength) {
      if (position != shownPosition) {
        if (onPosition) onPosition(position);
        ShowPosition(position);
        StartPattern(song_.orderTable[static_cast<size_t>(position)]);
        shownPosition = position;
      }
      visited_[static_cast<size_t>(position)].set(static_cast<size_t>(row));
      ShowRow(row);
      if (!PlayRow(row)) return false;
      // Where the song goes on.
      int nextPosition = position, nextRow = row + 1;
      if (loopJumpRow_ >= 0) {
        nextRow = loopJumpRow_;
      } else if (jumpPosition_ >= 0 || breakRow_ >= 0) {
        nextPosition = jumpPosition_ >= 0 ? jumpPosition_ : position + 1;
        nextRow = breakRow_ >= 0 ? breakRow_ : 0;
      }
      if (nextRow >= kRows) {
        nextRow = 0;
        ++nextPosition;
      }
      const bool loopJump = loopJumpRow_ >= 0;
      loopJumpRow_ = jumpPosition_ = breakRow_ = -1;
      if (stop_) return true;
      // The rows of a pattern loop are played again on purpose.
      if (loopJump)
        for (int r = nextRow; r < kRows; ++r) visited_[static_cast<size_t>(position)].reset(static_cast<size_t>(r));
      // A song that comes back to a row it has played has ended: it would
      // only play the same again.
      if (!loopJump && nextPosition < songLength &&
          visited_[static_cast<size_t>(nextPosition)].test(static_cast<size_t>(nextRow)))
        return true;
      if (nextPosition != position) shownPosition = -1;
      position = nextPosition;
      row = nextRow;
    }
    return true;
  }

  // The pattern of the Patterns pane until Escape (or F00): a position jump
  // starts it again at row 0, a pattern break at the row it names, and the
  // end of the pattern leads back to row 0. False when Escape ended it.
  bool PlayPatternOverAndOver(const ViewState& view) {
    ShowPosition(view.currentOrder);
    StartPattern(view.currentPattern);
    int row = 0;
    for (;;) {
      ShowRow(row);
      if (!PlayRow(row)) return false;
      if (stop_) return true;
      int nextRow = row + 1;
      if (loopJumpRow_ >= 0)
        nextRow = loopJumpRow_;
      else if (breakRow_ >= 0)
        nextRow = breakRow_;
      else if (jumpPosition_ >= 0)
        nextRow = 0;
      const bool restarts = loopJumpRow_ < 0 && (jumpPosition_ >= 0 || breakRow_ >= 0 || nextRow >= kRows);
      loopJumpRow_ = jumpPosition_ = breakRow_ = -1;
      if (nextRow >= kRows) nextRow = 0;
      // Each pass starts the pattern afresh, as the next position would.
      if (restarts)
        for (Channel& ch : channels_) ch.loopRow = 0;
      row = nextRow;
    }
  }

  void StartPattern(int16_t pattern) {
    pattern_ = pattern;
    LoadPattern(pattern_);
    top_ = previousRow_ = previousTop_ = 0;
    for (Channel& ch : channels_) ch.loopRow = 0;
  }

  // ---- screen ---------------------------------------------------------------

  void ShowPosition(int position) { panes_.ShowPosition(position); }

  void LoadPattern(int16_t pattern) {
    block_ = ReadPattern(copy_, song_.layout, pattern);
    for (int r = 0; r < kRows; ++r) {
      std::string& text = song_.patternRows[static_cast<size_t>(r)];
      text.assign(kRowTextLength, ' ');
      FormatPatternRow(block_, text, r, song_.layout.channels, firstChannel_);
    }
    panes_.ShowPattern(pattern_);
  }

  void ShowRow(int row) {
    // A row before the view (a loop or break back) shows from the top again.
    if (row < top_) top_ = static_cast<int16_t>(std::max(0, row - kLastVisibleOffset));
    if (top_ + kLastVisibleOffset < row) top_ = static_cast<int16_t>(row - kLastVisibleOffset);
    panes_.ShowRow(static_cast<int16_t>(row), top_, previousRow_, previousTop_,
                    pattern_);
    previousRow_ = static_cast<int16_t>(row);
    previousTop_ = top_;
  }

  // ---- rows and ticks -------------------------------------------------------

  // Plays the row's ticks. False when Escape ends playback.
  bool PlayRow(int row) {
    std::array<Cell, kMaxChannels> cells;
    for (int c = 0; c < channelCount_; ++c) {
      Cell& cell = cells[static_cast<size_t>(c)];
      cell = CellAt(block_, row, c, song_.layout.channels);
      // Another sample's note is skipped whole, as if the cell held none; its effect still acts.
      if (soloSample_ != 0 && cell.sample != 0 && cell.sample != soloSample_) cell.period = cell.sample = 0;
    }
    patternDelay_ = -1;
    // The screen is drawn before the row's first tick falls due; the first
    // tick of all is when playback is ready.
    if (tickTime_ == 0)
      tickTime_ = tui_.pc.clock.Now();
    else
      WaitUntil(tickTime_);
    for (int c = 0; c < channelCount_; ++c) FirstTick(c, cells[static_cast<size_t>(c)], row);
    const int repeats = std::max(patternDelay_, 0) + 1;
    for (int r = 0; r < repeats; ++r) {
      for (int tick = 0; tick < speed_; ++tick) {
        if (r > 0 || tick > 0) {
          WaitUntil(tickTime_);
          // The first tick of a delayed row's repeat acts neither as a first tick nor as a later one.
          if (tick > 0)
            for (int c = 0; c < channelCount_; ++c) LaterTick(c, cells[static_cast<size_t>(c)], tick);
        }
        Output();
        ++ticks_;
        tickTime_ += 2.5 / tempo_;
        if (!TakeKey()) return false;
        if (stop_) return true;
      }
    }
    return true;
  }

  void FirstTick(int c, const Cell& cell, int row) {
    Channel& ch = channels_[static_cast<size_t>(c)];
    ch.periodDelta = ch.volumeDelta = 0;
    ch.arpeggioNote = -1;
    ch.delayedPeriod = 0;
    // Numbers beyond the layout's slots (16-31 of a 15-sample module, 32 on
    // of any) name no sample: the channel keeps the one it had.
    if (cell.sample >= 1 && cell.sample <= SampleSlots()) {
      const SampleInfo& info = song_.samples[static_cast<size_t>(cell.sample)];
      ch.sample = cell.sample;
      ch.volume = std::min(info.volumeWord & 0xFF, 64);
      ch.finetune = (info.volumeWord >> 8) & 0x0F;
    }
    if (cell.IsExtended(ex::kFinetune)) ch.finetune = cell.Y();
    const bool noteStarts = cell.period != 0 && !cell.Is(fx::kTonePortamento) && !cell.Is(fx::kTonePortaVolume);
    if (cell.sample >= 1 && cell.sample <= SampleSlots() && !noteStarts) AwaitSwap(c, ch);
    if (cell.period != 0) {
      const double period = PlayedPeriod(cell.period, ch.finetune);
      if (cell.Is(fx::kTonePortamento) || cell.Is(fx::kTonePortaVolume)) {
        ch.target = period;
        if (ch.period == 0) ch.period = period;
      } else if (cell.IsExtended(ex::kNoteDelay) && cell.Y() > 0) {
        ch.delayedPeriod = period;
      } else {
        int offset = 0;
        if (cell.Is(fx::kSampleOffset)) {
          if (cell.param) ch.offsetMemory = cell.param;
          offset = ch.offsetMemory * 256;
        }
        Trigger(c, period, offset);
      }
    }
    switch (cell.effect) {
      case fx::kTonePortamento:
        if (cell.param) ch.portaSpeed = cell.param;
        break;
      case fx::kVibrato:
        if (cell.X()) ch.vibratoSpeed = cell.X();
        if (cell.Y()) ch.vibratoDepth = cell.Y();
        break;
      case fx::kTremolo:
        if (cell.X()) ch.tremoloSpeed = cell.X();
        if (cell.Y()) ch.tremoloDepth = cell.Y();
        break;
      case fx::kPositionJump:
        jumpPosition_ = cell.param;
        break;
      case fx::kSetVolume:
        ch.volume = std::min(cell.param, 64);
        break;
      case fx::kPatternBreak:
        breakRow_ = cell.X() * 10 + cell.Y();
        if (breakRow_ >= kRows) breakRow_ = 0;
        break;
      case fx::kSetSpeed:
        if (cell.param == 0)
          stop_ = true;
        else if (cell.param < 32)
          speed_ = cell.param;
        else
          tempo_ = cell.param;
        break;
      case fx::kExtended:
        FirstTickExtended(ch, cell, row);
        break;
      default:
        break;
    }
  }

  void FirstTickExtended(Channel& ch, const Cell& cell, int row) {
    const int y = cell.Y();
    switch (cell.X()) {
      case ex::kFineSlideUp:
        if (ch.period) ch.period = SlideUp(ch.period, y);
        break;
      case ex::kFineSlideDown:
        if (ch.period) ch.period = SlideDown(ch.period, y);
        break;
      case ex::kGlissando: ch.glissando = y != 0; break;
      case ex::kVibratoWave: ch.vibratoShape = y; break;
      case ex::kTremoloWave: ch.tremoloShape = y; break;
      case ex::kPatternLoop:
        if (y == 0) {
          ch.loopRow = row;
        } else if (ch.loopCount == 0) {
          ch.loopCount = y;
          loopJumpRow_ = ch.loopRow;
        } else if (--ch.loopCount > 0) {
          loopJumpRow_ = ch.loopRow;
        }
        break;
      case ex::kFineVolumeUp: ch.volume = std::min(ch.volume + y, 64); break;
      case ex::kFineVolumeDown: ch.volume = std::max(ch.volume - y, 0); break;
      case ex::kNoteCut:
        if (y == 0) ch.volume = 0;
        break;
      case ex::kPatternDelay:
        // The first delay of a row counts.
        if (patternDelay_ < 0) patternDelay_ = y;
        break;
      default:
        break;
    }
  }

  void LaterTick(int c, const Cell& cell, int tick) {
    Channel& ch = channels_[static_cast<size_t>(c)];
    ch.periodDelta = ch.volumeDelta = 0;
    ch.arpeggioNote = -1;
    switch (cell.effect) {
      case fx::kArpeggio:
        if (cell.param && ch.period) {
          const int step = tick % 3 == 0 ? 0 : tick % 3 == 1 ? cell.X() : cell.Y();
          ch.arpeggioNote = ArpeggioNote(NearestNote(ch.finetune, ch.period) + step);
        }
        break;
      case fx::kSlideUp:
        if (ch.period) ch.period = SlideUp(ch.period, cell.param);
        break;
      case fx::kSlideDown:
        if (ch.period) ch.period = SlideDown(ch.period, cell.param);
        break;
      case fx::kTonePortamento: TonePortamento(ch); break;
      case fx::kTonePortaVolume:
        TonePortamento(ch);
        VolumeSlide(ch, cell);
        break;
      case fx::kVibrato: Vibrato(ch); break;
      case fx::kVibratoVolume:
        Vibrato(ch);
        VolumeSlide(ch, cell);
        break;
      case fx::kTremolo:
        ch.volumeDelta = Wave(ch.tremoloShape, ch.tremoloPos) * ch.tremoloDepth / 64;
        ch.tremoloPos = (ch.tremoloPos + ch.tremoloSpeed) & 63;
        break;
      case fx::kVolumeSlide: VolumeSlide(ch, cell); break;
      case fx::kExtended: LaterTickExtended(c, ch, cell, tick); break;
      default: break;
    }
  }

  void LaterTickExtended(int c, Channel& ch, const Cell& cell, int tick) {
    const int y = cell.Y();
    switch (cell.X()) {
      case ex::kRetrigger:
        if (y > 0 && tick % y == 0 && ch.period) Trigger(c, ch.period, 0);
        break;
      case ex::kNoteCut:
        if (tick == y) ch.volume = 0;
        break;
      case ex::kNoteDelay:
        if (tick == y && ch.delayedPeriod) Trigger(c, ch.delayedPeriod, 0);
        break;
      default:
        break;
    }
  }

  // Once there, the target is done with.
  static void TonePortamento(Channel& ch) {
    if (!ch.target || !ch.period) return;
    if (ch.period < ch.target)
      ch.period = std::min<double>(ch.period + ch.portaSpeed, ch.target);
    else if (ch.period > ch.target)
      ch.period = std::max<double>(ch.period - ch.portaSpeed, ch.target);
    if (ch.period == ch.target) ch.target = 0;
  }

  static void Vibrato(Channel& ch) {
    ch.periodDelta = Wave(ch.vibratoShape, ch.vibratoPos) * ch.vibratoDepth / 128;
    ch.vibratoPos = (ch.vibratoPos + ch.vibratoSpeed) & 63;
  }

  static void VolumeSlide(Channel& ch, const Cell& cell) {
    if (cell.X())
      ch.volume = std::min(ch.volume + cell.X(), 64);
    else
      ch.volume = std::max(ch.volume - cell.Y(), 0);
  }

  // ---- the card -------------------------------------------------------------

  int SampleSlots() const { return std::clamp(song_.layout.sampleSlots, 0, kSampleSlots); }

  // The card level of a volume with the song's headroom; silence stays silent.
  int Level(int volume) const {
    const int level = TrueLevel(volume);
    return level == 0 ? 0 : std::max(level - headroom_, 1);
  }

  // Starts the channel's sample at the period, offset bytes in.
  void Trigger(int c, double period, int offset) {
    Channel& ch = channels_[static_cast<size_t>(c)];
    // A tone portamento's target outlasts a plain note: the next 3xx still
    // slides there.
    ch.period = period;
    if (ch.vibratoShape < 4) ch.vibratoPos = 0;
    if (ch.tremoloShape < 4) ch.tremoloPos = 0;
    if (!channelOn_[static_cast<size_t>(c)] || ch.sample == 0) return;
    ch.swapSample = 0;
    ch.voiceSample = ch.sample;
    const uint32_t a = sampleMap_[static_cast<size_t>(ch.sample)];
    const TrueSampleSpan span = SpanOf(song_.samples[static_cast<size_t>(ch.sample)]);
    gus_.GusVoiceStop(c);
    ch.voiceOn = false;
    if (a == kSampleNotLoaded || span.length < 2) return;
    uint32_t start = static_cast<uint32_t>(offset);
    if (start >= span.length) {
      // An offset past the end: a looped sample goes on in its loop, any other is silent.
      if (!span.looped) return;
      start = span.loopStart;
    }
    const int level = Level(ch.volume);
    const int from = std::max(level - kOnsetDrop, 0);
    gus_.GusVoiceVolume(c, static_cast<uint16_t>(from << 4));
    ch.writtenIncrement = -1;
    ch.phaseError = 0;
    WriteFrequency(c, ch, period);
    if (span.looped)
      gus_.GusVoiceStart(c, VoiceMode::kLoop, a + start, a + span.loopStart, a + span.loopEnd);
    else
      gus_.GusVoiceStart(c, VoiceMode::kPlayOnce, a + start, a, a + span.length);
    ch.voiceOn = true;
    ch.level = from;
    ch.levelExact = true;
    AimLevel(c, ch, level);
  }

  // ---- the sample swap ------------------------------------------------------

  // The voice's sample on the card: where it starts, and the end of the
  // stretch it plays on and on (the loop) or once, in 1/512 bytes.
  struct Stretch {
    int64_t start = 0, loopStart = 0, end = 0;
    bool looped = false;
  };
  bool StretchOf(int sample, Stretch& out) const {
    if (sample < 1 || sample > SampleSlots()) return false;
    const uint32_t a = sampleMap_[static_cast<size_t>(sample)];
    const TrueSampleSpan span = SpanOf(song_.samples[static_cast<size_t>(sample)]);
    if (a == kSampleNotLoaded || span.length < 2) return false;
    out.start = static_cast<int64_t>(a) << 9;
    out.looped = span.looped;
    out.loopStart = static_cast<int64_t>(a + (span.looped ? span.loopStart : 0)) << 9;
    out.end = static_cast<int64_t>(a + (span.looped ? span.loopEnd : span.length)) << 9;
    return true;
  }

  // As the Amiga does with a sample number alone: the sample playing goes on
  // to the end of its loop (or its end), and the new one starts from there.
  void AwaitSwap(int c, Channel& ch) {
    if (!ch.voiceOn || ch.sample == ch.voiceSample) {
      ch.swapSample = 0;
      return;
    }
    const bool pending = ch.swapSample != 0;
    Stretch old;
    // A sample played once that has ended leaves the channel silent.
    if (!pending && (!StretchOf(ch.voiceSample, old) || (!old.looped && gus_.GusVoiceStopped(c)))) return;
    ch.swapSample = ch.sample;
    if (!pending) ch.swapTime = SwapTime(c, ch, tui_.pc.clock.Now());
  }

  // When the voice reaches the end of its stretch, from its position now
  // (never, standing still).
  double SwapTime(int c, const Channel& ch, double now) {
    Stretch old;
    if (!StretchOf(ch.voiceSample, old)) return now;
    if (ch.writtenIncrement <= 0) return std::numeric_limits<double>::infinity();
    const int64_t position = gus_.GusVoicePosition(c);
    const int64_t left = std::max<int64_t>(old.end - position, 0);
    const int64_t frames = (left + ch.writtenIncrement - 1) / ch.writtenIncrement;
    // Just after it: the frame that crosses the end is made by then.
    return now + static_cast<double>(frames + 1) / TrueOutputRate(channelCount_);
  }

  double NextSwapTime() const {
    double next = std::numeric_limits<double>::infinity();
    for (int c = 0; c < channelCount_; ++c) {
      const Channel& ch = channels_[static_cast<size_t>(c)];
      if (ch.swapSample != 0 && ch.voiceOn) next = std::min(next, ch.swapTime);
    }
    return next;
  }

  void SwapDue(double now) {
    for (int c = 0; c < channelCount_; ++c) {
      Channel& ch = channels_[static_cast<size_t>(c)];
      if (ch.swapSample != 0 && ch.voiceOn && ch.swapTime <= now) Swap(c, ch, now);
    }
  }

  void Swap(int c, Channel& ch, double now) {
    Stretch old;
    if (!StretchOf(ch.voiceSample, old)) {
      ch.swapSample = 0;
      return;
    }
    int64_t over = 0;
    if (old.looped) {
      // Before the end still (the pitch moved since), or past it and back in the loop.
      const int64_t position = gus_.GusVoicePosition(c);
      const int64_t loop = old.end - old.loopStart;
      if (position < old.end && old.end - position < loop / 2) {
        ch.swapTime = SwapTime(c, ch, now);
        return;
      }
      over = std::clamp<int64_t>(position - old.loopStart, 0, loop);
    } else if (!gus_.GusVoiceStopped(c)) {
      ch.swapTime = SwapTime(c, ch, now);
      return;
    }
    const int next = ch.swapSample;
    ch.swapSample = 0;
    Stretch fresh;
    if (!StretchOf(next, fresh)) {
      // An empty sample: the voice falls silent where the old one ended.
      gus_.GusVoiceStop(c);
      ch.voiceOn = false;
      return;
    }
    ch.voiceSample = next;
    const int64_t from = std::min(fresh.start + over, fresh.end - 512);
    gus_.GusVoiceStart(c, fresh.looped ? VoiceMode::kLoop : VoiceMode::kPlayOnce, static_cast<uint32_t>(from >> 9),
                       static_cast<uint32_t>(fresh.loopStart >> 9), static_cast<uint32_t>(fresh.end >> 9));
  }

  // The tick's pitch and level onto the card.
  void Output() {
    for (int c = 0; c < channelCount_; ++c) {
      Channel& ch = channels_[static_cast<size_t>(c)];
      if (!ch.voiceOn) continue;
      double period = ch.arpeggioNote >= 0 ? FinetunedPeriod(ch.finetune, ch.arpeggioNote) : ch.period;
      // The slide itself goes on in fine steps; only what is heard keeps to notes.
      if (ch.arpeggioNote < 0 && ch.glissando && ch.target)
        period = FinetunedPeriod(ch.finetune, NearestNote(ch.finetune, ch.period));
      period += ch.periodDelta;
      WriteFrequency(c, ch, period);
      AimLevel(c, ch, Level(std::clamp(ch.volume + ch.volumeDelta, 0, 64)));
    }
  }

  // The card steps in 1/512 of a byte a frame, too coarse for low notes (a
  // step is 4 % at period 1712). So the value written goes up and down by
  // one step, every millisecond or so while the player waits, such that the
  // position in the sample keeps to where the exact pitch would have it.
  void WriteFrequency(int c, Channel& ch, double period) {
    if (period < 1) period = 1;
    ch.exactIncrement = TrueFrequencyValue(PeriodRate(period), channelCount_) / 2.0;
    Dither(c, ch, tui_.pc.clock.Now());
  }

  void Dither(int c, Channel& ch, double now) {
    constexpr double kShortestStep = 0.0005;
    const double elapsed = now - ch.ditherTime;
    if (ch.writtenIncrement >= 0) ch.phaseError += (ch.writtenIncrement - ch.previousExact) * elapsed;
    ch.ditherTime = now;
    ch.previousExact = ch.exactIncrement;
    // Made up over about as long as the last step took.
    const double ahead = std::max(elapsed, kShortestStep);
    const int increment =
        std::clamp(static_cast<int>(std::lround(ch.exactIncrement - ch.phaseError / ahead)), 0, 0x7FFF);
    if (increment != ch.writtenIncrement) gus_.GusVoiceFreq(c, static_cast<uint16_t>(increment << 1));
    ch.writtenIncrement = increment;
  }

  void DitherAll() {
    // Every 2 ms holds the pitch to a fraction of a cent, with few port writes.
    constexpr double kDitherStep = 0.002;
    const double now = tui_.pc.clock.Now();
    if (now - lastDither_ < kDitherStep) return;
    lastDither_ = now;
    for (int c = 0; c < channelCount_; ++c)
      if (channels_[static_cast<size_t>(c)].voiceOn) Dither(c, channels_[static_cast<size_t>(c)], now);
  }

  // Ramps from the level held towards a new one; the ramp's bounds hold only
  // the top eight bits of a level, so the exact level is written on the next
  // tick, once the ramp is over.
  void AimLevel(int c, Channel& ch, int level) {
    if (level == ch.level) {
      // A ramp begun on this tick still runs.
      if (!ch.levelExact && ch.rampTick != ticks_) {
        gus_.GusVoiceVolume(c, static_cast<uint16_t>(level << 4));
        ch.levelExact = true;
      }
      return;
    }
    const uint8_t from = static_cast<uint8_t>(ch.level >> 4), to = static_cast<uint8_t>(level >> 4);
    if (from == to) {
      gus_.GusVoiceVolume(c, static_cast<uint16_t>(level << 4));
      ch.levelExact = true;
    } else {
      if (!ch.levelExact) gus_.GusVoiceVolume(c, static_cast<uint16_t>(ch.level << 4));
      const bool down = level < ch.level;
      gus_.GusVoiceRamp(c, down ? to : from, down ? from : to, kRampRate, down);
      ch.levelExact = (level & 15) == 0;
      ch.rampTick = ticks_;
    }
    ch.level = level;
  }

  // ---- time and keys --------------------------------------------------------

  // Waits for the time, making the sample swaps due meanwhile at their moments.
  void WaitUntil(double time) {
    for (double swap = NextSwapTime(); swap < time; swap = NextSwapTime()) {
      WaitFor(swap);
      SwapDue(swap);
    }
    WaitFor(time);
  }

  // Polls input meanwhile; the last part of the wait is slept exactly, so
  // that ticks land on their times.
  void WaitFor(double time) {
    Pc& pc = tui_.pc;
    for (;;) {
      const double left = time - pc.clock.Now();
      if (left <= 0) break;
      if (left < 0.002) {
        pc.clock.Sleep(left);
        break;
      }
      pc.Poll();
      if (!pc.clock.IsVirtual()) pc.clock.Sleep(std::min(time - pc.clock.Now(), 0.002));
      DitherAll();
    }
    // The tick's writes belong to its moment, however late the sleep ended.
    pc.ArrivedAt(time);
  }

  bool TakeKey() {
    std::string key = ReadKeyWhilePlaying(tui_.pc);
    if (key.size() == 1) {
      if (key[0] == keys::kEscape) return false;
      // The keys 1-4 switch the four channels the Patterns pane shows.
      if (key[0] >= '1' && key[0] <= '4') {
        const int c = firstChannel_ + (key[0] - '1');
        if (c < song_.layout.channels) ToggleChannel(c);
      }
    }
    return true;
  }

  // A channel switched off falls silent at once (ramped down, so without a
  // click) and later pitch and level effects leave its voice alone.
  void ToggleChannel(int c) {
    const auto i = static_cast<size_t>(c);
    channelOn_[i] = !channelOn_[i];
    Channel& ch = channels_[i];
    if (channelOn_[i] || !ch.voiceOn) return;
    AimLevel(c, ch, 0);
    ch.voiceOn = false;
  }

  Tui& tui_;
  GusDriver& gus_;
  Song& song_;
  const WorkingCopy& copy_;
  const SampleMap& sampleMap_;
  PlayingView& panes_;

  std::vector<uint8_t> block_;
  int16_t pattern_ = 0;
  int16_t top_ = 0, previousRow_ = 0, previousTop_ = 0;
  const int channelCount_;  // one voice each, 0..channelCount_ - 1
  const int headroom_;      // card level steps every voice is played below its own
  std::array<Channel, kMaxChannels> channels_{};
  std::array<bool, kMaxChannels> channelOn_{};
  int firstChannel_ = 0;
  std::array<std::bitset<kRows>, kOrderPositions> visited_{};
  int speed_ = kDefaultSpeed, tempo_ = kDefaultTempo;
  int jumpPosition_ = -1, breakRow_ = -1, loopJumpRow_ = -1;
  int patternDelay_ = -1;
  int16_t soloSample_ = 0;  // 0: every sample's notes start
  bool stop_ = false;
  int64_t ticks_ = 0;
  double lastDither_ = 0;
  double tickTime_ = 0;  // when the next tick falls due; 0 before the first
};

}  // namespace

int TrueVoices(int channels) { return std::clamp(channels, kTrueVoices, kMaxChannels); }

double TrueOutputRate(int channels) { return kTrueMasterRate / TrueVoices(channels); }

double TrueFrequencyValue(double bytesPerSecond, int channels) {
  return bytesPerSecond / TrueOutputRate(channels) * 1024.0;
}

int TrueHeadroom(int channels) {
  const int n = std::clamp(channels, 1, kMaxChannels);
  // As loud as four channels: n voices at full volume add up to no more than four do.
  const int asFour = n <= 4 ? 0 : static_cast<int>(std::ceil(256.0 * std::log2(n / 4.0)));
  // And within full scale on the louder side, which in a song of an odd
  // number of channels has one more: every voice at full volume at its pan's
  // gains on the card (constant power, seven steps of angle from either end
  // to the centre at 7 and 8), the card's mix scaled by 0.39.
  double left = 0, right = 0;
  for (int c = 0; c < n; ++c) {
    const int pan = ChannelPan(c);
    const double angle = (pan <= 7 ? pan : pan - 1) / 14.0 * (M_PI / 2);
    left += std::cos(angle);
    right += std::sin(angle);
  }
  const int fit = static_cast<int>(std::ceil(256.0 * std::log2(0.39 * std::max(left, right))));
  return std::max({0, asFour, fit});
}

int TrueLevel(int volume) {
  if (volume <= 0) return 0;
  return std::clamp(4095 + static_cast<int>(std::lround(256.0 * std::log2(std::min(volume, 64) / 64.0))), 0, 4095);
}

void PlaySongTrueInMode(PlayMode mode, Tui& tui, GusDriver& gus, uint16_t cardPort, Song& song,
                        const ViewState& view, PlayingView& panes, const WorkingCopy& copy,
                        const SampleMap& sampleMap, const PositionObserver& onPosition) {
  TruePlayerRun player(tui, gus, song, panes, copy, sampleMap);
  RunPlayback(
      tui, cardPort, song, view, panes, copy, [&] { player.Play(mode, view, onPosition); },
      [&] { player.Silence(); });
}

void PlaySongTrue(Tui& tui, GusDriver& gus, uint16_t cardPort, Song& song, const ViewState& view,
                  PlayingView& panes, const WorkingCopy& copy, const SampleMap& sampleMap,
                  const PositionObserver& onPosition) {
  PlaySongTrueInMode(PlayMode::kEntireSong, tui, gus, cardPort, song, view, panes, copy, sampleMap, onPosition);
}

void PreviewSampleTrue(Pc& pc, GusDriver& gus, uint16_t cardPort, const Song& song, const SampleMap& sampleMap,
                       int16_t sample) {
  constexpr int kC2 = 428;
  if (cardPort == 0) {
    DialogBeep(pc);
    return;
  }
  PreviewNoteTrue(gus, cardPort, song, sampleMap, sample, kC2, 0);
}

void PreviewNoteTrue(GusDriver& gus, uint16_t cardPort, const Song& song, const SampleMap& sampleMap, int16_t sample,
                     int cellPeriod, int channel) {
  constexpr int kCentre = 7;
  if (cardPort == 0 || cellPeriod <= 0) return;
  if (sample < 1 || sample > kSampleSlots) return;
  const int voice = channel % kTrueVoices;
  gus.GusReset();
  gus.GusActiveVoices(kTrueVoices);
  gus.GusVoiceStop(voice);
  const SampleInfo& info = song.samples[static_cast<size_t>(sample)];
  const uint32_t a = sampleMap[static_cast<size_t>(sample)];
  const TrueSampleSpan span = SpanOf(info);
  if (a == kSampleNotLoaded || span.length < 2) return;
  gus.GusVoicePan(voice, kCentre);
  const double period = PlayedPeriod(cellPeriod, (info.volumeWord >> 8) & 0x0F);
  gus.GusVoiceFreq(voice, static_cast<uint16_t>(std::lround(TrueFrequencyValue(PeriodRate(period)) / 2.0) << 1));
  // Nothing else sounds: the sample starts at its level at once.
  gus.GusVoiceVolume(voice, static_cast<uint16_t>(TrueLevel(std::min(info.volumeWord & 0xFF, 64)) << 4));
  if (span.looped)
    gus.GusVoiceStart(voice, VoiceMode::kLoop, a, a + span.loopStart, a + span.loopEnd);
  else
    gus.GusVoiceStart(voice, VoiceMode::kPlayOnce, a, a, a + span.length);
}

}  // namespace tw
