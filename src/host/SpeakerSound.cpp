#include "host/SpeakerSound.h"

#include <algorithm>
#include <cmath>

namespace tw {

namespace {
constexpr float kLevel = 0.2f;
// Harmonics stay below this, and below 45% of the output rate.
constexpr double kAudibleLimitHz = 20000.0;
// Frames to fade in or out, so that switching the speaker does not click.
constexpr float kFadeFrames = 48.0f;
// After this long without a change the next one starts a new burst.
constexpr double kBurstGapSeconds = 0.5;
}  // namespace

SpeakerSound::SpeakerSound(double rate, size_t delayFrames) : rate_(rate), delayFrames_(delayFrames) {}

void SpeakerSound::Change(double time, SpeakerState state) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A program that beeps without anyone mixing must not pile up changes.
  if (events_.size() > 4096) events_.pop_front();
  events_.push_back({time, state});
}

float SpeakerSound::Sample() {
  const double limit = std::min(kAudibleLimitHz, 0.45 * rate_);
  const float target = state_.on ? 1.0f : 0.0f;
  if (envelope_ < target) envelope_ = std::min(target, envelope_ + 1.0f / kFadeFrames);
  if (envelope_ > target) envelope_ = std::max(target, envelope_ - 1.0f / kFadeFrames);
  if (envelope_ == 0.0f) {
    phase_ = 0;
    return 0.0f;
  }
  double f = state_.frequency;
  // Odd harmonics k = 1, 3, 5 ... with k f below the limit: sin(k x) / k.
  int harmonics = f > 0 ? static_cast<int>((limit / f + 1) / 2) : 0;
  double x = 2 * M_PI * phase_;
  double sum = 0;
  if (harmonics > 0) {
    double s1 = std::sin(x);
    double twoCos2x = 2 * std::cos(2 * x);
    double prev = -s1;  // sin(-x)
    double cur = s1;    // sin(x)
    for (int h = 0; h < harmonics; ++h) {
      sum += cur / (2 * h + 1);
      double next = twoCos2x * cur - prev;
      prev = cur;
      cur = next;
    }
  }
  phase_ += f / rate_;
  phase_ -= std::floor(phase_);
  return static_cast<float>(sum * (4 / M_PI)) * kLevel * envelope_;
}

void SpeakerSound::Mix(float* stereo, size_t frames) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (size_t i = 0; i < frames; ++i, ++frame_) {
    while (!events_.empty()) {
      const Event& e = events_.front();
      // A change after a quiet spell ties clock time to frames afresh, so
      // that the two clocks never drift apart by much.
      bool quiet = !state_.on && frame_ - lastEventFrame_ > static_cast<int64_t>(kBurstGapSeconds * rate_);
      if (!anchored_ || quiet) {
        anchored_ = true;
        anchorFrame_ = frame_ + static_cast<int64_t>(delayFrames_);
        anchorTime_ = e.time;
        lastEventFrame_ = frame_;
      }
      int64_t at = anchorFrame_ + static_cast<int64_t>(std::llround((e.time - anchorTime_) * rate_));
      if (at > frame_) break;
      state_ = e.state;
      lastEventFrame_ = frame_;
      events_.pop_front();
    }
    float s = Sample();
    stereo[2 * i] += s;
    stereo[2 * i + 1] += s;
  }
}

bool SpeakerSound::Silent() {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_.empty() && !state_.on && envelope_ == 0.0f;
}

}  // namespace tw
