#include "host/OfflineRender.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "host/CardResampler.h"
#include "host/SoundFileWriter.h"
#include "platform/Clock.h"
#include "platform/HostLink.h"
#include "platform/Pc.h"
#include "platform/RuntimeError.h"
#include "platform/UltrasoundCard.h"

namespace tw {

namespace {

// Virtual time one poll lets pass: the moment a real PC takes for the work
// between two looks at input. A program spinning on the tick count is moved
// straight on to the next tick instead.
constexpr double kPollStep = 0.0001;
constexpr size_t kWriteChunkFrames = 32768;  // card frames gathered before converting
// The card's output is collected every this many polls: its FIFO keeps what
// the register writes in between produced, and larger batches render faster.
constexpr int kPollsPerTake = 16;

// A private directory for the working copy, removed with everything in it.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick-render-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) throw std::runtime_error(std::string("temporary directory: ") + std::strerror(errno));
    path_ = name.data();
  }
  ~ScratchDirectory() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

std::string MinutesSeconds(double seconds) {
  int s = static_cast<int>(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d", s / 60, s % 60);
  return text;
}

// Runs one job at a time on a thread of its own, for a caller that does
// other work meanwhile and then waits for it.
class SideWorker {
 public:
  SideWorker() : thread_([this] { Loop(); }) {}
  ~SideWorker() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  SideWorker(const SideWorker&) = delete;
  SideWorker& operator=(const SideWorker&) = delete;

  void Start(std::function<void()> job) {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = std::move(job);
    busy_ = true;
    changed_.notify_all();
  }
  // Waits for the job; what it threw is thrown here.
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return quit_ || job_; });
      if (!job_) return;
      std::function<void()> job = std::move(job_);
      job_ = nullptr;
      lock.unlock();
      try {
        job();
      } catch (...) {
        lock.lock();
        failure_ = std::current_exception();
        lock.unlock();
      }
      lock.lock();
      busy_ = false;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> job_;
  bool busy_ = false;
  bool quit_ = false;
  std::exception_ptr failure_;
  std::thread thread_;  // last: starts once the rest is ready
};

// The file's converter: one per channel, the right one on a side thread, so
// that converting keeps up with the player. The samples are the same as one
// converter for both channels gives.
class FileResampler {
 public:
  FileResampler(double inputRate, double outputRate)
      : left_(inputRate, outputRate, CardResampler::Output::Int16, CardResampler::Quality::File, 1),
        right_(inputRate, outputRate, CardResampler::Output::Int16, CardResampler::Quality::File, 1) {}
  double InputRate() const { return left_.InputRate(); }

  // Converts interleaved stereo frames (and, at the end, what the filters
  // hold back) and appends interleaved 16-bit frames.
  void Process(const std::vector<float>& stereo, bool flush, std::vector<int16_t>& out) {
    const size_t frames = stereo.size() / 2;
    leftIn_.resize(frames);
    rightIn_.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
      leftIn_[i] = stereo[2 * i];
      rightIn_[i] = stereo[2 * i + 1];
    }
    side_.Start([this, frames, flush] {
      right_.Process(rightIn_.data(), frames, rightOut_);
      if (flush) right_.Flush(rightOut_);
    });
    try {
      left_.Process(leftIn_.data(), frames, leftOut_);
      if (flush) left_.Flush(leftOut_);
    } catch (...) {
      side_.Wait();
      throw;
    }
    side_.Wait();
    // Both filters are alike and take the same input, so they give the same
    // number of samples; any excess waits for the other channel.
    const size_t n = std::min(leftOut_.size(), rightOut_.size());
    const size_t base = out.size();
    out.resize(base + 2 * n);
    for (size_t i = 0; i < n; ++i) {
      out[base + 2 * i] = leftOut_[i];
      out[base + 2 * i + 1] = rightOut_[i];
    }
    leftOut_.erase(leftOut_.begin(), leftOut_.begin() + static_cast<std::ptrdiff_t>(n));
    rightOut_.erase(rightOut_.begin(), rightOut_.begin() + static_cast<std::ptrdiff_t>(n));
  }

 private:
  CardResampler left_, right_;
  std::vector<float> leftIn_, rightIn_;
  std::vector<int16_t> leftOut_, rightOut_;
  SideWorker side_;  // last: stops before the rest goes
};

