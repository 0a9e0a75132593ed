// A settings file that cannot be written, as the program meets it: its error
// box, and the settings in memory kept.
#include <gtest/gtest.h>

#include <string>

#include "app/App.h"
#include "app/Program.h"
#include "host/HeadlessHost.h"
#include "model/Configuration.h"
#include "support/TempDir.h"

namespace tw {
namespace {

using test::TempDir;

TEST(ConfigurationSave, AFailedSaveShowsItsErrorBoxAndKeepsTheSettings) {
  TempDir dir;
  HeadlessHost h;
  h.pc().dos.ChangeDirectory(dir.Path());
  int hexAfter = 0;
  h.Start([&](Pc& pc) {
    App app(pc);
    app.configPath = dir / "TARNWICK.CFG";
    app.config.hexMode = -1;
    app.config.panes[1] = {3, 34};
    pc.dos.SetWriteBudget(0);
    bool done = Guarded(app, [&] { WriteConfiguration(pc.dos, app.configPath, app.config); });
    hexAfter = app.config.hexMode + (app.config.panes[1].originRow == 3 ? 0 : 1000);
    return done ? 1 : 0;
  });
  h.RunFor(0.2);
  std::string screen;
  for (int r = 1; r <= 50; ++r) screen += h.Text(r);
  EXPECT_NE(screen.find("Disk full"), std::string::npos);
  h.Key(KeyCode::Enter);
  EXPECT_EQ(h.Finish(5), 0);
  EXPECT_EQ(hexAfter, -1);
  EXPECT_FALSE(dir.Exists("TARNWICK.CFG"));
}

}  // namespace
}  // namespace tw
