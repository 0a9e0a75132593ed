// Escape during playback as a terminal sends it: bytes at their times go
// through the terminal host's input path into the PC, where both players, in
// every mode, take their keys. An Escape glued to the next key (one read, or
// the next key within the parser's 30 ms) still ends the song at once.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "host/TerminalHost.h"
#include "sound/SongPlayer.h"
#include "sound/SampleUpload.h"
#include "sound/SoundRig.h"
#include "sound/TruePlayer.h"
#include "sound/TrueSampleUpload.h"
#include "support/ModuleBuilder.h"
#include "tui/Input.h"

namespace tw {
namespace {

using test::ModuleBuilder;
using test::SoundRig;

constexpr double kRow = 6 * 0.02;  // speed 6 at 125 BPM
// Every case ends with a lone Escape here: a case that must not stop the song
// stops only then.
constexpr double kLastEscape = 1.5;

struct Case {
  const char* what;
  std::multimap<double, std::string> bytes;  // when each read arrives
  double stopsBy;                            // the song has ended by then
  double notBefore = 0;                      // and not before
  bool eightBitMeta = true;                  // xterm's eight-bit Alt (TERM=xterm)
};

// The song (a long one: 16 positions of pattern 0) in one mode of one player,
// with the bytes arriving as the case says; returns when it ended.
double PlayWith(const Case& c, bool truePlayer, PlayMode mode) {
  ModuleBuilder b;
  b.SetSample(1, "loop", 1000, 0, 64, 0, 1000);
  for (int r = 0; r < 64; r += 4) b.SetCell(0, r, 0, 428, 1, 0, 0);
  b.SetSongLength(16);
  SoundRig rig;
  rig.view.currentSample = 1;
  TerminalHost terminal(TerminalEnvironment{c.eightBitMeta ? "xterm" : "screen", "", ""});
  std::multimap<double, std::string> bytes = c.bytes;
  bytes.emplace(kLastEscape, "\x1b");
  double start = 0;
  bool playing = false;
  rig.host.onPoll = [&](Pc& pc) {
    if (!playing) return;
    const double now = pc.clock.Now() - start;
    std::string arrived;
    while (!bytes.empty() && bytes.begin()->first <= now) {
      arrived += bytes.begin()->second;
      bytes.erase(bytes.begin());
    }
    terminal.FeedInput(pc, arrived, now);
  };
  rig.Load(b.Build());
  if (truePlayer) UploadSamplesTrue(rig.tui, rig.gus, rig.cardPort, rig.song, rig.copy, rig.sampleMap);
  else UploadSamples(rig.tui, rig.gus, rig.cardPort, rig.song, rig.copy, rig.sampleMap);
  start = rig.clock.Now();
  playing = true;
  if (truePlayer)
    PlaySongTrueInMode(mode, rig.tui, rig.gus, rig.cardPort, rig.song, rig.view, rig.panes, rig.copy, rig.sampleMap);
  else
    PlaySongInMode(mode, rig.tui, rig.gus, rig.cardPort, rig.song, rig.view, rig.panes, rig.copy, rig.sampleMap);
  return rig.clock.Now() - start;
}

TEST(EscapeWhilePlaying, AnEscapeGluedToTheNextKeyEndsEitherPlayerInEveryMode) {
  const double soon = 0.3 + TerminalInput::kEscapeTimeout + 2 * kRow;
  const Case cases[] = {
      {"lone Escape", {{0.3, "\x1b"}}, soon, 0.3},
      {"Escape, then p 10 ms later", {{0.3, "\x1b"}, {0.31, "p"}}, soon, 0.3},
      {"Escape and p in one read", {{0.3, "\x1bp"}}, soon, 0.3},
      {"Escape, then 1 5 ms later (not channel 1)", {{0.3, "\x1b"}, {0.305, "1"}}, soon, 0.3},
      {"Escape with xterm's eight-bit Alt+F", {{0.3, "\x1b\xc3\xa6"}}, soon, 0.3},
      {"Escape with a typed letter outside ASCII", {{0.3, "\x1b\xc3\xa9"}}, soon, 0.3, false},
      {"Escape held back, then Escape and Alt+P", {{0.3, "\x1b\x1bp"}}, soon, 0.3},
      {"Alt+F1 as xterm sends it", {{0.3, "\x1b[1;3P"}}, soon, 0.3},
      // Keys that mean something else, or nothing, go on playing.
      {"channel key", {{0.3, "1"}}, kLastEscape + 2 * kRow + 0.05, kLastEscape},
      {"cursor key", {{0.3, "\x1b[A"}}, kLastEscape + 2 * kRow + 0.05, kLastEscape},
      {"F1", {{0.3, "\x1bOP"}}, kLastEscape + 2 * kRow + 0.05, kLastEscape},
  };
  for (bool truePlayer : {false, true})
    for (PlayMode mode : {PlayMode::kEntireSong, PlayMode::kCurrentPattern, PlayMode::kPartialSong,
                          PlayMode::kCurrentInstrument})
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (truePlayer ? ", true player" : ", song player") + ", mode " +
                     std::to_string(static_cast<int>(mode)));
        const double ended = PlayWith(c, truePlayer, mode);
        EXPECT_GE(ended, c.notBefore);
        EXPECT_LE(ended, c.stopsBy);
      }
}

// The player's own look at a key: only what Alt alone makes counts as Escape.
TEST(EscapeWhilePlaying, KeysOnlyAltMakesAreTheOnesTakenAsEscape) {
  // Alt with P, A, 1, 0, F1, Enter, space, F12.
  for (int scan : {0x19, 0x1E, 0x78, 0x81, 0x68, 0x1C, 0x39, 0x8C})
    EXPECT_TRUE(IsAltKey(keys::Extended(scan))) << std::hex << scan;
  // Up, F1, Shift+F1, Ctrl+F1, Shift+Tab, F11, Delete, Ctrl+@.
  for (int scan : {0x48, 0x3B, 0x54, 0x5E, 0x0F, 0x85, 0x53, 0x03})
    EXPECT_FALSE(IsAltKey(keys::Extended(scan))) << std::hex << scan;
  EXPECT_FALSE(IsAltKey("p"));
  EXPECT_FALSE(IsAltKey(std::string(1, keys::kEscape)));
}

}  // namespace
}  // namespace tw
