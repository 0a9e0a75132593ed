#include "sound/AmigaPeriods.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace tw {

namespace {

// Finetune 0, as the trackers store it.
constexpr std::array<int, kAmigaNotes> kBase = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                                428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                                214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

// Each finetune step is an eighth of a semitone; the other fifteen rows are the
// finetune-0 row moved by that much and rounded.
const std::array<std::array<int, kAmigaNotes>, 16>& Table() {
  static const std::array<std::array<int, kAmigaNotes>, 16> table = [] {
    std::array<std::array<int, kAmigaNotes>, 16> t{};
    for (int f = 0; f < 16; ++f) {
      const int steps = f < 8 ? f : f - 16;
      for (int n = 0; n < kAmigaNotes; ++n)
        t[f][n] = f == 0 ? kBase[n] : static_cast<int>(std::lround(kBase[n] * std::exp2(-steps / 96.0)));
    }
    return t;
  }();
  return table;
}

}  // namespace

int FinetunedPeriod(int finetune, int note) {
  if (note < 0) note = 0;
  if (note >= kAmigaNotes) note = kAmigaNotes - 1;
  return Table()[static_cast<size_t>(finetune & 15)][static_cast<size_t>(note)];
}

int PlayedPeriod(int cellPeriod, int finetune) {
  finetune &= 15;
  if (finetune == 0 || cellPeriod <= 0) return cellPeriod;
  for (int n = 0; n < kAmigaNotes; ++n)
    if (kBase[n] == cellPeriod) return Table()[static_cast<size_t>(finetune)][static_cast<size_t>(n)];
  const int steps = finetune < 8 ? finetune : finetune - 16;
  return static_cast<int>(std::lround(cellPeriod * std::exp2(-steps / 96.0)));
}

int NearestNote(int finetune, int period) {
  const auto& row = Table()[static_cast<size_t>(finetune & 15)];
  int best = 0;
  for (int n = 1; n < kAmigaNotes; ++n)
    if (std::abs(row[n] - period) < std::abs(row[best] - period)) best = n;
  return best;
}

}  // namespace tw
