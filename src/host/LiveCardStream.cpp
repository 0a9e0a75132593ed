#include "host/LiveCardStream.h"

#include <algorithm>
#include <cmath>

#include "host/CardResampler.h"
#include "platform/UltrasoundCard.h"

namespace tw {

namespace {

// The delay kept in the card's queue beyond the device period that every
// callback takes at once: enough to ride out a late or an early callback
// and the resampler's blocks, and a tenth of a period more for the
// drift that a long period gathers.
constexpr double kBaseLatency = 0.010;
// The hold as the callbacks see it is the median of the last kMedianCalls
// (a late callback and the burst that makes up for it do not move it, and a
// device clock that runs off is followed closely). Nothing is corrected while
// it stays within a band around where it is kept: narrow below (a shorter
// hold eats into the margin that keeps the queue from running dry), wider
// above (a longer one only delays the sound a little). Beyond the band, each
// callback corrects this share of the excess.
constexpr size_t kMedianCalls = 5;
constexpr double kBandBelowSeconds = 0.0015;
constexpr double kBandAboveSeconds = 0.004;
constexpr double kCorrectionGain = 0.5;
// Device time after a restart in which the callbacks' timing is not learnt
// from, and how far off (a fraction) a device's clock may be.
constexpr double kSettleSeconds = 0.1;
constexpr double kMostDrift = 0.15;
// How long the hold may stay far off before it is taken as the device's new
// state rather than a late callback.
constexpr double kOutlierSeconds = 0.05;
// Card frames fed to the resampler at a time, at least.
constexpr size_t kMinFeed = 32;

}  // namespace

LiveCardStream::LiveCardStream(UltrasoundCard& card, double deviceRate, size_t periodFrames)
    : card_(card),
      deviceRate_(deviceRate),
      latency_(kBaseLatency + 1.1 * static_cast<double>(periodFrames) / deviceRate) {}

LiveCardStream::~LiveCardStream() = default;

void LiveCardStream::Restart(int64_t wakeFrame) {
  wakeFrame_ = wakeFrame;
  resync_ = true;
}

void LiveCardStream::Feed(const float* stereo, size_t frames) {
  if (frames == 0) return;
  resampler_->Process(stereo, frames, converted_);
  fed_ += static_cast<int64_t>(frames);
  last_[0] = stereo[2 * frames - 2];
  last_[1] = stereo[2 * frames - 1];
}

void LiveCardStream::Resync() {
  resync_ = false;
  const double target = latency_ * cardRate_;
  // What the card made before the wake moment, less the delay, is old
  // silence: it is dropped, and silence is put in where the queue is short.
  int64_t head = 0;
  size_t backlog = card_.Backlog(&head);
  int64_t keepFrom = wakeFrame_ - static_cast<int64_t>(std::llround(target));
  if (keepFrom > head) {
    size_t drop = static_cast<size_t>(std::min<int64_t>(keepFrom - head, static_cast<int64_t>(backlog)));
    card_.Discard(drop);
    head += static_cast<int64_t>(drop);
  }
  size_t pad = head > keepFrom ? static_cast<size_t>(head - keepFrom) : 0;
  fed_ = 0;
  delivered_ = 0;
  // The resampler's own delay is filled with silence too, so that the queue
  // keeps its frames.
  std::vector<float> silence(2 * std::max<size_t>(pad, kMinFeed), 0.0f);
  Feed(silence.data(), pad);
  while (Converted() == 0) Feed(silence.data(), kMinFeed);
  last_[0] = last_[1] = 0;
  // The card frame fed next is the queue's head.
  offset_ = head - fed_;
  hold_ = Hold(card_.ClockFrames());
  // What the hold is when the device opened at once: the delay chosen and
  // the resampler's own.
  goal_ = target + static_cast<double>(fed_) - static_cast<double>(pad);
  recent_.clear();
  outlierFrames_ = 0;
  pending_ = 0;
  corrections_ = 0;
}

// How far the clock (not output rendered ahead of it) is ahead of the card frame being handed out, less the
// resampler's fixed delay: constant as long as the device and the clock run
// alike, whatever waits in the queues.
double LiveCardStream::Hold(int64_t made) const {
  return static_cast<double>(made - offset_) - static_cast<double>(delivered_) * cardRate_ / deviceRate_;
}

SilenceCut LeaveOutSilence(float* stereo, size_t frames, size_t taken, size_t most) {
  SilenceCut cut;
  for (size_t i = 0; i < frames;) {
    size_t run = 0;
    while (i + run < taken && stereo[2 * (i + run)] == 0.0f && stereo[2 * (i + run) + 1] == 0.0f) ++run;
    size_t skip = run >= kSilentRunFrames ? std::min(run, most - cut.skipped) : 0;
    cut.skipped += skip;
    for (size_t j = i + skip; j < i + std::max<size_t>(run, 1); ++j, ++cut.kept) {
      stereo[2 * cut.kept] = stereo[2 * j];
      stereo[2 * cut.kept + 1] = stereo[2 * j + 1];
    }
    i += std::max<size_t>(run, 1);
  }
  return cut;
}

void LiveCardStream::Fill(float* out, size_t frames) {
  FollowCardRate();
  if (resync_) Resync();
  WatchHold(frames);
  ApplyCorrection();
  ConvertAtLeast(frames);
  HandOut(out, frames);
}

// The card's rate follows its number of active voices: a new rate needs a
// new resampler, and what the card made at its old rate is not played at the
// new one.
void LiveCardStream::FollowCardRate() {
  double rate = card_.OutputRate();
  if (resampler_ && rate == cardRate_) return;
  cardRate_ = rate;
  resampler_ = std::make_unique<CardResampler>(rate, deviceRate_, CardResampler::Output::Float,
                                               CardResampler::Quality::Live);
  converted_.clear();
  convertedHead_ = 0;
  wakeFrame_ = std::max(wakeFrame_, card_.RateStartFrame());
  resync_ = true;
}

// Keeps the hold where it began. What a callback sees of it is noisy: the
// callback comes early or late, and a sound server's own queue grows or
// shrinks by a few milliseconds now and then, which changes when we are
// called but not when anything is heard. So the hold is read as the median
// of the last callbacks, and only a hold that has moved beyond a small band
// is corrected (a device clock that runs fast or slow), by dropping or
// repeating card frames: inside the band nothing changes what is heard.
void LiveCardStream::WatchHold(size_t frames) {
  double raw = Hold(card_.ClockFrames()) - static_cast<double>(corrections_);
  double off = raw + static_cast<double>(corrections_) - hold_;
  if (std::abs(off) > latency_ * cardRate_) {
    HoldFarOff(off, frames);
  } else {
    outlierFrames_ = 0;
    LearnDrift(raw, frames);
  }
}

// Far off: a callback woken late (a burst follows that makes up for it), a
// device that stalled (as many do while they start), or one that took a
// burst. No drift explains any of them, and nothing is learnt. Only when it
// lasts is the hold changed: after a stall what is queued is kept (heard
// later; the next silence brings the delay back), a burst is made good at
// once.
void LiveCardStream::HoldFarOff(double off, size_t frames) {
  outlierFrames_ += frames;
  if (static_cast<double>(outlierFrames_) < kOutlierSeconds * deviceRate_) return;
  if (off > 0)
    hold_ += off;
  else
    pending_ -= off;
  recent_.clear();
  outlierFrames_ = 0;
}

// The device's clock, from the median hold of the last callbacks: beyond the
// band, a share of the excess is put in pending_ to be dropped or repeated.
void LiveCardStream::LearnDrift(double raw, size_t frames) {
  // A device's first callbacks come unevenly (it fills its own buffer
  // first): they say nothing yet about its clock.
  if (static_cast<double>(delivered_) < kSettleSeconds * deviceRate_) return;
  recent_.push_back(raw);
  if (recent_.size() > kMedianCalls) recent_.erase(recent_.begin());
  if (recent_.size() < kMedianCalls) return;
  sorted_.assign(recent_.begin(), recent_.end());
  auto mid = sorted_.begin() + static_cast<std::ptrdiff_t>(sorted_.size() / 2);
  std::nth_element(sorted_.begin(), mid, sorted_.end());
  double moved = *mid + static_cast<double>(corrections_) + pending_ - hold_;
  double above = kBandAboveSeconds * cardRate_, below = kBandBelowSeconds * cardRate_;
  double most = kMostDrift * static_cast<double>(frames) * cardRate_ / deviceRate_;
  if (moved > above)
    pending_ -= std::min(most, kCorrectionGain * (moved - above));
  else if (moved < -below)
    pending_ += std::min(most, kCorrectionGain * (-below - moved));
}

// Drops from the card's queue, or repeats the last frame fed, the whole card
// frames that pending_ holds.
void LiveCardStream::ApplyCorrection() {
  if (pending_ < 1.0 && pending_ > -1.0) return;
  auto step = static_cast<int64_t>(pending_);
  // Only what the queue holds can be dropped.
  if (step < 0) step = -std::min<int64_t>(-step, static_cast<int64_t>(card_.Backlog()));
  pending_ -= static_cast<double>(step);
  if (step < 0) {
    card_.Discard(static_cast<size_t>(-step));
  } else {
    auto repeats = static_cast<size_t>(step);
    cardFrames_.resize(2 * repeats);
    for (size_t i = 0; i < repeats; ++i) {
      cardFrames_[2 * i] = last_[0];
      cardFrames_[2 * i + 1] = last_[1];
    }
    Feed(cardFrames_.data(), repeats);
  }
  offset_ -= step;
  corrections_ += step;
}

// Feeds the resampler from the card until `frames` device frames wait.
void LiveCardStream::ConvertAtLeast(size_t frames) {
  const double ratio = cardRate_ / deviceRate_;
  while (Converted() < frames) {
    size_t n = std::max(kMinFeed, static_cast<size_t>(std::ceil(static_cast<double>(frames - Converted()) * ratio)));
    size_t got = TakeCardFrames(n);
    if (got > 0 && hold_ - goal_ >= 1.0) n = ShortenHold(n, got);
    Feed(cardFrames_.data(), n);
  }
}

// n card frames into cardFrames_: what the queue holds, then frames rendered
// ahead of the clock. Returns how many came from the queue.
size_t LiveCardStream::TakeCardFrames(size_t n) {
  cardFrames_.resize(2 * n);
  int64_t first = 0;
  size_t got = card_.Take(cardFrames_.data(), n, &first);
  if (int64_t lost = first - (offset_ + fed_); lost > 0) {
    // The card's queue overflowed (the device stalled for longer than it
    // keeps): those frames are gone, and what is heard is that much nearer
    // the clock.
    offset_ += lost;
    corrections_ -= lost;
    hold_ -= static_cast<double>(lost);
  }
  if (got < n) {
    // The queue ran dry (a stalled clock or a device that runs fast): render
    // ahead rather than leave a gap.
    card_.Render(cardFrames_.data() + 2 * got, n - got);
    ahead_ += static_cast<int64_t>(n - got);
  }
  return got;
}

// The hold is longer than the delay chosen (the device was slow to open or
// stalled, and what was asked for meanwhile is kept): runs of silence among
// the `got` frames taken from the queue are left out until it is back, so
// nothing heard changes. Returns the frames kept of n.
size_t LiveCardStream::ShortenHold(size_t n, size_t got) {
  SilenceCut cut = LeaveOutSilence(cardFrames_.data(), n, got, static_cast<size_t>(hold_ - goal_));
  auto step = static_cast<int64_t>(cut.skipped);
  offset_ += step;
  corrections_ -= step;
  hold_ -= static_cast<double>(step);
  return cut.kept;
}

// Hands out the oldest converted frames.
void LiveCardStream::HandOut(float* out, size_t frames) {
  std::copy_n(converted_.begin() + static_cast<std::ptrdiff_t>(convertedHead_), frames * 2, out);
  convertedHead_ += frames * 2;
  delivered_ += static_cast<int64_t>(frames);
  if (convertedHead_ * 2 >= converted_.size()) {
    converted_.erase(converted_.begin(), converted_.begin() + static_cast<std::ptrdiff_t>(convertedHead_));
    convertedHead_ = 0;
  }
}

}  // namespace tw
