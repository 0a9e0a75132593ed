#include "host/RenderEncoder.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "host/CardResampler.h"
#include "host/SoundFileWriter.h"

namespace tw {

namespace {

// A segment holds at least this many input frames (1.7 s of the card's sound
// when it plays 32 voices), and this much sound around it lets its filter
// start and end as in the whole stream: several times the filter's reach and
// what it holds back, at a cost of about a tenth more converting. Segments
// this short keep a render's memory small (what is queued is a few of them);
// each cut differs from one converter over the whole stream in the last bit
// of rounding only, on under one sample in a thousand.
constexpr size_t kSegmentFrames = 1 << 15;
constexpr size_t kMarginFrames = 2048;
// Segments queued and not yet written, beyond one per converter: none, as the
// converters are seldom the slower side and each held segment is memory.
constexpr size_t kSegmentsInFlightBeyondConverters = 0;
// Input given to the filter at a time: its own buffers stay small.
constexpr size_t kFilterStepFrames = 16384;

// Named, so that a profile or top tells the threads apart.
void NameThisThread(const char* name) { pthread_setname_np(pthread_self(), name); }

int16_t Rounded(float x) {
  // To nearest: the offset keeps the sum positive, where truncation rounds down.
  return static_cast<int16_t>(static_cast<int>(std::clamp(x, -1.0f, 1.0f) * 32767.0f + 32768.5f) - 32768);
}

// The smallest whole number of input frames that makes a whole number of
// output frames (0 when there is none within reach): the card's rates are
// 617400 Hz over a number of voices, so there always is.
size_t PeriodFrames(double in, double out) {
  for (size_t p = 1; p <= (1u << 16); ++p) {
    double q = out * static_cast<double>(p) / in;
    if (q >= 1 && std::fabs(q - std::round(q)) < 1e-9 * q) return p;
  }
  return 0;
}

size_t RoundUpTo(size_t n, size_t unit) { return (n + unit - 1) / unit * unit; }

}  // namespace

RenderEncoder::RenderEncoder(SoundFileWriter& writer, int converters) : writer_(writer) {
  const size_t n = static_cast<size_t>(std::max(converters, 1));
  todo_.resize(n);
  threads_.reserve(n + 1);
  for (size_t i = 0; i < n; ++i)
    threads_.emplace_back([this, i] {
      NameThisThread(("render-conv-" + std::to_string(i)).c_str());
      Convert(i);
    });
  threads_.emplace_back([this] {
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

void RenderEncoder::StartStream(double rate) {
  stream_ = Stream{};
  stream_.rate = rate;
  if (rate == writer_.Rate()) {
    // Nothing to convert: each frame gives its own sample.
    stream_.period = stream_.periodOut = 1;
    stream_.segment = kSegmentFrames;
    return;
  }
  stream_.period = PeriodFrames(rate, writer_.Rate());
  if (stream_.period == 0) {
    // No cut keeps the samples in place: the stream is one segment.
    stream_.segment = SIZE_MAX / 2;
    return;
  }
  stream_.periodOut = static_cast<size_t>(std::llround(writer_.Rate() * static_cast<double>(stream_.period) / rate));
  stream_.segment = RoundUpTo(kSegmentFrames, stream_.period);
  stream_.margin = RoundUpTo(kMarginFrames, stream_.period);
}

template <typename T>
std::vector<T> RenderEncoder::TakeSpare(std::vector<std::vector<T>>& spares) {
  std::lock_guard<std::mutex> lock(spareMutex_);
  if (spares.empty()) return {};
  std::vector<T> buffer = std::move(spares.back());
  spares.pop_back();
  return buffer;
}

std::vector<float> RenderEncoder::EmptyBuffer() { return TakeSpare(spareFrames_); }

void RenderEncoder::Push(std::vector<float> frames, double rate) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failure_) std::rethrow_exception(failure_);
  }
  if (stream_.rate != rate) {
    // The card's rate follows its number of voices, which the player sets
    // once when it resets the card: a change ends the stream at the old rate.
    if (stream_.rate != 0) CutSegments(true);
    StartStream(rate);
  }
  const size_t n = frames.size() / 2;
  if (n == 0) return;
  // The buffer comes back for reuse once no segment needs it.
  Frames shared(new std::vector<float>(std::move(frames)), [this](const std::vector<float>* used) {
    std::unique_ptr<std::vector<float>> owned(const_cast<std::vector<float>*>(used));
    owned->clear();
    std::lock_guard<std::mutex> lock(spareMutex_);
    spareFrames_.push_back(std::move(*owned));
  });
  stream_.pieces.push_back({std::move(shared), 0, n});
  stream_.total += n;
  CutSegments(false);
}

void RenderEncoder::CutSegments(bool end) {
  Stream& s = stream_;
  while (s.total >= s.next + s.segment + s.margin) {
    Queue(s.next, s.next + s.segment, false);
    s.next += s.segment;
  }
  if (end) {
    Queue(s.next, s.total, true);
    s.next = s.total;
  }
}

void RenderEncoder::Queue(size_t from, size_t to, bool end) {
  Stream& s = stream_;
  const size_t a = from >= s.margin ? from - s.margin : 0;
  const size_t b = end ? s.total : std::min(s.total, to + s.margin);
  std::vector<Piece> input;
  size_t at = s.held;
  for (const Piece& p : s.pieces) {
    const size_t lo = std::max(a, at), hi = std::min(b, at + p.count);
    if (lo < hi) input.push_back({p.frames, p.first + (lo - at), hi - lo});
    at += p.count;
  }
  // What the next segment's lead-in no longer needs is let go.
  const size_t keepFrom = end ? s.total : (to >= s.margin ? to - s.margin : 0);
  while (!s.pieces.empty() && s.held + s.pieces.front().count <= keepFrom) {
    s.held += s.pieces.front().count;
    s.pieces.pop_front();
  }
  const size_t skip = s.period ? (from - a) / s.period * s.periodOut : 0;
  const size_t keep = end ? SIZE_MAX : (to - from) / s.period * s.periodOut;

  std::unique_lock<std::mutex> lock(mutex_);
  const size_t room = 2 * (threads_.size() - 1 + kSegmentsInFlightBeyondConverters);
  changed_.wait(lock, [&] { return written_.size() < room || failure_; });
  if (failure_) std::rethrow_exception(failure_);
  for (int channel = 0; channel < 2; ++channel) {
    auto job = std::make_shared<Job>();
    job->channel = channel;
    job->rate = s.rate;
    job->period = s.period;
    job->periodOut = s.periodOut;
    job->input = input;
    job->skip = skip;
    job->keep = keep;
    todo_[nextLane_].push_back(job);
    nextLane_ = (nextLane_ + 1) % todo_.size();
    written_.push_back(std::move(job));
  }
  changed_.notify_all();
}

void RenderEncoder::Finish() {
  if (stream_.rate != 0) CutSegments(true);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
  }
  changed_.notify_all();
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return finished_ || failure_; });
    if (failure_) std::rethrow_exception(failure_);
    abandon_ = true;  // the converters wait for no more
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void RenderEncoder::Fail() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failure_) failure_ = std::current_exception();
  }
  changed_.notify_all();
}

