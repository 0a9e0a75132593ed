#include "platform/UltrasoundCard.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tw {

namespace {

constexpr uint32_t kDramBytes = 1024 * 1024;
constexpr uint32_t kAddressMask = kDramBytes - 1;
constexpr uint32_t kPositionMask = (1u << 29) - 1;  // 20 address bits, 9 fraction bits
constexpr float kMixScale = static_cast<float>(gusmix::kMixScale);
static_assert(kMixScale == 0.39f);
constexpr size_t kDefaultBacklogSeconds = 2;

namespace reg = gusreg;

bool IsWide(uint8_t r) {
  uint8_t n = r >= reg::kRead && r < reg::kRead + 0x10 ? static_cast<uint8_t>(r - reg::kRead) : r;
  switch (n) {
    case reg::kFrequency:
    case reg::kStartHigh:
    case reg::kStartLow:
    case reg::kEndHigh:
    case reg::kEndLow:
    case reg::kVolume:
    case reg::kCurrentHigh:
    case reg::kCurrentLow:
    case reg::kDmaAddress:
    case reg::kDramLow:
      return true;
    default:
      return false;
  }
}

uint32_t SetHigh(uint32_t position, uint16_t value) {
  return ((static_cast<uint32_t>(value & 0x1FFF) << 16) | (position & 0xFFFF)) & kPositionMask;
}
uint32_t SetLow(uint32_t position, uint16_t value) { return (position & ~0xFFFFu) | value; }

// Gain of the 12-bit logarithmic volume: 256 steps per doubling, 4095 full scale, 0 silent.
const std::array<float, 4096>& VolumeTable() {
  static const std::array<float, 4096> table = [] {
    std::array<float, 4096> t{};
    for (size_t v = 1; v < t.size(); ++v) t[v] = static_cast<float>(std::exp2((static_cast<double>(v) - 4095) / 256.0));
    return t;
  }();
  return table;
}

// The gains of each pan position (gusmix::PanAngle), the right half the left's mirror.
struct PanGains {
  float left, right;
};
const std::array<PanGains, 16>& PanTable() {
  static const std::array<PanGains, 16> table = [] {
    std::array<PanGains, 16> t{};
    for (size_t p = 0; p <= 7; ++p) {
      const double angle = gusmix::PanAngle(static_cast<int>(p));
      // sin of both complementary angles, so that the ends are exactly 0.
      t[p] = {static_cast<float>(std::sin(M_PI / 2 - angle)), static_cast<float>(std::sin(angle))};
      t[15 - p] = {t[p].right, t[p].left};
    }
    return t;
  }();
  return table;
}

// The gain of a voice's volume register on the card's scale, per unit of its 8-bit data.
float LevelGain(uint16_t volume) { return VolumeTable()[volume >> 4] * kMixScale * (1.0f / 128.0f); }

// Frames a voice is mixed in at a time: its samples are gathered first, then
// added to the output in one pass.
constexpr size_t kMixBlock = 256;

// A voice's position while it plays: taken from its registers, moved on
// frame by frame between its boundaries, and given back when done.
class VoicePlayer {
 public:
  VoicePlayer(GusVoiceState& v, const uint8_t* memory)
      : v_(v),
        memory_(memory),
        step_(v.frequency >> 1),  // 1/512 of a byte per frame
        start_(v.start & kPositionMask),
        end_(v.end & kPositionMask),
        loopLength_(end_ - start_),
        pos_(v.current & kPositionMask),
        backwards_((v.control & gusvoice::kBackwards) != 0),
        running_(v.Running()) {}
  VoicePlayer(const VoicePlayer&) = delete;
  VoicePlayer& operator=(const VoicePlayer&) = delete;
  ~VoicePlayer() {
    v_.current = static_cast<uint32_t>(pos_);
    if (backwards_)
      v_.control |= gusvoice::kBackwards;
    else
      v_.control &= static_cast<uint8_t>(~gusvoice::kBackwards);
  }

  bool Running() const { return running_; }
  // A frequency written while the voice plays: its step from here on.
  void SetStep(uint16_t frequency) { step_ = frequency >> 1; }

  // At a boundary a looping voice wraps (or turns round), any other stops there.
  bool Boundary() {
    running_ = true;
    if (backwards_ ? pos_ > start_ : pos_ < end_) return true;
    if (!(v_.control & gusvoice::kLoop)) {
      pos_ = backwards_ ? start_ : end_;
      v_.control |= gusvoice::kStopped;
      if (v_.control & gusvoice::kIrqEnable) v_.control |= gusvoice::kIrqPending;
      running_ = false;
      return false;
    }
    int64_t over = backwards_ ? start_ - pos_ : pos_ - end_;
    if (loopLength_ > 0) over %= loopLength_;
    if (v_.control & gusvoice::kBidirectional) backwards_ = !backwards_;
    if (loopLength_ > 0)
      pos_ = backwards_ ? end_ - over : start_ + over;
    else
      pos_ = backwards_ ? end_ : start_;
    return true;
  }

