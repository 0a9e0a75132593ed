#pragma once
// Converts the sound card's stereo output from its own rate (617400 / voices,
// not a whole number of Hz) to the rate of a device or a file, with libsoxr.
#include <cstddef>
#include <vector>

struct soxr;

namespace tw {

class CardResampler {
 public:
  CardResampler(double inputRate, double outputRate);
  ~CardResampler();
  CardResampler(const CardResampler&) = delete;
  CardResampler& operator=(const CardResampler&) = delete;

  double InputRate() const { return inputRate_; }
  double OutputRate() const { return outputRate_; }

  // Converts interleaved stereo frames and appends what comes out.
  void Process(const float* stereo, size_t frames, std::vector<float>& out);
  // Appends the output still held back for the filter, at the end of the stream.
  void Flush(std::vector<float>& out);

 private:
  void Run(const float* stereo, size_t frames, std::vector<float>& out);

  double inputRate_;
  double outputRate_;
  soxr* soxr_ = nullptr;
};

}  // namespace tw
