// Fuzzes everything a module's bytes reach: the bytes become the working copy;
// the header is read, every pattern the song uses is loaded and formatted, the
// main screen, the information panel and every pane are drawn for it (each
// sample's details, the sequence at its ends, the lowest and highest patterns), the samples go to the emulated card and the song plays in virtual
// time until a bound on the ticks ends it (a song that jumps back would play
// for ever). Each wait jumps straight to the next tick, so an input takes well
// under a millisecond.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "model/Configuration.h"
#include "model/ModuleFile.h"
#include "model/Song.h"
#include "editors/InfoPanel.h"
#include "editors/InstrumentPane.h"
#include "editors/PaneLayout.h"
#include "editors/PatternPane.h"
#include "editors/PlayingPanes.h"
#include "editors/SequencePane.h"
#include "platform/Clock.h"
#include "platform/HostLink.h"
#include "platform/Pc.h"
#include "platform/RuntimeError.h"
#include "tui/ErrorReporting.h"
#include "sound/GusDriver.h"
#include "model/NoteTable.h"
#include "model/SampleMap.h"
#include "sound/SampleUpload.h"
#include "sound/SongPlayer.h"
#include "tui/Tui.h"
#if __has_include("platform/UltrasoundCard.h")
#include "platform/UltrasoundCard.h"
#define TARNWICK_FUZZ_CARD 1
#endif

namespace {

// How long the song may play: eight ticks, some rows of its first pattern
// (a jump or break on row 0 moves on at once, so several positions are met).
constexpr uint32_t kMaxTicks = 8;
// Polls without a tick passing (a row that jumps spins on the keyboard).
constexpr unsigned kMaxPolls = 4000;
constexpr int kCardMemoryK = 64;

constexpr uint32_t kUploadBudget = 2048;

using tw::fuzz::CheckAt;

// Bytes the sample upload would write to the card (samples too large for it are skipped there).
uint32_t UploadBytes(const tw::Song& song) {
  uint32_t total = 0;
  for (size_t s = 1; s < song.samples.size(); ++s) {
    uint32_t bytes = 2u * song.samples[s].length;
    if (static_cast<int16_t>(song.samples[s].length) > 1 && bytes <= 32767) total += bytes;
  }
  return total;
}

// Jumps to the next BIOS tick on every poll, takes the card's output every
// other tick as an audio device would, keeps a key waiting for whatever asks
// for one ("press a key" boxes) and ends the run after kMaxTicks.
class BoundedHost final : public tw::HostLink {
 public:
  explicit BoundedHost(tw::VirtualClock& clock) : clock_(clock) {}
  void Poll(tw::Pc& pc) override {
    // A poll with no time passed since the last is a program spinning on
    // the keyboard or the tick count: the next tick comes at once.
    if (clock_.Now() == lastPoll_) {
      double next = (std::floor(clock_.Now() * tw::kTickHz) + 1) / tw::kTickHz;
      clock_.Advance(next - clock_.Now() + 1e-6);
    }
    lastPoll_ = clock_.Now();
    if (!pc.keyboard.HasKey()) pc.keyboard.Press(tw::KeyEvent{tw::KeyCode::Char, U'x'});
#ifdef TARNWICK_FUZZ_CARD
    if (clock_.Ticks() % 4 == 0)
      if (tw::UltrasoundCard* card = pc.Card()) {
        frames_.clear();
        card->TakeUntilNow(frames_);
      }
#endif
    if (clock_.Ticks() - startTicks_ > maxTicks_ || ++polls_ > kMaxPolls) throw tw::HostShutdown{};
  }
  // A new input: its bounds count from now.
  void Begin(uint32_t maxTicks) {
    startTicks_ = clock_.Ticks();
    maxTicks_ = maxTicks;
    polls_ = 0;
  }
  void Present(tw::Pc&) override {}
  void Bell() override {}
  int RunShell(tw::Pc&, const std::string&, const std::string&) override { return -1; }

