#pragma once
// Amiga periods: the three octaves C-1..B-3 of the tracker's note range at
// each of the sixteen finetunes, and what a period means in sample rate.

namespace tw {

// The PAL Amiga's clock: a voice at period p reads kPalClock / (2 p) bytes a second.
constexpr double kPalClock = 7093789.2;
constexpr int kAmigaNotes = 36;
constexpr int kLowestPeriod = 113;   // B-3, the top of the range slides keep to
constexpr int kHighestPeriod = 856;  // C-1

// finetune is the sample's nibble 0..15 (8..15 stand for -8..-1); note 0..35 from C-1.
double FinetunedPeriod(int finetune, int note);
// The period a cell's period plays at with the sample's finetune: at
// finetune 0 the cell's own; a period of the finetune-0 row moves to its
// note's row; any other is moved by the finetune itself (so periods beyond
// the three octaves keep their octave).
double PlayedPeriod(int cellPeriod, int finetune);
// The note (0..35) of the finetune's row nearest the period.
int NearestNote(int finetune, double period);
// Bytes a second at the period.
inline double PeriodRate(double period) { return kPalClock / (2.0 * period); }

}  // namespace tw
