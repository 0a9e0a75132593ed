// True playback's other modes on the card's register trace in virtual time:
// the current pattern over and over, the song from the selected position, and
// the song with only the current sample's notes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "sound/AmigaPeriods.h"
#include "sound/SoundRig.h"
#include "sound/TruePlayer.h"
#include "sound/TrueSampleUpload.h"
#include "support/ModuleBuilder.h"

namespace tw {
namespace {

using test::ModuleBuilder;
using test::SoundRig;

constexpr double kRow = 6 * 0.02;  // speed 6 at 125 BPM
constexpr uint16_t kC2 = 428, kC3 = 214;

// Samples 1-3: 1000 words looped over their whole length, the third at volume 32.
ModuleBuilder ThreeSamples() {
  ModuleBuilder b;
  b.SetSample(1, "one", 1000, 0, 64, 0, 1000);
  b.SetSample(2, "two", 1000, 0, 64, 0, 1000);
  b.SetSample(3, "three", 1000, 0, 32, 0, 1000);
  return b;
}

struct Start {
  double row;  // rows from the first start
  int voice;
  int sample;
  bool operator==(const Start&) const = default;
};

void PrintTo(const Start& s, std::ostream* os) {
  *os << "{row " << s.row << ", voice " << s.voice << ", sample " << s.sample << "}";
}

struct Played {
  std::vector<Start> starts;
  std::vector<int> positions;
};

Played PlayTrueMode(SoundRig& rig, PlayMode mode, const std::vector<uint8_t>& module) {
  rig.Load(module);
  UploadSamplesTrue(rig.tui, rig.gus, rig.cardPort, rig.song, rig.copy, rig.sampleMap);
  rig.pc.bus.StartTrace();
  Played p;
  PlaySongTrueInMode(mode, rig.tui, rig.gus, rig.cardPort, rig.song, rig.view, rig.panes, rig.copy, rig.sampleMap,
                     [&](int position) { p.positions.push_back(position); });
  const std::vector<test::VoiceStart> starts = rig.Starts();
  for (const test::VoiceStart& s : starts) {
    int sample = 0;
    for (int k = 1; k <= 3; ++k)
      if (s.address == rig.sampleMap[static_cast<size_t>(k)]) sample = k;
    // Rows rounded to hundredths, so that the table can name them exactly.
    const double row = std::round((s.time - starts.front().time) / kRow * 100) / 100;
    p.starts.push_back({row, s.voice, sample});
  }
  for (int v = 0; v < 4; ++v) EXPECT_FALSE(rig.card->Voice(v).Running()) << v;
  return p;
}

struct ModeCase {
  std::string name;
  PlayMode mode;
  int16_t order, pattern, sample;  // the view's selection
  std::function<void(ModuleBuilder&)> cells;
  std::vector<Start> starts;  // with Escape pressed: the first of them
  std::vector<int> positions;
};

// Pattern 1 in the pane: sample 1 on row 0, 2 on row 10, 3 on row 20, all on
// channel 1. Position 0 plays pattern 0, whose note on channel 4 must never
// sound in the pattern's own mode.
void PaneAndSequence(ModuleBuilder& b) {
  b.SetCell(0, 0, 3, kC2, 3, 0, 0);
  b.SetCell(1, 0, 0, kC2, 1, 0, 0).SetCell(1, 10, 0, kC2, 2, 0, 0).SetCell(1, 20, 0, kC2, 3, 0, 0);
  b.SetSongLength(2).SetOrder(0, 0).SetOrder(1, 1);
}

// Patterns 0-2 at positions 0-2, with sample 1, 2, 3 on row 0 of channel 1.
void ThreePositions(ModuleBuilder& b) {
  for (int p = 0; p < 3; ++p) b.SetCell(p, 0, 0, kC2, static_cast<uint8_t>(p + 1), 0, 0);
  b.SetSongLength(3).SetOrder(0, 0).SetOrder(1, 1).SetOrder(2, 2);
}

class TrueModes : public ::testing::TestWithParam<ModeCase> {};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

TEST_P(TrueModes, PlayAsTheSongPlayersModesDo) {
  const ModeCase& c = GetParam();
  ModuleBuilder b = ThreeSamples();
  c.cells(b);
  SoundRig rig;
  rig.view.currentOrder = c.order;
  rig.view.currentPattern = c.pattern;
  rig.view.currentSample = c.sample;
  const bool pattern = c.mode == PlayMode::kCurrentPattern;
  if (pattern) rig.host.KeyAt(16.0, 27);  // about 133 rows
  Played p = PlayTrueMode(rig, c.mode, b.Build());
  if (pattern) {
    ASSERT_GE(p.starts.size(), c.starts.size());
    p.starts.resize(c.starts.size());
  }
  EXPECT_EQ(p.starts, c.starts);
  EXPECT_EQ(p.positions, c.positions);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, TrueModes,
    ::testing::Values(
        ModeCase{"PatternEndLeadsBackToRow0", PlayMode::kCurrentPattern, 0, 1, 1, PaneAndSequence,
                 {{0, 0, 1}, {10, 0, 2}, {20, 0, 3}, {64, 0, 1}, {74, 0, 2}, {84, 0, 3}, {128, 0, 1}}, {}},
        ModeCase{"PositionJumpStartsThePatternAgain", PlayMode::kCurrentPattern, 0, 1, 1,
                 [](ModuleBuilder& b) {
                   PaneAndSequence(b);
                   b.SetCell(1, 25, 2, 0, 0, 0xB, 0x00);  // the song would go on with pattern 0
                 },
                 {{0, 0, 1}, {10, 0, 2}, {20, 0, 3}, {26, 0, 1}, {36, 0, 2}, {46, 0, 3}, {52, 0, 1}}, {}},
        ModeCase{"BreakGoesOnAtItsDecimalRow", PlayMode::kCurrentPattern, 0, 1, 1,
                 [](ModuleBuilder& b) {
                   PaneAndSequence(b);
                   b.SetCell(1, 25, 2, 0, 0, 0xD, 0x10);  // row 10, not 16
                 },
                 {{0, 0, 1}, {10, 0, 2}, {20, 0, 3}, {26, 0, 2}, {36, 0, 3}, {42, 0, 2}, {52, 0, 3}}, {}},
        ModeCase{"BreakPastTheEndGoesOnAtRow0", PlayMode::kCurrentPattern, 0, 1, 1,
                 [](ModuleBuilder& b) {
                   PaneAndSequence(b);
                   b.SetCell(1, 25, 2, 0, 0, 0xD, 0x64);
                 },
                 {{0, 0, 1}, {10, 0, 2}, {20, 0, 3}, {26, 0, 1}, {36, 0, 2}}, {}},
        ModeCase{"PatternLoopRepeatsInEveryPass", PlayMode::kCurrentPattern, 0, 1, 1,
                 [](ModuleBuilder& b) {
                   PaneAndSequence(b);
                   b.SetCell(1, 10, 2, 0, 0, 0xE, 0x60);
                   b.SetCell(1, 20, 2, 0, 0, 0xE, 0x62);  // rows 10-20 three times
                 },
                 {{0, 0, 1}, {10, 0, 2}, {20, 0, 3}, {21, 0, 2}, {31, 0, 3}, {32, 0, 2}, {42, 0, 3},
                  {86, 0, 1}, {96, 0, 2}, {106, 0, 3}, {107, 0, 2}},
                 {}},
        ModeCase{"PatternDelayHoldsItsRow", PlayMode::kCurrentPattern, 0, 1, 1,
                 [](ModuleBuilder& b) {
                   PaneAndSequence(b);
                   b.SetCell(1, 5, 2, 0, 0, 0xE, 0xE2);  // row 5 three times as long
                 },
                 {{0, 0, 1}, {12, 0, 2}, {22, 0, 3}, {66, 0, 1}, {78, 0, 2}}, {}},
        ModeCase{"PartialSongStartsAtTheSelectedPosition", PlayMode::kPartialSong, 1, 0, 1, ThreePositions,
                 {{0, 0, 2}, {64, 0, 3}}, {1, 2}},
        ModeCase{"PartialSongStillJumpsBackToEarlierPositions", PlayMode::kPartialSong, 1, 0, 1,
                 [](ModuleBuilder& b) {
                   ThreePositions(b);
                   b.SetCell(2, 63, 3, 0, 0, 0xB, 0x00);  // ends when it comes back to position 1
                 },
                 {{0, 0, 2}, {64, 0, 3}, {128, 0, 1}}, {1, 2, 0}},
        ModeCase{"PartialSongPastTheEndPlaysNothing", PlayMode::kPartialSong, 3, 0, 1, ThreePositions, {}, {}},
        ModeCase{"CurrentInstrumentStartsOnlyItsNotes", PlayMode::kCurrentInstrument, 0, 0, 2,
                 [](ModuleBuilder& b) {
                   b.SetCell(0, 0, 0, kC2, 2, 0, 0);
                   b.SetCell(0, 0, 1, kC2, 1, 0, 0);
                   b.SetCell(0, 1, 2, kC2, 3, 0xB, 0x01);  // skipped, but the jump is made
                   b.SetCell(1, 0, 0, kC3, 0, 0, 0);       // no sample named: channel 1's sample 2
                   b.SetCell(1, 0, 3, kC2, 2, 0, 0);
                   b.SetCell(1, 1, 1, kC2, 0, 0, 0);  // channel 2 has no sample of its own
                   b.SetSongLength(2).SetOrder(0, 0).SetOrder(1, 1);
                 },
                 {{0, 0, 2}, {2, 0, 2}, {2, 3, 2}}, {0, 1}}),
    [](const ::testing::TestParamInfo<ModeCase>& param) { return param.param.name; });

// Another sample's note on the current sample's channel is skipped whole: the
// note playing goes on at its own pitch, while the cell's effect still acts on it.
TEST(TrueCurrentInstrument, ASkippedNoteLeavesTheNotePlayingToItsEffect) {
  ModuleBuilder b = ThreeSamples();
  b.SetCell(0, 0, 0, kC2, 2, 0, 0);
  b.SetCell(0, 1, 0, kC3, 1, 0xC, 0x10);
  SoundRig rig;
  rig.view.currentSample = 2;
  rig.Load(b.Build());
  UploadSamplesTrue(rig.tui, rig.gus, rig.cardPort, rig.song, rig.copy, rig.sampleMap);
  rig.pc.bus.StartTrace();
  std::vector<std::pair<double, GusVoiceState>> looks;
  rig.host.onPoll = [&](Pc& pc) { looks.push_back({pc.clock.Now(), rig.card->Voice(0)}); };
  PlaySongTrueInMode(PlayMode::kCurrentInstrument, rig.tui, rig.gus, rig.cardPort, rig.song, rig.view, rig.panes,
                     rig.copy, rig.sampleMap);
  rig.host.onPoll = nullptr;
  const auto starts = rig.Starts();
  ASSERT_EQ(starts.size(), 1u);
  const double inRow1 = starts[0].time + 1.5 * kRow;
  const GusVoiceState* v = nullptr;
  for (const auto& [time, state] : looks)
    if (!v && time >= inRow1) v = &state;
  ASSERT_NE(v, nullptr);
  EXPECT_NEAR(v->frequency >> 1, TrueFrequencyValue(PeriodRate(kC2)) / 2.0, 1.0);
  EXPECT_LE(v->volume >> 4, TrueLevel(16));
  EXPECT_GE(v->volume >> 4, TrueLevel(16) - 15);
}

}  // namespace
}  // namespace tw
