#pragma once
// How clean a steady tone is: the energy of a sound's spectrum that lies off
// the harmonics of its fundamental (pitch wobble shows as sidebands beside
// each harmonic), against the fundamental's own.
#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "sound/SoundAnalysis.h"

namespace tw::test {

// In dB, over 65536 frames of x from `from`, Blackman-Harris windowed: the
// bins within 8 of a harmonic of the fundamental (found near hz) belong to
// it, every other bin from 20 Hz to 20 kHz is off the harmonics.
inline double SidebandDb(const std::vector<float>& x, size_t from, int rate, double hz) {
  constexpr size_t kN = 65536;
  constexpr double kNear = 8;
  std::vector<std::complex<double>> a(kN);
  for (size_t i = 0; i < kN; ++i) {
    const double t = 2 * M_PI * static_cast<double>(i) / static_cast<double>(kN);
    const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
    a[i] = from + i < x.size() ? x[from + i] * w : 0.0;
  }
  Fft(a);
  std::vector<double> power(kN / 2);
  for (size_t i = 0; i < kN / 2; ++i) power[i] = std::norm(a[i]);
  const double binHz = static_cast<double>(rate) / static_cast<double>(kN);
  // The fundamental's bin to a fraction, by a parabola through the log powers round the strongest bin near hz.
  size_t peak = static_cast<size_t>(hz / binHz);
  for (size_t i = peak - 20; i <= peak + 20; ++i)
    if (power[i] > power[peak]) peak = i;
  const double l = std::log(power[peak - 1]), c = std::log(power[peak]), r = std::log(power[peak + 1]);
  const double f = (static_cast<double>(peak) + (l - r) / (2 * (l - 2 * c + r))) * binHz;
  double fundamental = 0, off = 0;
  const size_t low = static_cast<size_t>(20 / binHz), high = static_cast<size_t>(20000 / binHz);
  for (size_t i = low; i <= high; ++i) {
    const double at = static_cast<double>(i) * binHz / f;
    const double harmonic = std::max(1.0, std::round(at));
    const bool near = std::abs(at - harmonic) * f / binHz <= kNear;
    if (near && harmonic == 1)
      fundamental += power[i];
    else if (!near)
      off += power[i];
  }
  return 10 * std::log10((off + 1e-30) / (fundamental + 1e-30));
}

}  // namespace tw::test