  // Plays at most `frames` frames: the interpolated sample of each (in
  // 1/512 of a step of the 8-bit data) goes to samples, or nowhere when it is null (the voice
  // moves on unheard). Returns the frames played: fewer when the voice
  // stopped at its end.
  size_t Play(int32_t* samples, size_t frames) {
    size_t i = 0;
    while (running_ && i < frames) {
      // Frames until the next boundary, played without looking at it.
      size_t run = frames - i;
      if (step_ > 0) {
        const int64_t distance = backwards_ ? pos_ - start_ : end_ - pos_;
        const int64_t until = distance > 0 ? (distance + step_ - 1) / step_ : 1;
        if (static_cast<uint64_t>(until) < run) run = static_cast<size_t>(until);
      }
      const int64_t delta = backwards_ ? -step_ : step_;
      if (samples)
        Gather(samples + i, run, delta);
      else
        pos_ += delta * static_cast<int64_t>(run);
      i += run;
      pos_ = std::clamp<int64_t>(pos_, 0, kPositionMask);
      Boundary();
    }
    return i;
  }

 private:
  // Linear interpolation between two bytes, in 1/512 of a step of the data:
  // below 2^18 in size, so exact once made a float, as is the scaling
  // (kSampleUnit) that follows.
  void Gather(int32_t* out, size_t frames, int64_t delta) {
    const uint8_t* mem = memory_;
    int64_t pos = pos_;
    for (size_t k = 0; k < frames; ++k, pos += delta) {
      const uint32_t a = static_cast<uint32_t>(pos >> 9) & kAddressMask;
      const int32_t s0 = static_cast<int8_t>(mem[a]);
      const int32_t s1 = static_cast<int8_t>(mem[(a + 1) & kAddressMask]);
      out[k] = s0 * 512 + (s1 - s0) * static_cast<int32_t>(pos & 511);
    }
    pos_ = pos;
  }

  GusVoiceState& v_;
  const uint8_t* const memory_;
  int64_t step_;
  const int64_t start_, end_, loopLength_;
  int64_t pos_;
  bool backwards_;
  bool running_;
};

// The value of a gathered sample in units of the 8-bit data.
constexpr float kSampleUnit = 1.0f / 512.0f;

// Adds samples scaled by the left and right gains to interleaved frames.
void AddScaled(float* stereo, const int32_t* samples, size_t frames, float left, float right) {
  size_t k = 0;
#if defined(__SSE2__)
  const __m128 toLeft = _mm_set1_ps(left), toRight = _mm_set1_ps(right), unit = _mm_set1_ps(kSampleUnit);
  for (; k + 4 <= frames; k += 4) {
    const __m128 s = _mm_mul_ps(_mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + k))), unit);
    const __m128 l = _mm_mul_ps(s, toLeft), r = _mm_mul_ps(s, toRight);
    float* o = stereo + 2 * k;
    _mm_storeu_ps(o, _mm_add_ps(_mm_loadu_ps(o), _mm_unpacklo_ps(l, r)));
    _mm_storeu_ps(o + 4, _mm_add_ps(_mm_loadu_ps(o + 4), _mm_unpackhi_ps(l, r)));
  }
#endif
  for (; k < frames; ++k) {
    const float s = static_cast<float>(samples[k]) * kSampleUnit;
    stereo[2 * k] += s * left;
    stereo[2 * k + 1] += s * right;
  }
}

// The same with gains of their own for every frame.
void AddScaled(float* stereo, const int32_t* samples, size_t frames, const float* left, const float* right) {
  size_t k = 0;
#if defined(__SSE2__)
  const __m128 unit = _mm_set1_ps(kSampleUnit);
  for (; k + 4 <= frames; k += 4) {
    const __m128 s = _mm_mul_ps(_mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + k))), unit);
    const __m128 l = _mm_mul_ps(s, _mm_loadu_ps(left + k)), r = _mm_mul_ps(s, _mm_loadu_ps(right + k));
    float* o = stereo + 2 * k;
    _mm_storeu_ps(o, _mm_add_ps(_mm_loadu_ps(o), _mm_unpacklo_ps(l, r)));
    _mm_storeu_ps(o + 4, _mm_add_ps(_mm_loadu_ps(o + 4), _mm_unpackhi_ps(l, r)));
  }
#endif
  for (; k < frames; ++k) {
    const float s = static_cast<float>(samples[k]) * kSampleUnit;
    stereo[2 * k] += s * left[k];
    stereo[2 * k + 1] += s * right[k];
  }
}

// The output saturates at full scale.
void ClipToFullScale(float* samples, size_t count) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128 low = _mm_set1_ps(-1.0f), high = _mm_set1_ps(1.0f);
  for (; i + 4 <= count; i += 4) _mm_storeu_ps(samples + i, _mm_min_ps(_mm_max_ps(_mm_loadu_ps(samples + i), low), high));
#endif
  for (; i < count; ++i) samples[i] = std::clamp(samples[i], -1.0f, 1.0f);
}

}  // namespace

