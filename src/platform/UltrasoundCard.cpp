#include "platform/UltrasoundCard.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tw {

namespace {

constexpr uint32_t kDramBytes = 1024 * 1024;
constexpr uint32_t kAddressMask = kDramBytes - 1;
constexpr uint32_t kPositionMask = (1u << 29) - 1;  // 20 address bits, 9 fraction bits
// Headroom of the mix: the four voices of a song at full volume, even all on
// one side, add up to at most full scale and never saturate.
constexpr float kMixScale = 0.25f;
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
    for (int v = 1; v < 4096; ++v) t[v] = static_cast<float>(std::exp2((v - 4095) / 256.0));
    return t;
  }();
  return table;
}

// Constant-power pan: 0 hard left, 7 the centre, 15 hard right (seven steps
// to the left of the centre, eight to the right).
struct PanGains {
  float left, right;
};
const std::array<PanGains, 16>& PanTable() {
  static const std::array<PanGains, 16> table = [] {
    std::array<PanGains, 16> t{};
    for (int p = 0; p < 16; ++p) {
      double angle = p <= 7 ? p / 7.0 * (M_PI / 4) : (M_PI / 4) + (p - 7) / 8.0 * (M_PI / 4);
      // sin of both complementary angles, so that the ends are exactly 0.
      t[p] = {static_cast<float>(std::sin(M_PI / 2 - angle)), static_cast<float>(std::sin(angle))};
    }
    return t;
  }();
  return table;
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

void UltrasoundCard::UpdateNextDue() {
  nextDue_ = epochTime_ + static_cast<double>(framesGenerated_ + 1 - epochFrames_) * activeVoices_ / kMasterHz;
}

void UltrasoundCard::CatchUp() {
  if (now_) CatchUpTo(now_());
}

void UltrasoundCard::CatchUpOutput() {
  if (now_) CatchUpTo(outputNow_ ? outputNow_() : now_());
}

void UltrasoundCard::CatchUpTo(double t) {
  // Most port accesses come within one frame of the last: nothing to render.
  if (t < nextDue_) return;
  int64_t target = FramesDueAt(t);
  if (target <= framesGenerated_) {
    UpdateNextDue();
    return;
  }
  size_t frames = static_cast<size_t>(target - framesGenerated_);
  // Output beyond the backlog limit would be dropped at once: the voices move
  // on through it without it being kept.
  size_t keep = std::min(frames, backlogLimit_);
  std::array<float, 2 * 512> scratch;
  for (size_t left = frames - keep; left > 0;) {
    size_t n = std::min<size_t>(left, scratch.size() / 2);
    Synthesize(scratch.data(), n);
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

size_t UltrasoundCard::Backlog(int64_t* headFrame) {
  Lock lock(mutex_);
  CatchUpOutput();
  size_t backlog = (fifo_.size() - fifoHead_) / 2;
  if (headFrame) *headFrame = framesGenerated_ - static_cast<int64_t>(backlog);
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
  fifoHead_ += std::min(frames, (fifo_.size() - fifoHead_) / 2) * 2;
}

int64_t UltrasoundCard::FramesMade() {
  Lock lock(mutex_);
  CatchUp();
  return framesGenerated_;
}

void UltrasoundCard::SetBacklogLimit(size_t frames) {
  Lock lock(mutex_);
  backlogLimit_ = frames;
}

// ---- synthesis ------------------------------------------------------------

void UltrasoundCard::Synthesize(float* stereo, size_t frames) {
  std::fill_n(stereo, frames * 2, 0.0f);
  framesGenerated_ += static_cast<int64_t>(frames);
  UpdateNextDue();
  // Held in reset the voices are frozen and silent.
  if (!(reset_ & gusreset::kRun)) return;
  // Bit 1 of the mix control register turns the line output off.
  bool audible = (reset_ & gusreset::kDacEnable) && !(mixControl_ & 0x02);
  for (int i = 0; i < activeVoices_; ++i) {
    GusVoiceState& v = voices_[i];
    if (v.Ramping())
      MixRamping(v, stereo, frames, audible);
    else if (v.Running())
      MixVoice(v, stereo, frames, audible);
  }
  if (audible)
    for (size_t i = 0; i < frames * 2; ++i) stereo[i] = std::clamp(stereo[i], -1.0f, 1.0f);
}

void UltrasoundCard::MixVoice(GusVoiceState& v, float* stereo, size_t frames, bool audible) {
  const float gain = VolumeTable()[v.volume >> 4] * kMixScale * (1.0f / 128.0f);
  const PanGains pan = PanTable()[v.pan & 0x0F];
  const float left = gain * pan.left;
  const float right = gain * pan.right;
  const int64_t step = v.frequency >> 1;  // 1/512 of a byte per frame
  const int64_t start = v.start & kPositionMask;
  const int64_t end = v.end & kPositionMask;
  const int64_t loopLength = end - start;
  const uint8_t* mem = dram_.data();
  int64_t pos = v.current & kPositionMask;
  bool backwards = (v.control & gusvoice::kBackwards) != 0;

  // At a boundary a looping voice wraps (or turns round), any other stops there.
  auto boundary = [&]() {
    if (backwards ? pos > start : pos < end) return true;
    if (!(v.control & gusvoice::kLoop)) {
      pos = backwards ? start : end;
      v.control |= gusvoice::kStopped;
      if (v.control & gusvoice::kIrqEnable) v.control |= gusvoice::kIrqPending;
      return false;
    }
    int64_t over = backwards ? start - pos : pos - end;
    if (loopLength > 0) over %= loopLength;
    if (v.control & gusvoice::kBidirectional) backwards = !backwards;
    if (loopLength > 0)
      pos = backwards ? end - over : start + over;
    else
      pos = backwards ? end : start;
    return true;
  };

  // A voice started at or beyond its end says nothing.
  bool running = boundary();
  size_t i = 0;
  while (running && i < frames) {
    // Frames until the next boundary, played without looking at it.
    size_t run = frames - i;
    if (step > 0) {
      int64_t distance = backwards ? pos - start : end - pos;
      int64_t until = distance > 0 ? (distance + step - 1) / step : 1;
      if (static_cast<uint64_t>(until) < run) run = static_cast<size_t>(until);
    }
    const int64_t delta = backwards ? -step : step;
    if (audible) {
      float* out = stereo + 2 * i;
      size_t k = 0;
#if defined(__SSE2__)
      // Four frames at a time. Positions stay below 2^29 plus a step, so
      // 32 bits hold them; every operation is the one of the loop below, in
      // the same order, so the sound is the same to the last bit.
      {
        const __m128 toLeft = _mm_set1_ps(left), toRight = _mm_set1_ps(right), fraction = _mm_set1_ps(1.0f / 512.0f);
        const __m128i fractionBits = _mm_set1_epi32(511);
        const int32_t d = static_cast<int32_t>(delta);
        int32_t p = static_cast<int32_t>(pos);
        for (; k + 4 <= run; k += 4, p += 4 * d) {
          alignas(16) int32_t first[4], second[4];
          for (int j = 0; j < 4; ++j) {
            const uint32_t a = static_cast<uint32_t>((p + j * d) >> 9) & kAddressMask;
            first[j] = static_cast<int8_t>(mem[a]);
            second[j] = static_cast<int8_t>(mem[(a + 1) & kAddressMask]);
          }
          const __m128 s0 = _mm_cvtepi32_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(first)));
          const __m128 s1 = _mm_cvtepi32_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(second)));
          const __m128i at = _mm_set_epi32(p + 3 * d, p + 2 * d, p + d, p);
          const __m128 f = _mm_cvtepi32_ps(_mm_and_si128(at, fractionBits));
          const __m128 sample = _mm_add_ps(s0, _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(s1, s0), f), fraction));
          const __m128 l = _mm_mul_ps(sample, toLeft), r = _mm_mul_ps(sample, toRight);
          float* o = out + 2 * k;
          _mm_storeu_ps(o, _mm_add_ps(_mm_loadu_ps(o), _mm_unpacklo_ps(l, r)));
          _mm_storeu_ps(o + 4, _mm_add_ps(_mm_loadu_ps(o + 4), _mm_unpackhi_ps(l, r)));
        }
        pos = p;
      }
