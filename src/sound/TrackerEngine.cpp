/*
 * Turns pattern cells into what each voice should play, one tick at a time. After StartSong or
 * StartPatternLoop the caller alternates PlayTick and Advance: PlayTick runs the cells' effects
 * and fills the voice states, Advance moves the tick, the row and the position. Jumps, breaks and
 * pattern loops are only noted by the effects, in members where -1 means none, and carried out
 * when Advance leaves the row. Slides change the channel's own period and volume, while vibrato,
 * tremolo and arpeggio are kept apart and added by Heard.
 */
#include "sound/TrackerEngine.h"

#include <algorithm>
#include <utility>

#include "sound/AmigaPeriods.h"

namespace tw {

namespace {

constexpr int kRows = kPatternRowsPerPattern;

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
constexpr int kFineSlideUp = 0x1, kFineSlideDown = 0x2, kGlissando = 0x3, kVibratoWave = 0x4, kFinetune = 0x5,
              kPatternLoop = 0x6, kTremoloWave = 0x7, kRetrigger = 0x9, kFineVolumeUp = 0xA, kFineVolumeDown = 0xB,
              kNoteCut = 0xC, kNoteDelay = 0xD, kPatternDelay = 0xE;
}

// Signed wave value -255..255 at position 0..63.
int Wave(int shape, int pos) {
  pos &= 63;
  int v;
  // Only the two low bits choose the wave, so shapes 4 to 7 sound like 0 to 3; Trigger reads the
  // higher bits.
  switch (shape & 3) {
    case 1: v = (pos & 31) * 8; break;  // ramp
    case 2: v = 255; break;             // square
    default: v = kSine[static_cast<size_t>(pos & 31)]; break;
  }
  // The second half repeats the first with its sign turned: position 40 gives -180, as position 8
  // gives 180.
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

// A period of 0 stands for none: no note yet, no target, no delayed note.
bool IsSet(double period) { return period > 0; }

// Slides keep to the three octaves, but a note beyond them is not pulled in.
double SlideUp(double period, int by) { return std::max(period - by, std::min<double>(period, kLowestPeriod)); }
// A period already past the limit becomes its own bound, so sliding further leaves it where it is.
double SlideDown(double period, int by) { return std::min(period + by, std::max<double>(period, kHighestPeriod)); }

}  // namespace

bool TrackerCell::IsExtended(int x) const { return effect == fx::kExtended && X() == x; }

TrackerCell CellAt(const std::vector<uint8_t>& block, int row, int channel, int channels) {
  // Cells take four bytes each and lie row by row: row 2, channel 1 of 4 begins at byte 36.
  const size_t at = 4 * (static_cast<size_t>(channels) * static_cast<size_t>(row) + static_cast<size_t>(channel));
  auto byte = [&](size_t i) { return at + i < block.size() ? block[at + i] : uint8_t{0}; };
  TrackerCell c;
  // The bytes 11 AC 2C 40 (hex) give period 0x1AC = 428, sample 0x10 + 2 = 18, effect C and
  // parameter 64.
  c.period = ((byte(0) & 0x0F) << 8) | byte(1);
  c.sample = (byte(0) & 0xF0) | (byte(2) >> 4);
  c.effect = byte(2) & 0x0F;
  c.param = byte(3);
  return c;
}

// The song is held by reference and must outlive the engine.
TrackerEngine::TrackerEngine(const Song& song, PatternReader readPattern)
    : song_(song),
      readPattern_(std::move(readPattern)),
      channelCount_(std::clamp(song.layout.channels, 1, kMaxChannels)) {}

// Channel state, speed, tempo, tick counters and visited rows are not reset here; they have their
// starting values only in a new engine.
void TrackerEngine::StartSong(int position, int16_t soloSample) {
  songMode_ = true;
  soloSample_ = soloSample;
  songLength_ = std::min<int>(song_.songLength, kOrderPositions);
  // Starting at or past the end loads no pattern, and the first Advance returns false.
  stop_ = position >= songLength_;
  if (!stop_) EnterPosition(position, 0);
}

void TrackerEngine::StartPatternLoop(int16_t pattern) {
  songMode_ = false;
  soloSample_ = 0;
  stop_ = false;
  LoadPattern(pattern);
  place_.position = 0;
  place_.row = 0;
  place_.rowStarts = true;
}

// The position indexes the order table unchecked, so callers compare it with songLength_ first.
void TrackerEngine::EnterPosition(int position, int row) {
  place_.position = position;
  LoadPattern(song_.orderTable[static_cast<size_t>(position)]);
  place_.row = row;
  place_.rowStarts = true;
}

void TrackerEngine::LoadPattern(int16_t pattern) {
  place_.pattern = pattern;
  block_ = readPattern_(pattern);
  place_.patternStarts = true;
  // A loop start belongs to its pattern: without an E60 of its own, an E6x in the new pattern goes
  // back to row 0. The loop count is left alone.
  for (Channel& ch : channels_) ch.loopRow = 0;
}

int TrackerEngine::SampleSlots() const { return std::clamp(song_.layout.sampleSlots, 0, kSampleSlots); }

// ---- the order of rows --------------------------------------------------------

bool TrackerEngine::Advance() {
  place_.patternStarts = place_.rowStarts = false;
  // The tick that met F00 has been played by now; the song ends after it, not after its row.
  if (stop_) return false;
  if (++tick_ < speed_) return true;
  tick_ = 0;
  // A delay of 2 at speed 6 plays the row in three passes, 18 ticks in all; without a delay (-1)
  // there is one pass.
  if (++repeat_ < std::max(patternDelay_, 0) + 1) return true;
  repeat_ = 0;
  if (songMode_) return NextSongRow();
  NextLoopRow();
  return true;
}

bool TrackerEngine::NextSongRow() {
  const int position = place_.position;
  int nextPosition = position, nextRow = place_.row + 1;
  // A pattern loop outranks a jump or break on the same row, and those are then dropped.
  if (loopJumpRow_ >= 0) {
    nextRow = loopJumpRow_;
  } else if (jumpPosition_ >= 0 || breakRow_ >= 0) {
    // Jump and break combine: B05 and D12 on one row lead to position 5, row 12. A break alone
    // goes to the next position.
    nextPosition = jumpPosition_ >= 0 ? jumpPosition_ : position + 1;
    nextRow = breakRow_ >= 0 ? breakRow_ : 0;
  }
  if (nextRow >= kRows) {
    nextRow = 0;
    ++nextPosition;
  }
  const bool loopJump = loopJumpRow_ >= 0;
  // Cleared here so that each request acts once; loopJump keeps what is still needed below.
  loopJumpRow_ = jumpPosition_ = breakRow_ = -1;
  // The rows of a pattern loop are played again on purpose.
  if (loopJump)
    for (int r = nextRow; r < kRows; ++r) visited_[static_cast<size_t>(position)].reset(static_cast<size_t>(r));
  // Must come before visited_ is indexed, since a jump parameter can name a position as high as
  // 255. Such a jump ends the song.
  if (nextPosition >= songLength_) return false;
  if (!loopJump && visited_[static_cast<size_t>(nextPosition)].test(static_cast<size_t>(nextRow))) return false;
  // Within the same position the pattern is not read again and the channels' loop starts are kept.
  if (nextPosition != position) {
    EnterPosition(nextPosition, nextRow);
  } else {
    place_.row = nextRow;
    place_.rowStarts = true;
  }
  return true;
}

void TrackerEngine::NextLoopRow() {
  int nextRow = place_.row + 1;
  if (loopJumpRow_ >= 0)
    nextRow = loopJumpRow_;
  else if (breakRow_ >= 0)
    nextRow = breakRow_;
  else if (jumpPosition_ >= 0)
    nextRow = 0;
  // Worked out before the requests are cleared and the row is wrapped, as it depends on both. A
  // pattern loop is no restart, so it keeps its loop starts.
  const bool restarts = loopJumpRow_ < 0 && (jumpPosition_ >= 0 || breakRow_ >= 0 || nextRow >= kRows);
  loopJumpRow_ = jumpPosition_ = breakRow_ = -1;
  if (nextRow >= kRows) nextRow = 0;
  // Each pass starts the pattern afresh, as the next position would.
  if (restarts)
    for (Channel& ch : channels_) ch.loopRow = 0;
  place_.row = nextRow;
  place_.rowStarts = true;
}

// ---- ticks --------------------------------------------------------------------

void TrackerEngine::PlayTick() {
  // These two flags report events of a single tick, so the last tick's must go before the effects
  // raise new ones.
  for (int c = 0; c < channelCount_; ++c) {
    VoiceState& v = voices_[static_cast<size_t>(c)];
    v.starts = v.sampleAlone = false;
  }
  // Cells are read once a row and kept for its later ticks and delayed passes, so first-tick
  // effects do not act again in a repeat.
  if (tick_ == 0 && repeat_ == 0) {
    const int row = place_.row;
    if (songMode_) visited_[static_cast<size_t>(place_.position)].set(static_cast<size_t>(row));
    for (int c = 0; c < channelCount_; ++c) {
      TrackerCell& cell = cells_[static_cast<size_t>(c)];
      // The stride is the layout's own channel count; the clamped one would find the wrong cells
      // in a song with more channels than are played.
      cell = CellAt(block_, row, c, song_.layout.channels);
      // Another sample's note is skipped whole, as if the cell held none; its effect still acts.
      if (soloSample_ != 0 && cell.sample != 0 && cell.sample != soloSample_) cell.period = cell.sample = 0;
    }
    // Reset before the channels run, since the first of them to name a delay sets it. Jumps and
    // breaks work the other way: the last channel's wins.
    patternDelay_ = -1;
    for (int c = 0; c < channelCount_; ++c) FirstTick(c, cells_[static_cast<size_t>(c)], row);
  } else if (tick_ > 0) {
    // The first tick of a delayed row's repeat acts neither as a first tick nor as a later one.
    for (int c = 0; c < channelCount_; ++c) LaterTick(c, cells_[static_cast<size_t>(c)], tick_);
  }
  // On the first tick of a repeat, the offsets and arpeggio note of the tick before still apply.
  for (int c = 0; c < channelCount_; ++c) Heard(c);
}

void TrackerEngine::Heard(int c) {
  const Channel& ch = channels_[static_cast<size_t>(c)];
  VoiceState& v = voices_[static_cast<size_t>(c)];
  double period = ch.arpeggioNote >= 0 ? FinetunedPeriod(ch.finetune, ch.arpeggioNote) : ch.period;
  // The slide itself goes on in fine steps; only what is heard keeps to notes.
  if (ch.arpeggioNote < 0 && ch.glissando && IsSet(ch.target))
    period = FinetunedPeriod(ch.finetune, NearestNote(ch.finetune, ch.period));
  v.sample = ch.sample;
  v.period = period + ch.periodDelta;
  // Only the heard volume is limited here; the channel's own stays free of tremolo, so the swing
  // does not build up.
  v.volume = std::clamp(ch.volume + ch.volumeDelta, 0, 64);
}

void TrackerEngine::FirstTick(int c, const TrackerCell& cell, int row) {
  Channel& ch = channels_[static_cast<size_t>(c)];
  ch.periodDelta = ch.volumeDelta = 0;
  ch.arpeggioNote = -1;
  // A delayed note whose tick never came in the last row is dropped.
  ch.delayedPeriod = 0;
  // Numbers beyond the layout's slots (16-31 of a 15-sample module, 32 on
  // of any) name no sample: the channel keeps the one it had.
  const bool namesSample = cell.sample >= 1 && cell.sample <= SampleSlots();
  // A sample number restores the sample's volume and finetune even without a note. A word of
  // 0x0340 means finetune 3, volume 64.
  if (namesSample) {
    const SampleInfo& info = song_.samples[static_cast<size_t>(cell.sample)];
    ch.sample = cell.sample;
    ch.volume = std::min(info.volumeWord & 0xFF, 64);
    ch.finetune = (info.volumeWord >> 8) & 0x0F;
  }
  // Has to precede PlayedPeriod below, so that the note of this cell already gets the new
  // finetune.
  if (cell.IsExtended(ex::kFinetune)) ch.finetune = cell.Y();
  const bool portamento = cell.Is(fx::kTonePortamento) || cell.Is(fx::kTonePortaVolume);
  const bool noteStarts = cell.period != 0 && !portamento;
  // A note used as a portamento target starts nothing, so its sample number counts as alone; a
  // delayed note does start, so its number does not.
  if (namesSample && !noteStarts) voices_[static_cast<size_t>(c)].sampleAlone = true;
  if (cell.period != 0) {
    const double period = PlayedPeriod(cell.period, ch.finetune);
    if (portamento) {
      ch.target = period;
      // With no period to slide from, the channel takes the target at once, but no note is
      // started.
      if (!IsSet(ch.period)) ch.period = period;
    } else if (cell.IsExtended(ex::kNoteDelay) && cell.Y() > 0) {
      ch.delayedPeriod = period;
    } else {
      int offset = 0;
      // The parameter counts 256-byte steps: 904 starts 1024 bytes in, and 900 repeats the last
      // offset. The memory changes only when a note is triggered here.
      if (cell.Is(fx::kSampleOffset)) {
        if (cell.param != 0) ch.offsetMemory = cell.param;
        offset = ch.offsetMemory * 256;
      }
      Trigger(c, period, offset);
    }
  }
  switch (cell.effect) {
    case fx::kTonePortamento:
      if (cell.param != 0) ch.portaSpeed = cell.param;
      break;
    case fx::kVibrato:
      // Speed and depth are remembered separately, so a zero digit keeps just that one.
      if (cell.X() != 0) ch.vibratoSpeed = cell.X();
      if (cell.Y() != 0) ch.vibratoDepth = cell.Y();
      break;
    case fx::kTremolo:
      if (cell.X() != 0) ch.tremoloSpeed = cell.X();
      if (cell.Y() != 0) ch.tremoloDepth = cell.Y();
      break;
    case fx::kPositionJump:
      jumpPosition_ = cell.param;
      break;
    case fx::kSetVolume:
      ch.volume = std::min(cell.param, 64);
      break;
    case fx::kPatternBreak:
      // The digits are read as decimal: D32 means row 32, not 50.
      breakRow_ = cell.X() * 10 + cell.Y();
      if (breakRow_ >= kRows) breakRow_ = 0;
      break;
    case fx::kSetSpeed:
      // 1 to 31 set the ticks per row, from this row on; 32 and above set the tempo. Two channels
      // can therefore set both on one row.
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

void TrackerEngine::FirstTickExtended(Channel& ch, const TrackerCell& cell, int row) {
  const int y = cell.Y();
  switch (cell.X()) {
    case ex::kFineSlideUp:
      if (IsSet(ch.period)) ch.period = SlideUp(ch.period, y);
      break;
    case ex::kFineSlideDown:
      if (IsSet(ch.period)) ch.period = SlideDown(ch.period, y);
      break;
    case ex::kGlissando: ch.glissando = y != 0; break;
    case ex::kVibratoWave: ch.vibratoShape = y; break;
    case ex::kTremoloWave: ch.tremoloShape = y; break;
    case ex::kPatternLoop:
      // E62 plays the section three times: the first pass sets the count to 2 and jumps, the
      // second leaves 1 and jumps, the third reaches 0 and goes on.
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
      // Cuts on later ticks are made by LaterTickExtended; tick 0 never gets there.
      if (y == 0) ch.volume = 0;
      break;
    // EE0 counts as a delay too: it sets 0, and a later channel's EE3 on that row is ignored.
    case ex::kPatternDelay:
      // The first delay of a row counts.
      if (patternDelay_ < 0) patternDelay_ = y;
      break;
    default:
      break;
  }
}

namespace {

// Once there, the target is done with.
template <typename Ch>
void TonePortamento(Ch& ch) {
  if (!IsSet(ch.target) || !IsSet(ch.period)) return;
  // The last step is cut short at the target: from 428 to 400 at speed 10 the period goes 418,
  // 408, 400. That makes the equality test below exact.
  if (ch.period < ch.target)
    ch.period = std::min<double>(ch.period + ch.portaSpeed, ch.target);
  else if (ch.period > ch.target)
    ch.period = std::max<double>(ch.period - ch.portaSpeed, ch.target);
  if (ch.period == ch.target) ch.target = 0;
}

// Channel is a private type of the engine, which a free function cannot name; the template
// parameter takes its place.
template <typename Ch>
void Vibrato(Ch& ch) {
  // At the crest, depth 8 gives 255 * 8 / 128 = 15 period units, rounded towards zero.
  ch.periodDelta = Wave(ch.vibratoShape, ch.vibratoPos) * ch.vibratoDepth / 128;
  ch.vibratoPos = (ch.vibratoPos + ch.vibratoSpeed) & 63;
}

template <typename Ch>
void VolumeSlide(Ch& ch, const TrackerCell& cell) {
  // When both digits are set the upward one wins: A21 adds 2.
  if (cell.X() != 0)
    ch.volume = std::min(ch.volume + cell.X(), 64);
  else
    ch.volume = std::max(ch.volume - cell.Y(), 0);
}

}  // namespace

void TrackerEngine::LaterTick(int c, const TrackerCell& cell, int tick) {
  Channel& ch = channels_[static_cast<size_t>(c)];
  ch.periodDelta = ch.volumeDelta = 0;
  ch.arpeggioNote = -1;
  switch (cell.effect) {
    case fx::kArpeggio:
      if (cell.param != 0 && IsSet(ch.period)) {
        // At speed 6 the ticks go base, X, Y, base, X, Y. The base on tick 3 is the nearest note,
        // not the exact slid period.
        const int step = tick % 3 == 0 ? 0 : tick % 3 == 1 ? cell.X() : cell.Y();
        ch.arpeggioNote = ArpeggioNote(NearestNote(ch.finetune, ch.period) + step);
      }
      break;
    case fx::kSlideUp:
      // Runs on every tick but a pass's first, so 102 at speed 6 moves the period by 10 a row.
      if (IsSet(ch.period)) ch.period = SlideUp(ch.period, cell.param);
      break;
    case fx::kSlideDown:
      if (IsSet(ch.period)) ch.period = SlideDown(ch.period, cell.param);
      break;
    case fx::kTonePortamento: TonePortamento(ch); break;
    case fx::kTonePortaVolume:
      // The parameter here belongs to the volume slide, so the portamento uses the speed
      // remembered from 3xx.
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

void TrackerEngine::LaterTickExtended(int c, Channel& ch, const TrackerCell& cell, int tick) {
  const int y = cell.Y();
  switch (cell.X()) {
    case ex::kRetrigger:
      // The test for y above 0 also guards the division. E93 at speed 6 retriggers on tick 3.
      if (y > 0 && tick % y == 0 && IsSet(ch.period)) Trigger(c, ch.period, 0);
      break;
    case ex::kNoteCut:
      // Only the volume drops; the sample runs on, and a later volume effect makes it heard again.
      if (tick == y) ch.volume = 0;
      break;
    case ex::kNoteDelay:
      // A delay not below the speed never comes due. In a delayed row the note starts again on
      // each pass.
      if (tick == y && IsSet(ch.delayedPeriod)) Trigger(c, ch.delayedPeriod, 0);
      break;
    default:
      break;
  }
}

// A note starts at the period, offset bytes in, at the volume the channel has
// now (a volume effect of the same cell is heard from the tick's end on).
void TrackerEngine::Trigger(int c, double period, int offset) {
  Channel& ch = channels_[static_cast<size_t>(c)];
  // A tone portamento's target outlasts a plain note: the next 3xx still
  // slides there.
  ch.period = period;
  // Shapes of 4 and up let the wave run on across notes.
  if (ch.vibratoShape < 4) ch.vibratoPos = 0;
  if (ch.tremoloShape < 4) ch.tremoloPos = 0;
  VoiceState& v = voices_[static_cast<size_t>(c)];
  v.starts = true;
  v.startPeriod = period;
  v.startVolume = ch.volume;
  v.offset = offset;
}

}  // namespace tw
