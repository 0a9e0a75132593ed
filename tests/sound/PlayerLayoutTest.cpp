// Both players on modules of other layouts (1 to 32 channels, 15 samples),
// on the card's register trace in virtual time: True Playback gives every
// channel a voice, the pan of its place in a group of four and the card
// rate its voice count brings; the default player plays channels 1-4 and
// says once that True Playback plays them all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sound/AmigaPeriods.h"
#include "sound/SampleUpload.h"
#include "sound/SongPlayer.h"
#include "sound/SoundRig.h"
#include "sound/TruePlayer.h"
#include "sound/TrueSampleUpload.h"
#include "support/LayoutSongs.h"
#include "support/ModuleBuilder.h"

namespace tw {
namespace {

using test::LayoutSong;
using test::SoundRig;

// Each start as (voice, slot), the slot told by the card address the start
// played from.
struct Start {
  double time;
  int voice;
  int slot;
};

std::vector<Start> StartsBySlot(const SoundRig& rig) {
  std::vector<Start> out;
  for (const test::VoiceStart& s : rig.Starts()) {
    int slot = 0;
    for (int k = 1; k <= kSampleSlots; ++k)
      if (rig.song.samples[static_cast<size_t>(k)].length > 1 && s.address == rig.sampleMap[static_cast<size_t>(k)])
        slot = k;
    out.push_back({s.time, s.voice, slot});
  }
  return out;
}

std::set<int> Voices(const std::vector<Start>& starts) {
  std::set<int> v;
  for (const Start& s : starts) v.insert(s.voice);
  return v;
}

std::set<int> Range(int from, int to) {
  std::set<int> out;
  for (int i = from; i < to; ++i) out.insert(i);
  return out;
}

void PlayTrue(SoundRig& rig, const std::vector<uint8_t>& module, PlayMode mode = PlayMode::kEntireSong) {
  rig.Load(module);
  UploadSamplesTrue(rig.tui, rig.gus, rig.cardPort, rig.song, rig.copy, rig.sampleMap);
  rig.pc.bus.StartTrace();
  PlaySongTrueInMode(mode, rig.tui, rig.gus, rig.cardPort, rig.song, rig.view, rig.panes, rig.copy, rig.sampleMap);
}

void PlayDefault(SoundRig& rig, PlayMode mode = PlayMode::kEntireSong) {
  rig.pc.bus.StartTrace();
  PlaySongInMode(mode, rig.tui, rig.gus, rig.cardPort, rig.song, rig.view, rig.panes, rig.copy, rig.sampleMap);
}

void LoadDefault(SoundRig& rig, const std::vector<uint8_t>& module) {
  rig.Load(module);
  UploadSamples(rig.tui, rig.gus, rig.cardPort, rig.song, rig.copy, rig.sampleMap);
}

struct ChannelsCase {
  int channels;
  int voices;    // active on the card
  int headroom;  // card level steps below a note's own level
};

// One pattern of the layout song: every channel's voice starts, with its own
// sample (the loud one on its channel), at a pitch that is right at the rate
// the card runs at with that many voices, panned left, right, right, left
// for each four; full volume plays as far below full scale as the channel
// count needs.
TEST(TrueLayouts, EveryChannelPlaysOnItsOwnVoice) {
  for (const ChannelsCase& k : {ChannelsCase{1, 14, 0}, ChannelsCase{2, 14, 0}, ChannelsCase{6, 14, 150},
                                ChannelsCase{8, 14, 256}, ChannelsCase{16, 16, 512},
                                ChannelsCase{32, 32, 768}}) {
    SCOPED_TRACE(::testing::Message() << k.channels << " channels");
    LayoutSong song;
    song.channels = k.channels;
    song.patterns = 1;
    SoundRig rig(true, 1024);
    PlayTrue(rig, song.Build());

    uint16_t activeWrite = 0;
    for (const test::RegisterWrite& w : rig.Writes())
      if (w.reg == gusreg::kActiveVoices) activeWrite = w.value;
    EXPECT_EQ((activeWrite & 0x1F) + 1, k.voices);
    EXPECT_EQ(rig.card->ActiveVoices(), k.voices);
    const double rate = rig.card->OutputRate();
    EXPECT_DOUBLE_EQ(rate, 617400.0 / k.voices);

    const std::vector<Start> starts = StartsBySlot(rig);
    EXPECT_EQ(Voices(starts), Range(0, k.channels));
    const int loud = song.LoudChannel(0);
    for (const Start& s : starts)
      EXPECT_EQ(s.slot, s.voice == loud ? song.LoudSlot() : LayoutSong::SoftSlot(s.voice)) << "voice " << s.voice;

    for (int c = 0; c < k.channels; ++c) {
      const std::vector<uint16_t> pans = rig.WritesTo(c, gusreg::kPan);
      ASSERT_FALSE(pans.empty()) << "voice " << c;
      EXPECT_EQ(pans.back(), c % 4 == 0 || c % 4 == 3 ? 3 : 12) << "voice " << c;
      // The first note's pitch: the value written as the voice first started
      // is the nearest step (1/512 of a byte a frame) to the increment the
      // note needs at the card's rate.
      const std::vector<uint16_t> values = rig.WritesTo(c, gusreg::kFrequency);
      ASSERT_FALSE(values.empty()) << "voice " << c;
      EXPECT_NEAR(values.front() >> 1, PeriodRate(LayoutSong::Period(c, 0)) / rate * 512, 0.5) << "voice " << c;
    }
    // The loud channel's last note holds volume 64's level, less the headroom.
    EXPECT_EQ(rig.card->Voice(loud).volume >> 4, 4095 - k.headroom);
    for (int v = k.channels; v < 32; ++v) EXPECT_TRUE(rig.WritesTo(v, gusreg::kPan).empty()) << "voice " << v;
  }
}

// The keys 1-4 switch the four channels the Patterns pane shows: on the
// second page of an 8-channel song, 1 is channel 5.
TEST(TrueLayouts, ChannelKeysSwitchTheChannelsShown) {
  LayoutSong song;
  song.channels = 8;
  song.patterns = 1;
  SoundRig rig(true, 1024);
  rig.view.firstChannel = 4;
  rig.host.KeyAt(0.0, '1');  // taken before row 4, where channel 5 first plays
  PlayTrue(rig, song.Build());
  const std::set<int> voices = Voices(StartsBySlot(rig));
  EXPECT_EQ(voices.count(4), 0u) << "channel 5 played though switched off";
  EXPECT_EQ(voices.count(0), 1u) << "channel 1 was switched off instead";
  EXPECT_EQ(voices.count(5), 1u);
}

// Every voice of a song at full volume, however many, adds up to no more
// than full scale on its louder side (channels 1 and 4 of each four on the
// left, near gain 0.944 of pan 3, far 0.330; the card's mix scaled by 0.39),
// and not much less. Songs of an even number keep the headroom that makes
// them as loud as four channels; one of an odd number has a voice more on
// one side, and that side decides.
TEST(TrueLayouts, HeadroomKeepsTheFullMixWithinFullScale) {
  const double nearGain = std::cos(3 * M_PI / 28), farGain = std::sin(3 * M_PI / 28);
  for (int n = 1; n <= 32; ++n) {
    const int near = (n + 1) / 2;
    const double loudest = 0.39 * (near * nearGain + (n - near) * farGain) * std::exp2(-TrueHeadroom(n) / 256.0);
    EXPECT_LE(loudest, 1.0) << n;
    if (n >= 4) {
      EXPECT_GT(loudest, 0.99) << n;
    } else {
      EXPECT_EQ(TrueHeadroom(n), 0) << n;
    }
    // Even counts keep the headroom of n / 4 times four channels.
    if (n >= 4 && n % 2 == 0) {
      EXPECT_EQ(TrueHeadroom(n), static_cast<int>(std::ceil(256 * std::log2(n / 4.0)))) << n;
    }
  }
}

// The 15-sample layout: its samples come from after its 600-byte header and
// its patterns, and play; a cell naming slot 16 names nothing there, so the
// channel plays the sample it had (True Playback) or starts no note (the
// default player), as a number past 31 does in the 31-sample layout.
TEST(FifteenSamples, SamplesPlayAndSlotsPastFifteenNameNothing) {
  LayoutSong song;
  song.fifteenSamples = true;
  song.patterns = 1;
  std::vector<uint8_t> bytes = song.Build();
  // Row 8, channel 1: a note of channel 1 anyway, now with sample 16.
  const std::array<uint8_t, 4> cell = test::EncodeModCell(LayoutSong::Period(0, 1), 16, 0, 0);
  std::copy(cell.begin(), cell.end(), bytes.begin() + 600 + (8 * 4 + 0) * 4);

  {
    SoundRig rig;
    PlayTrue(rig, bytes);
    ASSERT_EQ(rig.song.layout.sampleSlots, 15);
    // Slot 15's bytes on the card are the sine the song holds.
    const uint32_t at = rig.sampleMap[15];
    ASSERT_NE(at, kSampleNotLoaded);
    for (int i = 0; i < LayoutSong::kCycleBytes; ++i)
      EXPECT_EQ(static_cast<int8_t>(rig.card->Memory(at + static_cast<uint32_t>(i))),
                static_cast<int8_t>(std::lround(120 * std::sin(2 * M_PI * i / LayoutSong::kCycleBytes))))
          << i;
    const std::vector<Start> starts = StartsBySlot(rig);
    EXPECT_EQ(Voices(starts), Range(0, 4));
    std::vector<int> voice0;
    for (const Start& s : starts)
      if (s.voice == 0) voice0.push_back(s.slot);
    // Channel 1 is the loud one in pattern 0: slot 15, also on row 8.
    EXPECT_EQ(voice0, std::vector<int>(8, 15));
  }
  {
    SoundRig rig;
    LoadDefault(rig, bytes);
    PlayDefault(rig);
    std::vector<int> voice0;
    for (const Start& s : StartsBySlot(rig))
      if (s.voice == 0) voice0.push_back(s.slot);
    // Eight notes but the one naming slot 16.
    EXPECT_EQ(voice0, std::vector<int>(7, 15));
  }
}


// What the default player showed: when the status box said that True
// Playback plays every channel, and when notes started.
struct Notice {
  double start = 0;       // Play called
  double firstSeen = -1;  // the notice on the screen
  double lastSeen = -1;
  double firstNote = -1;
};

bool ScreenSays(const SoundRig& rig, const std::string& text) {
  for (int row = 1; row <= 50; ++row)
    if (rig.Text(row).find(text) != std::string::npos) return true;
  return false;
}

Notice PlayWatchingTheNotice(SoundRig& rig, const std::string& text, PlayMode mode = PlayMode::kEntireSong) {
  Notice n;
  n.start = rig.clock.Now();
  rig.host.onPoll = [&](Pc& pc) {
    if (!ScreenSays(rig, text)) return;
    if (n.firstSeen < 0) n.firstSeen = pc.clock.Now();
    n.lastSeen = pc.clock.Now();
  };
  PlayDefault(rig, mode);
  rig.host.onPoll = nullptr;
  const std::vector<Start> starts = StartsBySlot(rig);
  if (!starts.empty()) n.firstNote = starts.front().time;
  return n;
}

// An 8-channel module plays on voices 0-3 only. The first Play after it was
// opened says in the status box, for about a second and a half before the
// song starts, that True Playback plays all 8; the box closes by itself
// without a key. A second Play starts at once without it; opened again, the
// module is told of again. A 4-channel module never is.
TEST(DefaultPlayerLayouts, PlaysFourChannelsAndSaysOnceThatTruePlaybackPlaysAll) {
  const std::string notice = "True Playback plays all 8 channels.";
  LayoutSong song;
  song.channels = 8;
  song.patterns = 1;
  SoundRig rig;
  LoadDefault(rig, song.Build());

  Notice first = PlayWatchingTheNotice(rig, notice);
  EXPECT_EQ(Voices(StartsBySlot(rig)), Range(0, 4));
  ASSERT_GE(first.firstSeen, 0) << "no notice";
  EXPECT_LT(first.firstSeen - first.start, 0.05);
  EXPECT_NEAR(first.firstNote - first.start, 27 / 18.2065, 0.06);
  EXPECT_LE(first.lastSeen, first.firstNote);
  EXPECT_FALSE(ScreenSays(rig, notice));
  EXPECT_TRUE(rig.view.toldTrueChannels);

  Notice second = PlayWatchingTheNotice(rig, notice, PlayMode::kPartialSong);
  EXPECT_LT(second.firstSeen, 0) << "told twice";
  EXPECT_LT(second.firstNote - second.start, 0.1);

  ResetViewState(rig.view);  // as opening a module does
  EXPECT_GE(PlayWatchingTheNotice(rig, notice).firstSeen, 0) << "not told for the module opened again";

  LayoutSong four;
  four.patterns = 1;
  SoundRig rig4;
  LoadDefault(rig4, four.Build());
  Notice none = PlayWatchingTheNotice(rig4, "True Playback plays");
  EXPECT_LT(none.firstSeen, 0);
  EXPECT_LT(none.firstNote - none.start, 0.1);
}

// Escape typed while the notice is up ends playback as soon as the player
// looks at the keyboard: the notice takes no key.
TEST(DefaultPlayerLayouts, EscapeDuringTheNoticeStillEndsPlayback) {
  LayoutSong song;
  song.channels = 6;
  SoundRig rig;
  LoadDefault(rig, song.Build());
  rig.host.KeyAt(rig.clock.Now() + 0.5, 27);
  const double start = rig.clock.Now();
  PlayDefault(rig);
  EXPECT_LT(rig.clock.Now() - start, 27 / 18.2065 + 0.5);
  EXPECT_LE(StartsBySlot(rig).size(), 4u);
}

using SlotsByVoice = std::map<int, std::set<int>>;

SlotsByVoice Slots(const std::vector<Start>& starts) {
  SlotsByVoice out;
  for (const Start& s : starts) out[s.voice].insert(s.slot);
  return out;
}

struct ModeCase {
  const char* name;
  PlayMode mode;
  int16_t order, pattern, sample;  // the view's selection
  SlotsByVoice truePlayback, defaultPlayer;
};

// The other modes of both players follow the layout: on the 8-channel song
// (the loud sample, slot 9, on channel 5 in pattern 0, 6 in pattern 1, ...;
// channel c's own sample is slot c + 1), True Playback starts every channel
// the mode plays and the default player the first four of them.
TEST(LayoutModes, BothPlayersModesPlayTheirChannels) {
  const SlotsByVoice soft = {{0, {1}}, {1, {2}}, {2, {3}}, {3, {4}}};
  const std::vector<ModeCase> cases = {
      {"CurrentPattern", PlayMode::kCurrentPattern, 0, 1, 1,
       {{0, {1}}, {1, {2}}, {2, {3}}, {3, {4}}, {4, {5}}, {5, {9}}, {6, {7}}, {7, {8}}}, soft},
      {"PartialSong", PlayMode::kPartialSong, 2, 0, 1,
       {{0, {1}}, {1, {2}}, {2, {3}}, {3, {4}}, {4, {5}}, {5, {6}}, {6, {7, 9}}, {7, {8, 9}}}, soft},
      {"CurrentInstrumentLoud", PlayMode::kCurrentInstrument, 0, 0, 9, {{4, {9}}, {5, {9}}, {6, {9}}, {7, {9}}}, {}},
      {"CurrentInstrumentOfChannel2", PlayMode::kCurrentInstrument, 0, 0, 2, {{1, {2}}}, {{1, {2}}}},
      {"CurrentInstrumentOfChannel7", PlayMode::kCurrentInstrument, 0, 0, 7, {{6, {7}}}, {}},
  };
  LayoutSong song;
  song.channels = 8;
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool truePlayback : {true, false}) {
      SoundRig rig;
      rig.view.currentOrder = c.order;
      rig.view.currentPattern = c.pattern;
      rig.view.currentSample = c.sample;
      rig.view.toldTrueChannels = true;
      if (c.mode == PlayMode::kCurrentPattern) rig.host.KeyAt(rig.clock.Now() + 20, 27);  // more than two passes
      if (truePlayback) {
        PlayTrue(rig, song.Build(), c.mode);
      } else {
        LoadDefault(rig, song.Build());
        PlayDefault(rig, c.mode);
      }
      EXPECT_EQ(Slots(StartsBySlot(rig)), truePlayback ? c.truePlayback : c.defaultPlayer)
          << (truePlayback ? "True Playback" : "default player");
    }
  }
}

}  // namespace
}  // namespace tw
