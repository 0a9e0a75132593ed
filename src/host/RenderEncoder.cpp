#include "host/RenderEncoder.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "host/CardResampler.h"
#include "host/SoundFileWriter.h"

namespace tw {

namespace {

// Input given to the filter at a time: its own buffers stay small.
constexpr size_t kFilterStepFrames = 16384;

// To nearest: the offset keeps the sum positive, where truncation rounds down.
int16_t Rounded(float x) {
  return static_cast<int16_t>(static_cast<int>(std::clamp(x, -1.0f, 1.0f) * 32767.0f + 32768.5f) - 32768);
}

// Rounded() of each, four at a time where the processor has SSE2 (the same
// operations in the same order, so the same results; the compiler does not
// vectorise the loop itself, as a comparison might trap).
void Round(const float* in, int16_t* out, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128 lo = _mm_set1_ps(-1.0f), hi = _mm_set1_ps(1.0f), scale = _mm_set1_ps(32767.0f),
               offset = _mm_set1_ps(32768.5f);
  const __m128i zero = _mm_set1_epi32(32768);
  for (; i + 8 <= n; i += 8) {
    __m128i a = _mm_cvttps_epi32(
        _mm_add_ps(_mm_mul_ps(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(in + i), lo), hi), scale), offset));
    __m128i b = _mm_cvttps_epi32(
        _mm_add_ps(_mm_mul_ps(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(in + i + 4), lo), hi), scale), offset));
    // Within -32767..32767 by now: the pack saturates nothing.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_packs_epi32(_mm_sub_epi32(a, zero), _mm_sub_epi32(b, zero)));
  }
#endif
  for (; i < n; ++i) out[i] = Rounded(in[i]);
}

}  // namespace

RenderEncoder::RenderEncoder(SoundFileWriter& writer) : writer_(writer) {}

RenderEncoder::~RenderEncoder() = default;

std::vector<float> RenderEncoder::EmptyBuffer() {
  if (spare_.empty()) return {};
  std::vector<float> buffer = std::move(spare_.back());
  spare_.pop_back();
  return buffer;
}

void RenderEncoder::GiveBack(std::vector<float> frames) {
  frames.clear();
  // As many as can be in use at once; any beyond are let go.
  if (spare_.size() <= kBuffersKept) spare_.push_back(std::move(frames));
}

void RenderEncoder::Push(std::vector<float> frames, double rate) {
  // The card's rate follows its number of voices, which the player sets once
  // when it resets the card: a change ends the stream at the old rate.
  if (rate != streamRate_) EndConversion();
  streamRate_ = rate;
  if (frames.size() >= 2) {
    if (rate == writer_.Rate())
      Write(frames);
    else
      Convert(frames, false);
  }
  GiveBack(std::move(frames));
}

void RenderEncoder::Finish() { EndConversion(); }

void RenderEncoder::EndConversion() {
  if (stereo_) Convert({}, true);
}

void RenderEncoder::Write(const std::vector<float>& frames) {
  rounded_.resize(frames.size() / 2 * 2);
  Round(frames.data(), rounded_.data(), rounded_.size());
  writer_.Write(rounded_.data(), rounded_.size() / 2);
}

void RenderEncoder::Convert(const std::vector<float>& frames, bool end) {
  if (!stereo_)
    stereo_ = std::make_unique<CardResampler>(streamRate_, writer_.Rate(), CardResampler::Output::Int16,
                                              CardResampler::Quality::File, 2);
  converted_.clear();
  const size_t n = frames.size() / 2;
  for (size_t at = 0; at < n; at += kFilterStepFrames)
    stereo_->Process(frames.data() + 2 * at, std::min(kFilterStepFrames, n - at), converted_);
  if (end) {
    stereo_->Flush(converted_);
    stereo_.reset();
  }
  if (!converted_.empty()) writer_.Write(converted_.data(), converted_.size() / 2);
}

}  // namespace tw
