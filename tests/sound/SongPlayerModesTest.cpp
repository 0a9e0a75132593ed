// The player's other modes on the card's register trace in virtual time: the
// current pattern over and over, the song from the selected position, and the
// song with only the current sample's notes.
#include <gtest/gtest.h>

#include <vector>

#include "sound/SampleUpload.h"
#include "sound/SongPlayer.h"
#include "sound/SoundRig.h"
#include "support/ModuleBuilder.h"

namespace tw {
namespace {

using test::ModuleBuilder;
using test::SoundRig;

constexpr double kTick = 65536.0 / 1193182.0;
constexpr uint16_t kC2 = 428;
// Samples of 50 words land at card addresses 0, 128, 256.
constexpr uint32_t kSample1 = 0, kSample2 = 128, kSample3 = 256;

ModuleBuilder ThreeSamples() {
  ModuleBuilder b;
  for (int s = 1; s <= 3; ++s) b.SetSample(s, "s", 50, 0, 64, 0, 1);
  return b;
}

struct Played {
  std::vector<test::VoiceStart> starts;
  std::vector<int> positions;
};

Played Play(SoundRig& rig, PlayMode mode, const std::vector<uint8_t>& module) {
  rig.Load(module);
  UploadSamples(rig.tui, rig.gus, rig.cardPort, rig.song, rig.copy, rig.sampleMap);
  rig.pc.bus.StartTrace();
  Played p;
  PlaySongInMode(mode, rig.tui, rig.gus, rig.cardPort, rig.song, rig.view, rig.panes, rig.copy, rig.sampleMap,
                 [&](int position) { p.positions.push_back(position); });
  p.starts = rig.Starts();
  for (int v = 0; v < 4; ++v) EXPECT_FALSE(rig.card->Voice(v).Running()) << v;
  return p;
}

std::vector<uint32_t> Addresses(const std::vector<test::VoiceStart>& starts, size_t count) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < starts.size() && i < count; ++i) out.push_back(starts[i].address);
  return out;
}

