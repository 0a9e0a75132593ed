// Fuzzes everything a module's bytes reach: the bytes become the working copy;
// the header is read, every pattern the song uses is loaded and formatted, the
// samples go to the emulated card and the song plays in virtual time until a
// bound on the ticks ends it (a song that jumps back would play for ever).
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/Configuration.h"
#include "model/ModuleFile.h"
#include "model/Song.h"
#include "editors/PatternPane.h"
#include "editors/PlayingPanes.h"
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

// How long the song may play: about five and a half seconds of virtual time.
constexpr uint32_t kMaxTicks = 100;
constexpr int kCardMemoryK = 64;

// Reports the broken property and stops, so libFuzzer keeps the input.
#define Check(ok) CheckAt((ok), #ok, __LINE__)
void CheckAt(bool ok, const char* what, int line) {
  if (ok) return;
  std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, line, what);
  std::abort();
}

// Lets a millisecond pass on every poll, takes the card's output every 20 ms
// as an audio device would, and ends the run after kMaxTicks.
class BoundedHost final : public tw::HostLink {
 public:
  explicit BoundedHost(tw::VirtualClock& clock) : clock_(clock) {}
  void Poll(tw::Pc& pc) override {
    clock_.Advance(0.001);
#ifdef TARNWICK_FUZZ_CARD
    if (++polls_ % 20 == 0)
      if (auto* card = dynamic_cast<tw::UltrasoundCard*>(pc.Card())) {
        frames_.clear();
        card->TakeUntilNow(frames_);
      }
#else
    (void)pc;
#endif
    if (clock_.Ticks() > kMaxTicks) throw tw::HostShutdown{};
  }
  void Present(tw::Pc&) override {}
  void Bell() override {}
  int RunShell(tw::Pc&, const std::string&, const std::string&) override { return -1; }

 private:
  tw::VirtualClock& clock_;
  std::vector<float> frames_;
  unsigned polls_ = 0;
};

// A private directory for the working copy, made once per fuzzing process.
const std::string& CopyPath() {
  static const std::string path = [] {
    std::string dir = "/tmp/tarnwick-fuzz-XXXXXX";
    if (!::mkdtemp(dir.data())) std::abort();
    return dir + "/TARNWICK.$$$";
  }();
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
      std::fprintf(stderr, "stop error %d: %s\n", e.Number(), e.what());
      std::abort();
    }
  }
}

void CheckHeader(const tw::Song& song) {
  Check(song.songLength >= 0 && song.songLength <= tw::kOrderPositions);
  Check(song.patternCount >= 0 && song.patternCount <= tw::kOrderPositions);
  Check(song.songTitle.size() <= 20);
  for (int i = 0; i < song.songLength; ++i)
    Check(song.orderTable[i] >= 0 && song.orderTable[i] < song.patternCount);
  int counted = 0;
  for (int s = 1; s <= tw::kSampleSlots; ++s) {
    Check(song.samples[s].name.size() <= 22);
    if (static_cast<int16_t>(song.samples[s].length) > 1) ++counted;
  }
  Check(counted == song.sampleCount);
}

void CheckRows(const tw::PatternRows& rows) {
  for (const std::string& row : rows) Check(row.size() == tw::kRowTextLength);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteCopy(data, size);
  tw::VirtualClock clock;
  tw::Pc pc(clock);
  BoundedHost host(clock);
  pc.SetHost(&host);
#ifdef TARNWICK_FUZZ_CARD
  // A small card: the wipe costs less, and real songs overflow its memory.
  auto card = std::make_unique<tw::UltrasoundCard>([&clock] { return clock.Now(); },
                                                   tw::UltrasoundCard::kDefaultPort, kCardMemoryK);
  card->SetBacklogLimit(4096);
  pc.InstallCard(std::move(card));
#endif
  tw::Tui tui(pc);
  tw::GusDriver gus(pc);
  tw::Song song;
  tw::NewSong(song);
  tw::ViewState view;
  tw::Configuration config;
  tw::SampleMap sampleMap{};
  tw::WorkingCopy copy(pc.dos, CopyPath());

  try {
    tw::ReadModuleHeader(copy, song);
    CheckHeader(song);

    // Every pattern the song uses, loaded as the pane does and formatted row by row.
    std::set<int> used(song.orderTable.begin(), song.orderTable.begin() + song.songLength);
    for (int p : used) {
      Run([&] {
        tw::PatternRows rows;
        tw::LoadPatternRows(copy, static_cast<int16_t>(p), rows);
        if (!rows[0].empty()) CheckRows(rows);
        std::vector<uint8_t> block = tw::ReadPattern(copy, p);
        Check(block.size() == tw::kPatternSize);
        for (int r = 0; r < tw::kPatternRowsPerPattern; ++r) {
          std::string text;
          tw::FormatPatternRow(block, text, r);
          Check(text.size() == tw::kRowTextLength);
          for (int c = 0; c < 4; ++c) tw::DecodeNoteCell(block, r, c);
        }
      });
    }

    uint16_t cardPort = 0;
    Run([&] { cardPort = gus.DetectCardPort(); });
    Run([&] { tw::UploadSamples(tui, gus, cardPort, song, copy, sampleMap); });
    Run([&] { tw::PlayingPanes panes(tui, song, config);
      tw::PlaySong(tui, gus, cardPort, song, view, panes, copy, sampleMap);
    });
  } catch (const tw::HostShutdown&) {
    // The bound on the ticks ended the song.
  }
  pc.SetHost(nullptr);
  return 0;
}
