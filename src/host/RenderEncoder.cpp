#include "host/RenderEncoder.h"

#include <pthread.h>

#include <algorithm>
#include <utility>

#include "host/CardResampler.h"
#include "host/SoundFileWriter.h"

namespace tw {

namespace {

// Input given to the filter at a time: its own buffers stay small.
constexpr size_t kFilterStepFrames = 16384;

int16_t Rounded(float x) {
  // To nearest: the offset keeps the sum positive, where truncation rounds down.
  return static_cast<int16_t>(static_cast<int>(std::clamp(x, -1.0f, 1.0f) * 32767.0f + 32768.5f) - 32768);
}

}  // namespace

RenderEncoder::RenderEncoder(SoundFileWriter& writer) : writer_(writer) {}

RenderEncoder::~RenderEncoder() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    abandon_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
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
  if (spare_.size() <= kQueuedBuffers) spare_.push_back(std::move(frames));
}

void RenderEncoder::Push(std::vector<float> frames, double rate) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failure_) std::rethrow_exception(failure_);
  }
  // The card's rate follows its number of voices, which the player sets once
  // when it resets the card: a change ends the stream at the old rate.
  if (rate != streamRate_ && converting_) {
    Queue(Buffer{{}, streamRate_, true});
    converting_ = false;
  }
  streamRate_ = rate;
  if (frames.size() < 2) {
    GiveBack(std::move(frames));
    return;
  }
  if (rate == writer_.Rate()) {
    // What the converter still has goes first.
    Drain();
    Write(frames);
    GiveBack(std::move(frames));
    return;
  }
  converting_ = true;
  Queue(Buffer{std::move(frames), rate, false});
}

void RenderEncoder::Write(const std::vector<float>& frames) {
  rounded_.resize(frames.size() / 2 * 2);
  for (size_t i = 0; i < rounded_.size(); ++i) rounded_[i] = Rounded(frames[i]);
  writer_.Write(rounded_.data(), rounded_.size() / 2);
}

void RenderEncoder::Queue(Buffer buffer) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!thread_.joinable())
    thread_ = std::thread([this] {
      // Named, so that a profile or top tells the threads apart.
      pthread_setname_np(pthread_self(), "render-convert");
      Convert();
    });
  changed_.wait(lock, [this] { return queue_.size() < kQueuedBuffers || failure_; });
  if (failure_) std::rethrow_exception(failure_);
  const bool wasIdle = queue_.empty() && !busy_;
  queue_.push_back(std::move(buffer));
  lock.unlock();
  // A converter at work looks at the queue again before it waits.
  if (wasIdle) changed_.notify_all();
}

void RenderEncoder::Drain() {
  if (!thread_.joinable()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return (queue_.empty() && !busy_) || failure_; });
  if (failure_) std::rethrow_exception(failure_);
}

void RenderEncoder::Finish() {
  if (converting_) {
    Queue(Buffer{{}, streamRate_, true});
    converting_ = false;
  }
  Drain();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  if (failure_) std::rethrow_exception(failure_);
}

void RenderEncoder::Convert() {
  try {
    for (;;) {
      Buffer buffer;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        busy_ = false;
        if (queue_.empty()) changed_.notify_all();  // Drain may be waiting
        changed_.wait(lock, [this] { return !queue_.empty() || ended_ || abandon_; });
        if (abandon_ || queue_.empty()) return;
        const bool wasFull = queue_.size() >= kQueuedBuffers;
        buffer = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        if (wasFull) changed_.notify_all();  // the player may wait for room
      }
      if (!resampler_ || resampler_->InputRate() != buffer.rate)
        resampler_ = std::make_unique<CardResampler>(buffer.rate, writer_.Rate(), CardResampler::Output::Int16,
                                                     CardResampler::Quality::File, 2);
      converted_.clear();
      const size_t frames = buffer.frames.size() / 2;
      for (size_t at = 0; at < frames; at += kFilterStepFrames)
        resampler_->Process(buffer.frames.data() + 2 * at, std::min(kFilterStepFrames, frames - at), converted_);
      if (buffer.end) {
        resampler_->Flush(converted_);
        resampler_.reset();
      }
      if (!converted_.empty()) writer_.Write(converted_.data(), converted_.size() / 2);
      if (!buffer.frames.empty()) GiveBack(std::move(buffer.frames));
    }
  } catch (...) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failure_) failure_ = std::current_exception();
    busy_ = false;
  }
  changed_.notify_all();
}

}  // namespace tw
