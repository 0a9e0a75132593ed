#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/App.h"
#include "app/Program.h"
#include "platform/Clock.h"
#include "platform/RuntimeError.h"
#include "support/TempDir.h"
#include "support/ThrownError.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

using test::NumberOf;

// Names to save under: what is no file name is refused with 64 before
// anything is written; a relative name becomes absolute.
TEST(SaveAsPath, RefusesNamesThatAreNoFileName) {
  TempDir dir;
  VirtualClock clock;
  Pc pc(clock);
  pc.dos.ChangeDirectory(dir.Path());
  App app(pc);
  for (const std::string name : {"*.MOD", "x?.mod", "*", "", " ", "    ", "sub/", "/", "a/..", "."}) {
    SCOPED_TRACE("\"" + name + "\"");
    EXPECT_EQ(NumberOf([&] { SaveAsPath(app, name); }), 64);
  }
  EXPECT_EQ(SaveAsPath(app, "song.mod"), dir / "song.mod");
  EXPECT_EQ(SaveAsPath(app, "sub/ song .mod"), dir / "sub/ song .mod");
  EXPECT_EQ(SaveAsPath(app, "/abs/x.mod"), "/abs/x.mod");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), {}), 0);
}

}  // namespace
}  // namespace tw
