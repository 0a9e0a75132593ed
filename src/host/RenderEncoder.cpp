#include "host/RenderEncoder.h"

#include <pthread.h>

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

RenderEncoder::RenderEncoder(SoundFileWriter& writer, Converters converters)
    : writer_(writer), threaded_(converters == Converters::kThreads) {}

RenderEncoder::~RenderEncoder() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    abandon_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
}

std::vector<float> RenderEncoder::EmptyBuffer() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (spare_.empty()) return {};
  std::vector<float> buffer = std::move(spare_.back());
  spare_.pop_back();
  return buffer;
}

void RenderEncoder::GiveBack(std::vector<float> frames) {
  frames.clear();
  std::lock_guard<std::mutex> lock(mutex_);
  // As many as can be in use at once; any beyond are let go.
  if (spare_.size() <= kBuffersInFlight) spare_.push_back(std::move(frames));
}

void RenderEncoder::Push(std::vector<float> frames, double rate) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failure_) std::rethrow_exception(failure_);
  }
  // The card's rate follows its number of voices, which the player sets once
  // when it resets the card: a change ends the stream at the old rate.
  if (rate != streamRate_ && converting_) {
    auto end = std::make_shared<Buffer>();
    end->rate = streamRate_;
    end->end = true;
    Queue(std::move(end));
    converting_ = false;
  }
  streamRate_ = rate;
  if (frames.size() < 2) {
    GiveBack(std::move(frames));
    return;
  }
  if (rate == writer_.Rate()) {
    // What the converters still have goes first.
    Drain();
    Write(frames);
    GiveBack(std::move(frames));
    return;
  }
  converting_ = true;
  auto buffer = std::make_shared<Buffer>();
  buffer->frames = std::move(frames);
  buffer->rate = rate;
  Queue(std::move(buffer));
}

void RenderEncoder::Write(const std::vector<float>& frames) {
  rounded_.resize(frames.size() / 2 * 2);
  Round(frames.data(), rounded_.data(), rounded_.size());
  writer_.Write(rounded_.data(), rounded_.size() / 2);
}

void RenderEncoder::Queue(std::shared_ptr<Buffer> buffer) {
  if (!threaded_) {
    ConvertHere(*buffer);
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  if (threads_.empty())
    for (size_t c = 0; c < 2; ++c)
      threads_.emplace_back([this, c] {
        // Named, so that a profile or top tells the threads apart.
        pthread_setname_np(pthread_self(), c == 0 ? "render-left" : "render-right");
        Convert(c);
      });
  changed_.wait(lock, [this] { return inFlight_ < kBuffersInFlight || failure_; });
  if (failure_) std::rethrow_exception(failure_);
  // A converter at work looks at the queue again before it waits.
  const bool waiting = next_[0] == first_ + queue_.size() || next_[1] == first_ + queue_.size();
  queue_.push_back(std::move(buffer));
  ++inFlight_;
  lock.unlock();
  if (waiting) changed_.notify_all();
}

void RenderEncoder::Drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return inFlight_ == 0 || failure_; });
  if (failure_) std::rethrow_exception(failure_);
}

void RenderEncoder::Finish() {
  if (converting_) {
    auto end = std::make_shared<Buffer>();
    end->rate = streamRate_;
    end->end = true;
    Queue(std::move(end));
    converting_ = false;
  }
  Drain();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
  std::lock_guard<std::mutex> lock(mutex_);
  if (failure_) std::rethrow_exception(failure_);
}

void RenderEncoder::Fail() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failure_) failure_ = std::current_exception();
  }
  changed_.notify_all();
}

void RenderEncoder::ConvertChannel(size_t channel, Buffer& buffer) {
  std::unique_ptr<CardResampler>& resampler = resampler_[channel];
  std::vector<float>& in = in_[channel];
  if (!resampler || resampler->InputRate() != buffer.rate)
    resampler = std::make_unique<CardResampler>(buffer.rate, writer_.Rate(), CardResampler::Output::Int16,
                                                CardResampler::Quality::File, 1);
  const size_t frames = buffer.frames.size() / 2;
  in.resize(std::min(frames, kFilterStepFrames));
  std::vector<int16_t>& out = buffer.out[channel];
  for (size_t at = 0; at < frames; at += kFilterStepFrames) {
    const size_t n = std::min(kFilterStepFrames, frames - at);
    const float* stereo = buffer.frames.data() + 2 * at + channel;
    for (size_t i = 0; i < n; ++i) in[i] = stereo[2 * i];
    resampler->Process(in.data(), n, out);
  }
  if (buffer.end) {
    resampler->Flush(out);
    resampler.reset();
  }
}

void RenderEncoder::ConvertHere(Buffer& buffer) {
  // Both channels through one filter: designed once, and nothing to take
  // apart or put together.
  if (!stereo_ || stereo_->InputRate() != buffer.rate)
    stereo_ = std::make_unique<CardResampler>(buffer.rate, writer_.Rate(), CardResampler::Output::Int16,
                                              CardResampler::Quality::File, 2);
  interleaved_.clear();
  const size_t frames = buffer.frames.size() / 2;
  for (size_t at = 0; at < frames; at += kFilterStepFrames)
    stereo_->Process(buffer.frames.data() + 2 * at, std::min(kFilterStepFrames, frames - at), interleaved_);
  if (buffer.end) {
    stereo_->Flush(interleaved_);
    stereo_.reset();
  }
  if (!interleaved_.empty()) writer_.Write(interleaved_.data(), interleaved_.size() / 2);
  if (!buffer.frames.empty()) GiveBack(std::move(buffer.frames));
}

void RenderEncoder::Convert(size_t channel) {
  try {
    for (;;) {
      std::shared_ptr<Buffer> buffer;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return next_[channel] < first_ + queue_.size() || ended_ || abandon_ || failure_; });
        if (abandon_ || failure_ || next_[channel] >= first_ + queue_.size()) return;
        buffer = queue_[static_cast<size_t>(next_[channel] - first_)];
        ++next_[channel];
        // What both have taken leaves the queue (the taker holds it meanwhile).
        while (!queue_.empty() && first_ < std::min(next_[0], next_[1])) {
          queue_.pop_front();
          ++first_;
        }
      }
      ConvertChannel(channel, *buffer);
      bool last = false;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        last = ++buffer->done == 2;
      }
      // The second to finish a buffer writes it: each converter takes the
      // buffers in order, so the writes come in order too.
      if (last) WriteConverted(*buffer);
    }
  } catch (...) {
    Fail();
  }
}

void RenderEncoder::WriteConverted(Buffer& buffer) {
  const std::vector<int16_t>& left = buffer.out[0];
  const std::vector<int16_t>& right = buffer.out[1];
  // The two filters are the same and fed the same counts.
  if (left.size() != right.size()) throw std::logic_error("render: the channels came out of unequal length");
  interleaved_.resize(2 * left.size());
  for (size_t i = 0; i < left.size(); ++i) {
    interleaved_[2 * i] = left[i];
    interleaved_[2 * i + 1] = right[i];
  }
  if (!interleaved_.empty()) writer_.Write(interleaved_.data(), left.size());
  if (!buffer.frames.empty()) GiveBack(std::move(buffer.frames));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    --inFlight_;
  }
  changed_.notify_all();
}

}  // namespace tw