#endif
      for (; k < run; ++k, pos += delta) {
        uint32_t a = static_cast<uint32_t>(pos >> 9) & kAddressMask;
        float s0 = static_cast<int8_t>(mem[a]);
        float s1 = static_cast<int8_t>(mem[(a + 1) & kAddressMask]);
        float sample = s0 + (s1 - s0) * static_cast<float>(pos & 511) * (1.0f / 512.0f);
        out[2 * k] += sample * left;
        out[2 * k + 1] += sample * right;
      }
    } else {
      pos += delta * static_cast<int64_t>(run);
    }
    i += run;
    pos = std::clamp<int64_t>(pos, 0, kPositionMask);
    running = boundary();
  }
  v.current = static_cast<uint32_t>(pos);
  if (backwards)
    v.control |= gusvoice::kBackwards;
  else
    v.control &= static_cast<uint8_t>(~gusvoice::kBackwards);
}

// A volume ramp steps the level every 1, 8, 64 or 512 frames (bits 7..6 of
// the rate) by bits 5..0 of it, so the voice is mixed in pieces of constant
// level between the steps.
void UltrasoundCard::MixRamping(GusVoiceState& v, float* stereo, size_t frames, bool audible) {
  const uint32_t interval = 1u << (3 * (v.rampRate >> 6));
  size_t done = 0;
  while (done < frames && v.Ramping()) {
    if (v.rampCountdown == 0 || v.rampCountdown > interval) v.rampCountdown = interval;
    size_t n = std::min<size_t>(frames - done, v.rampCountdown);
    if (v.Running()) MixVoice(v, stereo + 2 * done, n, audible);
    done += n;
    v.rampCountdown -= static_cast<uint32_t>(n);
    if (v.rampCountdown == 0) StepRamp(v);
  }
  if (done < frames && v.Running()) MixVoice(v, stereo + 2 * done, frames - done, audible);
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
      break;
    case reg::kFrequency:
      v.frequency = value;
      break;
    case reg::kStartHigh:
      v.start = SetHigh(v.start, value);
      break;
    case reg::kStartLow:
      v.start = SetLow(v.start, value);
      break;
    case reg::kEndHigh:
      v.end = SetHigh(v.end, value);
      break;
    case reg::kEndLow:
      v.end = SetLow(v.end, value);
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
    CatchUp();
    Write8(port, value);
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
    CatchUp();
    Write16(port, value);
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

bool UltrasoundCard::Sounding() const {
  Lock lock(mutex_);
  return SoundingLocked();
}

bool UltrasoundCard::SoundingLocked() const {
  constexpr uint8_t kOn = gusreset::kRun | gusreset::kDacEnable;
  if ((reset_ & kOn) != kOn || (mixControl_ & 0x02)) return false;
  for (int i = 0; i < activeVoices_; ++i)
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