UltrasoundCard::UltrasoundCard(std::function<double()> now, uint16_t basePort, int memoryK)
    : now_(std::move(now)),
      basePort_(basePort),
      memoryK_(std::clamp(memoryK, 1, kMaxMemoryK)),
      memoryBytes_(static_cast<uint32_t>(memoryK_) * 1024),
      dram_(kDramBytes, 0),
      backlogLimit_(static_cast<size_t>(kMasterHz / 14) * kDefaultBacklogSeconds) {
  epochTime_ = now_ ? now_() : 0.0;
  UpdateNextDue();
}

bool UltrasoundCard::ClaimsPort(uint16_t port) const {
  uint16_t off = static_cast<uint16_t>(port - basePort_);
  return off <= 0x0F || (off >= 0x100 && off <= 0x10F);
}

// ---- timing ---------------------------------------------------------------

double UltrasoundCard::OutputRate() const {
  Lock lock(mutex_);
  return kMasterHz / activeVoices_;
}

double UltrasoundCard::EdgeTime() const {
  return epochTime_ + static_cast<double>(framesGenerated_ - epochFrames_) * activeVoices_ / kMasterHz;
}

int64_t UltrasoundCard::FramesDueAt(double time) const {
  return epochFrames_ + static_cast<int64_t>(std::floor((time - epochTime_) * kMasterHz / activeVoices_));
}

void UltrasoundCard::SetOutputClock(std::function<double()> outputNow) {
  Lock lock(mutex_);
  outputNow_ = std::move(outputNow);
}

int64_t UltrasoundCard::ClockFrames() const {
  Lock lock(mutex_);
  if (!now_) return framesGenerated_;
  return FramesDueAt(outputNow_ ? outputNow_() : now_());
}

int64_t UltrasoundCard::RateStartFrame() const {
  Lock lock(mutex_);
  return epochFrames_;
}

double UltrasoundCard::DueAfter(int64_t frame) const {
  return epochTime_ + static_cast<double>(frame + 1 - epochFrames_) * activeVoices_ / kMasterHz;
}

void UltrasoundCard::UpdateNextDue() {
  nextDue_ = DueAfter(framesGenerated_);
  if (reached_ <= framesGenerated_) {
    reached_ = framesGenerated_;
    reachedDue_ = nextDue_;
  }
}

void UltrasoundCard::CatchUp() {
  if (now_) CatchUpTo(now_());
}

void UltrasoundCard::CatchUpOutput() {
  if (now_) CatchUpTo(outputNow_ ? outputNow_() : now_());
}

void UltrasoundCard::CatchUpTo(double t) {
  Reach(t);
  MakeReached();
}

void UltrasoundCard::Reach(double t) {
  // Most port accesses come within one frame of the last: nothing to render.
  if (t < reachedDue_) return;
  const int64_t target = FramesDueAt(t);
  if (target <= reached_) return;
  reached_ = target;
  reachedDue_ = DueAfter(reached_);
}

// A frequency write, kept for the mixer: it applies from the frame the
// output would have been brought up to for it.
void UltrasoundCard::DeferFrequency(double t, uint8_t voice, uint16_t frequency) {
  if (pendingCount_ >= kMostPendingSteps) MakeReached();
  Reach(t);
  pendingSteps_[voice].push_back({reached_, frequency});
  pendingVoices_ |= 1u << voice;
  ++pendingCount_;
}

bool UltrasoundCard::SplitsMatter() {
  if (!splitsKnown_) {
    splitsMatter_ = false;
    for (size_t i = 0; i < static_cast<size_t>(activeVoices_); ++i) {
      const GusVoiceState& v = voices_[i];
      if (v.Running() && (v.control & gusvoice::kLoop) && (v.start & kPositionMask) >= (v.end & kPositionMask))
        splitsMatter_ = true;
    }
    splitsKnown_ = true;
  }
  return splitsMatter_;
}

void UltrasoundCard::ApplyStepsUpTo(int64_t frame) {
  for (uint32_t m = pendingVoices_; m != 0; m &= m - 1) {
    const auto i = static_cast<size_t>(std::countr_zero(m));
    const std::vector<PendingStep>& steps = pendingSteps_[i];
    size_t& applied = appliedSteps_[i];
    for (; applied < steps.size() && steps[applied].frame <= frame; ++applied)
      voices_[i].frequency = steps[applied].frequency;
  }
}

void UltrasoundCard::MakeReached() {
  if (reached_ > framesGenerated_) MakeFrames(static_cast<size_t>(reached_ - framesGenerated_));
  if (pendingVoices_ == 0) return;
  ApplyStepsUpTo(framesGenerated_);
  for (uint32_t m = pendingVoices_; m != 0; m &= m - 1) {
    const auto i = static_cast<size_t>(std::countr_zero(m));
    pendingSteps_[i].clear();
    appliedSteps_[i] = 0;
  }
  pendingVoices_ = 0;
  pendingCount_ = 0;
}

