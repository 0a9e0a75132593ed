#pragma once
// Converts the sound card's output from its own rate (617400 / voices, not a
// whole number of Hz) to the rate of a device or a file, with libsoxr: both
// channels at once, or one of them (each channel is filtered on its own, so
// two one-channel converters give the same samples as one for both).
#include <cstddef>
#include <cstdint>
#include <vector>

struct soxr;

namespace tw {

class CardResampler {
 public:
  // What comes out: floats (for a device) or 16-bit integers rounded without
  // dither (for a file, the same every time).
  enum class Output { Float, Int16 };
  // File: the filter for 16-bit output, which passes everything below
  // 20 kHz. Live: a shorter filter in small blocks, so that a little input
  // gives output at once and the delay stays a few milliseconds.
  enum class Quality { File, Live };

  CardResampler(double inputRate, double outputRate, Output output = Output::Float, Quality quality = Quality::File,
                int channels = 2);
  ~CardResampler();
  CardResampler(const CardResampler&) = delete;
  CardResampler& operator=(const CardResampler&) = delete;

  double InputRate() const { return inputRate_; }
  double OutputRate() const { return outputRate_; }

  // Converts frames (interleaved when there are two channels) and appends
  // what comes out; the vector must be of the kind given at construction.
  void Process(const float* samples, size_t frames, std::vector<float>& out);
  void Process(const float* samples, size_t frames, std::vector<int16_t>& out);
  // Appends the output still held back for the filter, at the end of the stream.
  void Flush(std::vector<float>& out);
  void Flush(std::vector<int16_t>& out);

 private:
  template <typename T>
  void Run(const float* samples, size_t frames, std::vector<T>& out);

  double inputRate_;
  double outputRate_;
  Output output_;
  size_t channels_;
  soxr* soxr_ = nullptr;
};

}  // namespace tw
