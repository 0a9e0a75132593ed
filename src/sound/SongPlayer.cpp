#include "sound/SongPlayer.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <string>
#include <vector>

#include "model/NoteTable.h"
#include "sound/PlaybackRun.h"
#include "tui/DialogBoxes.h"
#include "tui/Input.h"

namespace tw {

namespace {

constexpr int kChannels = 4;
constexpr int kPan = 7;
constexpr int kLastVisibleOffset = 36;  // the pane shows rows top .. top + 36
constexpr int16_t kPatternBreak = -1;
// How long the word that True Playback plays every channel stays up: about a
// second and a half of clock ticks.
constexpr int kNoticeTicks = 27;

namespace effect {
constexpr int kPositionJump = 11, kSetVolume = 12, kPatternBreak = 13, kSetSpeed = 15;
}

// The row a pattern break names: its two digits read as a decimal number, as
// trackers write it (D32 is row 32); anything beyond the pattern is row 0.
int BreakRow(int parameter) {
  const int row = (parameter >> 4) * 10 + (parameter & 0x0F);
  return row < kPatternRowsPerPattern && (parameter & 0x0F) < 10 ? row : 0;
}

class DefaultPlayerRun {
 public:
  DefaultPlayerRun(Tui& tui, GusDriver& gus, Song& song, PlayingView& panes, const WorkingCopy& copy,
         const SampleMap& sampleMap, JumpBack jumpBack)
      : tui_(tui), gus_(gus), song_(song), copy_(copy), sampleMap_(sampleMap), panes_(panes), jumpBack_(jumpBack) {}

  void Play(PlayMode mode, const ViewState& view, const PositionObserver& onPosition) {
    firstChannel_ = view.firstChannel;
    gus_.GusReset();
    if (mode == PlayMode::kCurrentPattern) {
      PlayPatternOverAndOver(view);
      return;
    }
    if (mode == PlayMode::kCurrentInstrument) soloSample_ = view.currentSample;
    // The order table has 128 entries, whatever a damaged song length says.
    const int lastPosition = std::min<int>(song_.songLength, kOrderPositions) - 1;
    int position = mode == PlayMode::kPartialSong ? std::max<int>(view.currentOrder, 0) : 0;
    // Every position starts at its row 0, so coming back to one is coming
    // back to a row played.
    std::bitset<kOrderPositions> played;
    while (position <= lastPosition) {
      if (jumpBack_ == JumpBack::kEnd && played.test(static_cast<size_t>(position))) return;
      played.set(static_cast<size_t>(position));
      if (onPosition) onPosition(position);
      ShowPosition(position);
      const int16_t pattern = song_.orderTable[static_cast<size_t>(position)];
      LoadPattern(pattern);
      const RowsEnd end = PlayRows(pattern, 0);
      if (end == RowsEnd::kEscaped) return;
      position = end == RowsEnd::kJumped && jumpTarget_ > 1 ? jumpTarget_ - 1 : position + 1;
    }
  }

 private:
  void ShowPosition(int position) { panes_.ShowPosition(position); }

  void LoadPattern(int16_t pattern) {
    // Bytes beyond the end of a cut-off module read as zeros: still 64 rows of 46 characters.
    block_ = ReadPattern(copy_, song_.layout, pattern);
    for (int r = 0; r < kPatternRowsPerPattern; ++r) {
      std::string& text = song_.patternRows[static_cast<size_t>(r)];
      text.assign(kRowTextLength, ' ');
      FormatPatternRow(block_, text, r, song_.layout.channels, firstChannel_);
    }
    panes_.ShowPattern(pattern);
    previousRow_ = 0;
    previousTop_ = 0;
  }

  // The pattern of the Patterns pane until Escape: a position jump starts it
  // again at row 0, a pattern break at the row its parameter names.
  void PlayPatternOverAndOver(const ViewState& view) {
    ShowPosition(view.currentOrder);
    LoadPattern(view.currentPattern);
    int startRow = 0;
    for (;;) {
      const RowsEnd end = PlayRows(view.currentPattern, startRow);
      if (end == RowsEnd::kEscaped) return;
      startRow = end == RowsEnd::kJumped && jumpTarget_ == kPatternBreak ? breakRow_ : 0;
    }
  }

  enum class RowsEnd { kFinished, kJumped, kEscaped };

  // Plays the rows of the loaded pattern from startRow. After kJumped,
  // jumpTarget_ holds what the jump or break asked for.
  RowsEnd PlayRows(int16_t pattern, int startRow) {
    int16_t top = static_cast<int16_t>(std::max(0, startRow - kLastVisibleOffset));
    for (int16_t row = static_cast<int16_t>(startRow); row < kPatternRowsPerPattern; ++row) {
      if (top + kLastVisibleOffset < row) top = static_cast<int16_t>(row - kLastVisibleOffset);
      panes_.ShowRow(row, top, previousRow_, previousTop_, pattern);
      previousRow_ = row;
      previousTop_ = top;
      for (int c = 0; c < kChannels; ++c) {
        DecodedCell cell = DecodeNoteCell(block_, row, c, song_.layout.channels);
        StartNote(c, cell);
        ApplyEffect(c, cell);
      }
      if (pendingJump_ != 0) {
        // A jump or break cuts the row short: the next pattern starts at once.
        jumpTarget_ = pendingJump_;
        pendingJump_ = 0;
        // The keyboard is still looked at, or a jump on row 0 back to its own
        // position would spin for ever with Escape unheard.
        return TakeKey() ? RowsEnd::kJumped : RowsEnd::kEscaped;
      }
      WaitTicks(tui_.pc, speedClass_);
      if (!TakeKey()) return RowsEnd::kEscaped;
    }
    return RowsEnd::kFinished;
  }