void UltrasoundCard::MakeFrames(size_t frames) {
  // Output beyond the backlog limit would be dropped at once: the voices move
  // on through it unheard, without it being mixed.
  size_t keep = std::min(frames, backlogLimit_);
  std::array<float, 2 * 512> scratch;
  for (size_t left = frames - keep; left > 0;) {
    size_t n = std::min<size_t>(left, scratch.size() / 2);
    Synthesize(scratch.data(), n, false);
    left -= n;
  }
  if (fifoHead_ > 0 && fifoHead_ * 2 >= fifo_.size()) {
    fifo_.erase(fifo_.begin(), fifo_.begin() + static_cast<std::ptrdiff_t>(fifoHead_));
    fifoHead_ = 0;
  }
  size_t old = fifo_.size();
  fifo_.resize(old + keep * 2);
  Synthesize(fifo_.data() + old, keep);
  size_t backlog = (fifo_.size() - fifoHead_) / 2;
  if (backlog > backlogLimit_) fifoHead_ += (backlog - backlogLimit_) * 2;
}

void UltrasoundCard::Render(float* stereo, size_t frames) {
  Lock lock(mutex_);
  MakeReached();
  size_t have = std::min(frames, (fifo_.size() - fifoHead_) / 2);
  std::copy_n(fifo_.begin() + static_cast<std::ptrdiff_t>(fifoHead_), have * 2, stereo);
  fifoHead_ += have * 2;
  if (fifoHead_ == fifo_.size()) {
    fifo_.clear();
    fifoHead_ = 0;
  }
  if (have < frames) Synthesize(stereo + have * 2, frames - have);
}

void UltrasoundCard::TakeUntilNow(std::vector<float>& stereo) {
  Lock lock(mutex_);
  CatchUpOutput();
  if (stereo.empty() && fifoHead_ == 0) {
    // The FIFO itself changes hands, and the caller's buffer (with its room) becomes the FIFO.
    std::swap(stereo, fifo_);
  } else {
    stereo.insert(stereo.end(), fifo_.begin() + static_cast<std::ptrdiff_t>(fifoHead_), fifo_.end());
  }
  fifo_.clear();
  fifoHead_ = 0;
}

// Counted without making the frames owed: as many as bringing the output up
// to date would leave in the FIFO, at most the limit.
size_t UltrasoundCard::Backlog(int64_t* headFrame) {
  Lock lock(mutex_);
  if (now_) {
    Reach(outputNow_ ? outputNow_() : now_());
    if (SplitsMatter()) MakeReached();
  }
  size_t backlog = (fifo_.size() - fifoHead_) / 2;
  const auto owed = static_cast<size_t>(reached_ - framesGenerated_);
  if (owed > 0) backlog = std::min(backlog + owed, backlogLimit_);
  if (headFrame) *headFrame = reached_ - static_cast<int64_t>(backlog);
  return backlog;
}

size_t UltrasoundCard::Take(float* stereo, size_t frames, int64_t* firstFrame) {
  Lock lock(mutex_);
  CatchUpOutput();
  size_t backlog = (fifo_.size() - fifoHead_) / 2;
  if (firstFrame) *firstFrame = framesGenerated_ - static_cast<int64_t>(backlog);
  size_t have = std::min(frames, backlog);
  std::copy_n(fifo_.begin() + static_cast<std::ptrdiff_t>(fifoHead_), have * 2, stereo);
  fifoHead_ += have * 2;
  if (fifoHead_ == fifo_.size()) {
    fifo_.clear();
    fifoHead_ = 0;
  }
  return have;
}

void UltrasoundCard::Discard(size_t frames) {
  Lock lock(mutex_);
  MakeReached();
  fifoHead_ += std::min(frames, (fifo_.size() - fifoHead_) / 2) * 2;
}

int64_t UltrasoundCard::FramesMade() {
  Lock lock(mutex_);
  CatchUp();
  return framesGenerated_;
}

void UltrasoundCard::SetBacklogLimit(size_t frames) {
  Lock lock(mutex_);
  MakeReached();
  backlogLimit_ = frames;
}

// ---- synthesis ------------------------------------------------------------

// The step changes of one voice that fall in the frames being mixed, in
// order, with the frame (of the card's count) the mixer's output starts at:
// each takes effect from its own frame on.
class UltrasoundCard::StepChanges {
 public:
  StepChanges() = default;
  StepChanges(const PendingStep* next, const PendingStep* last, int64_t origin)
      : next_(next), last_(last), origin_(origin) {}

  // Frames from frame `at` of the output to the next change (more than any
  // mix when none is left). The changes due by `at` must have been applied.
  size_t Until(size_t at) const {
    return next_ == last_ ? std::numeric_limits<size_t>::max() : static_cast<size_t>(next_->frame - origin_) - at;
  }
  // Applies the changes due by frame `at` of the output; whether there were any.
  bool ApplyDue(GusVoiceState& v, size_t at) {
    bool any = false;
    for (; next_ != last_ && next_->frame - origin_ <= static_cast<int64_t>(at); ++next_) {
      v.frequency = next_->frequency;
      any = true;
    }
    return any;
  }
  void ApplyAll(GusVoiceState& v) {
    for (; next_ != last_; ++next_) v.frequency = next_->frequency;
  }
  // The output goes on this many frames later.
  void Skip(size_t frames) { origin_ += static_cast<int64_t>(frames); }
  const PendingStep* Next() const { return next_; }

