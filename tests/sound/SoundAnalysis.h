#pragma once
// Measurements on rendered sound files: reading them, pitch by zero
// crossings, level, spectra, onset envelopes.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace tw::test {

struct StereoSound {
  int rate = 0;
  std::vector<float> left, right;
  double Seconds() const { return rate ? static_cast<double>(left.size()) / rate : 0; }
  std::vector<float> Mono() const {
    std::vector<float> m(left.size());
    for (size_t i = 0; i < m.size(); ++i) m[i] = 0.5f * (left[i] + right[i]);
    return m;
  }
};

inline StereoSound ReadStereo(const std::string& path) {
  StereoSound s;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return s;
  std::vector<float> all(static_cast<size_t>(info.frames * info.channels));
  sf_readf_float(f, all.data(), info.frames);
  sf_close(f);
  s.rate = info.samplerate;
  const size_t ch = static_cast<size_t>(info.channels);
  for (size_t i = 0; i + ch - 1 < all.size(); i += ch) {
    s.left.push_back(all[i]);
    s.right.push_back(all[i + (ch > 1 ? 1 : 0)]);
  }
  return s;
}

// Frequency from the upward zero crossings of x[from, to), each placed by
// linear interpolation: cycles over the time between the first and the last.
inline double ZeroCrossingHz(const std::vector<float>& x, size_t from, size_t to, int rate) {
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = from + 1; i < to && i < x.size(); ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      const double t = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0;
}

// Power of left and right together over [from, to): a pan that keeps power does not change it.
inline double PowerDb(const StereoSound& s, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to && i < s.left.size(); ++i)
    sum += double(s.left[i]) * s.left[i] + double(s.right[i]) * s.right[i];
  return 10 * std::log10(sum / static_cast<double>(to - from) + 1e-30);
}

inline double Cents(double a, double b) { return 1200 * std::log2(a / b); }

inline void Fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2 * M_PI / static_cast<double>(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> wn = 1;
      for (size_t k = 0; k < len / 2; ++k, wn *= w) {
        std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wn;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

// Log magnitude spectrum of a Hann-windowed piece of n (a power of two) samples.
inline std::vector<double> LogSpectrum(const std::vector<float>& x, size_t from, size_t n) {
  std::vector<std::complex<double>> a(n);
  for (size_t i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / static_cast<double>(n));
    a[i] = from + i < x.size() ? x[from + i] * w : 0.0;
  }
  Fft(a);
  std::vector<double> out(n / 2);
  for (size_t i = 0; i < n / 2; ++i) out[i] = std::log(std::abs(a[i]) + 1e-12);
  return out;
}

struct Peak {
  double hz = 0;
  double prominence = 0;  // log magnitude above the median of the band
};

// The strongest peak between lowHz and highHz, placed by a parabola through
// the log magnitudes of its bin and the two beside it.
inline Peak StrongestPeak(const std::vector<double>& spectrum, int rate, double lowHz, double highHz) {
  const double binHz = rate / (2.0 * static_cast<double>(spectrum.size()));
  const size_t lo = std::max<size_t>(2, static_cast<size_t>(lowHz / binHz));
  const size_t hi = std::min(spectrum.size() - 2, static_cast<size_t>(highHz / binHz));
  size_t best = lo;
  for (size_t i = lo; i <= hi; ++i)
    if (spectrum[i] > spectrum[best]) best = i;
  std::vector<double> band(spectrum.begin() + static_cast<std::ptrdiff_t>(lo),
                           spectrum.begin() + static_cast<std::ptrdiff_t>(hi + 1));
  std::nth_element(band.begin(), band.begin() + static_cast<std::ptrdiff_t>(band.size() / 2), band.end());
  const double a = spectrum[best - 1], b = spectrum[best], c = spectrum[best + 1];
  const double offset = (a - c) / (2 * (a - 2 * b + c));
  return {(static_cast<double>(best) + offset) * binHz, b - band[band.size() / 2]};
}

// Onset strength at a step of hop samples: how much the log energy of a
// window rose against the window one rise earlier (zero where it fell).
inline std::vector<double> OnsetEnvelope(const std::vector<float>& x, size_t window, size_t hop, size_t rise) {
  std::vector<double> energy;
  for (size_t at = 0; at + window <= x.size(); at += hop) {
    double e = 0;
    for (size_t i = at; i < at + window; ++i) e += double(x[i]) * x[i];
    energy.push_back(std::log(e + 1e-9));
  }
  std::vector<double> flux(energy.size(), 0.0);
  for (size_t i = rise; i < energy.size(); ++i) flux[i] = std::max(0.0, energy[i] - energy[i - rise]);
  return flux;
}

}  // namespace tw::test
