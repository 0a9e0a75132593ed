#include "host/CardResampler.h"

#include <soxr.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace tw {

CardResampler::CardResampler(double inputRate, double outputRate, Output output, Quality quality, int channels)
    : inputRate_(inputRate), outputRate_(outputRate), output_(output), channels_(channels == 1 ? 1 : 2) {
  soxr_error_t error = nullptr;
  soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, output == Output::Int16 ? SOXR_INT16_I : SOXR_FLOAT32_I);
  io.flags |= SOXR_NO_DITHER;
  soxr_quality_spec_t precision = soxr_quality_spec(quality == Quality::Live ? SOXR_LQ : SOXR_16_BITQ, 0);
  // One thread: the work per call is small, and the result must not depend on scheduling.
  soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  if (quality == Quality::Live) {
    runtime.log2_min_dft_size = 6;  // blocks of under 100 input frames
    runtime.log2_large_dft_size = 8;
  } else {
    // The library's own choice (2^17) gives the same samples at the same cost
    // per second, but sets up a third of a millisecond slower: most of a
    // short render's converting.
    runtime.log2_large_dft_size = 12;
  }
  soxr_ = soxr_create(inputRate, outputRate, static_cast<unsigned>(channels_), &error, &io, &precision, &runtime);
  if (error) throw std::runtime_error(std::string("resampler: ") + error);
}

CardResampler::~CardResampler() { soxr_delete(soxr_); }

template <typename T>
void CardResampler::Run(const float* samples, size_t frames, std::vector<T>& out) {
  // Checked before the vector is touched: soxr writes samples of the kind fixed at construction,
  // whatever T is.
  if (output_ != (std::is_same_v<T, int16_t> ? Output::Int16 : Output::Float))
    throw std::logic_error("resampler: output of the other kind asked for");
  // Room for everything this input can give, plus what the filter held back.
  size_t room = static_cast<size_t>(std::ceil(static_cast<double>(frames) * outputRate_ / inputRate_)) + 256;
  // For example, 480 frames from 44100 to 48000 Hz make 522.4, rounded up to 523, so each pass
  // offers 779 frames. A flush offers 256 a pass.
  for (;;) {
    size_t base = out.size();
    out.resize(base + room * channels_);
    size_t used = 0, made = 0;
    soxr_error_t error = soxr_process(soxr_, samples, frames, samples ? &used : nullptr, out.data() + base, room, &made);
    // Trimmed before the error check, so a throw leaves no unfilled tail.
    out.resize(base + made * channels_);
    if (error) throw std::runtime_error(std::string("resampler: ") + error);
    if (samples) {
      if (used == 0 && made == 0) return;  // never spin on a stuck filter
      samples += used * channels_;
      frames -= used;
      if (frames == 0) return;
    } else if (made == 0) {
      return;
    }
  }
}

void CardResampler::Process(const float* samples, size_t frames, std::vector<float>& out) {
  // An empty block may come with a null pointer, which Run would take for the end of the stream.
  if (frames > 0) Run(samples, frames, out);
}
void CardResampler::Process(const float* samples, size_t frames, std::vector<int16_t>& out) {
  if (frames > 0) Run(samples, frames, out);
}
void CardResampler::Flush(std::vector<float>& out) { Run(nullptr, 0, out); }
void CardResampler::Flush(std::vector<int16_t>& out) { Run(nullptr, 0, out); }

}  // namespace tw