 private:
  const PendingStep* next_ = nullptr;
  const PendingStep* last_ = nullptr;
  int64_t origin_ = 0;
};

void UltrasoundCard::Synthesize(float* stereo, size_t frames, bool kept) {
  const int64_t first = framesGenerated_;
  std::fill_n(stereo, frames * 2, 0.0f);
  framesGenerated_ += static_cast<int64_t>(frames);
  UpdateNextDue();
  // Held in reset the voices are frozen and silent.
  if (!(reset_ & gusreset::kRun)) {
    ApplyStepsUpTo(framesGenerated_);
    return;
  }
  // Bit 1 of the mix control register turns the line output off.
  bool audible = kept && (reset_ & gusreset::kDacEnable) && !(mixControl_ & 0x02);
  for (size_t i = 0; i < static_cast<size_t>(activeVoices_); ++i) {
    GusVoiceState& v = voices_[i];
    StepChanges steps;
    const bool stepping = (pendingVoices_ >> i) & 1u;
    if (stepping) {
      const std::vector<PendingStep>& pending = pendingSteps_[i];
      const PendingStep* next = pending.data() + appliedSteps_[i];
      const PendingStep* last = next;
      while (last != pending.data() + pending.size() && last->frame <= framesGenerated_) ++last;
      steps = StepChanges(next, last, first);
    }
    if (v.Ramping())
      MixRamping(v, stereo, frames, audible, steps);
    else if (v.Running())
      MixVoice(v, stereo, frames, audible, steps);
    if (stepping) {
      // Those after a stop, or of a voice silent all along.
      steps.ApplyAll(v);
      appliedSteps_[i] = static_cast<size_t>(steps.Next() - pendingSteps_[i].data());
    }
  }
  // The voices not played.
  ApplyStepsUpTo(framesGenerated_);
  if (audible) ClipToFullScale(stereo, frames * 2);
}

// A step change splits the voice's frames where it falls: the voice goes on
// from there at its new step, looking at its boundary first, as a voice
// whose frames were made up to that frame before the write does.
void UltrasoundCard::MixVoice(GusVoiceState& v, float* stereo, size_t frames, bool audible, StepChanges& steps) {
  steps.ApplyDue(v, 0);
  VoicePlayer player(v, dram_.data());
  // A voice started at or beyond its end says nothing.
  if (!player.Boundary()) return;
  const float gain = LevelGain(v.volume);
  const PanGains pan = PanTable()[v.pan & 0x0F];
  const float left = gain * pan.left;
  const float right = gain * pan.right;
  alignas(16) std::array<int32_t, kMixBlock> samples;
  int32_t* const gathered = audible ? samples.data() : nullptr;
  for (size_t done = 0; done < frames && player.Running();) {
    // Unheard, the voice only moves on: no blocks.
    const size_t block = audible ? std::min(kMixBlock, frames - done) : frames - done;
    size_t played = 0;
    while (played < block) {
      const size_t n = std::min(block - played, steps.Until(done + played));
      const size_t got = player.Play(gathered ? gathered + played : nullptr, n);
      played += got;
      if (got < n || !player.Running()) break;  // stopped at its end
      if (steps.ApplyDue(v, done + played)) {
        player.SetStep(v.frequency);
        if (!player.Boundary()) break;
      }
    }
    if (audible) AddScaled(stereo + 2 * done, samples.data(), played, left, right);
    done += block;
  }
}

