/*
 * Turns notes and finetunes into Amiga periods and back by table lookup. FinetunedPeriod is the
 * base of the other two: PlayedPeriod finds a cell's period among the finetune-0 notes and hands
 * the note on, and NearestNote searches its results for the closest.
 */
#include "sound/AmigaPeriods.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tw {

namespace {

// Finetune 0 as the trackers store it, C-1..B-3.
constexpr std::array<int, kAmigaNotes> kBase = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                                428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                                214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

// Octave 1 at each finetune (an eighth of a semitone a step; rows 8..15 are
// -8..-1), as finetuned notes are heard: the octaves above halve these, and
// no note goes above B-3's 113.
constexpr std::array<std::array<int, 12>, 16> kOctaveOne = {{
    {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453},
    {850, 802, 757, 715, 674, 637, 601, 567, 535, 505, 477, 450},
    {844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474, 447},
    {838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470, 444},
    {832, 785, 741, 699, 660, 623, 588, 555, 524, 495, 467, 441},
    {826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463, 437},
    {820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460, 434},
    {814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457, 431},
    {907, 856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480},
    {900, 850, 802, 757, 715, 675, 636, 601, 567, 535, 505, 477},
    {894, 844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474},
    {887, 838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470},
    {881, 832, 785, 741, 699, 660, 623, 588, 555, 524, 494, 467},
    {875, 826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463},
    {868, 820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460},
    {862, 814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457},
}};

int StepsOf(int finetune) { return finetune < 8 ? finetune : finetune - 16; }

}  // namespace

double FinetunedPeriod(int finetune, int note) {
  note = std::clamp(note, 0, kAmigaNotes - 1);
  finetune &= 15;
  // Finetune 0 has its own three octaves, since halving would not match them: 453 / 2 is 226.5,
  // but the table has 226.
  if (finetune == 0) return kBase[static_cast<size_t>(note)];
  // Finetune 1, note 14: 757 / 2 = 378.5.
  const double period = kOctaveOne[static_cast<size_t>(finetune)][static_cast<size_t>(note % 12)] /
                        static_cast<double>(1 << (note / 12));
  // Finetune 1 at note 35 gives 450 / 4 = 112.5, raised to 113.
  return std::max(period, static_cast<double>(kLowestPeriod));
}

double PlayedPeriod(int cellPeriod, int finetune) {
  finetune &= 15;
  if (finetune == 0 || cellPeriod <= 0) return cellPeriod;
  for (int n = 0; n < kAmigaNotes; ++n)
    if (kBase[static_cast<size_t>(n)] == cellPeriod) return FinetunedPeriod(finetune, n);
  // An octave is 96 steps of an eighth of a semitone. Finetune 8 counts as -8, so 1712 is
  // multiplied by 2^(1/12) to about 1814, a semitone lower in pitch.
  return cellPeriod * std::exp2(-StepsOf(finetune) / 96.0);
}

int NearestNote(int finetune, double period) {
  int best = 0;
  // The strict comparison keeps the lower note on a tie: at finetune 0, 832 lies 24 from both 856
  // and 808 and gives note 0.
  for (int n = 1; n < kAmigaNotes; ++n)
    if (std::abs(FinetunedPeriod(finetune, n) - period) < std::abs(FinetunedPeriod(finetune, best) - period)) best = n;
  return best;
}

}  // namespace tw