// Converts the card's frames to the file's rate and writes them, on a thread
// of its own so that the player goes on meanwhile. The chunks are handled in
// order by one resampler, so the file is the same as if done in line.
class Encoder {
 public:
  explicit Encoder(SoundFileWriter& writer) : writer_(writer), thread_([this] { Run(); }) {}
  ~Encoder() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      abandon_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  // Hands over frames made at the given rate; waits while the queue is full.
  void Push(std::vector<float> frames, double rate) { Enqueue({std::move(frames), rate, false}); }
  // Writes the rest and waits for it; a failure of the writer is thrown here (or by a later Push).
  void Finish(double rate) {
    Enqueue({{}, rate, true});
    thread_.join();
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  struct Chunk {
    std::vector<float> frames;
    double rate;
    bool last;
  };
  static constexpr size_t kMaxQueued = 8;

  void Enqueue(Chunk chunk) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return queue_.size() < kMaxQueued || failure_; });
    if (failure_) std::rethrow_exception(failure_);
    queue_.push_back(std::move(chunk));
    changed_.notify_all();
  }

  void Run() {
    std::unique_ptr<FileResampler> resampler;
    std::vector<int16_t> out;
    try {
      for (;;) {
        Chunk chunk;
        {
          std::unique_lock<std::mutex> lock(mutex_);
          changed_.wait(lock, [this] { return !queue_.empty() || abandon_; });
          if (queue_.empty()) return;
          chunk = std::move(queue_.front());
          queue_.pop_front();
          changed_.notify_all();
        }
        out.clear();
        if (chunk.rate == writer_.Rate()) {
          // The file is at the card's own rate: nothing to convert.
          out.reserve(chunk.frames.size());
          // Rounded to nearest: the offset keeps the sum positive, where truncation rounds down.
          for (float x : chunk.frames)
            out.push_back(static_cast<int16_t>(static_cast<int>(std::clamp(x, -1.0f, 1.0f) * 32767.0f + 32768.5f) - 32768));
          writer_.Write(out.data(), out.size() / 2);
          if (chunk.last) return;
          continue;
        }
        // The card's rate follows its number of voices, which the player sets
        // once when it resets the card: a change starts a new resampler.
        if (!resampler || resampler->InputRate() != chunk.rate) {
          if (resampler) resampler->Process({}, true, out);
          resampler = std::make_unique<FileResampler>(chunk.rate, writer_.Rate());
        }
        resampler->Process(chunk.frames, chunk.last, out);
        writer_.Write(out.data(), out.size() / 2);
        if (chunk.last) return;
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      failure_ = std::current_exception();
      changed_.notify_all();
    }
  }

  SoundFileWriter& writer_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Chunk> queue_;
  bool abandon_ = false;
  std::exception_ptr failure_;
  std::thread thread_;  // last: starts once the rest is ready
};

// Lets time pass in steps as the program polls, and streams what the card
// plays into the file once recording has begun.
class RenderHost final : public HostLink, public RenderRecorder {
 public:
  RenderHost(VirtualClock& clock, UltrasoundCard& card, SoundFileWriter& writer, double maxSeconds,
             std::ostream* progress)
      : clock_(clock), card_(card), writer_(writer), maxSeconds_(maxSeconds), progress_(progress) {}

  // Until playback starts, any wait for a key (a sample too large to load) is answered at once.
  void StartRecording(int songLength) override {
    answerKeys_ = false;
    songLength_ = songLength;
    card_.TakeUntilNow(frames_);
    frames_.clear();
    // Started only now: while the process has one thread, the card's many
    // lock operations during the upload cost less.
    encoder_.emplace(writer_);
    recording_ = true;
    start_ = clock_.Now();
  }
  void SetPosition(int position) override {
    position_ = position;
    Report();
  }
  void Finish() {
    card_.TakeUntilNow(frames_);
    encoder_->Push(std::move(frames_), card_.OutputRate());
    encoder_->Finish(card_.OutputRate());
    Report(true);
  }