// A volume ramp steps the level every 1, 8, 64 or 512 frames (bits 7..6 of
// the rate) by bits 5..0 of it. The voice's samples and each frame's gains
// are gathered a block at a time and mixed in one pass; once the ramp has
// stopped the rest is mixed at its final level. A step change ends the piece
// it falls in, and the voice looks at its boundary again there.
void UltrasoundCard::MixRamping(GusVoiceState& v, float* stereo, size_t frames, bool audible, StepChanges& steps) {
  steps.ApplyDue(v, 0);
  const uint32_t interval = 1u << (3 * (v.rampRate >> 6));
  const PanGains pan = PanTable()[v.pan & 0x0F];
  alignas(16) std::array<int32_t, kMixBlock> samples;
  alignas(16) std::array<float, kMixBlock> lefts, rights;
  bool pieceGoesOn = false;  // a piece of constant level runs on into the next block
  size_t done = 0;
  while (done < frames && v.Ramping()) {
    const size_t block = std::min(kMixBlock, frames - done);
    size_t k = 0;       // frames of the block the ramp has covered
    size_t played = 0;  // frames of the block with a sample: the voice plays from its start or not at all
    while (k < block && v.Ramping()) {
      if (v.rampCountdown == 0 || v.rampCountdown > interval) v.rampCountdown = interval;
      const size_t n = std::min({block - k, static_cast<size_t>(v.rampCountdown), steps.Until(done + k)});
      if (v.Running()) {
        // Each step of the level starts a new piece, at whose start the voice
        // wraps or stops when it stands at a boundary.
        VoicePlayer player(v, dram_.data());
        if (!pieceGoesOn) player.Boundary();
        if (player.Running()) played = k + player.Play(audible ? samples.data() + k : nullptr, n);
      }
      if (audible) {
        const float gain = LevelGain(v.volume);
        std::fill_n(lefts.data() + k, n, gain * pan.left);
        std::fill_n(rights.data() + k, n, gain * pan.right);
      }
      k += n;
      v.rampCountdown -= static_cast<uint32_t>(n);
      pieceGoesOn = v.rampCountdown != 0;
      if (!pieceGoesOn) StepRamp(v);
      if (steps.ApplyDue(v, done + k)) pieceGoesOn = false;
    }
    if (audible) AddScaled(stereo + 2 * done, samples.data(), played, lefts.data(), rights.data());
    done += k;
  }
  if (done < frames && v.Running()) {
    steps.Skip(done);
    MixVoice(v, stereo + 2 * done, frames - done, audible, steps);
  }
}

// Ramp start and end hold bits 11..4 of the level. At its bound a ramp stops
// there, or loops back (or turns round) when its loop bits say so.
void UltrasoundCard::StepRamp(GusVoiceState& v) {
  const int low = v.rampStart << 4, high = v.rampEnd << 4;
  const int step = v.rampRate & 0x3F;
  bool down = (v.rampControl & gusvoice::kBackwards) != 0;
  int level = (v.volume >> 4) + (down ? -step : step);
  if (down ? level <= low : level >= high) {
    level = down ? low : high;
    if (!(v.rampControl & gusvoice::kLoop)) {
      v.rampControl |= gusvoice::kStopped;
      if (v.rampControl & gusvoice::kIrqEnable) v.rampControl |= gusvoice::kIrqPending;
    } else if (v.rampControl & gusvoice::kBidirectional) {
      v.rampControl ^= gusvoice::kBackwards;
    } else {
      level = down ? high : low;
    }
  }
  v.volume = static_cast<uint16_t>(std::clamp(level, 0, 4095) << 4);
}

// ---- registers ------------------------------------------------------------

void UltrasoundCard::SetActiveVoices(uint8_t value) {
  activeVoicesRegister_ = value;
  int n = std::clamp((value & 0x1F) + 1, 14, kVoices);
  if (n == activeVoices_) return;
  // The rate changes from here on: the output so far keeps its times.
  epochTime_ = EdgeTime();
  epochFrames_ = framesGenerated_;
  activeVoices_ = n;
  UpdateNextDue();
}

void UltrasoundCard::WriteRegister(uint8_t r, uint16_t value) {
  GusVoiceState& v = voices_[voiceSelect_];
  uint8_t byte = static_cast<uint8_t>(value >> 8);  // 8-bit registers take the high data byte
  switch (r) {
    case reg::kControl:
      v.control = byte & 0x7F;  // writing clears a pending interrupt
      splitsKnown_ = false;
      break;
    case reg::kFrequency:
      v.frequency = value;
      break;
    case reg::kStartHigh:
      v.start = SetHigh(v.start, value);
      splitsKnown_ = false;
      break;
    case reg::kStartLow:
      v.start = SetLow(v.start, value);
      splitsKnown_ = false;
      break;
    case reg::kEndHigh:
      v.end = SetHigh(v.end, value);
      splitsKnown_ = false;
      break;
    case reg::kEndLow:
      v.end = SetLow(v.end, value);
      splitsKnown_ = false;
      break;
    case reg::kRampRate:
      v.rampRate = byte;
      break;
    case reg::kRampStart:
      v.rampStart = byte;
      break;
    case reg::kRampEnd:
      v.rampEnd = byte;
      break;
    case reg::kVolume:
      v.volume = value;
      break;
    case reg::kCurrentHigh:
      v.current = SetHigh(v.current, value);
      break;
    case reg::kCurrentLow:
      v.current = SetLow(v.current, value);
      break;
    case reg::kPan:
      v.pan = byte & 0x0F;
      break;
    case reg::kRampControl:
      v.rampControl = byte & 0x7F;
      v.rampCountdown = 0;
      break;
    case reg::kActiveVoices:
      SetActiveVoices(byte);
      splitsKnown_ = false;
      break;
    case reg::kDramLow:
      dramAddress_ = (dramAddress_ & 0xF0000) | value;
      break;
    case reg::kDramHigh:
      dramAddress_ = (dramAddress_ & 0x0FFFF) | (static_cast<uint32_t>(byte & 0x0F) << 16);
      break;
    case reg::kReset:
      reset_ = byte & 0x07;
      break;
    default:
      otherRegisters_[r] = byte;
      break;
  }
}

