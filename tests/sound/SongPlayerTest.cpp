#include "sound/SongPlayer.h"

#include <gtest/gtest.h>

#include <map>

#include "editors/PatternPane.h"
#include "sound/SampleUpload.h"
#include "sound/SoundRig.h"
#include "support/ModuleBuilder.h"

namespace tw {
namespace {

using test::ModuleBuilder;
using test::SoundRig;

// Length in seconds of one PC timer tick, about 0.055: the timer counts 65536 steps at 1193182 Hz.
constexpr double kTick = 65536.0 / 1193182.0;
constexpr uint16_t kC2 = 428;  // card value 445

// Three samples of 50 words each: card addresses 0, 128 and 256 after the upload.
ModuleBuilder ThreeSamples() {
  ModuleBuilder b;
  // 50 words are 100 bytes, and the next sample begins at the next multiple of 128. The loop
  // length of 1 means no loop, so a start's address tells which sample it played.
  for (int s = 1; s <= 3; ++s) b.SetSample(s, "s", 50, 0, 64, 0, 1);
  return b;
}

struct Played {
  std::vector<test::VoiceStart> starts;
  std::vector<int> positions;
  double seconds = 0;
};

// Loading comes first because it fills the song and finds the card port that the upload needs. The
// trace starts after the upload, or the upload's own register writes would be mixed into Starts().
Played Play(SoundRig& rig, const std::vector<uint8_t>& module) {
  rig.Load(module);
  UploadSamples(rig.tui, rig.gus, rig.cardPort, rig.song, rig.copy, rig.sampleMap);
  rig.pc.bus.StartTrace();
  Played p;
  double start = rig.clock.Now();
  PlaySong(rig.tui, rig.gus, rig.cardPort, rig.song, rig.view, rig.panes, rig.copy, rig.sampleMap,
           [&](int position) { p.positions.push_back(position); });
  p.seconds = rig.clock.Now() - start;
  p.starts = rig.Starts();
  return p;
}

// Which sample (by its card address) each start on voice 0 played, in order, run-length coded.
std::vector<std::pair<uint32_t, int>> Runs(const std::vector<test::VoiceStart>& starts, int voice = 0) {
  std::vector<std::pair<uint32_t, int>> runs;
  for (const auto& s : starts) {
    if (s.voice != voice) continue;
    // Starts at 0, 0, 128, 0 give {0,2}, {128,1}, {0,1}: coming back to an earlier sample opens a
    // new run, so the order of play is kept.
    if (runs.empty() || runs.back().first != s.address)
      runs.push_back({s.address, 1});
    else
      ++runs.back().second;
  }
  return runs;
}

TEST(SongPlayer, SpeedCommandsSetTicksPerRow) {
  ModuleBuilder b = ThreeSamples();
  // Row r holds a note; speed commands at rows 1, 3, 5, 7 and 9.
  for (int r = 0; r < 12; ++r) b.SetCell(0, r, 0, kC2, 1, 0, 0);
  b.SetCell(0, 1, 1, 0, 0, 0xF, 0x03);
  b.SetCell(0, 3, 1, 0, 0, 0xF, 0x06);
  b.SetCell(0, 5, 1, 0, 0, 0xF, 0x0A);
  b.SetCell(0, 7, 1, 0, 0, 0xF, 0x7D);
  b.SetCell(0, 9, 1, 0, 0, 0xF, 0x00);
  b.SetCell(0, 11, 1, 0, 0, 0xF, 0x04);
  SoundRig rig;
  Played p = Play(rig, b.Build());
  auto s = rig.StartsOn(0);
  ASSERT_GE(s.size(), 12u);
  // Ticks from each row's note to the next: the first row's wait may start mid-tick.
  const int expected[] = {2, 1, 1, 2, 2, 3, 3, 3, 3, 3, 3};
  for (size_t r = 1; r < 11; ++r) EXPECT_NEAR((s[r + 1].time - s[r].time) / kTick, expected[r], 0.1) << "row " << r;
  EXPECT_LE((s[1].time - s[0].time) / kTick, 2.05);
  EXPECT_GT((s[1].time - s[0].time) / kTick, 1.0);
  // The rest of the pattern goes at one tick a row.
  EXPECT_NEAR(p.seconds / kTick, 2 + 1 + 1 + 2 + 2 + 3 * 6 + 53, 1.5);
}

TEST(SongPlayer, PositionJumpsAndPatternBreaks) {
  struct Effect {
    int channel, command, parameter;
  };
  struct Case {
    const char* what;
    std::vector<Effect> effects;  // in row 10 of position 0
    // A count of 11 means rows 0 to 10: the row with the jump still starts its note before the
    // position changes.
    std::vector<std::pair<int, int>> played;  // (sample, rows) in order
    std::vector<int> positions;
  };
  const std::vector<Case> cases = {
      {"B02 jumps to position 2", {{1, 0xB, 0x02}}, {{1, 11}, {3, 64}}, {0, 2}},
      {"B00 acts as a break", {{1, 0xB, 0x00}}, {{1, 11}, {2, 64}, {3, 64}}, {0, 1, 2}},
      {"B05 beyond the song ends it", {{1, 0xB, 0x05}}, {{1, 11}}, {0}},
      {"D10 starts the next position at row 0", {{1, 0xD, 0x10}}, {{1, 11}, {2, 64}, {3, 64}}, {0, 1, 2}},
      {"B05 then D00: a break", {{0, 0xB, 0x05}, {3, 0xD, 0x00}}, {{1, 11}, {2, 64}, {3, 64}}, {0, 1, 2}},
      {"D00 then B02: a jump", {{0, 0xD, 0x00}, {2, 0xB, 0x02}}, {{1, 11}, {3, 64}}, {0, 2}},
      // A parameter beyond every position, after a break whose row is out of range.
      {"DFA then BFF: the end", {{0, 0xD, 0xFA}, {3, 0xB, 0xFF}}, {{1, 11}}, {0}},
  };
  for (const Case& c : cases) {
    ModuleBuilder b = ThreeSamples();
    // Position, pattern and sample run in step: position p plays pattern p, whose notes all use
    // sample p + 1, so the runs of addresses show which positions were played.
    b.SetSongLength(3).SetOrder(0, 0).SetOrder(1, 1).SetOrder(2, 2);
    for (int p = 0; p < 3; ++p) {
      for (int r = 0; r < 64; ++r) b.SetCell(p, r, 1, 0, 0, 0xF, 0x01);  // speed 1 keeps it short
      for (int r = 0; r < 64; ++r) b.SetCell(p, r, 0, kC2, static_cast<uint8_t>(p + 1), 0, 0);
    }
    for (const Effect& e : c.effects) {
      // The cell is written whole, so an effect on channel 0 must bring the row's note with it.
      // Without the note, row 10 would start nothing on voice 0 and the first run would be 10
      // long.
      uint16_t period = e.channel == 0 ? kC2 : 0;
      uint8_t sample = e.channel == 0 ? 1 : 0;
      b.SetCell(0, 10, e.channel, period, sample, static_cast<uint8_t>(e.command), static_cast<uint8_t>(e.parameter));
    }
    SoundRig rig;
    Played p = Play(rig, b.Build());
    std::vector<std::pair<uint32_t, int>> want;
    // Sample 3 becomes address 128 * 2 = 256, the form in which Runs reports it.
    for (auto [sample, rows] : c.played) want.push_back({static_cast<uint32_t>(128 * (sample - 1)), rows});
    EXPECT_EQ(Runs(p.starts), want) << c.what;
    EXPECT_EQ(p.positions, c.positions) << c.what;
  }
}

TEST(SongPlayer, JumpRowIsCutShortWithoutItsWait) {
  ModuleBuilder b = ThreeSamples();
  b.SetSongLength(2).SetOrder(0, 0).SetOrder(1, 1);
  b.SetCell(0, 0, 0, kC2, 1, 0xD, 0);
  b.SetCell(1, 0, 0, kC2, 2, 0, 0);
  SoundRig rig;
  Play(rig, b.Build());
  auto s = rig.StartsOn(0);
  ASSERT_EQ(s.size(), 2u);
  // At the default speed the row would last two ticks, about 0.11 s; a gap under 0.02 s shows that
  // the wait was left out.
  EXPECT_LT(s[1].time - s[0].time, 0.02);
}

TEST(SongPlayer, NoteStartsAndVolumes) {
  ModuleBuilder b;
  b.SetSample(1, "full", 50, 0, 64, 0, 1);
  b.SetSample(2, "one", 50, 0, 1, 0, 1);
  b.SetSample(3, "half", 50, 0, 33, 0, 1);
  b.SetSample(4, "tuned", 50, 1, 10, 0, 1);     // any finetune 1..7 gives the top step
  b.SetSample(5, "looped", 100, 0, 0, 10, 20);  // volume 0 clamps to step 0
  b.SetCell(0, 0, 0, kC2, 1, 0, 0);
  b.SetCell(0, 0, 1, kC2, 2, 0, 0);
  b.SetCell(0, 0, 2, kC2, 3, 0, 0);
  b.SetCell(0, 0, 3, kC2, 4, 0, 0);
  b.SetCell(0, 1, 0, 0, 0, 0xC, 0x40);
  b.SetCell(0, 1, 1, 0, 0, 0xC, 0x3F);
  b.SetCell(0, 1, 2, 0, 0, 0xC, 0x01);
  b.SetCell(0, 1, 3, 0, 5, 0, 0);  // a sample without a note
  b.SetCell(0, 2, 0, 135, 5, 0, 0);
  SoundRig rig;
  Play(rig, b.Build());
  EXPECT_EQ(rig.WritesTo(0, gusreg::kVolume), (std::vector<uint16_t>{0xFC00, 0xFC00, 0x0000}));
  EXPECT_EQ(rig.WritesTo(1, gusreg::kVolume), (std::vector<uint16_t>{0x0000, 0xFC00}));
  EXPECT_EQ(rig.WritesTo(2, gusreg::kVolume), (std::vector<uint16_t>{0x8000, 0x0400}));
  EXPECT_EQ(rig.WritesTo(3, gusreg::kVolume), (std::vector<uint16_t>{0xFC00, 0x0000}));
  // Pan 7 and the note's card value; no note gives frequency 0.
  EXPECT_EQ(rig.WritesTo(0, gusreg::kPan), (std::vector<uint16_t>{7, 7}));
  EXPECT_EQ(rig.WritesTo(0, gusreg::kFrequency), (std::vector<uint16_t>{445, 1334}));
  EXPECT_EQ(rig.WritesTo(3, gusreg::kFrequency), (std::vector<uint16_t>{445, 0}));
  auto s0 = rig.StartsOn(0);
  ASSERT_EQ(s0.size(), 2u);
  EXPECT_EQ(s0[0].mode, 0);
  EXPECT_EQ(s0[0].address, 0u);
  EXPECT_EQ(s0[0].end, 100u);
  // Sample 5 lies at 4 * 128 and loops from word 10 for 20 words.
  EXPECT_EQ(s0[1].mode, 8);
  EXPECT_EQ(s0[1].address, 512u);
  EXPECT_EQ(s0[1].loopStart, 512u + 20);
  EXPECT_EQ(s0[1].end, 512u + 60);
  // The voice given no note stands still and is silent.
  auto s3 = rig.StartsOn(3);
  ASSERT_EQ(s3.size(), 2u);
  EXPECT_EQ(s3[1].address, 512u);
}

// A sample the card could not take is silent: its note stops the voice and
// starts nothing, rather than playing the first sample's data at address 0.
TEST(SongPlayer, ASampleTooLargeForTheCardIsSilent) {
  ModuleBuilder b;
  b.SetSample(1, "first", 50, 0, 64, 0, 1);
  b.SetSample(2, "huge", 16384, 0, 64, 0, 1);  // 32768 bytes: over the upload's limit
  b.SetCell(0, 0, 0, kC2, 1, 0, 0);
  b.SetCell(0, 4, 0, kC2, 2, 0, 0);
  SoundRig rig;
  rig.host.onPoll = [&](Pc&) {
    if (rig.Text(25).find("loo large") != std::string::npos) rig.host.KeyAt(0, 'x');
  };
  Played p = Play(rig, b.Build());
  EXPECT_EQ(rig.sampleMap[2], kSampleNotLoaded);
  auto s0 = rig.StartsOn(0);
  ASSERT_EQ(s0.size(), 1u) << "the huge sample's note started a voice";
  EXPECT_EQ(s0[0].address, 0u);
}

TEST(SongPlayer, ChannelKeysMuteNewNotesOnly) {
  ModuleBuilder b;
  b.SetSample(1, "loop", 100, 0, 64, 10, 40);
  for (int r = 0; r < 16; ++r) {
    b.SetCell(0, r, 0, kC2, 1, 0, 0);
    b.SetCell(0, r, 1, kC2, 1, 0xC, static_cast<uint8_t>(r));
  }
  SoundRig rig;
  // Rows last two ticks (0.11 s): "2" is read at the end of row 2, again at the end of row 5.
  rig.host.KeyAt(0.25, '2');
  rig.host.KeyAt(0.58, '2');
  bool sounding = true;
  rig.host.onPoll = [&](Pc&) {
    if (rig.clock.Now() > 0.4 && rig.clock.Now() < 0.55) sounding = sounding && rig.card->Voice(1).Running();
  };
  Play(rig, b.Build());
  EXPECT_TRUE(sounding);
  auto on0 = rig.StartsOn(0);
  auto on1 = rig.StartsOn(1);
  ASSERT_GE(on0.size(), 16u);
  std::vector<int> rows1;
  for (const auto& s : on1)
    for (int r = 0; r < 16; ++r)
      if (std::abs(s.time - on0[static_cast<size_t>(r)].time) < 0.01) rows1.push_back(r);
  EXPECT_EQ(rows1, (std::vector<int>{0, 1, 2, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
  // The set-volume effects act on the muted channel all the same.
  auto volumes = rig.WritesTo(1, gusreg::kVolume);
  for (uint16_t r = 3; r <= 5; ++r)
    EXPECT_NE(std::find(volumes.begin(), volumes.end(), static_cast<uint16_t>(r * 1024)), volumes.end()) << r;
}

TEST(SongPlayer, EscapeStopsAtOnceWithTheVoicesSilenced) {
  ModuleBuilder b;
  b.SetSample(1, "loop", 100, 0, 64, 10, 40);
  b.SetCell(0, 0, 0, kC2, 1, 0, 0);
  // Both positions play pattern 0, so a player that missed the key would go on and report position
  // 1.
  b.SetSongLength(2).SetOrder(1, 0);
  SoundRig rig;
  rig.host.KeyAt(0.3, 27);
  Played p = Play(rig, b.Build());
  // The key may arrive just after a row has begun, so up to one row of two ticks is allowed on top
  // of its time.
  EXPECT_LT(p.seconds, 0.3 + 2 * kTick + 0.02);
  EXPECT_EQ(p.positions, std::vector<int>{0});
  for (int v = 0; v < 4; ++v) EXPECT_FALSE(rig.card->Voice(v).Running()) << v;
}

TEST(SongPlayer, EmptySongResetsTheCardAndRestoresThePanes) {
  ModuleBuilder b = ThreeSamples();
  b.SetSongLength(2).SetOrder(0, 0).SetOrder(1, 1);
  b.SetCell(1, 5, 2, kC2, 2, 0, 0);
  SoundRig rig;
  rig.Load(b.Build());
  UploadSamples(rig.tui, rig.gus, rig.cardPort, rig.song, rig.copy, rig.sampleMap);
  rig.gus.GusReset();
  rig.gus.GusVoiceStart(2, VoiceMode::kLoop, 0, 0, 100);
  rig.song.songLength = 0;
  rig.view.currentPattern = 1;
  rig.song.patternRows.fill("junk");
  rig.pc.bus.StartTrace();
  PlaySong(rig.tui, rig.gus, rig.cardPort, rig.song, rig.view, rig.panes, rig.copy, rig.sampleMap);
  EXPECT_TRUE(rig.Starts().empty());
  EXPECT_EQ(rig.card->ResetRegister(), 0x07);
  EXPECT_EQ(rig.card->ActiveVoices(), 32);
  for (int v = 0; v < 4; ++v) EXPECT_FALSE(rig.card->Voice(v).Running());
  PatternRows expected;
  LoadPatternRows(rig.copy, kStandardLayout, 1, expected, 0);
  EXPECT_EQ(rig.song.patternRows, expected);
}

TEST(SongPlayer, PatternRowsHoldThePlayingPatternThenTheCurrentOne) {
  ModuleBuilder b = ThreeSamples();
  b.SetSongLength(2).SetOrder(0, 1).SetOrder(1, 0);
  b.SetCell(0, 3, 0, kC2, 1, 0, 0);
  b.SetCell(1, 7, 3, kC2, 2, 0xD, 0);
  b.SetCell(1, 0, 0, 0, 0, 0xF, 1);
  SoundRig rig;
  rig.view.currentPattern = 0;
  PatternRows pattern1;
  bool sawPattern1 = false;
  rig.host.onPoll = [&](Pc&) {
    if (!sawPattern1 && rig.song.patternRows[7] == pattern1[7]) sawPattern1 = true;
  };
  rig.Load(b.Build());
  LoadPatternRows(rig.copy, kStandardLayout, 1, pattern1, 0);
  PatternRows pattern0;
  LoadPatternRows(rig.copy, kStandardLayout, 0, pattern0, 0);
  ASSERT_NE(pattern0, pattern1);
  Play(rig, b.Build());
  EXPECT_TRUE(sawPattern1);
  EXPECT_EQ(rig.song.patternRows, pattern0);
}

TEST(SongPlayer, WithoutACardOnlyBeeps) {
  SoundRig rig(false);
  rig.Load(ThreeSamples().Build());
  ASSERT_EQ(rig.cardPort, 0);
  rig.pc.bus.StartTrace();
  PlaySong(rig.tui, rig.gus, rig.cardPort, rig.song, rig.view, rig.panes, rig.copy, rig.sampleMap);
  EXPECT_EQ(rig.RefusalBeeps(), 1);
  // These are the ports of the timer and the speaker; an access to a card register would fail
  // here.
  for (const IoAccess& a : rig.pc.bus.Trace()) EXPECT_TRUE(a.port == 0x42 || a.port == 0x43 || a.port == 0x61);
}

TEST(SongPlayer, DamagedModulesStayWithinTheTables) {
  // Sample 40 in a cell, a pattern cut off by the end of the file, a song
  // longer than the order table.
  ModuleBuilder b = ThreeSamples();
  b.SetSongLength(3).SetOrder(0, 0).SetOrder(1, 1).SetOrder(2, 0);
  b.SetCell(0, 0, 0, kC2, 40, 0xF, 1);
  b.SetCell(0, 0, 1, kC2, 2, 0xD, 0);
  b.SetCell(1, 0, 0, kC2, 3, 0xD, 0);
  std::vector<uint8_t> bytes = b.Build();
  bytes.resize(1084 + 1024 + 8);  // pattern 1 is almost all missing, and every sample
  SoundRig rig;
  rig.Load(bytes);
  rig.song.songLength = 200;
  for (size_t i = 0; i < rig.song.orderTable.size(); ++i) rig.song.orderTable[i] = static_cast<int16_t>(i % 2 ? 1 : 0);
  UploadSamples(rig.tui, rig.gus, rig.cardPort, rig.song, rig.copy, rig.sampleMap);
  rig.pc.bus.StartTrace();
  std::vector<int> positions;
  PlaySong(rig.tui, rig.gus, rig.cardPort, rig.song, rig.view, rig.panes, rig.copy, rig.sampleMap,
           [&](int position) { positions.push_back(position); });
  ASSERT_EQ(positions.size(), 128u);
  EXPECT_EQ(positions.back(), 127);
  // Sample 40 starts nothing; samples 3 and 2 do, each at every other position.
  ASSERT_EQ(rig.StartsOn(0).size(), 64u);
  for (const auto& s : rig.StartsOn(0)) EXPECT_EQ(s.address, 256u);
  EXPECT_EQ(rig.StartsOn(1).size(), 64u);
  for (const std::string& row : rig.song.patternRows) EXPECT_EQ(row.size(), 46u);
}

}  // namespace
}  // namespace tw