 private:
  tw::VirtualClock& clock_;
  std::vector<float> frames_;
  unsigned polls_ = 0;
  uint32_t startTicks_ = 0;
  uint32_t maxTicks_ = 0;
  double lastPoll_ = -1;
};

// A private directory under TMPDIR for the working copy, made once per
// fuzzing process and removed when it ends.
const std::string& CopyPath() {
  static const tw::fuzz::ScratchDir dir("tarnwick-fuzz");
  static const std::string path = (dir.path() / "TARNWICK.$$$").string();
  return path;
}

void WriteCopy(const uint8_t* data, size_t size) {
  std::ofstream out(CopyPath(), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) std::abort();
}

// A failure the program would show in its box and carry on from is fine; a
// stop, or anything that is not a run-time error, is a finding.
template <typename Step>
void Run(Step step) {
  try {
    step();
  } catch (const tw::HostShutdown&) {
    throw;
  } catch (const tw::RuntimeError& e) {
    if (tw::ErrorActionFor(e.Number()) == tw::ErrorAction::Stop) {
      std::fprintf(stderr, "stop error %d: %s\n", tw::NumberOf(e.Number()), e.what());
      std::abort();
    }
  }
}

void CheckHeader(const tw::Song& song) {
  Check(song.songLength >= 0 && song.songLength <= tw::kOrderPositions);
  Check(song.patternCount >= 0 && song.patternCount <= tw::kOrderPositions);
  Check(song.songTitle.size() <= 20);
  for (int i = 0; i < song.songLength; ++i) {
    const int16_t pattern = song.orderTable[static_cast<size_t>(i)];
    Check(pattern >= 0 && pattern < song.patternCount);
  }
  int counted = 0;
  for (size_t s = 1; s < song.samples.size(); ++s) {
    Check(song.samples[s].name.size() <= 22);
    if (static_cast<int16_t>(song.samples[s].length) > 1) ++counted;
  }
  Check(counted == song.sampleCount);
}

void CheckRows(const tw::PatternRows& rows) {
  for (const std::string& row : rows) Check(row.size() == tw::kRowTextLength);
}

// The patterns looked at closely: the lowest and the highest numbers the
// sequence uses (damaged numbers are the high ones).
std::vector<int> PatternsToShow(const tw::Song& song) {
  std::set<int> used(song.orderTable.begin(), song.orderTable.begin() + song.songLength);
  std::vector<int> all(used.begin(), used.end());
  if (all.size() <= 2) return all;
  return {all.front(), all.back()};
}

// The main screen and every pane for the damaged song, as the user would
// page through them; the terminal must get glyphs only.
void DrawEverything(tw::Tui& tui, tw::Song& song, tw::ViewState& view, const tw::Configuration& config,
                    const tw::WorkingCopy& copy, const std::vector<int>& patterns, bool hex) {
  const tw::PaneOrigin& instruments = config.panes[tw::kInstrumentsPane];
  const tw::PaneOrigin& sequence = config.panes[tw::kSequencePane];
  const tw::PaneOrigin& patternPane = config.panes[tw::kPatternsPane];
  tw::DrawMainScreen(tui, config.colors);
  tw::ShowSongInfo(tui, song, config.colors);
  view.activePane = tw::kSequencePane;
  tw::RedrawPanes(tui, song, view, config);
  for (int16_t s = 1; s <= tw::kSampleSlots; ++s) tw::ShowInstrumentDetail(tui, instruments, song, hex, s, s - 1);
  // The sequence pane scrolled to its first, a middle and its last positions.
  const int positions = std::min<int>(song.songLength, tw::kOrderPositions);
  for (int p : {0, positions / 2, positions - 1})
    if (p >= 0) tw::DrawSequenceEntries(tui, sequence, song, static_cast<int16_t>(p));
  for (int p : patterns) {
    // Every pattern the song uses, loaded as the pane does and shown from its first and last rows.
    Run([&] {
      // Every page of channels the pane can show.
      for (int first = 0; first < song.layout.channels; first += 4) {
        tw::LoadPatternRows(copy, song.layout, static_cast<int16_t>(p), song.patternRows, first);
        if (!song.patternRows[0].empty()) CheckRows(song.patternRows);
        tw::DrawPatternRows(tui, song.patternRows, patternPane, 63, 27, -1, -1, static_cast<int16_t>(p));
      }
      std::vector<uint8_t> block = tw::ReadPattern(copy, song.layout, p);
      Check(block.size() == song.layout.PatternSize());
      for (int r = 0; r < tw::kPatternRowsPerPattern; ++r)
        for (int c = 0; c < song.layout.channels; ++c) tw::DecodeNoteCell(block, r, c, song.layout.channels);
    });
  }
  // What changed since the last input's screen: the cells this song filled.
  static tw::TerminalRenderer renderer;
  Check(tw::fuzz::ScreenIsGlyphsOnly(tui.pc.video, renderer));
}

// The emulated PC and its card, made once: making a card costs more than
// playing a dozen ticks on it. The card is reset by the player itself.
struct Rig {
  tw::VirtualClock clock;
  tw::Pc pc{clock};
  BoundedHost host{clock};
  Rig() {
#ifdef TARNWICK_FUZZ_CARD
    // A small card: real songs overflow its memory.
    auto card = std::make_unique<tw::UltrasoundCard>([this] { return clock.Now(); },
                                                     tw::UltrasoundCard::kDefaultPort, kCardMemoryK);
    card->SetBacklogLimit(4096);
    pc.InstallCard(std::move(card));
#endif
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteCopy(data, size);
  static Rig rig;
  tw::Pc& pc = rig.pc;
  while (pc.keyboard.Pop()) {
  }
  // The boxes shown while the samples load take some ticks of their own.
  rig.host.Begin(kMaxTicks * 4);
  pc.SetHost(&rig.host);
  tw::Tui tui(pc);
  tw::GusDriver gus(pc);
  tw::Song song;
  tw::NewSong(song);
  tw::ViewState view;
  // The default player's word on True Playback (for more than four
  // channels) would spend the run's few ticks before a row is played.
  view.toldTrueChannels = true;
  tw::Configuration config;
  tw::ResetConfiguration(config);
  tw::SampleMap sampleMap{};
  tw::WorkingCopy copy(pc.dos, CopyPath());

  try {
    tw::ReadModuleHeader(copy, song);
    CheckHeader(song);

    uint16_t cardPort = 0;
    Run([&] { cardPort = gus.DetectCardPort(); });
    // The card takes sample data a byte per port write: a song whose samples
    // would fill more than two kilobytes is played without them, or an
    // input would cost a hundred times the rest.
    if (UploadBytes(song) <= kUploadBudget) Run([&] { tw::UploadSamples(tui, gus, cardPort, song, copy, sampleMap); });
    try {
      rig.host.Begin(kMaxTicks);
      Run([&] {
        tw::PlayingPanes panes(tui, song, config, view.firstChannel);
        tw::PlaySong(tui, gus, cardPort, song, view, panes, copy, sampleMap);
      });
    } catch (const tw::HostShutdown&) {
      // The bound on the ticks ended the song.
    }
    // After the song, so the card has no time to catch up on while the windows open.
    rig.host.Begin(kMaxTicks * 40);
    Run([&] { DrawEverything(tui, song, view, config, copy, PatternsToShow(song), size % 2 == 1); });
  } catch (const tw::HostShutdown&) {
    std::fprintf(stderr, "the bound on the polls or ticks was reached outside the song\n");
    std::abort();
  }
  pc.SetHost(nullptr);
  return 0;
}