uint16_t UltrasoundCard::ReadRegister(uint8_t r) const {
  const GusVoiceState& v = voices_[voiceSelect_];
  auto byte = [](uint8_t b) { return static_cast<uint16_t>(b << 8); };
  switch (r) {
    case reg::kRead + reg::kControl:
      return byte(v.control);
    case reg::kRead + reg::kFrequency:
      return v.frequency;
    case reg::kRead + reg::kStartHigh:
      return static_cast<uint16_t>(v.start >> 16);
    case reg::kRead + reg::kStartLow:
      return static_cast<uint16_t>(v.start);
    case reg::kRead + reg::kEndHigh:
      return static_cast<uint16_t>(v.end >> 16);
    case reg::kRead + reg::kEndLow:
      return static_cast<uint16_t>(v.end);
    case reg::kRead + reg::kRampRate:
      return byte(v.rampRate);
    case reg::kRead + reg::kRampStart:
      return byte(v.rampStart);
    case reg::kRead + reg::kRampEnd:
      return byte(v.rampEnd);
    case reg::kRead + reg::kVolume:
      return v.volume;
    case reg::kRead + reg::kCurrentHigh:
      return static_cast<uint16_t>(v.current >> 16);
    case reg::kRead + reg::kCurrentLow:
      return static_cast<uint16_t>(v.current);
    case reg::kRead + reg::kPan:
      return byte(v.pan);
    case reg::kRead + reg::kRampControl:
      return byte(v.rampControl);
    case reg::kRead + reg::kActiveVoices:
      return byte(activeVoicesRegister_);
    case reg::kRead + reg::kIrqSource:
      return byte(0xE0);  // no voice interrupt pending
    case reg::kDramLow:
      return static_cast<uint16_t>(dramAddress_);
    case reg::kDramHigh:
      return byte(static_cast<uint8_t>(dramAddress_ >> 16));
    case reg::kReset:
      return byte(reset_);
    default:
      return byte(otherRegisters_[r]);
  }
}

// ---- ports ----------------------------------------------------------------

// The voice and register selection, the low data latch and the DRAM address
// are the program's side of the card: the output never depends on them, so
// setting them needs neither the lock nor bringing the output up to date.
bool UltrasoundCard::IsDramAddressRegister(uint8_t r) { return r == reg::kDramLow || r == reg::kDramHigh; }

bool UltrasoundCard::NeedsOutputSide(uint16_t port, bool write) const {
  switch (static_cast<uint16_t>(port - basePort_)) {
    case gusport::kMixControl:
      return write;
    case gusport::kData16:
      return !write && !IsDramAddressRegister(registerSelect_);
    case gusport::kData8:
      return !IsDramAddressRegister(registerSelect_);
    case gusport::kDramData:
      return write && InstalledAddress(dramAddress_);
    default:
      return false;
  }
}

uint8_t UltrasoundCard::Read8(uint16_t port) {
  switch (static_cast<uint16_t>(port - basePort_)) {
    case gusport::kIrqStatus:
      return 0;  // no interrupt pending
    case gusport::kVoiceSelect:
      return voiceSelect_;
    case gusport::kRegisterSelect:
      return registerSelect_;
    case gusport::kData16:
      return static_cast<uint8_t>(ReadRegister(registerSelect_) & 0xFF);
    case gusport::kData8:
      return static_cast<uint8_t>(ReadRegister(registerSelect_) >> 8);
    case gusport::kDramData:
      // Only this side writes DRAM, so reading it needs no lock.
      return InstalledAddress(dramAddress_) ? dram_[dramAddress_] : 0;
    default:
      return 0xFF;
  }
}

void UltrasoundCard::Write8(uint16_t port, uint8_t value) {
  switch (static_cast<uint16_t>(port - basePort_)) {
    case gusport::kMixControl:
      mixControl_ = value;
      break;
    case gusport::kVoiceSelect:
      voiceSelect_ = value & 0x1F;
      break;
    case gusport::kRegisterSelect:
      registerSelect_ = value;
      break;
    case gusport::kData16:
      // The low data byte waits for the high byte at 105h, which completes the write.
      dataLow_ = value;
      break;
    case gusport::kData8:
      WriteRegister(registerSelect_, static_cast<uint16_t>(value << 8 | (IsWide(registerSelect_) ? dataLow_ : 0)));
      break;
    case gusport::kDramData:
      if (InstalledAddress(dramAddress_)) dram_[dramAddress_] = value;
      break;
    default:
      break;
  }
}

