/*
 * Puts two ways of playing behind the one Player interface, so that callers need not know which is
 * in use. Both classes hold no state and pass the parts of CardAccess and PlayContext on to free
 * functions, with the same sample map going to upload, playing and preview. PlayerFor picks the
 * class from a flag.
 */
#include "sound/Player.h"

#include "sound/SamplePreview.h"
#include "sound/SampleSoundFile.h"
#include "sound/SampleUpload.h"
#include "sound/TruePlayer.h"
#include "sound/TrueSampleUpload.h"

namespace tw {

namespace {

class DefaultPlayer final : public Player {
 public:
  void UploadSamples(const CardAccess& c, const Song& song, const WorkingCopy& copy, int toldSlot) const override {
    // The tw:: is needed: inside the class the plain name finds this member, which hides the free
    // function.
    tw::UploadSamples(c.tui, c.gus, c.cardPort, song, copy, c.sampleMap, toldSlot);
  }
  void PlayInMode(PlayMode mode, const PlayContext& p) const override {
    const CardAccess& c = p.card;
    PlaySongInMode(mode, c.tui, c.gus, c.cardPort, p.song, p.view, p.panes, p.copy, c.sampleMap, p.onPosition);
  }
  void PlayToEnd(const PlayContext& p) const override {
    const CardAccess& c = p.card;
    PlaySong(c.tui, c.gus, c.cardPort, p.song, p.view, p.panes, p.copy, c.sampleMap, p.onPosition, JumpBack::kEnd);
  }
  // The song is not needed here, as this player keeps the 32 voices that GusReset sets.
  void ResetCard(GusDriver& gus, const Song&) const override { gus.GusReset(); }
  void PreviewSample(const CardAccess& c, const Song& song, int16_t sample) const override {
    tw::PreviewSample(c.tui.pc, c.gus, c.cardPort, song, c.sampleMap, sample);
  }
  void PreviewNote(const CardAccess& c, const Song& song, int16_t sample, int period, int channel) const override {
    tw::PreviewNote(c.gus, c.cardPort, song, c.sampleMap, sample, period, channel);
  }
  int C2Rate() const override { return CardC2Rate(); }
  std::optional<uint16_t> LargestSampleWords() const override { return kLargestCardSampleWords; }
};

class TruePlaybackPlayer final : public Player {
 public:
  void UploadSamples(const CardAccess& c, const Song& song, const WorkingCopy& copy, int toldSlot) const override {
    UploadSamplesTrue(c.tui, c.gus, c.cardPort, song, copy, c.sampleMap, toldSlot);
  }
  void PlayInMode(PlayMode mode, const PlayContext& p) const override {
    const CardAccess& c = p.card;
    PlaySongTrueInMode(mode, c.tui, c.gus, c.cardPort, p.song, p.view, p.panes, p.copy, c.sampleMap, p.onPosition);
  }
  void PlayToEnd(const PlayContext& p) const override {
    const CardAccess& c = p.card;
    PlaySongTrue(c.tui, c.gus, c.cardPort, p.song, p.view, p.panes, p.copy, c.sampleMap, p.onPosition);
  }
  void ResetCard(GusDriver& gus, const Song& song) const override {
    gus.GusReset();
    // Must come after GusReset, which writes 32 voices to the same register. The number depends on
    // the song's channels, so the card has to be reset with the song that is to be played.
    gus.GusActiveVoices(TrueVoices(song.layout.channels));
  }
  void PreviewSample(const CardAccess& c, const Song& song, int16_t sample) const override {
    PreviewSampleTrue(c.tui.pc, c.gus, c.cardPort, song, c.sampleMap, sample);
  }
  void PreviewNote(const CardAccess& c, const Song& song, int16_t sample, int period, int channel) const override {
    PreviewNoteTrue(c.gus, c.cardPort, song, c.sampleMap, sample, period, channel);
  }
  int C2Rate() const override { return PalC2Rate(); }
  // An empty value tells the caller there is no largest size, where DefaultPlayer gives one.
  std::optional<uint16_t> LargestSampleWords() const override { return std::nullopt; }
};

}  // namespace

// The players are made on the first call and last until the program ends, so callers may keep the
// reference. Calls with the same flag return the same object.
const Player& PlayerFor(bool truePlayback) {
  static const DefaultPlayer kDefault;
  static const TruePlaybackPlayer kTrue;
  if (truePlayback) return kTrue;
  return kDefault;
}

}  // namespace tw
