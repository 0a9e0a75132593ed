#pragma once
// The two players, the default one and True Playback, behind one interface:
// the program picks one when the setting changes and loads samples, plays
// and previews through it.
#include <cstdint>
#include <optional>

#include "model/ModuleFile.h"
#include "model/PlayingView.h"
#include "model/SampleMap.h"
#include "model/Song.h"
#include "sound/GusDriver.h"
#include "sound/SongPlayer.h"
#include "tui/Tui.h"

namespace tw {

// The card and where the song's samples sit in its memory.
struct CardAccess {
  Tui& tui;
  GusDriver& gus;
  uint16_t cardPort;
  SampleMap& sampleMap;
};

// What a song's playing works on.
struct PlayContext {
  CardAccess card;
  Song& song;
  ViewState& view;
  PlayingView& panes;
  const WorkingCopy& copy;
  PositionObserver onPosition = {};
};

class Player {
 public:
  virtual ~Player() = default;
  // Loads the song's samples into card memory as this player plays them; a
  // sample too large is reported when toldSlot is 0 (all) or its slot.
  virtual void UploadSamples(const CardAccess& card, const Song& song, const WorkingCopy& copy,
                             int toldSlot) const = 0;
  // Plays in the mode until its end or Escape.
  virtual void PlayInMode(PlayMode mode, const PlayContext& play) const = 0;
  // The whole song as a render hears it: it ends where the song would only
  // play the same again.
  virtual void PlayToEnd(const PlayContext& play) const = 0;
  // The card reset the player starts a song with.
  virtual void ResetCard(GusDriver& gus, const Song& song) const = 0;
  virtual void PreviewSample(const CardAccess& card, const Song& song, int16_t sample) const = 0;
  // A note entered in the Patterns pane.
  virtual void PreviewNote(const CardAccess& card, const Song& song, int16_t sample, int period,
                           int channel) const = 0;
  // The rate the player plays C-2 at: what a loaded sample is resampled to
  // and what a written sample file says.
  virtual int C2Rate() const = 0;
  // The longest sample, in words, the player loads into the card; none when
  // only the card's memory limits it.
  virtual std::optional<uint16_t> LargestSampleWords() const = 0;
};

// The default player, or True Playback.
const Player& PlayerFor(bool truePlayback);

}  // namespace tw