void UltrasoundCard::Write16(uint16_t port, uint16_t value) {
  if (static_cast<uint16_t>(port - basePort_) != gusport::kData16) {
    Write8(port, static_cast<uint8_t>(value & 0xFF));
    Write8(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
    return;
  }
  dataLow_ = static_cast<uint8_t>(value & 0xFF);
  // A word to an 8-bit register carries its byte in the high half.
  WriteRegister(registerSelect_, value);
}

uint8_t UltrasoundCard::In8(uint16_t port) {
  if (!NeedsOutputSide(port, false)) return Read8(port);
  Lock lock(mutex_);
  CatchUp();
  return Read8(port);
}

void UltrasoundCard::Out8(uint16_t port, uint8_t value) {
  if (!NeedsOutputSide(port, true)) {
    Write8(port, value);
    return;
  }
  {
    Lock lock(mutex_);
    if (now_ && registerSelect_ == reg::kFrequency && static_cast<uint16_t>(port - basePort_) == gusport::kData8 &&
        !SplitsMatter()) {
      DeferFrequency(now_(), voiceSelect_, static_cast<uint16_t>(value << 8 | dataLow_));
    } else {
      CatchUp();
      Write8(port, value);
    }
  }
  NoteActivity();
}

uint16_t UltrasoundCard::In16(uint16_t port) {
  if (static_cast<uint16_t>(port - basePort_) != gusport::kData16) return IoDevice::In16(port);
  if (IsDramAddressRegister(registerSelect_)) return ReadRegister(registerSelect_);
  Lock lock(mutex_);
  CatchUp();
  return ReadRegister(registerSelect_);
}

void UltrasoundCard::Out16(uint16_t port, uint16_t value) {
  if (static_cast<uint16_t>(port - basePort_) != gusport::kData16) {
    IoDevice::Out16(port, value);
    return;
  }
  if (IsDramAddressRegister(registerSelect_)) {
    Write16(port, value);
    return;
  }
  {
    Lock lock(mutex_);
    if (now_ && registerSelect_ == reg::kFrequency && !SplitsMatter()) {
      dataLow_ = static_cast<uint8_t>(value & 0xFF);
      DeferFrequency(now_(), voiceSelect_, value);
    } else {
      CatchUp();
      Write16(port, value);
    }
  }
  NoteActivity();
}

// The driver's DRAM copy loop (address low word, then the byte there) happens
// at one moment: one lock, one look at the clock and a copy for the whole block.
void UltrasoundCard::OutCopyLoop(const IoCopyLoop& loop) {
  if (loop.selectPort != basePort_ + gusport::kRegisterSelect || loop.selectValue != reg::kDramLow ||
      loop.addressPort != basePort_ + gusport::kData16 || loop.dataPort != basePort_ + gusport::kDramData) {
    IoDevice::OutCopyLoop(loop);
    return;
  }
  if (loop.count == 0) return;
  {
    Lock lock(mutex_);
    CatchUp();
    const uint32_t bank = dramAddress_ & 0xF0000;
    // The low word wraps within the bank: at most two stretches of memory.
    size_t done = 0;
    while (done < loop.count) {
      const uint32_t low = static_cast<uint16_t>(loop.address + done);
      const size_t n = std::min<size_t>(loop.count - done, 0x10000 - low);
      const uint32_t from = bank | low;
      const size_t kept = from < memoryBytes_ ? std::min<size_t>(n, memoryBytes_ - from) : 0;
      uint8_t* to = dram_.data() + from;
      const uint8_t* bytes = loop.bytes + done;
      if (loop.flip == 0)
        std::copy(bytes, bytes + kept, to);
      else
        for (size_t k = 0; k < kept; ++k) to[k] = static_cast<uint8_t>(bytes[k] ^ loop.flip);
      done += n;
    }
    const uint16_t last = static_cast<uint16_t>(loop.address + loop.count - 1);
    registerSelect_ = reg::kDramLow;
    dataLow_ = static_cast<uint8_t>(last & 0xFF);
    dramAddress_ = bank | last;
  }
  NoteActivity();
}

void UltrasoundCard::SetActivityListener(std::function<void()> listener) { activity_ = std::move(listener); }

void UltrasoundCard::NoteActivity() {
  if (activity_) activity_();
}

bool UltrasoundCard::Sounding() {
  Lock lock(mutex_);
  MakeReached();
  return SoundingLocked();
}

bool UltrasoundCard::SoundingLocked() const {
  constexpr uint8_t kOn = gusreset::kRun | gusreset::kDacEnable;
  if ((reset_ & kOn) != kOn || (mixControl_ & 0x02)) return false;
  for (size_t i = 0; i < static_cast<size_t>(activeVoices_); ++i)
    if (voices_[i].Running() && (voices_[i].volume >> 4) != 0) return true;
  return false;
}

// ---- inspection -----------------------------------------------------------

GusVoiceState UltrasoundCard::Voice(int voice) {
  Lock lock(mutex_);
  CatchUp();
  return voices_[static_cast<size_t>(voice) & (kVoices - 1)];
}

int UltrasoundCard::ActiveVoices() const {
  Lock lock(mutex_);
  return activeVoices_;
}

uint8_t UltrasoundCard::ResetRegister() const {
  Lock lock(mutex_);
  return reset_;
}

uint8_t UltrasoundCard::Memory(uint32_t address) const {
  Lock lock(mutex_);
  return dram_[address & kAddressMask];
}

}  // namespace tw
