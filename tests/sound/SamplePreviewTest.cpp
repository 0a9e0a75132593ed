/*
 * Checks how PreviewSample sounds one sample on the rig's sound card: the voice, mode, addresses,
 * rate and volume it sets. The rig loads a module of four samples and uploads it in its
 * constructor, so with a card the sample map is filled before a test calls Preview. The tests
 * judge by the traced port writes and the state of voice 0, and let time pass with Delay.
 */
#include "sound/SamplePreview.h"

#include <gtest/gtest.h>

#include "sound/SampleUpload.h"
#include "sound/SongPlayer.h"
#include "sound/SoundRig.h"
#include "support/ModuleBuilder.h"

namespace tw {
namespace {

using test::ModuleBuilder;
using test::SoundRig;

// Slot 1 at card address 0 (200 words), the others after it.
struct PreviewRig : SoundRig {
  explicit PreviewRig(bool withCard = true) : SoundRig(withCard) {
    ModuleBuilder b;
    // Lengths and loops count words of two bytes: the loop 100, 50 of sample 2 becomes bytes 200
    // to 300 in the first test.
    b.SetSample(1, "plain", 200, 0, 10, 0, 1);
    b.SetSample(2, "loop", 200, 0, 10, 100, 50);
    b.SetSample(3, "loop from 0", 200, 0, 10, 0, 3);
    b.SetSample(4, "short loop from 0", 200, 0, 10, 0, 2);
    Load(b.Build());
    UploadSamples(tui, gus, cardPort, song, copy, sampleMap);
  }
  void Preview(int16_t sample) { PreviewSample(pc, gus, cardPort, song, sampleMap, sample); }
};

TEST(SamplePreview, StartsVoiceZeroAtTheFixedRateAndFullVolume) {
  struct Case {
    int16_t sample;
    uint8_t mode;
    uint32_t loopStart, end;  // relative to the sample's address
  };
  // A loop of three words from 0 still loops, with its end at 6, but one of two words from 0
  // counts as no loop, so sample 4 plays once to byte 400.
  for (Case c : {Case{1, 0, 0, 400}, Case{2, 8, 200, 300}, Case{3, 8, 0, 6}, Case{4, 0, 0, 400}}) {
    PreviewRig rig;
    const uint32_t a = rig.sampleMap[static_cast<size_t>(c.sample)];
    rig.pc.bus.StartTrace();
    rig.Preview(c.sample);
    auto starts = rig.Starts();
    ASSERT_EQ(starts.size(), 1u) << c.sample;
    EXPECT_EQ(starts[0].voice, 0);
    EXPECT_EQ(starts[0].mode, c.mode) << c.sample;
    EXPECT_EQ(starts[0].address, a) << c.sample;
    EXPECT_EQ(starts[0].loopStart, a + c.loopStart) << c.sample;
    EXPECT_EQ(starts[0].end, a + c.end) << c.sample;
    GusVoiceState v = rig.card->Voice(0);
    EXPECT_TRUE(v.Running());
    EXPECT_EQ(v.frequency, 444);
    EXPECT_EQ(v.volume, 0xFFFF);
    EXPECT_EQ(v.pan, 0);
    EXPECT_EQ(rig.card->ResetRegister(), 0x07);
  }
}

TEST(SamplePreview, TheCardPlaysOnAfterTheCallReturns) {
  PreviewRig rig;
  rig.Preview(1);
  // 400 bytes at 444 / 1024 bytes a frame of 19293.75 Hz take about 48 ms.
  rig.pc.Delay(0.03);
  EXPECT_TRUE(rig.card->Voice(0).Running());
  // About 251 bytes have played by now: 0.03 x 19293.75 x 444 / 1024.
  EXPECT_GT(rig.card->Voice(0).CurrentAddress(), 200u);
  rig.pc.Delay(0.03);
  EXPECT_FALSE(rig.card->Voice(0).Running());
  EXPECT_EQ(rig.card->Voice(0).CurrentAddress(), 400u);
}

TEST(SamplePreview, NextPreviewOrSongPlaybackCutsALoopingPreviewOff) {
  PreviewRig rig;
  rig.Preview(2);
  rig.pc.Delay(0.2);
  rig.pc.bus.StartTrace();
  rig.Preview(1);
  // The reset comes first and stops every voice.
  auto writes = rig.Writes();
  ASSERT_FALSE(writes.empty());
  EXPECT_EQ(writes[0].reg, gusreg::kReset);
  EXPECT_EQ(rig.card->Voice(0).start >> 9, rig.sampleMap[1]);

  rig.Preview(2);
  // Sample 2 loops without end, so a voice found stopped below was stopped by PlaySong.
  rig.song.songLength = 0;
  PlaySong(rig.tui, rig.gus, rig.cardPort, rig.song, rig.view, rig.panes, rig.copy, rig.sampleMap);
  EXPECT_FALSE(rig.card->Voice(0).Running());
}

TEST(SamplePreview, WithoutACardOnlyBeeps) {
  PreviewRig rig(false);
  rig.pc.bus.StartTrace();
  rig.Preview(2);
  EXPECT_EQ(rig.RefusalBeeps(), 1);
  for (const IoAccess& a : rig.pc.bus.Trace()) EXPECT_TRUE(a.port == 0x42 || a.port == 0x43 || a.port == 0x61);
}

}  // namespace
}  // namespace tw