  void Poll(Pc& pc) override {
    // A look at the tick count right after one that did not move on: the
    // program compares, waiting for the next tick.
    bool spinning = pc.PollReadsTicks() && lastPollReadTicks_ && !lastPollJumped_;
    if (spinning) {
      // Straight to the first moment of the next tick.
      uint32_t tick = clock_.Ticks();
      double next = (std::floor(clock_.Now() * kTickHz) + 1) / kTickHz;
      // A recording that ends before then ends on time.
      if (recording_ && next > start_ + maxSeconds_) next = start_ + maxSeconds_;
      clock_.Advance(next - clock_.Now());
      while (clock_.Ticks() == tick && !(recording_ && Elapsed() >= maxSeconds_ - kPollStep / 2)) clock_.Advance(1e-9);
    } else {
      clock_.Advance(kPollStep);
    }
    lastPollReadTicks_ = pc.PollReadsTicks();
    lastPollJumped_ = spinning;
    if (answerKeys_ && !pc.keyboard.HasKey()) pc.keyboard.Press(KeyEvent{KeyCode::Enter});
    if (!recording_) return;
    if (++polls_ % kPollsPerTake == 0) {
      card_.TakeUntilNow(frames_);
      if (frames_.size() >= kWriteChunkFrames * 2) {
        encoder_->Push(std::move(frames_), card_.OutputRate());
        frames_ = {};
      }
    }
    Report();
    if (Elapsed() >= maxSeconds_ - kPollStep / 2) throw HostShutdown{};
  }
  void Present(Pc&) override {}
  void Bell() override {}
  int RunShell(Pc&, const std::string&, const std::string&) override { return -1; }

 private:
  double Elapsed() const { return clock_.Now() - start_; }

  // At most ten lines a second of real time, and one at every new position.
  void Report(bool done = false) {
    if (!progress_) return;
    auto now = std::chrono::steady_clock::now();
    if (!done && position_ == lastPosition_ && now - lastReport_ < std::chrono::milliseconds(100)) return;
    lastReport_ = now;
    lastPosition_ = position_;
    *progress_ << "\rrendering " << MinutesSeconds(recording_ ? Elapsed() : 0) << " / position " << position_ + 1
               << " of " << songLength_ << (done ? "\n" : "") << std::flush;
  }

  VirtualClock& clock_;
  UltrasoundCard& card_;
  SoundFileWriter& writer_;
  std::optional<Encoder> encoder_;
  double maxSeconds_;
  std::ostream* progress_;
  bool answerKeys_ = true;
  bool recording_ = false;
  double start_ = 0;
  int position_ = 0, songLength_ = 0;
  int lastPosition_ = -1;
  std::chrono::steady_clock::time_point lastReport_{};
  int64_t polls_ = 0;
  bool lastPollReadTicks_ = false;
  bool lastPollJumped_ = false;
  std::vector<float> frames_;
};

}  // namespace

int RenderModule(const std::string& out, const std::string& module, double maxSeconds, std::ostream* progress,
                 bool truePlayback, const OfflinePlayer& play) {
  if (std::filesystem::is_directory(module)) {
    std::cerr << "tarnwick: cannot read " << module << ": it is a directory\n";
    return 1;
  }
  if (std::FILE* f = std::fopen(module.c_str(), "rb")) {
    std::fclose(f);
  } else {
    std::cerr << "tarnwick: cannot read " << module << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  bool created = false;
  try {
    ScratchDirectory scratch;
    // True playback runs the card at 44100 frames a second, which the file keeps.
    SoundFileWriter writer(out, truePlayback ? kTrueRenderRate : kRenderRate);
    created = true;
    VirtualClock clock;
    Pc pc(clock);
    UltrasoundCard& card = pc.InstallCard(std::make_unique<UltrasoundCard>([&clock] { return clock.Now(); }));
    RenderHost host(clock, card, writer, maxSeconds > 0 ? maxSeconds : kDefaultRenderSeconds, progress);
    pc.SetHost(&host);

    try {
      play(pc, host, module, scratch.Path(), truePlayback);
    } catch (const HostShutdown&) {
      // The time limit: the song jumps back for ever, or is longer than asked for.
    }
    host.Finish();
    writer.Close();
    return 0;
  } catch (const RuntimeError& e) {
    std::cerr << "\ntarnwick: " << module << ": " << e.what() << "\n";
  } catch (const std::exception& e) {
    std::cerr << "\ntarnwick: " << e.what() << "\n";
  }
  // No half-written file is left behind.
  std::error_code ec;
  if (created) std::filesystem::remove(out, ec);
  return 1;
}

}  // namespace tw