TEST(PlayCurrentPattern, PlaysThePanesPatternAgainAndAgainRestartingWhereJumpsAndBreaksSay) {
  struct Case {
    const char* what;
    uint8_t effect, parameter;
    // Row 0 plays sample 1, row 10 sample 2, row 20 sample 3; the effect is on row 25.
    std::vector<uint32_t> firstStarts;
    int rowsToFourthStart;  // two ticks a row; the row with the jump or break is cut short
  };
  const Case cases[] = {
      {"the end of the pattern leads back to row 0", 0, 0, {kSample1, kSample2, kSample3, kSample1, kSample2}, 64},
      {"D10 goes on at row 10", 0xD, 0x10, {kSample1, kSample2, kSample3, kSample2, kSample3}, 25},
      {"D20 goes on at row 20", 0xD, 0x20, {kSample1, kSample2, kSample3, kSample3, kSample3}, 25},
      {"a break past the pattern goes on at row 0", 0xD, 0x70, {kSample1, kSample2, kSample3, kSample1}, 25},
      {"B02 starts the pattern again at row 0", 0xB, 0x02, {kSample1, kSample2, kSample3, kSample1}, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModuleBuilder b = ThreeSamples();
    // Position 0 plays pattern 0, which the pane does not show: its notes must never sound.
    b.SetCell(0, 0, 3, kC2, 3, 0, 0);
    b.SetCell(1, 0, 0, kC2, 1, 0, 0).SetCell(1, 10, 0, kC2, 2, 0, 0).SetCell(1, 20, 0, kC2, 3, 0, 0);
    b.SetCell(1, 25, 2, 0, 0, c.effect, c.parameter);
    b.SetSongLength(2).SetOrder(0, 0).SetOrder(1, 1);
    SoundRig rig;
    rig.view.currentOrder = 0;
    rig.view.currentPattern = 1;
    rig.host.KeyAt(30.0, 27);
    Played p = Play(rig, PlayMode::kCurrentPattern, b.Build());
    EXPECT_EQ(Addresses(p.starts, c.firstStarts.size()), c.firstStarts);
    ASSERT_GE(p.starts.size(), 4u);
    EXPECT_NEAR(p.starts[3].time - p.starts[0].time, c.rowsToFourthStart * 2 * kTick, 1.5 * kTick);
    for (const auto& s : p.starts) EXPECT_EQ(s.voice, 0) << "pattern 0's channel 3 note started";
    EXPECT_TRUE(p.positions.empty());
  }
}

TEST(PlayCurrentPattern, RowsKeepTheirSpeedAndKeysMuteChannels) {
  ModuleBuilder b = ThreeSamples();
  for (int row = 0; row < 64; ++row) b.SetCell(0, row, 1, kC2, 2, 0, 0);
  b.SetCell(0, 0, 0, kC2, 1, 0xF, 3);  // one tick a row from row 0 on
  b.SetSongLength(1).SetOrder(0, 0);
  SoundRig rig;
  rig.host.KeyAt(1.0, '2');   // channel 2 quiet from about row 18
  rig.host.KeyAt(6.0, '2');   // and back, in the second pass
  rig.host.KeyAt(8.0, 27);
  Played p = Play(rig, PlayMode::kCurrentPattern, b.Build());
  std::vector<double> ch1;
  for (const auto& s : p.starts)
    if (s.voice == 1) ch1.push_back(s.time);
  ASSERT_GT(ch1.size(), 20u);
  EXPECT_NEAR(ch1[1] - ch1[0], kTick, 0.01);
  bool gap = false;
  for (size_t i = 1; i < ch1.size(); ++i)
    if (ch1[i] - ch1[i - 1] > 4.0) gap = true;
  EXPECT_TRUE(gap) << "muting did not stop the channel's notes";
  EXPECT_GT(ch1.back(), 6.0) << "unmuting did not bring them back";
}

TEST(PlayPartialSong, StartsAtTheSelectedPosition) {
  ModuleBuilder b = ThreeSamples();
  for (int p = 0; p < 3; ++p) b.SetCell(p, 0, 0, kC2, static_cast<uint8_t>(p + 1), 0, 0);
  b.SetSongLength(3).SetOrder(0, 0).SetOrder(1, 1).SetOrder(2, 2);
  SoundRig rig;
  rig.view.currentOrder = 1;
  Played p = Play(rig, PlayMode::kPartialSong, b.Build());
  EXPECT_EQ(p.positions, (std::vector<int>{1, 2}));
  EXPECT_EQ(Addresses(p.starts, 10), (std::vector<uint32_t>{kSample2, kSample3}));
}

TEST(PlayCurrentInstrument, OnlyTheCurrentSamplesNotesStartWhileEveryEffectStillActs) {
  ModuleBuilder b = ThreeSamples();
  b.SetCell(0, 0, 0, kC2, 1, 0xC, 0x20);  // not started, but its volume still set
  b.SetCell(0, 0, 1, kC2, 2, 0, 0);
  b.SetCell(0, 1, 2, kC2, 3, 0xB, 1);     // not started, but the jump to position 1 still made
  b.SetCell(1, 0, 3, kC2, 2, 0, 0);
  b.SetSongLength(2).SetOrder(0, 0).SetOrder(1, 1);
  SoundRig rig;
  rig.view.currentSample = 2;
  Played p = Play(rig, PlayMode::kCurrentInstrument, b.Build());
  ASSERT_EQ(p.starts.size(), 2u);
  EXPECT_EQ(p.starts[0].voice, 1);
  EXPECT_EQ(p.starts[1].voice, 3);
  for (const auto& s : p.starts) EXPECT_EQ(s.address, kSample2);
  EXPECT_EQ(p.positions, (std::vector<int>{0, 1}));
  EXPECT_EQ(rig.WritesTo(0, gusreg::kVolume), (std::vector<uint16_t>{0x8000}));
  // The jump cut position 0 short after row 1: two rows, not 64.
  EXPECT_LT(p.starts[1].time - p.starts[0].time, 5 * kTick);
}

}  // namespace
}  // namespace tw
