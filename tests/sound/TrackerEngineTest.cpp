#include "sound/TrackerEngine.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "sound/AmigaPeriods.h"
#include "sound/SoundRig.h"
#include "sound/TrackerEffectCases.h"
#include "support/ModuleBuilder.h"

// The tracker engine on its own: no card, no clock, only what each tick asks
// of each channel's voice and where the song goes.
namespace tw {
namespace {

using test::ModuleBuilder;

constexpr uint16_t kC2 = 428, kC3 = 214;
constexpr int kSpeed = 6;

// Sample 1: 1000 words looped, volume 64; 2: volume 32, finetune 0; 3: finetune +3.
ModuleBuilder Fixture() {
  ModuleBuilder b;
  b.SetSample(1, "full", 1000, 0, 64, 0, 1000);
  b.SetSample(2, "half", 1000, 0, 32, 0, 1000);
  b.SetSample(3, "fine", 1000, 3, 48, 0, 1000);
  return b;
}

struct EngineTick {
  TrackerPlace place;
  std::vector<VoiceState> voices;
  int speed = 0, tempo = 0;
};

struct EngineRun {
  std::vector<EngineTick> ticks;
  bool ended = false;  // Advance said so (not the tick limit)

  // (position, row) of every row played, in order.
  std::vector<std::pair<int, int>> Rows() const {
    std::vector<std::pair<int, int>> out;
    for (const EngineTick& t : ticks)
      if (t.place.rowStarts) out.emplace_back(t.place.position, t.place.row);
    return out;
  }
  std::vector<int> StartTicks(int channel = 0) const {
    std::vector<int> out;
    for (size_t k = 0; k < ticks.size(); ++k)
      if (ticks[k].voices[static_cast<size_t>(channel)].starts) out.push_back(static_cast<int>(k));
    return out;
  }
};

// Loads the module without a card and plays it on the engine tick by tick.
EngineRun PlayEngine(const ModuleBuilder& b, const std::function<void(TrackerEngine&)>& start = {},
              size_t tickLimit = 64 * 3 * 32 * 4) {
  test::SoundRig rig(false);
  rig.Load(b.Build());
  TrackerEngine engine(rig.song, [&rig](int16_t p) { return ReadPattern(rig.copy, rig.song.layout, p); });
  if (start)
    start(engine);
  else
    engine.StartSong(0);
  EngineRun run;
  if (!engine.Place().rowStarts) {
    run.ended = true;
    return run;
  }
  while (run.ticks.size() < tickLimit) {
    EngineTick t;
    t.place = engine.Place();
    engine.PlayTick();
    t.voices.assign(engine.Voices().begin(), engine.Voices().end());
    t.speed = engine.Speed();
    t.tempo = engine.Tempo();
    run.ticks.push_back(std::move(t));
    if (!engine.Advance()) {
      run.ended = true;
      break;
    }
  }
  return run;
}

// Each tick's period or volume from firstTick on, exactly.
using test::EffectCase;

class EngineHears : public ::testing::TestWithParam<EffectCase> {};

TEST_P(EngineHears, EachTickAsTheTrackerDoes) {
  const EffectCase& c = GetParam();
  ModuleBuilder b = Fixture();
  c.cells(b);
  const EngineRun run = PlayEngine(b);
  ASSERT_GE(run.ticks.size(), static_cast<size_t>(c.firstTick) + c.expected.size());
  for (size_t k = 0; k < c.expected.size(); ++k) {
    const VoiceState& v = run.ticks[static_cast<size_t>(c.firstTick) + k].voices[0];
    SCOPED_TRACE("tick " + std::to_string(static_cast<size_t>(c.firstTick) + k));
    if (c.kind == EffectCase::kPeriods)
      EXPECT_DOUBLE_EQ(v.period, c.expected[k]);
    else
      EXPECT_EQ(v.volume, static_cast<int>(c.expected[k]));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Effects, EngineHears,
    ::testing::ValuesIn(test::WithSharedEffectCases({
        EffectCase{"ArpeggioJustPastB3Stays", [](ModuleBuilder& b) { b.SetCell(0, 0, 0, 113, 1, 0x0, 0x13); },
                  EffectCase::kPeriods, 0, {113, 113, 808, 113}},
        EffectCase{"SampleFinetuneThenE5",
                  [](ModuleBuilder& b) {
                    b.SetCell(0, 0, 0, kC2, 3, 0, 0);
                    b.SetCell(0, 1, 0, kC2, 1, 0xE, 0x5D);
                  },
                  EffectCase::kPeriods, 5, {419, 437.5}},
        EffectCase{"TremoloAddsToTheVolume", [](ModuleBuilder& b) { b.SetCell(0, 0, 0, kC2, 2, 0x7, 0x84); },
                  EffectCase::kVolumes, 0, {32, 32, 43, 47, 43, 32}},
        EffectCase{"VolumeSlidesClampAtBothEnds",
                  [](ModuleBuilder& b) {
                    b.SetCell(0, 0, 0, kC2, 2, 0xA, 0xF0);
                    b.SetCell(0, 1, 0, 0, 0, 0xA, 0x0F);
                  },
                  EffectCase::kVolumes, 0, {32, 47, 62, 64, 64, 64, 64, 49, 34, 19, 4, 0}},
        EffectCase{"NoteCutOnItsTick", [](ModuleBuilder& b) { b.SetCell(0, 0, 0, kC2, 1, 0xE, 0xC2); },
                  EffectCase::kVolumes, 0, {64, 64, 0, 0}}})),
    [](const ::testing::TestParamInfo<EffectCase>& param) { return param.param.name; });

// A note starts at the volume its sample gives; a volume effect of the same
// cell is heard from the end of that tick on, so the card can ramp to it.
TEST(TrackerEngine, ANoteStartsAtItsSamplesVolumeAndOffset) {
  ModuleBuilder b = Fixture();
  b.SetCell(0, 0, 0, kC2, 2, 0xC, 0x10);
  b.SetCell(0, 1, 0, kC3, 1, 0x9, 0x04);
  b.SetCell(0, 2, 0, kC2, 1, 0x9, 0x00);  // 900: the last offset again
  const EngineRun run = PlayEngine(b);
  const VoiceState& first = run.ticks[0].voices[0];
  EXPECT_TRUE(first.starts);
  EXPECT_EQ(first.sample, 2);
  EXPECT_EQ(first.startVolume, 32);
  EXPECT_EQ(first.volume, 16);
  EXPECT_DOUBLE_EQ(first.startPeriod, kC2);
  EXPECT_EQ(first.offset, 0);
  const VoiceState& second = run.ticks[kSpeed].voices[0];
  EXPECT_EQ(second.offset, 0x400);
  EXPECT_EQ(second.startVolume, 64);
  EXPECT_EQ(run.ticks[2 * kSpeed].voices[0].offset, 0x400);
  EXPECT_EQ(run.StartTicks(), (std::vector<int>{0, kSpeed, 2 * kSpeed}));
}

// A sample number without a note asks for the swap and takes the sample's
// volume at once, starting nothing; with a tone portamento too; a note with
// it starts as ever.
TEST(TrackerEngine, ASampleNumberAloneAsksForTheSwap) {
  ModuleBuilder b = Fixture();
  b.SetCell(0, 0, 0, kC2, 1, 0, 0);
  b.SetCell(0, 1, 0, 0, 2, 0, 0);
  b.SetCell(0, 2, 0, kC3, 1, 0x3, 0x08);
  b.SetCell(0, 3, 0, kC2, 2, 0, 0);
  b.SetCell(0, 4, 0, 0, 40, 0, 0);  // names no slot: nothing changes
  const EngineRun run = PlayEngine(b);
  const VoiceState& alone = run.ticks[kSpeed].voices[0];
  EXPECT_TRUE(alone.sampleAlone);
  EXPECT_FALSE(alone.starts);
  EXPECT_EQ(alone.sample, 2);
  EXPECT_EQ(alone.volume, 32);
  EXPECT_DOUBLE_EQ(alone.period, kC2);
  EXPECT_FALSE(run.ticks[kSpeed + 1].voices[0].sampleAlone) << "asked on the row's first tick only";
  const VoiceState& porta = run.ticks[2 * kSpeed].voices[0];
  EXPECT_TRUE(porta.sampleAlone);
  EXPECT_FALSE(porta.starts);
  EXPECT_EQ(porta.sample, 1);
  const VoiceState& note = run.ticks[3 * kSpeed].voices[0];
  EXPECT_TRUE(note.starts);
  EXPECT_FALSE(note.sampleAlone);
  const VoiceState& none = run.ticks[4 * kSpeed].voices[0];
  EXPECT_FALSE(none.sampleAlone);
  EXPECT_EQ(none.sample, 2);
  EXPECT_EQ(run.StartTicks(), (std::vector<int>{0, 3 * kSpeed}));
}

TEST(TrackerEngine, RetriggerAndNoteDelayStartOnTheirTicks) {
  struct Case {
    uint8_t param;
    std::vector<int> ticks;
  };
  for (const Case& c : {Case{0x93, {0, 3}}, Case{0x92, {0, 2, 4}}, Case{0xD3, {3}}, Case{0xD7, {}}}) {
    SCOPED_TRACE(::testing::Message() << "E" << std::hex << int(c.param));
    ModuleBuilder b = Fixture();
    b.SetCell(0, 0, 0, kC2, 1, 0xE, c.param);
    b.SetSongLength(1);
    const EngineRun run = PlayEngine(b);
    std::vector<int> first;
    for (int t : run.StartTicks())
      if (t < kSpeed) first.push_back(t);
    EXPECT_EQ(first, c.ticks);
  }
}

// The rows the song plays, and where it ends.
TEST(TrackerEngine, RowsFollowJumpsBreaksLoopsAndEndOnARowPlayedBefore) {
  using Rows = std::vector<std::pair<int, int>>;
  auto span = [](int position, int from, int to) {
    Rows out;
    for (int r = from; r <= to; ++r) out.emplace_back(position, r);
    return out;
  };
  auto join = [](std::initializer_list<Rows> parts) {
    Rows out;
    for (const Rows& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  struct Case {
    std::string name;
    std::function<void(ModuleBuilder&)> cells;
    Rows rows;
    int ticksOfLastRow = kSpeed;
  };
  const Case cases[] = {
      {"to the end of the order", [](ModuleBuilder&) {}, join({span(0, 0, 63), span(1, 0, 63), span(2, 0, 63)})},
      {"B02 in row 10 skips to position 2", [](ModuleBuilder& b) { b.SetCell(0, 10, 3, 0, 0, 0xB, 2); },
       join({span(0, 0, 10), span(2, 0, 63)})},
      {"D12 breaks to row 12 of the next", [](ModuleBuilder& b) { b.SetCell(0, 5, 2, 0, 0, 0xD, 0x12); },
       join({span(0, 0, 5), span(1, 12, 63), span(2, 0, 63)})},
      {"a jump back to a played row ends the song", [](ModuleBuilder& b) { b.SetCell(1, 63, 0, 0, 0, 0xB, 0); },
       join({span(0, 0, 63), span(1, 0, 63)})},
      {"a jump back to a row not played yet goes on",
       [](ModuleBuilder& b) {
         b.SetCell(0, 3, 1, 0, 0, 0xB, 2);
         b.SetCell(2, 7, 1, 0, 0, 0xB, 1);
       },
       join({span(0, 0, 3), span(2, 0, 7), span(1, 0, 63)})},
      {"E60 on row 1, E62 on row 2: rows 1-2 three times",
       [](ModuleBuilder& b) {
         b.SetCell(0, 1, 0, 0, 0, 0xE, 0x60);
         b.SetCell(0, 2, 0, 0, 0, 0xE, 0x62);
       },
       join({span(0, 0, 2), span(0, 1, 2), span(0, 1, 63), span(1, 0, 63), span(2, 0, 63)})},
      {"BFE with DFA ends the song", [](ModuleBuilder& b) {
         b.SetCell(0, 4, 2, 0, 0, 0xD, 0xFA);
         b.SetCell(0, 4, 3, 0, 0, 0xB, 0xFE);
       }, span(0, 0, 4)},
      {"F00 stops after its first tick", [](ModuleBuilder& b) { b.SetCell(1, 3, 1, 0, 0, 0xF, 0x00); },
       join({span(0, 0, 63), span(1, 0, 3)}), 1},
      {"EE2 holds its row three times", [](ModuleBuilder& b) { b.SetCell(2, 63, 0, 0, 0, 0xE, 0xE2); },
       join({span(0, 0, 63), span(1, 0, 63), span(2, 0, 63)}), 3 * kSpeed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModuleBuilder b = Fixture();
    b.SetSongLength(3).SetOrder(0, 0).SetOrder(1, 1).SetOrder(2, 2);
    b.SetCell(0, 0, 0, kC2, 1, 0, 0);
    b.SetCell(2, 0, 0, 0, 0, 0, 0);
    c.cells(b);
    const EngineRun run = PlayEngine(b);
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.Rows(), c.rows);
    int last = 0;
    for (auto it = run.ticks.rbegin(); it != run.ticks.rend(); ++it) {
      ++last;
      if (it->place.rowStarts) break;
    }
    EXPECT_EQ(last, c.ticksOfLastRow);
  }
}

// Each position's pattern is read when it is entered, and the first tick of
// each position says so.
TEST(TrackerEngine, EachPositionStartsItsPattern) {
  ModuleBuilder b = Fixture();
  b.SetSongLength(3).SetOrder(0, 1).SetOrder(1, 1).SetOrder(2, 0);
  b.SetCell(1, 0, 0, kC3, 2, 0, 0);
  b.SetCell(0, 0, 0, kC2, 1, 0, 0);
  const EngineRun run = PlayEngine(b);
  std::vector<std::pair<int, int>> starts;
  for (size_t k = 0; k < run.ticks.size(); ++k)
    if (run.ticks[k].place.patternStarts)
      starts.emplace_back(run.ticks[k].place.position, run.ticks[k].place.pattern);
  EXPECT_EQ(starts, (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}, {2, 0}}));
  EXPECT_EQ(run.ticks[2 * 64 * kSpeed].voices[0].sample, 1);
}

// Speed and tempo: F01..F1F ticks a row, F20..FFF the tempo whose ticks last 2.5 / tempo s.
TEST(TrackerEngine, SpeedAndTempoSetTheTicks) {
  ModuleBuilder b = Fixture();
  b.SetCell(0, 0, 0, kC2, 1, 0xF, 0x03);
  b.SetCell(0, 1, 0, 0, 0, 0xF, 0x96);
  b.SetSongLength(1);
  const EngineRun run = PlayEngine(b);
  ASSERT_GE(run.ticks.size(), 7u);
  EXPECT_TRUE(run.ticks[3].place.rowStarts) << "row 0 has three ticks";
  EXPECT_EQ(run.ticks[3].speed, 3);
  EXPECT_EQ(run.ticks[2].tempo, 125);
  EXPECT_EQ(run.ticks[3].tempo, 150);
  EXPECT_EQ(run.ticks.size(), 64u * 3u);
}

// Current Pattern: the one pattern over and over (a jump starts it again at
// row 0, a loop runs as in the song), until F00.
TEST(TrackerEngine, APatternLoopPlaysItsPatternUntilF00) {
  ModuleBuilder b = Fixture();
  b.SetSongLength(2).SetOrder(0, 0).SetOrder(1, 1);
  b.SetCell(1, 0, 0, kC2, 1, 0xE, 0x60);
  b.SetCell(1, 1, 0, 0, 0, 0xE, 0x61);
  b.SetCell(1, 2, 0, 0, 0, 0xB, 0x00);
  const EngineRun endless = PlayEngine(b, [](TrackerEngine& e) { e.StartPatternLoop(1); }, 40 * kSpeed);
  EXPECT_FALSE(endless.ended);
  std::vector<int> rows;
  for (auto [position, row] : endless.Rows()) rows.push_back(row);
  EXPECT_EQ(std::vector<int>(rows.begin(), rows.begin() + 8), (std::vector<int>{0, 1, 0, 1, 2, 0, 1, 0}));
  b.SetCell(1, 2, 1, 0, 0, 0xF, 0x00);
  const EngineRun stopped = PlayEngine(b, [](TrackerEngine& e) { e.StartPatternLoop(1); });
  EXPECT_TRUE(stopped.ended);
  EXPECT_EQ(stopped.Rows().size(), 5u);
}

// With a solo sample, only its notes start; another sample's cell still acts by its effect.
TEST(TrackerEngine, ASoloSampleStartsOnlyItsOwnNotes) {
  ModuleBuilder b = Fixture();
  b.SetCell(0, 0, 0, kC2, 1, 0, 0);
  b.SetCell(0, 0, 1, kC2, 2, 0xF, 0x03);
  b.SetCell(0, 1, 0, kC3, 2, 0, 0);
  b.SetSongLength(1);
  const EngineRun run = PlayEngine(b, [](TrackerEngine& e) { e.StartSong(0, 2); });
  EXPECT_EQ(run.StartTicks(0), std::vector<int>{3}) << "row 1's note of sample 2 only";
  EXPECT_EQ(run.StartTicks(1), std::vector<int>{0});
  EXPECT_EQ(run.ticks[1].speed, 3);
  // Starting beyond the song's length plays nothing.
  EXPECT_TRUE(PlayEngine(b, [](TrackerEngine& e) { e.StartSong(5); }).ticks.empty());
}

}  // namespace
}  // namespace tw