  // One key from the buffer: false for Escape, which ends playback.
  bool TakeKey() {
    std::string key = ReadKeyWhilePlaying(tui_.pc);
    if (key.size() == 1) {
      if (key[0] == keys::kEscape) return false;
      if (key[0] >= '1' && key[0] <= '4') channelOn_[static_cast<size_t>(key[0] - '1')] ^= true;
    }
    return true;
  }

  void StartNote(int c, const DecodedCell& cell) {
    // Sample numbers beyond the layout's slots (16-31 of a 15-sample module,
    // 32 on of any, which only damaged files hold) name nothing.
    if (cell.sample < 1 || cell.sample > std::min<int>(song_.layout.sampleSlots, kSampleSlots) ||
        !channelOn_[static_cast<size_t>(c)])
      return;
    if (soloSample_ != 0 && cell.sample != soloSample_) return;
    const SampleInfo& info = song_.samples[static_cast<size_t>(cell.sample)];
    const uint32_t a = sampleMap_[static_cast<size_t>(cell.sample)];
    gus_.GusVoiceStop(c);
    if (a == kSampleNotLoaded) return;
    gus_.GusVoicePan(c, kPan);
    // The volume word carries the finetune in its high byte, so only a finetune of 0 gives the volume itself.
    int v = std::clamp<int>(static_cast<int16_t>(info.volumeWord - 1), 0, 63);
    gus_.GusVoiceVolume(c, static_cast<uint16_t>(v * 1024));
    gus_.GusVoiceFreq(c, static_cast<uint16_t>(cell.cardFrequency));
    if (info.loopStart != 0)
      gus_.GusVoiceStart(c, VoiceMode::kLoop, a, a + 2u * info.loopStart, a + 2u * (info.loopStart + info.loopLength));
    else
      gus_.GusVoiceStart(c, VoiceMode::kPlayOnce, a, a, a + 2u * info.length);
  }

  void ApplyEffect(int c, const DecodedCell& cell) {
    switch (cell.effect) {
      case effect::kPositionJump:
        pendingJump_ = static_cast<int16_t>(cell.parameter + 1);
        break;
      case effect::kSetVolume:
        gus_.GusVoiceVolume(c, static_cast<uint16_t>(std::min<int>(cell.parameter, 63) * 1024));
        break;
      case effect::kPatternBreak:
        pendingJump_ = kPatternBreak;
        breakRow_ = BreakRow(cell.parameter);
        break;
      case effect::kSetSpeed:
        if (cell.parameter >= 1 && cell.parameter <= 4)
          speedClass_ = 1;
        else if (cell.parameter >= 5 && cell.parameter <= 7)
          speedClass_ = 2;
        else if (cell.parameter >= 8 && cell.parameter <= 10)
          speedClass_ = 3;
        break;
      default:
        break;
    }
  }

  Tui& tui_;
  GusDriver& gus_;
  Song& song_;
  const WorkingCopy& copy_;
  const SampleMap& sampleMap_;
  PlayingView& panes_;
  const JumpBack jumpBack_;

  std::vector<uint8_t> block_;
  int speedClass_ = 2;
  std::array<bool, kChannels> channelOn_{true, true, true, true};
  int firstChannel_ = 0;
  int16_t pendingJump_ = 0;  // 0 none, -1 pattern break, n + 1 jump to position n
  int16_t jumpTarget_ = 0;   // the pendingJump_ that ended the last rows played
  int breakRow_ = 0;         // row named by the last pattern break
  int16_t soloSample_ = 0;   // 0: every sample's notes start
  int16_t previousRow_ = 0, previousTop_ = 0;
};

// This player plays channels 1-4. A song of more says, the first time it is
// played after it was opened, that True Playback plays them all: in the
// status box for a moment before the song starts, closed by itself. No key
// is waited for or taken meanwhile; one pressed then (Escape) reaches the
// player as ever.
void TellOfTrueChannels(Tui& tui, const Song& song, ViewState& view) {
  if (song.layout.channels <= kChannels || view.toldTrueChannels) return;
  view.toldTrueChannels = true;
  StatusBoxScope box(tui, "True Playback plays all " + std::to_string(song.layout.channels) + " channels.");
  WaitTicks(tui.pc, kNoticeTicks);
}

}  // namespace

void PlaySongInMode(PlayMode mode, Tui& tui, GusDriver& gus, uint16_t cardPort, Song& song, ViewState& view,
                    PlayingView& panes, const WorkingCopy& copy, const SampleMap& sampleMap,
                    const PositionObserver& onPosition, JumpBack jumpBack) {
  DefaultPlayerRun player(tui, gus, song, panes, copy, sampleMap, jumpBack);
  RunPlayback(
      tui, cardPort, song, view, panes, copy,
      [&] {
        TellOfTrueChannels(tui, song, view);
        player.Play(mode, view, onPosition);
      },
      [&] {
        for (int v = 0; v < kChannels; ++v) gus.GusVoiceStop(v);
      });
}

void PlaySong(Tui& tui, GusDriver& gus, uint16_t cardPort, Song& song, ViewState& view,
              PlayingView& panes, const WorkingCopy& copy, const SampleMap& sampleMap,
              const PositionObserver& onPosition, JumpBack jumpBack) {
  PlaySongInMode(PlayMode::kEntireSong, tui, gus, cardPort, song, view, panes, copy, sampleMap, onPosition,
                 jumpBack);
}

}  // namespace tw
