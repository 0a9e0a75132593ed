#include "host/RenderEncoder.h"

#include <pthread.h>

#include <algorithm>
#include <utility>

#include "host/CardResampler.h"
#include "host/SoundFileWriter.h"

namespace tw {

namespace {

// Chunks handed over and not yet written: enough to keep every thread busy,
// few enough that memory stays small however long the song.
constexpr size_t kMaxInFlight = 8;

// Named, so that a profile or top tells the threads apart.
void NameThisThread(const char* name) { pthread_setname_np(pthread_self(), name); }

int16_t Rounded(float x) {
  // To nearest: the offset keeps the sum positive, where truncation rounds down.
  return static_cast<int16_t>(static_cast<int>(std::clamp(x, -1.0f, 1.0f) * 32767.0f + 32768.5f) - 32768);
}

}  // namespace

RenderEncoder::RenderEncoder(SoundFileWriter& writer) : writer_(writer) {
  threads_[0] = std::thread([this] {
    NameThisThread("render-left");
    Convert(0);
  });
  threads_[1] = std::thread([this] {
    NameThisThread("render-right");
    Convert(1);
  });
  threads_[2] = std::thread([this] {
    NameThisThread("render-write");
    Write();
  });
}

RenderEncoder::~RenderEncoder() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    abandon_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
}

std::vector<float> RenderEncoder::EmptyBuffer() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (spareFrames_.empty()) return {};
  std::vector<float> frames = std::move(spareFrames_.back());
  spareFrames_.pop_back();
  return frames;
}

void RenderEncoder::Push(std::vector<float> frames, double rate) {
  auto chunk = std::make_shared<Chunk>();
  chunk->frames = std::move(frames);
  chunk->rate = rate;
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return channels_[0].inbox.size() + channels_[0].outbox.size() < kMaxInFlight || failure_; });
  if (failure_) std::rethrow_exception(failure_);
  for (Channel& c : channels_) c.inbox.push_back(chunk);
  changed_.notify_all();
}

void RenderEncoder::Finish(double rate) {
  {
    auto chunk = std::make_shared<Chunk>();
    chunk->rate = rate;
    chunk->last = true;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failure_)
      for (Channel& c : channels_) c.inbox.push_back(chunk);
  }
  changed_.notify_all();
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return finished_ || failure_; });
    if (failure_) std::rethrow_exception(failure_);
  }
  for (std::thread& t : threads_) t.join();
}

void RenderEncoder::Fail() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failure_) failure_ = std::current_exception();
  }
  changed_.notify_all();
}

void RenderEncoder::Convert(int index) {
  Channel& channel = channels_[index];
  std::unique_ptr<CardResampler> resampler;
  std::vector<float> in;
  try {
    for (;;) {
      std::shared_ptr<Chunk> chunk;
      std::vector<int16_t> out;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !channel.inbox.empty() || abandon_ || failure_; });
        if (channel.inbox.empty() || abandon_ || failure_) return;
        chunk = std::move(channel.inbox.front());
        channel.inbox.pop_front();
        if (!channel.spare.empty()) {
          out = std::move(channel.spare.back());
          channel.spare.pop_back();
        }
      }
      const std::vector<float>& stereo = chunk->frames;
      const size_t frames = stereo.size() / 2;
      if (chunk->rate == writer_.Rate()) {
        // The file is at the card's own rate: nothing to convert.
        if (resampler) resampler->Flush(out);
        resampler.reset();
        const size_t base = out.size();
        out.resize(base + frames);
        for (size_t i = 0; i < frames; ++i) out[base + i] = Rounded(stereo[2 * i + static_cast<size_t>(index)]);
      } else {
        // The card's rate follows its number of voices, which the player sets
        // once when it resets the card: a change starts a new converter.
        if (!resampler || resampler->InputRate() != chunk->rate) {
          if (resampler) resampler->Flush(out);
          resampler = std::make_unique<CardResampler>(chunk->rate, writer_.Rate(), CardResampler::Output::Int16,
                                                      CardResampler::Quality::File, 1);
        }
        in.resize(frames);
        for (size_t i = 0; i < frames; ++i) in[i] = stereo[2 * i + static_cast<size_t>(index)];
        resampler->Process(in.data(), frames, out);
        if (chunk->last) resampler->Flush(out);
      }
      const bool last = chunk->last;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        channel.outbox.push_back({std::move(chunk), std::move(out)});
      }
      changed_.notify_all();
      if (last) return;
    }
  } catch (...) {
    Fail();
  }
}

void RenderEncoder::Write() {
  // What one channel gave beyond the other waits for it.
  std::vector<int16_t> pending[2];
  std::vector<int16_t> out;
  try {
    for (;;) {
      Converted item[2];
      {
        std::unique_lock<std::mutex> lock(mutex_);
        auto ready = [this] { return !channels_[0].outbox.empty() && !channels_[1].outbox.empty(); };
        changed_.wait(lock, [&] { return ready() || abandon_ || failure_; });
        if (!ready() || failure_) return;
        for (int c = 0; c < 2; ++c) {
          item[c] = std::move(channels_[c].outbox.front());
          channels_[c].outbox.pop_front();
        }
      }
      for (int c = 0; c < 2; ++c) {
        if (pending[c].empty())
          std::swap(pending[c], item[c].samples);
        else
          pending[c].insert(pending[c].end(), item[c].samples.begin(), item[c].samples.end());
      }
      const size_t n = std::min(pending[0].size(), pending[1].size());
      out.resize(2 * n);
      for (size_t i = 0; i < n; ++i) {
        out[2 * i] = pending[0][i];
        out[2 * i + 1] = pending[1][i];
      }
      for (std::vector<int16_t>& p : pending) p.erase(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(n));
      writer_.Write(out.data(), n);
      const bool last = item[0].chunk->last;
      {
        // Both channels are done with the chunk: its buffers go back for reuse.
        std::lock_guard<std::mutex> lock(mutex_);
        for (int c = 0; c < 2; ++c) {
          item[c].samples.clear();
          channels_[c].spare.push_back(std::move(item[c].samples));
        }
        item[0].chunk->frames.clear();
        spareFrames_.push_back(std::move(item[0].chunk->frames));
        if (last) finished_ = true;
      }
      changed_.notify_all();
      if (last) return;
    }
  } catch (...) {
    Fail();
  }
}

}  // namespace tw
