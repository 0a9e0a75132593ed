#include "sound/TruePlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "sound/AmigaPeriods.h"
#include "sound/SoundRig.h"
#include "sound/TrackerEffectCases.h"
#include "sound/TrueSampleUpload.h"
#include "support/ModuleBuilder.h"

namespace tw {
namespace {

using test::ModuleBuilder;
using test::SoundRig;

constexpr double kTick = 0.02;  // at 125 BPM
constexpr int kSpeed = 6;

// The card's state of one voice, looked at on every poll (each virtual millisecond).
struct Look {
  double time;
  GusVoiceState voice;
};

struct TrueRun {
  std::vector<Look> looks;
  std::vector<int> positions;
  double start = 0, seconds = 0;
  std::vector<test::VoiceStart> starts;

  // The voice as it stood in the middle of tick k from the start.
  const GusVoiceState& AtTick(int k, double tick = kTick) const {
    const double t = start + (k + 0.5) * tick;
    for (const Look& l : looks)
      if (l.time >= t) return l.voice;
    return looks.back().voice;
  }
  // Ticks from the start of playback to each start on voice 0.
  std::vector<double> StartTicks(int voice = 0, double tick = kTick) const {
    std::vector<double> out;
    for (const auto& s : starts)
      if (s.voice == voice) out.push_back((s.time - start) / tick);
    return out;
  }
};

TrueRun PlayTrue(SoundRig& rig, const std::vector<uint8_t>& module, int voice = 0) {
  rig.Load(module);
  UploadSamplesTrue(rig.tui, rig.gus, rig.cardPort, rig.song, rig.copy, rig.sampleMap);
  TrueRun run;
  rig.host.onPoll = [&](Pc& pc) { run.looks.push_back({pc.clock.Now(), rig.card->Voice(voice)}); };
  rig.pc.bus.StartTrace();
  run.start = rig.clock.Now();
  PlaySongTrue(rig.tui, rig.gus, rig.cardPort, rig.song, rig.view, rig.panes, rig.copy, rig.sampleMap,
               [&](int position) { run.positions.push_back(position); });
  run.seconds = rig.clock.Now() - run.start;
  rig.host.onPoll = nullptr;
  run.starts = rig.Starts();
  // Tick 0 is the first note start (every fixture has one on row 0).
  if (!run.starts.empty()) {
    run.seconds -= run.starts.front().time - run.start;
    run.start = run.starts.front().time;
  }
  return run;
}

// Sample 1: 1000 words looped over its whole length; 2: the same at volume 32.
ModuleBuilder Fixture() {
  ModuleBuilder b;
  b.SetSample(1, "full", 1000, 0, 64, 0, 1000);
  b.SetSample(2, "half", 1000, 0, 32, 0, 1000);
  return b;
}

// The period a card frequency value plays at the true output rate.
double PeriodOf(const GusVoiceState& v) {
  return kPalClock / 2.0 / ((v.frequency >> 1) / 512.0 * kTrueOutputRate);
}
int LevelOf(const GusVoiceState& v) { return v.volume >> 4; }

using test::EffectCase;

class TrueEffects : public ::testing::TestWithParam<EffectCase> {};

// Each tick's period (from the card's frequency value, which carries its
// fraction from tick to tick, so within one step of it) or level (the ramp
// ends on the level's top eight bits, so within 16 steps below it).
TEST_P(TrueEffects, ActTickByTickOnTheCard) {
  const EffectCase& c = GetParam();
  ModuleBuilder b = Fixture();
  c.cells(b);
  SoundRig rig;
  TrueRun run = PlayTrue(rig, b.Build());
  for (size_t k = 0; k < c.expected.size(); ++k) {
    const GusVoiceState& v = run.AtTick(c.firstTick + static_cast<int>(k));
    SCOPED_TRACE("tick " + std::to_string(c.firstTick + static_cast<int>(k)));
    if (c.kind == EffectCase::kPeriods) {
      const double want = TrueFrequencyValue(PeriodRate(c.expected[k])) / 2.0;
      EXPECT_NEAR(v.frequency >> 1, want, 1.0) << "period " << PeriodOf(v) << " for " << c.expected[k];
    } else {
      const int want = TrueLevel(static_cast<int>(c.expected[k]));
      EXPECT_LE(LevelOf(v), want);
      EXPECT_GE(LevelOf(v), want - 15) << "volume " << c.expected[k];
    }
  }
}

constexpr uint16_t kC2 = 428, kC3 = 214;

INSTANTIATE_TEST_SUITE_P(
    Effects, TrueEffects,
    ::testing::ValuesIn(test::WithSharedEffectCases({
        EffectCase{"Arpeggio", [](ModuleBuilder& b) { b.SetCell(0, 0, 0, kC2, 1, 0x0, 0x47); },
                   EffectCase::kPeriods, 0, {428, 339, 285, 428, 339, 285}},
        // B-3 + 1 is the word past the table: the note stays.
        EffectCase{"ArpeggioJustPastB3Stays", [](ModuleBuilder& b) { b.SetCell(0, 0, 0, 113, 1, 0x0, 0x13); },
                   EffectCase::kPeriods, 0, {113, 113, 808}},
        EffectCase{"SlideUp", [](ModuleBuilder& b) { b.SetCell(0, 0, 0, kC2, 1, 0x1, 0x20); },
                   EffectCase::kPeriods, 0, {428, 396, 364, 332, 300, 268, 268}},
        EffectCase{"SlideDown", [](ModuleBuilder& b) { b.SetCell(0, 0, 0, kC3, 1, 0x2, 0x20); },
                   EffectCase::kPeriods, 0, {214, 246, 278, 310, 342, 374}},
        EffectCase{"TonePortamentoGlidesWithoutRestart",
                   [](ModuleBuilder& b) {
                     b.SetCell(0, 0, 0, kC2, 1, 0, 0);
                     b.SetCell(0, 1, 0, kC3, 1, 0x3, 0x40);
                     b.SetCell(0, 2, 0, 0, 0, 0x3, 0x00);  // goes on with its speed
                   },
                   EffectCase::kPeriods, 6, {428, 364, 300, 236, 214, 214, 214}},
        EffectCase{"FineSlidesOnTickZeroOnly",
                   [](ModuleBuilder& b) {
                     b.SetCell(0, 0, 0, kC2, 1, 0xE, 0x1F);
                     b.SetCell(0, 1, 0, 0, 0, 0xE, 0x2A);
                   },
                   EffectCase::kPeriods, 0, {413, 413, 413, 413, 413, 413, 423, 423}},
        EffectCase{"FinetuneOfTheSampleAndE5",
                   [](ModuleBuilder& b) {
                     b.SetSample(3, "ft", 1000, 3, 64, 0, 1000);
                     b.SetCell(0, 0, 0, kC2, 3, 0, 0);
                     b.SetCell(0, 1, 0, kC2, 1, 0xE, 0x5D);  // -3 on a sample of finetune 0
                   },
                   EffectCase::kPeriods, 4,
                   {419, 419, 437.5, 437.5}},  // octave 1's 838 and 875, halved
        EffectCase{"SetVolume", [](ModuleBuilder& b) { b.SetCell(0, 0, 0, kC2, 1, 0xC, 0x14); },
                   EffectCase::kVolumes, 0, {20, 20, 20}},
        EffectCase{"SampleVolumeAndClamp",
                   [](ModuleBuilder& b) {
                     b.SetCell(0, 0, 0, kC2, 2, 0, 0);
                     b.SetCell(0, 1, 0, 0, 0, 0xC, 0x50);
                   },
                   EffectCase::kVolumes, 0, {32, 32, 32, 32, 32, 32, 64}},
        EffectCase{"VolumeSlideUpAndDown",
                   [](ModuleBuilder& b) {
                     b.SetCell(0, 0, 0, kC2, 2, 0xA, 0x40);
                     b.SetCell(0, 1, 0, 0, 0, 0xA, 0x08);
                   },
                   EffectCase::kVolumes, 0, {32, 36, 40, 44, 48, 52, 52, 44, 36, 28, 20, 12}},
        EffectCase{"Tremolo", [](ModuleBuilder& b) { b.SetCell(0, 0, 0, kC2, 2, 0x7, 0x84); },
                   EffectCase::kVolumes, 0, {32, 32, 43, 47, 43, 32}},
        EffectCase{"FineVolumeSlides",
                   [](ModuleBuilder& b) {
                     b.SetCell(0, 0, 0, kC2, 2, 0xE, 0xA8);
                     b.SetCell(0, 1, 0, 0, 0, 0xE, 0xBF);
                   },
                   EffectCase::kVolumes, 0, {40, 40, 40, 40, 40, 40, 25, 25}},
        EffectCase{"NoteCut", [](ModuleBuilder& b) { b.SetCell(0, 0, 0, kC2, 1, 0xE, 0xC2); },
                   EffectCase::kVolumes, 0, {64, 64, 0, 0, 0, 0}},
        EffectCase{"VolumeSlideWithTonePortamento",
                   [](ModuleBuilder& b) {
                     b.SetCell(0, 0, 0, kC2, 2, 0, 0);
                     b.SetCell(0, 1, 0, kC3, 0, 0x3, 0x10);
                     b.SetCell(0, 2, 0, 0, 0, 0x5, 0x04);
                   },
                   EffectCase::kVolumes, 12, {32, 28, 24, 20, 16, 12}}})),
    [](const ::testing::TestParamInfo<EffectCase>& param) { return param.param.name; });

TEST(TruePlayer, TonePortamentoWithVolumeSlideKeepsGliding) {
  ModuleBuilder b = Fixture();
  b.SetCell(0, 0, 0, kC2, 1, 0, 0);
  b.SetCell(0, 1, 0, kC3, 0, 0x3, 0x20);
  b.SetCell(0, 2, 0, 0, 0, 0x5, 0x01);
  SoundRig rig;
  TrueRun run = PlayTrue(rig, b.Build());
  // Row 1 reaches 268 on its last tick; row 2 goes on from there with the same speed.
  EXPECT_NEAR(PeriodOf(run.AtTick(12)), 268, 3);
  EXPECT_NEAR(PeriodOf(run.AtTick(13)), 236, 3);
  EXPECT_EQ(run.StartTicks().size(), 1u);  // neither row restarts the note
}

// Sample 1 a sine, 2 a square, both one looped 32-byte cycle; 3 is empty.
ModuleBuilder SwapFixture() {
  const std::vector<uint8_t> sine = test::SineCycle(32, 100), square = test::SquareCycle(32, 100);
  ModuleBuilder b;
  b.SetSample(1, "sine", 16, 0, 64, 0, 16, sine);
  b.SetSample(2, "square", 16, 0, 32, 0, 16, square);
  b.SetCell(0, 0, 0, kC2, 1, 0, 0);
  return b;
}

// A sample number alone: the new sample's volume at once, its data from where
// the playing one's loop ends (a 32-byte cycle at C-2 lasts 3.9 ms), then
// its own loop; an empty sample silences the voice there; a note then
// starts as ever, and the sample already playing is no swap.
TEST(TruePlayer, ASampleNumberAloneSwapsTheSampleAtTheLoopsEnd) {
  ModuleBuilder b = SwapFixture();
  b.SetCell(0, 8, 0, 0, 2, 0, 0);
  b.SetCell(0, 12, 0, 0, 2, 0, 0);
  b.SetCell(0, 16, 0, 0, 3, 0, 0);
  b.SetCell(0, 20, 0, kC2, 1, 0, 0);
  b.SetCell(0, 21, 0, 0, 1, 0, 0);
  b.SetSongLength(1);
  SoundRig rig;
  TrueRun run = PlayTrue(rig, b.Build());
  const double row = kSpeed * kTick, cycle = 32 / PeriodRate(kC2);
  const std::vector<test::VoiceStart> starts = rig.StartsOn(0);
  ASSERT_EQ(starts.size(), 3u);
  const uint32_t square = rig.sampleMap[2];
  EXPECT_EQ(starts[1].loopStart, square);
  EXPECT_EQ(starts[1].end, square + 32);
  EXPECT_EQ(starts[1].mode & 0x08, 0x08);
  EXPECT_GE(starts[1].address, square);
  EXPECT_LE(starts[1].address, square + 1) << "starts where the sine's cycle ended";
  const double at = starts[1].time - run.start;
  EXPECT_GT(at, 8 * row);
  EXPECT_LE(at, 8 * row + cycle + 0.0001);
  // The sine's position then was its loop's end: it runs whole cycles from its start.
  const double cycles = at / cycle;
  EXPECT_NEAR(cycles, std::round(cycles), 0.02) << cycles;
  // The volume of the square's sample from row 8 on, not from the swap.
  EXPECT_NEAR(LevelOf(run.AtTick(8 * kSpeed)), TrueLevel(32), 16);
  // The empty sample: stopped within a cycle of row 16, not started.
  bool stopped = false;
  for (const Look& l : run.looks)
    if (l.time - run.start > 16 * row + cycle + 0.001 && l.time - run.start < 20 * row)
      stopped = stopped || !l.voice.Running();
  EXPECT_TRUE(stopped);
  EXPECT_NEAR(starts[2].time - run.start, 20 * row, 0.001);
  EXPECT_EQ(starts[2].loopStart, rig.sampleMap[1]);
}

// The card's frequency register during a note: a pitch between two card
// steps alternates between them, so that on average it is the exact pitch; a
// pitch on a step (period 290 is 141.998 steps, 0.03 cents off) is written
// once and held.
TEST(TruePlayer, APitchBetweenCardStepsAlternatesAndOneOnAStepIsHeld) {
  ModuleBuilder b = Fixture();
  b.SetCell(0, 0, 0, 290, 1, 0, 0);
  b.SetCell(0, 8, 0, kC2, 1, 0, 0);
  b.SetCell(0, 16, 0, 0, 0, 0xF, 0x00);
  b.SetSongLength(1);
  SoundRig rig;
  TrueRun run = PlayTrue(rig, b.Build());
  const double row = kSpeed * kTick;
  struct Step {
    double time;
    int increment;
  };
  std::vector<Step> steps;
  for (const test::RegisterWrite& w : rig.Writes())
    if (w.voice == 0 && w.reg == gusreg::kFrequency) steps.push_back({w.time - run.start, w.value >> 1});
  // The time-weighted mean of the increment over [from, to), and the values it took.
  auto during = [&](double from, double to, std::vector<int>& values) {
    double sum = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
      const double a = std::max(steps[i].time, from);
      const double e = std::min(i + 1 < steps.size() ? steps[i + 1].time : to, to);
      if (e <= a) continue;
      sum += steps[i].increment * (e - a);
      if (std::find(values.begin(), values.end(), steps[i].increment) == values.end())
        values.push_back(steps[i].increment);
    }
    return sum / (to - from);
  };
  std::vector<int> held, alternating;
  EXPECT_DOUBLE_EQ(during(0.001, 8 * row, held), 142.0);
  EXPECT_EQ(held, std::vector<int>{142});
  const double exact = TrueFrequencyValue(PeriodRate(kC2)) / 2.0;
  EXPECT_NEAR(during(8 * row + 0.02, 16 * row, alternating), exact, 0.005);
  std::sort(alternating.begin(), alternating.end());
  EXPECT_EQ(alternating, (std::vector<int>{96, 97}));
}

// Live, the thread wakes only every 2 ms or so: the steps of the moments in
// between are written on waking, so the pitch alternates as quickly as in a
// render (its sidebands as weak) and keeps to the exact pitch.
TEST(TruePlayer, LiveThePitchAlternatesAsOftenAsInARender) {
  ModuleBuilder b = Fixture();
  b.SetCell(0, 0, 0, kC2, 1, 0, 0);
  b.SetCell(0, 8, 0, 0, 0, 0xF, 0x00);
  b.SetSongLength(1);
  auto alternations = [&](bool live, std::vector<int>& values) {
    SoundRig rig;
    rig.clock.live = live;
    PlayTrue(rig, b.Build());
    int n = 0;
    for (uint16_t v : rig.WritesTo(0, gusreg::kFrequency)) {
      ++n;
      if (std::find(values.begin(), values.end(), v >> 1) == values.end()) values.push_back(v >> 1);
    }
    return n;
  };
  std::vector<int> rendered, heard;
  const int inRender = alternations(false, rendered), live = alternations(true, heard);
  // Eight rows of 0.12 s: the rig's host polls every 1 ms, and the last
  // 2 ms before each tick go in steps of 0.1 ms; live, every 0.1 ms is a
  // step, however the thread wakes.
  EXPECT_GT(inRender, 400);
  EXPECT_GT(live, 3 * inRender);
  std::sort(heard.begin(), heard.end());
  EXPECT_EQ(heard, (std::vector<int>{96, 97}));
}

// Row lengths: speed from F01..F1F, tempo from F20..FFF, ticks of 2.5 / BPM seconds.
TEST(TruePlayer, SpeedAndTempoSetTheRowLengths) {
  ModuleBuilder b = Fixture();
  for (int r = 0; r < 6; ++r) b.SetCell(0, r, 0, kC2, 1, 0, 0);
  b.SetCell(0, 1, 1, 0, 0, 0xF, 0x03);
  b.SetCell(0, 2, 1, 0, 0, 0xF, 0x96);  // 150 BPM
  b.SetCell(0, 3, 1, 0, 0, 0xF, 0x7D);  // 125 BPM again
  b.SetCell(0, 4, 1, 0, 0, 0xF, 0x1F);
  SoundRig rig;
  TrueRun run = PlayTrue(rig, b.Build());
  std::vector<double> t = run.StartTicks(0, 1.0);
  ASSERT_EQ(t.size(), 6u);
  const double rows[] = {6 * 0.02, 3 * 0.02, 3 * 2.5 / 150, 3 * 0.02, 31 * 0.02};
  for (size_t r = 0; r < 5; ++r) EXPECT_NEAR(t[r + 1] - t[r], rows[r], 0.0005) << "row " << r;
  EXPECT_NEAR(t[0], 0, 0.0005);
}

TEST(TruePlayer, JumpsBreaksAndLoopsFollowTheTrackerRules) {
  struct Case {
    std::string name;
    std::function<void(ModuleBuilder&)> cells;
    std::vector<int> positions;
    double rows;  // rows played in all
  };
  const Case cases[] = {
      {"B02 in row 10 skips to position 2", [](ModuleBuilder& b) { b.SetCell(0, 10, 3, 0, 0, 0xB, 2); }, {0, 2},
       11 + 64},
      {"D12 breaks to row 12 of the next",
       [](ModuleBuilder& b) { b.SetCell(0, 5, 2, 0, 0, 0xD, 0x12); }, {0, 1, 2}, 6 + 52 + 64},
      {"B02 with D05 in one row", [](ModuleBuilder& b) {
         b.SetCell(0, 0, 0, 0, 0, 0xB, 2);
         b.SetCell(0, 0, 1, 0, 0, 0xD, 0x05);
       }, {0, 2}, 1 + 59},
      {"BFE with DFA in one row ends the song", [](ModuleBuilder& b) {
         b.SetCell(0, 4, 2, 0, 0, 0xD, 0xFA);
         b.SetCell(0, 4, 3, 0, 0, 0xB, 0xFE);
       }, {0}, 5},
      {"A jump back to a played row ends the song", [](ModuleBuilder& b) { b.SetCell(1, 63, 0, 0, 0, 0xB, 0); },
       {0, 1}, 128},
      {"E62 plays rows 1-2 three times", [](ModuleBuilder& b) {
         b.SetCell(0, 1, 0, 0, 0, 0xE, 0x60);
         b.SetCell(0, 2, 0, 0, 0, 0xE, 0x62);
       }, {0, 1, 2}, 64 * 3 + 4},
      {"EE2 holds its row three times", [](ModuleBuilder& b) { b.SetCell(0, 7, 0, 0, 0, 0xE, 0xE2); }, {0, 1, 2},
       64 * 3 + 2},
      {"F00 stops after its first tick", [](ModuleBuilder& b) { b.SetCell(1, 3, 1, 0, 0, 0xF, 0x00); }, {0, 1},
       64 + 3 + 1.0 / 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModuleBuilder b = Fixture();
    b.SetSongLength(3).SetOrder(0, 0).SetOrder(1, 1).SetOrder(2, 2);
    b.SetCell(0, 0, 0, kC2, 1, 0, 0);
    b.SetCell(2, 63, 0, 0, 0, 0, 0);
    c.cells(b);
    SoundRig rig;
    TrueRun run = PlayTrue(rig, b.Build());
    EXPECT_EQ(run.positions, c.positions);
    EXPECT_NEAR(run.seconds / (kSpeed * kTick), c.rows, 0.05);
  }
}

TEST(TruePlayer, RetriggerAndNoteDelayStartOnTheirTicks) {
  struct Case {
    uint8_t param;
    std::vector<double> ticks;
  };
  const Case cases[] = {{0x93, {0, 3}}, {0x92, {0, 2, 4}}, {0xD3, {3}}, {0xD7, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "E" << std::hex << int(c.param));
    ModuleBuilder b = Fixture();
    b.SetCell(0, 0, 0, kC2, 1, 0xE, c.param);
    b.SetCell(0, 0, 3, kC2, 1, 0, 0);  // tick 0
    SoundRig rig;
    TrueRun run = PlayTrue(rig, b.Build());
    std::vector<double> t = run.StartTicks();
    ASSERT_EQ(t.size(), c.ticks.size());
    for (size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(t[i], c.ticks[i], 0.01);
  }
}

TEST(TruePlayer, SamplesLoopAsTheFormatSaysAndOffsetsStartInside) {
  ModuleBuilder b;
  b.SetSample(1, "loop from 0", 100, 0, 64, 0, 50);
  b.SetSample(2, "once", 100, 0, 64, 0, 1);
  b.SetSample(3, "loop past end", 100, 0, 64, 80, 40);
  b.SetCell(0, 0, 0, kC2, 1, 0, 0);
  b.SetCell(0, 0, 1, kC2, 2, 0x9, 0x00);
  b.SetCell(0, 0, 2, kC2, 3, 0, 0);
  b.SetCell(0, 1, 1, kC2, 2, 0x9, 0x01);   // 256 bytes in: past the end of 200, silent
  b.SetCell(0, 2, 2, kC2, 3, 0x9, 0x01);   // past the end, so in the loop
  SoundRig rig;
  TrueRun run = PlayTrue(rig, b.Build());
  const SampleMap& m = rig.sampleMap;
  auto s0 = rig.StartsOn(0), s1 = rig.StartsOn(1), s2 = rig.StartsOn(2);
  ASSERT_EQ(s0.size(), 1u);
  EXPECT_EQ(s0[0].mode & 0x08, 0x08);
  EXPECT_EQ(s0[0].loopStart, m[1]);
  EXPECT_EQ(s0[0].end, m[1] + 100);
  ASSERT_EQ(s1.size(), 1u);
  EXPECT_EQ(s1[0].mode & 0x08, 0);
  EXPECT_EQ(s1[0].end, m[2] + 200);
  ASSERT_EQ(s2.size(), 2u);
  EXPECT_EQ(s2[0].loopStart, m[3] + 160);
  EXPECT_EQ(s2[0].end, m[3] + 200);  // the loop is cut at the sample's end
  EXPECT_EQ(s2[1].address, m[3] + 160);
  // The byte after each loop repeats its first, where the card's interpolation reads at the wrap.
  EXPECT_EQ(rig.card->Memory(m[1] + 100), rig.card->Memory(m[1]));
  EXPECT_EQ(rig.card->Memory(m[3] + 200), rig.card->Memory(m[3] + 160));
}

TEST(TruePlayer, LargeSamplesLoadWhileMemoryLasts) {
  ModuleBuilder b;
  b.SetSample(1, "big", 40000, 0, 64, 0, 1);     // 80000 bytes: beyond the other upload's limit
  b.SetSample(2, "bigger", 65535, 0, 64, 0, 1);  // up to 211103
  b.SetSample(3, "too much", 40000, 0, 64, 0, 1);  // past a 256K card
  b.SetSample(4, "small", 100, 0, 64, 0, 1);
  SoundRig rig(true, 256);
  rig.host.KeyAt(0, ' ');  // answers the message
  rig.Load(b.Build());
  bool told = false;
  rig.host.onPoll = [&](Pc&) {
    for (int row = 1; row <= 50; ++row) told = told || rig.Text(row).find("Sample 3 loo large.  Not loaded.") != std::string::npos;
  };
  UploadSamplesTrue(rig.tui, rig.gus, rig.cardPort, rig.song, rig.copy, rig.sampleMap);
  EXPECT_TRUE(told);
  EXPECT_EQ(rig.sampleMap[1], 0u);
  EXPECT_EQ(rig.sampleMap[2], 80032u);  // one byte past the first sample, aligned
  EXPECT_EQ(rig.sampleMap[3], kSampleNotLoaded);
  EXPECT_EQ(rig.sampleMap[4], 211104u);
  const std::vector<uint8_t> second = ModuleBuilder::DefaultSampleData(2, 65535);
  EXPECT_EQ(rig.card->Memory(80032 + 131069), second[131069]);
}

TEST(TruePlayer, ChannelsSitLeftRightRightLeftAndKeysActAsInTheSongPlayer) {
  ModuleBuilder b = Fixture();
  for (int c = 0; c < 4; ++c) b.SetCell(0, 0, c, kC2, 1, 0, 0);
  for (int r = 10; r < 64; ++r) b.SetCell(0, r, 1, kC2, 1, 0, 0);
  SoundRig rig;
  rig.host.KeyAt(0.5, '2');
  rig.host.KeyAt(2.0, 27);
  TrueRun run = PlayTrue(rig, b.Build(), 1);
  std::vector<int> pans;
  for (int c = 0; c < 4; ++c) pans.push_back(rig.card->Voice(c).pan);
  EXPECT_LT(pans[0], 7);
  EXPECT_GT(pans[1], 8);
  EXPECT_EQ(pans[1], pans[2]);
  EXPECT_EQ(pans[0], pans[3]);
  EXPECT_EQ(pans[0] + pans[1], 15);
  // Channel 2 is silenced at 0.5 s: no starts after; Escape ends at 2 s and stops the voices.
  for (const auto& s : rig.StartsOn(1)) EXPECT_LT(s.time - run.start, 0.5);
  // ... and its sounding note falls silent with it, not only the notes after.
  EXPECT_GT(run.AtTick(10).volume >> 4, 0);
  for (double t : {0.7, 1.0, 1.5, 1.9}) EXPECT_EQ(run.AtTick(static_cast<int>(t / kTick)).volume >> 4, 0) << t;
  EXPECT_NEAR(run.seconds, 2.0, 0.03);
  for (int c = 0; c < 4; ++c) EXPECT_FALSE(rig.card->Voice(c).Running());
}

TEST(TruePlayer, NoteStartsAndLevelChangesAreRamped) {
  ModuleBuilder b = Fixture();
  b.SetCell(0, 0, 0, kC2, 1, 0, 0);
  b.SetCell(0, 1, 0, 0, 0, 0xC, 0x00);
  SoundRig rig;
  TrueRun run = PlayTrue(rig, b.Build());
  // The note starts 24 dB down and ramps up to the top bits of 4095; C00 ramps down to 0.
  uint16_t before = 0;
  for (const test::RegisterWrite& w : rig.Writes()) {
    if (w.voice != 0) continue;
    if (w.reg == gusreg::kVolume) before = w.value;
    if (w.reg == gusreg::kControl && (w.value & 3) == 0) break;
  }
  EXPECT_EQ(before >> 4, 4095 - 1024);
  EXPECT_EQ(rig.WritesTo(0, gusreg::kRampEnd).front(), 4095 >> 4);
  std::vector<uint16_t> ramps = rig.WritesTo(0, gusreg::kRampControl);
  ASSERT_EQ(ramps.size(), 2u);
  EXPECT_EQ(ramps[0], 0x00);  // up, running
  EXPECT_EQ(ramps[1], 0x40);  // down, running
  EXPECT_EQ(LevelOf(run.AtTick(3)), 4095);  // the exact level follows the ramp
  EXPECT_EQ(LevelOf(run.AtTick(8)), 0);
}

TEST(TruePlayer, WithoutACardOnlyBeeps) {
  SoundRig rig(false);
  rig.Load(Fixture().Build());
  PlaySongTrue(rig.tui, rig.gus, rig.cardPort, rig.song, rig.view, rig.panes, rig.copy, rig.sampleMap);
  EXPECT_EQ(rig.RefusalBeeps(), 1);
}

TEST(TrueLevelCurve, FollowsTwentyLogTenOfTheVolume) {
  // 4095 at full volume and 256 steps a doubling (6.02 dB).
  const std::pair<int, int> cases[] = {{64, 4095}, {32, 3839}, {16, 3583}, {48, 3989}, {1, 2559}, {0, 0}, {99, 4095}};
  for (auto [volume, level] : cases) EXPECT_EQ(TrueLevel(volume), level) << volume;
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// Play Current Sample under True Playback: C-2 with the sample's finetune and
// volume, looped as the module defines it, in the middle.
TEST(TruePreview, PlaysTheSampleAtC2WithItsOwnVolumeAndLoop) {
  test::ModuleBuilder b;
  b.SetSample(1, "loop from 0", 100, 5, 32, 0, 50);
  b.SetSample(2, "once", 100, 0, 64, 0, 1);
  test::SoundRig rig;
  rig.Load(b.Build());
  UploadSamplesTrue(rig.tui, rig.gus, rig.cardPort, rig.song, rig.copy, rig.sampleMap);
  struct Case {
    int16_t sample;
    bool looped;
    double period;
    int level;
  };
  for (const Case& c : {Case{1, true, 413, TrueLevel(32)}, Case{2, false, 428, 4095}}) {
    SCOPED_TRACE(c.sample);
    rig.pc.bus.StartTrace();
    PreviewSampleTrue(rig.pc, rig.gus, rig.cardPort, rig.song, rig.sampleMap, c.sample);
    auto starts = rig.StartsOn(0);
    ASSERT_EQ(starts.size(), 1u);
    const uint32_t a = rig.sampleMap[static_cast<size_t>(c.sample)];
    EXPECT_EQ((starts[0].mode & 0x08) != 0, c.looped);
    EXPECT_EQ(starts[0].address, a);
    EXPECT_EQ(starts[0].end, a + (c.looped ? 100u : 200u));
    const GusVoiceState v = rig.card->Voice(0);
    EXPECT_EQ(v.volume >> 4, c.level);
    EXPECT_EQ(v.pan, 7);
    EXPECT_NEAR(v.frequency >> 1, TrueFrequencyValue(PeriodRate(c.period)) / 2, 0.5);
  }
}

}  // namespace
}  // namespace tw
