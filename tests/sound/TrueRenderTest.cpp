// True Playback measured from what --render --true writes: single notes
// against the formula, whole songs against openmpt123's renders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/OfflineRender.h"
#include "app/OfflinePlay.h"
#include "sound/AmigaPeriods.h"
#include "sound/SoundAnalysis.h"
#include "sound/TrueSidebands.h"
#include "support/ModuleBuilder.h"
#include "support/TempDir.h"

namespace tw {
namespace {

using test::ModuleBuilder;
using test::StereoSound;
using test::TempDir;

constexpr int kCycleBytes = 64;
constexpr int kRowsPerNote = 16;  // at speed 1: 0.32 s a note
constexpr double kNoteSeconds = kRowsPerNote * 0.02;

struct Note {
  uint16_t period;
  int finetune;
  uint8_t volume;
  double playedPeriod;  // the Amiga period it plays at
};

// A looped single-cycle sine, one note every 16 rows at speed 1.
std::vector<uint8_t> NotesModule(const std::vector<Note>& notes) {
  std::vector<uint8_t> sine(kCycleBytes);
  for (int i = 0; i < kCycleBytes; ++i)
    sine[static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<int8_t>(std::lround(127 * std::sin(2 * M_PI * i / kCycleBytes))));
  ModuleBuilder b;
  for (size_t n = 0; n < notes.size(); ++n)
    b.SetSample(static_cast<int>(n) + 1, "sine", kCycleBytes / 2, notes[n].finetune, notes[n].volume, 0, kCycleBytes / 2, sine);
  const int patterns = static_cast<int>((notes.size() * kRowsPerNote + 63) / 64);
  b.SetSongLength(static_cast<uint8_t>(patterns));
  for (int p = 0; p < patterns; ++p) b.SetOrder(p, static_cast<uint8_t>(p));
  b.SetCell(0, 0, 1, 0, 0, 0xF, 0x01);
  for (size_t n = 0; n < notes.size(); ++n) {
    const int row = static_cast<int>(n) * kRowsPerNote;
    b.SetCell(row / 64, row % 64, 0, notes[n].period, static_cast<uint8_t>(n + 1), 0, 0);
  }
  return b.Build();
}

StereoSound RenderNotes(TempDir& dir, const std::vector<Note>& notes) {
  test::WriteFile(dir / "notes.mod", NotesModule(notes));
  EXPECT_EQ(RenderModule(dir / "notes.wav", dir / "notes.mod", 60, nullptr, true, PlayModuleOffline), 0);
  return test::ReadStereo(dir / "notes.wav");
}

// Pitch by zero crossings over the steady middle of each note (after its
// first tick, before the next note), against 7093789.2 / (2 x period) bytes a
// second through a 64-byte cycle; level against 20 log10(volume / 64) from
// the power of both sides together, against the full-volume note.
TEST(TrueRender, SingleNotesHaveTheFormulasPitchAndLevel) {
  const std::vector<Note> notes = {
      {856, 0, 64, 856}, {428, 0, 64, 428}, {214, 0, 64, 214}, {113, 0, 64, 113}, {1712, 0, 64, 1712},
      {428, 5, 64, 413}, {254, -3, 64, 260}, {113, 6, 64, 113}, {1712, 2, 64, 1712 * 844.0 / 856}, {428, 0, 48, 428}, {428, 0, 32, 428}, {428, 0, 16, 428},
      {428, 0, 5, 428},  {428, 0, 1, 428},
  };
  TempDir dir;
  StereoSound s = RenderNotes(dir, notes);
  ASSERT_GT(s.rate, 0);
  ASSERT_GE(s.Seconds(), kNoteSeconds * static_cast<double>(notes.size()) - 0.01);
  const std::vector<float> mono = s.Mono();
  double fullDb = 0;
  for (size_t n = 0; n < notes.size(); ++n) {
    const Note& note = notes[n];
    SCOPED_TRACE(::testing::Message() << "period " << note.period << " finetune " << note.finetune << " volume "
                                      << int(note.volume));
    const size_t from = static_cast<size_t>((static_cast<double>(n) * kNoteSeconds + 0.04) * s.rate);
    const size_t to = static_cast<size_t>((static_cast<double>(n + 1) * kNoteSeconds - 0.01) * s.rate);
    const double want = PeriodRate(note.playedPeriod) / kCycleBytes;
    EXPECT_NEAR(test::Cents(test::ZeroCrossingHz(mono, from, to, s.rate), want), 0, 2.0);
    const double db = test::PowerDb(s, from, to);
    if (n == 1) fullDb = db;
    if (n >= 9) {
      EXPECT_NEAR(db - fullDb, 20 * std::log10(note.volume / 64.0), 0.2);
    }
  }
}

// A sine note, and eight rows later a square's sample number alone: from
// then on the square's third harmonic (a third of its fundamental, -9.5 dB)
// is heard, which the sine has not.
TEST(TrueRender, ASampleNumberAloneBringsTheNewSamplesSound) {
  const std::vector<uint8_t> sine = test::SineCycle(32, 100), square = test::SquareCycle(32, 100);
  ModuleBuilder b;
  b.SetSample(1, "sine", 16, 0, 64, 0, 16, sine);
  b.SetSample(2, "square", 16, 0, 64, 0, 16, square);
  b.SetCell(0, 0, 0, 428, 1, 0, 0);
  b.SetCell(0, 8, 0, 0, 2, 0, 0);
  b.SetCell(0, 24, 0, 0, 0, 0xF, 0x00);
  TempDir dir;
  test::WriteFile(dir / "swap.mod", b.Build());
  ASSERT_EQ(RenderModule(dir / "swap.wav", dir / "swap.mod", kWholeSong, nullptr, true, PlayModuleOffline), 0);
  const StereoSound s = test::ReadStereo(dir / "swap.wav");
  const std::vector<float> x = s.Mono();
  const double f = PeriodRate(428) / 32;
  // Third harmonic against the fundamental, in dB, in 16384 frames from the second given.
  auto third = [&](double from) {
    constexpr size_t kN = 16384;
    const std::vector<double> spectrum = test::LogSpectrum(x, static_cast<size_t>(from * s.rate), kN);
    auto near = [&](double hz) {
      const auto bin = static_cast<size_t>(hz * kN / s.rate);
      return *std::max_element(spectrum.begin() + static_cast<std::ptrdiff_t>(bin - 3),
                               spectrum.begin() + static_cast<std::ptrdiff_t>(bin + 4));
    };
    return 20 / std::log(10.0) * (near(3 * f) - near(f));
  };
  EXPECT_LT(third(0.5), -40);              // rows 4..7: the sine
  EXPECT_NEAR(third(1.5), -9.5, 2.0);      // rows 12..: the square
}

// Long sine notes from C-1 up: the card steps in 1/512 of a byte a frame,
// and a pitch between two steps alternates between them. Alternating slowly
// (every 2 ms, and not at all in the last 2 ms before each tick) wobbles the
// tone and puts sidebands round it at -34 to -38 dB of the tone; alternating
// every 0.1 ms of the render, all through, at -63 to -66 dB. openmpt123
// renders the same notes at -68 to -83 dB.
TEST(TrueRender, PureTonesHaveNoSidebands) {
  const std::vector<uint16_t> periods = {856, 508, 428, 302, 160};
  constexpr int kRowsPerTone = 3;  // 1.86 s at speed 31
  const double toneSeconds = kRowsPerTone * 31 * 0.02;
  ModuleBuilder b;
  b.SetSample(1, "sine", 16, 0, 64, 0, 16, test::SineCycle(32, 100));
  b.SetCell(0, 0, 1, 0, 0, 0xF, 0x1F);
  for (size_t n = 0; n < periods.size(); ++n) b.SetCell(0, kRowsPerTone * static_cast<int>(n), 0, periods[n], 1, 0, 0);
  b.SetCell(0, kRowsPerTone * static_cast<int>(periods.size()), 1, 0, 0, 0xF, 0x00);
  b.SetSongLength(1);
  TempDir dir;
  test::WriteFile(dir / "tones.mod", b.Build());
  ASSERT_EQ(RenderModule(dir / "tones.wav", dir / "tones.mod", kWholeSong, nullptr, true, PlayModuleOffline), 0);
  const StereoSound s = test::ReadStereo(dir / "tones.wav");
  const std::vector<float> x = s.Mono();
  ASSERT_GE(s.Seconds(), toneSeconds * static_cast<double>(periods.size()) - 0.05);
  for (size_t n = 0; n < periods.size(); ++n) {
    SCOPED_TRACE(::testing::Message() << "period " << periods[n]);
    const auto from = static_cast<size_t>((static_cast<double>(n) * toneSeconds + 0.2) * s.rate);
    EXPECT_LT(test::SidebandDb(x, from, s.rate, PeriodRate(periods[n]) / 32), -55.0);
  }
}

}  // namespace
}  // namespace tw
