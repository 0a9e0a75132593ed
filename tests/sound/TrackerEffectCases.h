#pragma once
// Tracker effects as heard on channel 0, tick by tick: cases that both the
// tracker engine (exactly) and True Playback on the card (within a card
// step) are held to, each test adding cases of its own.
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/ModuleBuilder.h"

namespace tw::test {

struct EffectCase {
  std::string name;
  std::function<void(ModuleBuilder&)> cells;  // pattern 0; the note starts on row 0 unless said
  enum Kind { kPeriods, kVolumes } kind;
  int firstTick;                 // tick from the start where the expectations begin
  std::vector<double> expected;  // one period or MOD volume a tick
};

inline void PrintTo(const EffectCase& c, std::ostream* os) { *os << c.name; }

// The shared cases, then `own`.
inline std::vector<EffectCase> WithSharedEffectCases(std::vector<EffectCase> own) {
  constexpr uint16_t kC2 = 428, kC3 = 214;
  std::vector<EffectCase> cases = {
    // A#3 + 4 and + 7 are read past the table's end: C#1 and E-1.
    EffectCase{"ArpeggioAboveB3WrapsRound", [](ModuleBuilder& b) { b.SetCell(0, 0, 0, 120, 1, 0x0, 0x47); },
               EffectCase::kPeriods, 0, {120, 808, 678, 120, 808, 678}},
    EffectCase{"SlideUpStopsAtB3", [](ModuleBuilder& b) { b.SetCell(0, 0, 0, 143, 1, 0x1, 0x10); },
               EffectCase::kPeriods, 0, {143, 127, 113, 113}},
    // A#1's slide is cut short by a plain C-2; the next 3xx goes on towards A#1.
    EffectCase{"TonePortamentoTargetOutlastsAPlainNote",
               [](ModuleBuilder& b) {
                 b.SetCell(0, 0, 0, 856, 1, 0, 0);
                 b.SetCell(0, 1, 0, 480, 1, 0x3, 0x0F);
                 b.SetCell(0, 2, 0, kC2, 1, 0, 0);
                 b.SetCell(0, 3, 0, 0, 0, 0x3, 0x00);
                 b.SetCell(0, 4, 0, 0, 0, 0x3, 0x00);  // reached: nothing left to slide to
                 b.SetCell(0, 5, 0, kC2, 1, 0, 0);
                 b.SetCell(0, 6, 0, 0, 0, 0x3, 0x00);
               },
               EffectCase::kPeriods, 6,
               {856, 841, 826, 811, 796, 781, 428, 428, 428, 428, 428, 428, 428, 443, 458, 473, 480, 480,
                480, 480, 480, 480, 480, 480, 428, 428, 428, 428, 428, 428, 428, 428, 428, 428, 428, 428}},
    EffectCase{"GlissandoHearsTheGlideInSemitones",
               [](ModuleBuilder& b) {
                 b.SetCell(0, 0, 0, kC2, 1, 0xE, 0x31);
                 b.SetCell(0, 1, 0, kC3, 1, 0x3, 0x40);
               },
               EffectCase::kPeriods, 6, {428, 360, 302, 240, 214, 214}},
    EffectCase{"Vibrato", [](ModuleBuilder& b) { b.SetCell(0, 0, 0, kC2, 1, 0x4, 0x8F); },
               EffectCase::kPeriods, 0, {428, 428, 449, 457, 449, 428}}};
  for (EffectCase& c : own) cases.push_back(std::move(c));
  return cases;
}

}  // namespace tw::test
