// The real binary's --true option: it goes with --render, whose file it then
// writes at the card's 44.1 kHz; alone it is refused.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "support/ModuleBuilder.h"
#include "support/TempDir.h"

namespace tw {
namespace {

// The status stays -1 when the pipe could not be opened or the command did not exit normally, so
// it matches no expected exit code.
struct Outcome {
  int status;
  std::string output;
};

Outcome RunBinary(const std::string& arguments) {
  Outcome r{-1, {}};
  // The shell splits the arguments, so callers quote their paths. Standard error joins the pipe so
  // that a refusal message is captured too.
  std::FILE* p = ::popen((std::string(TARNWICK_BINARY) + " " + arguments + " 2>&1 </dev/null").c_str(), "r");
  if (!p) return r;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, p)) r.output += buffer;
  // Reading to end of file comes first, since a child facing a full pipe would block while this
  // waits for it.
  const int raw = ::pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

TEST(TrueOptionE2E, RendersAtTheCardsRateAndIsRefusedWithoutRender) {
  test::TempDir dir;
  test::ModuleBuilder b;
  b.SetSample(1, "s", 200, 0, 64, 0, 200);
  b.SetCell(0, 0, 0, 428, 1, 0, 0);
  test::WriteFile(dir / "t.mod", b.Build());

  Outcome render = RunBinary("--render '" + (dir / "t.wav") + "' --true '" + (dir / "t.mod") + "'");
  EXPECT_EQ(render.status, 0) << render.output;
  SF_INFO info{};
  SNDFILE* f = sf_open((dir / "t.wav").c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  // The header values were copied into info on opening, so they outlive the handle.
  sf_close(f);
  EXPECT_EQ(info.samplerate, 44100);
  // 64 rows of 6 ticks at 0.02 s make 7.68 s, or 338688 frames; the tolerance is 441 frames.
  EXPECT_NEAR(static_cast<double>(info.frames) / info.samplerate, 64 * 6 * 0.02, 0.01);  // one pattern at speed 6

  Outcome alone = RunBinary("--true '" + (dir / "t.mod") + "'");
  EXPECT_EQ(alone.status, 2);
  EXPECT_NE(alone.output.find("--true goes with --render"), std::string::npos) << alone.output;
}

}  // namespace
}  // namespace tw
