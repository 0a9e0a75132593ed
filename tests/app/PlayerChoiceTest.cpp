#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "app/MainLoopSteps.h"
#include "app/Program.h"
#include "sound/Player.h"
#include "support/RunningProgram.h"

namespace tw {
namespace {

// The program started with the given configuration file, its state in reach
// while it is paused.
struct Running : test::RunningProgram {
  explicit Running(const std::string& config) {
    dir.Write("TARNWICK.CFG", config);
    StartWatched("");
  }
};

// The player follows the setting wherever it changes: read at start-up,
// toggled, and reset.
TEST(PlayerChoice, FollowsTheTruePlaybackSetting) {
  Running r(test::kDefaultConfig + "-1\r\n");
  ASSERT_NE(r.app.load(), nullptr);
  App& app = *r.app.load();
  ASSERT_TRUE(app.config.TrueOn());
  EXPECT_EQ(app.player, &PlayerFor(true)) << "as the file says";
  r.Menu("ct");
  EXPECT_EQ(app.player, &PlayerFor(false));
  r.Menu("ct");
  EXPECT_EQ(app.player, &PlayerFor(true));
  r.host.Key(KeyCode::F10);
  r.host.Type("c");
  for (int i = 0; i < 5; ++i) r.host.Key(KeyCode::Down);  // to Reset Configuration
  r.host.Type("\r");
  r.host.RunFor(1.0);
  ASSERT_FALSE(app.config.TrueOn());
  EXPECT_EQ(app.player, &PlayerFor(false));
}

}  // namespace
}  // namespace tw