void RenderEncoder::Convert(size_t lane) {
  // This thread's filter, and the frames it has taken and given so far.
  std::unique_ptr<CardResampler> resampler;
  size_t taken = 0, given = 0;
  bool ended = false;
  std::vector<float> in, silence;
  try {
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        std::deque<std::shared_ptr<Job>>& todo = todo_[lane];
        changed_.wait(lock, [&] { return !todo.empty() || abandon_ || failure_; });
        if (todo.empty() || abandon_ || failure_) return;
        job = std::move(todo.front());
        todo.pop_front();
      }
      const size_t c = static_cast<size_t>(job->channel);
      size_t frames = 0;
      for (const Piece& p : job->input) frames += p.count;
      std::vector<int16_t> out = TakeSpare(spareSamples_);
      if (job->rate == writer_.Rate()) {
        out.reserve(frames);
        for (const Piece& p : job->input) {
          const float* stereo = p.frames->data() + 2 * p.first;
          for (size_t i = 0; i < p.count; ++i) out.push_back(Rounded(stereo[2 * i + c]));
        }
      } else {
        in.resize(frames);
        size_t at = 0;
        for (const Piece& p : job->input) {
          const float* stereo = p.frames->data() + 2 * p.first;
          for (size_t i = 0; i < p.count; ++i) in[at++] = stereo[2 * i + c];
        }
        // A segment at the stream's start has no sound before it, which only a
        // new filter hears as a filter over the whole stream does; a stream
        // without whole periods is one segment; a flushed filter takes nothing more.
        silence.resize(RoundUpTo(kMarginFrames, std::max<size_t>(job->period, 1)));
        const bool streamStart = job->period == 0 || job->skip < silence.size() / job->period * job->periodOut;
        if (!resampler || resampler->InputRate() != job->rate || ended || (streamStart && taken > 0)) {
          resampler = std::make_unique<CardResampler>(job->rate, writer_.Rate(), CardResampler::Output::Int16,
                                                      CardResampler::Quality::File, 1);
          taken = given = 0;
          ended = false;
        }
        out.clear();
        // The filter's own count of output frames at the segment's first
        // frame (a whole number of periods in), and the part to keep.
        const size_t base = given;
        const size_t first = (job->period ? taken / job->period * job->periodOut : 0) + job->skip;
        const size_t last = job->keep == SIZE_MAX ? SIZE_MAX : first + job->keep;
        out.reserve(static_cast<size_t>(static_cast<double>(frames) * writer_.Rate() / job->rate) + 256);
        for (size_t step = 0; step < frames; step += kFilterStepFrames)
          resampler->Process(in.data() + step, std::min(kFilterStepFrames, frames - step), out);
        taken += frames;
        if (job->keep == SIZE_MAX) {
          resampler->Flush(out);
          ended = true;
        } else {
          while (base + out.size() < last) {
            resampler->Process(silence.data(), silence.size(), out);
            taken += silence.size();
          }
        }
        given = base + out.size();
        if (first < base) throw std::logic_error("render: a segment's first frames came out before it");
        out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(std::min(first - base, out.size())));
        if (last != SIZE_MAX && out.size() > last - first) out.resize(last - first);
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        job->out = std::move(out);
        job->input.clear();  // the player's buffers go once no job needs them
        job->done = true;
      }
      changed_.notify_all();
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
      std::shared_ptr<Job> job[2];
      {
        std::unique_lock<std::mutex> lock(mutex_);
        auto ready = [this] { return written_.size() >= 2 && written_[0]->done && written_[1]->done; };
        changed_.wait(lock, [&] { return ready() || (ended_ && written_.empty()) || abandon_ || failure_; });
        if (abandon_ || failure_) return;
        if (!ready()) {
          finished_ = true;
          changed_.notify_all();
          return;
        }
        job[0] = written_[0];
        job[1] = written_[1];
      }
      for (int c = 0; c < 2; ++c) pending[c].insert(pending[c].end(), job[c]->out.begin(), job[c]->out.end());
      const size_t n = std::min(pending[0].size(), pending[1].size());
      out.resize(2 * n);
      for (size_t i = 0; i < n; ++i) {
        out[2 * i] = pending[0][i];
        out[2 * i + 1] = pending[1][i];
      }
      for (std::vector<int16_t>& p : pending) p.erase(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(n));
      writer_.Write(out.data(), n);
      {
        std::lock_guard<std::mutex> lock(spareMutex_);
        for (int c = 0; c < 2; ++c) {
          job[c]->out.clear();
          spareSamples_.push_back(std::move(job[c]->out));
        }
      }
      {
        // Popped only now: while it is written, the segment still counts as queued.
        std::lock_guard<std::mutex> lock(mutex_);
        written_.pop_front();
        written_.pop_front();
      }
      changed_.notify_all();
    }
  } catch (...) {
    Fail();
  }
}

}  // namespace tw
