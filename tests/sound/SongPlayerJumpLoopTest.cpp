// A song whose first row jumps back to its own position never waits a tick:
// the player must still see Escape, or such a module hangs the program.
#include <gtest/gtest.h>

#include "sound/SampleUpload.h"
#include "sound/SongPlayer.h"
#include "sound/SoundRig.h"
#include "support/ModuleBuilder.h"

namespace tw {
namespace {

TEST(SongPlayerJumpLoop, EscapeEndsASongThatJumpsToItsOwnPositionOnTheFirstRow) {
  test::ModuleBuilder b;
  b.SetSample(1, "s", 50, 0, 64, 0, 1);
  b.SetCell(0, 0, 0, 428, 1, 0xD, 0);  // position 0 breaks to position 1 at once
  b.SetCell(1, 0, 0, 428, 1, 0xB, 1);  // position 1 jumps to position 1 before any wait
  b.SetSongLength(2).SetOrder(0, 0).SetOrder(1, 1);
  test::SoundRig rig;
  rig.host.KeyAt(0.5, 27);
  rig.Load(b.Build());
  UploadSamples(rig.tui, rig.gus, rig.cardPort, rig.song, rig.copy, rig.sampleMap);
  int positions = 0;
  double start = rig.clock.Now();
  PlaySong(rig.tui, rig.gus, rig.cardPort, rig.song, rig.view, rig.panes, rig.copy, rig.sampleMap,
           [&](int) { ++positions; });
  EXPECT_LT(rig.clock.Now() - start, 1.0);
  EXPECT_GT(positions, 10) << "the jump did not lead back";
  for (int v = 0; v < 4; ++v) EXPECT_FALSE(rig.card->Voice(v).Running()) << v;
}

}  // namespace
}  // namespace tw
