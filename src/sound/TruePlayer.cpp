#include "sound/TruePlayer.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "model/NoteTable.h"
#include "sound/AmigaPeriods.h"
#include "sound/PlaybackRun.h"
#include "sound/TrackerEngine.h"
#include "sound/TrueSampleUpload.h"
#include "tui/DialogBoxes.h"
#include "tui/Input.h"

namespace tw {

namespace {

constexpr int kLastVisibleOffset = 36;
constexpr int kRows = kPatternRowsPerPattern;

// The tracker engine's ticks, heard through the card writer, with the
// Patterns pane following the rows and the keys read once a tick.
class TruePlayerRun {
 public:
  TruePlayerRun(Tui& tui, GusDriver& gus, Song& song, PlayingView& panes, const WorkingCopy& copy,
                const SampleMap& sampleMap)
      : tui_(tui),
        song_(song),
        panes_(panes),
        engine_(song, [&copy, &song](int16_t pattern) { return ReadPattern(copy, song.layout, pattern); }),
        card_(gus, tui.pc.clock, song, sampleMap) {}

  void Play(PlayMode mode, const ViewState& view, const PositionObserver& onPosition) {
    firstChannel_ = view.firstChannel;
    card_.Reset();
    bool ended = true;
    if (mode == PlayMode::kCurrentPattern) {
      engine_.StartPatternLoop(view.currentPattern);
      ShowPosition(view.currentOrder);
      ended = PlayTicks(false, {});
    } else {
      engine_.StartSong(mode == PlayMode::kPartialSong ? std::max<int>(view.currentOrder, 0) : 0,
                        mode == PlayMode::kCurrentInstrument ? view.currentSample : 0);
      ended = PlayTicks(true, onPosition);
    }
    // The last tick is heard to its end, unless Escape cut it short.
    if (ended) WaitUntil(tickTime_);
  }

  void Silence() { card_.Silence(); }

 private:
  // Tick after tick to the song's end; each position entered is told and
  // shown (Current Pattern stays on its one). False when Escape ended it.
  bool PlayTicks(bool showPositions, const PositionObserver& onPosition) {
    if (!engine_.Place().rowStarts) return true;  // nothing to play
    for (;;) {
      const TrackerPlace& place = engine_.Place();
      if (place.patternStarts) {
        if (showPositions) {
          if (onPosition) onPosition(place.position);
          ShowPosition(place.position);
        }
        ShowPattern(place.pattern);
      }
      if (place.rowStarts) ShowRow(place.row);
      // The screen is drawn before the row's first tick falls due; the first
      // tick of all is when playback is ready.
      if (!started_)
        tickTime_ = tui_.pc.clock.Now();
      else
        WaitUntil(tickTime_);
      started_ = true;
      engine_.PlayTick();
      card_.Tick(engine_.Voices());
      tickTime_ += engine_.TickSeconds();
      if (!TakeKey()) return false;
      if (!engine_.Advance()) return true;
    }
  }

  // ---- screen ---------------------------------------------------------------

  void ShowPosition(int position) { panes_.ShowPosition(position); }

  void ShowPattern(int16_t pattern) {
    pattern_ = pattern;
    top_ = previousRow_ = previousTop_ = 0;
    const std::vector<uint8_t>& block = engine_.PatternBlock();
    for (int r = 0; r < kRows; ++r) {
      std::string& text = song_.patternRows[static_cast<size_t>(r)];
      text.assign(kRowTextLength, ' ');
      FormatPatternRow(block, text, r, song_.layout.channels, firstChannel_);
    }
    panes_.ShowPattern(pattern_);
  }

  void ShowRow(int row) {
    // A row before the view (a loop or break back) shows from the top again.
    if (row < top_) top_ = static_cast<int16_t>(std::max(0, row - kLastVisibleOffset));
    if (top_ + kLastVisibleOffset < row) top_ = static_cast<int16_t>(row - kLastVisibleOffset);
    panes_.ShowRow(static_cast<int16_t>(row), top_, previousRow_, previousTop_, pattern_);
    previousRow_ = static_cast<int16_t>(row);
    previousTop_ = top_;
  }

  // ---- time and keys --------------------------------------------------------

  // Waits for the time, making the sample swaps due meanwhile at their moments.
  void WaitUntil(double time) {
    for (double swap = card_.NextSwapTime(); swap < time; swap = card_.NextSwapTime()) {
      WaitFor(swap);
      card_.SwapDue(swap);
    }
    WaitFor(time);
  }

  // Polls input meanwhile; the last part of the wait is slept exactly, so
  // that ticks land on their times. In virtual time that part is slept in
  // steps as short as a render's polls, and the card's pitch steps go on
  // alternating meanwhile as quickly as they do in the rest of the wait.
  // Live, the thread wakes about every 2 ms, and the steps of the moments
  // between are taken on waking (see CatchUpPitch).
  void WaitFor(double time) {
    Pc& pc = tui_.pc;
    const bool live = !pc.clock.IsVirtual();
    for (;;) {
      const double left = time - pc.clock.Now();
      if (left <= 0) break;
      if (left < 0.002) {
        if (live || left <= kPitchStep) {
          pc.clock.Sleep(left);
          break;
        }
        pc.clock.Sleep(kPitchStep);
        card_.DitherAll();
        continue;
      }
      pc.Poll();
      if (live) {
        pc.clock.Sleep(std::min(time - pc.clock.Now(), 0.002));
        CatchUpPitch(time);
      } else {
        card_.DitherAll();
      }
    }
    if (live) CatchUpPitch(time);
    // The tick's writes belong to its moment, however late the sleep ended.
    pc.ArrivedAt(time);
    lastPitchLook_ = time;
  }

  // The pitch steps of every kPitchStep since the last look, up to now (and
  // before `until`), each written as of its own moment: the card puts a write
  // where the program meant it as long as that is at most Pc::kMostLateness
  // ago, so the steps alternate as quickly as in a render.
  void CatchUpPitch(double until) {
    Pc& pc = tui_.pc;
    const double now = std::min(pc.clock.Now(), until);
    const double earliest = now - Pc::kMostLateness + kPitchStep;
    for (double t = std::max(lastPitchLook_, earliest) + kPitchStep; t < now; t += kPitchStep) {
      pc.ArrivedAt(t);
      card_.DitherAt(t);
      lastPitchLook_ = t;
    }
    pc.ArrivedAt(pc.clock.Now());
  }

  bool TakeKey() {
    std::string key = ReadKeyWhilePlaying(tui_.pc);
    if (key.size() == 1) {
      if (key[0] == keys::kEscape) return false;
      // The keys 1-4 switch the four channels the Patterns pane shows.
      if (key[0] >= '1' && key[0] <= '4') {
        const int c = firstChannel_ + (key[0] - '1');
        if (c < song_.layout.channels) card_.ToggleChannel(c);
      }
    }
    return true;
  }

  Tui& tui_;
  Song& song_;
  PlayingView& panes_;
  TrackerEngine engine_;
  TrueCardWriter card_;

  int16_t pattern_ = 0;
  int16_t top_ = 0, previousRow_ = 0, previousTop_ = 0;
  int firstChannel_ = 0;
  bool started_ = false;
  double tickTime_ = 0;  // when the next tick falls due
  // How often the pitch steps alternate, and the moment they last did so live.
  static constexpr double kPitchStep = 0.0001;
  double lastPitchLook_ = 0;
};

}  // namespace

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
