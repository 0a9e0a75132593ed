#include "sound/TrueCardWriter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/GusRegisters.h"
#include "sound/AmigaPeriods.h"
#include "sound/TrueSampleUpload.h"

namespace tw {

namespace {

// Channels 1 and 4 on the left, 2 and 3 on the right, as the Amiga wired
// them, each also heard 9 dB down on the other side: the Amiga's picture,
// without a voice in one ear only on headphones, and as wide as PC players
// of these modules usually make it. A song of more channels repeats the
// picture for each four (5 and 8 left, 6 and 7 right, ...).
constexpr std::array<int, 4> kChannelPan = {3, 12, 12, 3};
int ChannelPan(int channel) { return kChannelPan[static_cast<size_t>(channel % 4)]; }

// Level changes are ramped on the card: this many steps (of 0.0235 dB) a
// frame, so a change from silence to full takes under 3 ms.
constexpr uint8_t kRampRate = 32;
// A note starts this far below its level and is ramped up: no click, and
// still heard at once.
constexpr int kOnsetDrop = 1024;

// A pitch the nearest card step holds to within this is held without
// dither: off by under 6 in 100000, the longest sample (128 KB, 16 s at C-2)
// drifts by 1 ms.
constexpr double kSteadyCents = 0.1;

}  // namespace

int TrueVoices(int channels) { return std::clamp(channels, kTrueVoices, kMaxChannels); }

double TrueOutputRate(int channels) { return kTrueMasterRate / TrueVoices(channels); }

double TrueFrequencyValue(double bytesPerSecond, int channels) {
  return bytesPerSecond / TrueOutputRate(channels) * 1024.0;
}

int TrueHeadroom(int channels) {
  const int n = std::clamp(channels, 1, kMaxChannels);
  // As loud as four channels: n voices at full volume add up to no more than four do.
  const int asFour = n <= 4 ? 0 : static_cast<int>(std::ceil(256.0 * std::log2(n / 4.0)));
  // And within full scale on the louder side, which in a song of an odd
  // number of channels has one more: every voice at full volume at its pan's
  // gains on the card, the card's mix scaled as it is.
  double left = 0, right = 0;
  for (int c = 0; c < n; ++c) {
    const double angle = gusmix::PanAngle(ChannelPan(c));
    left += std::cos(angle);
    right += std::sin(angle);
  }
  const int fit = static_cast<int>(std::ceil(256.0 * std::log2(gusmix::kMixScale * std::max(left, right))));
  return std::max({0, asFour, fit});
}

int TrueLevel(int volume) {
  if (volume <= 0) return 0;
  return std::clamp(4095 + static_cast<int>(std::lround(256.0 * std::log2(std::min(volume, 64) / 64.0))), 0, 4095);
}

TrueCardWriter::TrueCardWriter(GusDriver& gus, const Clock& clock, const Song& song, const SampleMap& sampleMap)
    : gus_(gus),
      clock_(clock),
      song_(song),
      sampleMap_(sampleMap),
      channelCount_(std::clamp(song.layout.channels, 1, kMaxChannels)),
      headroom_(TrueHeadroom(channelCount_)) {
  channelOn_.fill(true);
}

void TrueCardWriter::Reset() {
  gus_.GusReset();
  gus_.GusActiveVoices(TrueVoices(channelCount_));
  for (int c = 0; c < channelCount_; ++c) {
    gus_.GusVoiceVolume(c, 0);
    gus_.GusVoicePan(c, ChannelPan(c));
  }
}

void TrueCardWriter::Silence() {
  for (int c = 0; c < channelCount_; ++c) gus_.GusVoiceStop(c);
}

void TrueCardWriter::Tick(std::span<const VoiceState> voices) {
  const int channels = std::min(channelCount_, static_cast<int>(voices.size()));
  for (int c = 0; c < channels; ++c) {
    const VoiceState& state = voices[static_cast<size_t>(c)];
    Voice& v = voices_[static_cast<size_t>(c)];
    if (state.sampleAlone) AwaitSwap(c, v, state.sample);
    if (state.starts) Start(c, v, state);
  }
  for (int c = 0; c < channels; ++c) {
    const VoiceState& state = voices[static_cast<size_t>(c)];
    Voice& v = voices_[static_cast<size_t>(c)];
    if (!v.on) continue;
    WriteFrequency(c, v, state.period);
    AimLevel(c, v, Level(state.volume));
  }
  ++ticks_;
}

void TrueCardWriter::ToggleChannel(int c) {
  const auto i = static_cast<size_t>(c);
  channelOn_[i] = !channelOn_[i];
  Voice& v = voices_[i];
  if (channelOn_[i] || !v.on) return;
  AimLevel(c, v, 0);
  v.on = false;
}

int TrueCardWriter::SampleSlots() const { return std::clamp(song_.layout.sampleSlots, 0, kSampleSlots); }

// The card level of a volume with the song's headroom; silence stays silent.
int TrueCardWriter::Level(int volume) const {
  const int level = TrueLevel(volume);
  return level == 0 ? 0 : std::max(level - headroom_, 1);
}

// Starts the channel's sample at the note's period and volume, its offset in.
void TrueCardWriter::Start(int c, Voice& v, const VoiceState& state) {
  if (!channelOn_[static_cast<size_t>(c)] || state.sample == 0) return;
  v.swapSample = 0;
  v.sample = state.sample;
  const uint32_t a = sampleMap_[static_cast<size_t>(state.sample)];
  const TrueSampleSpan span = SpanOf(song_.samples[static_cast<size_t>(state.sample)]);
  gus_.GusVoiceStop(c);
  v.on = false;
  if (a == kSampleNotLoaded || span.length < 2) return;
  uint32_t start = static_cast<uint32_t>(state.offset);
  if (start >= span.length) {
    // An offset past the end: a looped sample goes on in its loop, any other is silent.
    if (!span.looped) return;
    start = span.loopStart;
  }
  const int level = Level(state.startVolume);
  const int from = std::max(level - kOnsetDrop, 0);
  gus_.GusVoiceVolume(c, static_cast<uint16_t>(from << 4));
  v.writtenIncrement = -1;
  v.phaseError = 0;
  WriteFrequency(c, v, state.startPeriod);
  if (span.looped)
    gus_.GusVoiceStart(c, VoiceMode::kLoop, a + start, a + span.loopStart, a + span.loopEnd);
  else
    gus_.GusVoiceStart(c, VoiceMode::kPlayOnce, a + start, a, a + span.length);
  v.on = true;
  v.level = from;
  v.levelExact = true;
  AimLevel(c, v, level);
}

// ---- the sample swap --------------------------------------------------------

bool TrueCardWriter::StretchOf(int sample, Stretch& out) const {
  if (sample < 1 || sample > SampleSlots()) return false;
  const uint32_t a = sampleMap_[static_cast<size_t>(sample)];
  const TrueSampleSpan span = SpanOf(song_.samples[static_cast<size_t>(sample)]);
  if (a == kSampleNotLoaded || span.length < 2) return false;
  out.start = static_cast<int64_t>(a) << 9;
  out.looped = span.looped;
  out.loopStart = static_cast<int64_t>(a + (span.looped ? span.loopStart : 0)) << 9;
  out.end = static_cast<int64_t>(a + (span.looped ? span.loopEnd : span.length)) << 9;
  return true;
}

// As the Amiga does with a sample number alone: the sample playing goes on
// to the end of its loop (or its end), and the new one starts from there.
void TrueCardWriter::AwaitSwap(int c, Voice& v, int sample) {
  if (!v.on || sample == v.sample) {
    v.swapSample = 0;
    return;
  }
  const bool pending = v.swapSample != 0;
  Stretch old;
  // A sample played once that has ended leaves the channel silent.
  if (!pending && (!StretchOf(v.sample, old) || (!old.looped && gus_.GusVoiceStopped(c)))) return;
  v.swapSample = sample;
  if (!pending) v.swapTime = SwapTime(c, v, clock_.Now());
}

// When the voice reaches the end of its stretch, from its position now
// (never, standing still).
double TrueCardWriter::SwapTime(int c, const Voice& v, double now) {
  Stretch old;
  if (!StretchOf(v.sample, old)) return now;
  if (v.writtenIncrement <= 0) return std::numeric_limits<double>::infinity();
  const int64_t position = gus_.GusVoicePosition(c);
  const int64_t left = std::max<int64_t>(old.end - position, 0);
  const int64_t frames = (left + v.writtenIncrement - 1) / v.writtenIncrement;
  // Just after it: the frame that crosses the end is made by then.
  return now + static_cast<double>(frames + 1) / TrueOutputRate(channelCount_);
}

double TrueCardWriter::NextSwapTime() const {
  double next = std::numeric_limits<double>::infinity();
  for (int c = 0; c < channelCount_; ++c) {
    const Voice& v = voices_[static_cast<size_t>(c)];
    if (v.swapSample != 0 && v.on) next = std::min(next, v.swapTime);
  }
  return next;
}

void TrueCardWriter::SwapDue(double now) {
  for (int c = 0; c < channelCount_; ++c) {
    Voice& v = voices_[static_cast<size_t>(c)];
    if (v.swapSample != 0 && v.on && v.swapTime <= now) Swap(c, v, now);
  }
}

void TrueCardWriter::Swap(int c, Voice& v, double now) {
  Stretch old;
  if (!StretchOf(v.sample, old)) {
    v.swapSample = 0;
    return;
  }
  int64_t over = 0;
  if (old.looped) {
    // Before the end still (the pitch moved since), or past it and back in the loop.
    const int64_t position = gus_.GusVoicePosition(c);
    const int64_t loop = old.end - old.loopStart;
    if (position < old.end && old.end - position < loop / 2) {
      v.swapTime = SwapTime(c, v, now);
      return;
    }
    over = std::clamp<int64_t>(position - old.loopStart, 0, loop);
  } else if (!gus_.GusVoiceStopped(c)) {
    v.swapTime = SwapTime(c, v, now);
    return;
  }
  const int next = v.swapSample;
  v.swapSample = 0;
  Stretch fresh;
  if (!StretchOf(next, fresh)) {
    // An empty sample: the voice falls silent where the old one ended.
    gus_.GusVoiceStop(c);
    v.on = false;
    return;
  }
  v.sample = next;
  const int64_t from = std::min(fresh.start + over, fresh.end - 512);
  gus_.GusVoiceStart(c, fresh.looped ? VoiceMode::kLoop : VoiceMode::kPlayOnce, static_cast<uint32_t>(from >> 9),
                     static_cast<uint32_t>(fresh.loopStart >> 9), static_cast<uint32_t>(fresh.end >> 9));
}

// ---- pitch and level ----------------------------------------------------------

// The card steps in 1/512 of a byte a frame: a step is 1 % (18 cents) at
// period 428, 4 % at 1712. So the value written goes up and down by one step
// at each look the player takes while it waits (every 0.1 ms of a render;
// live, for every 0.1 ms since it last woke), such that the position in the sample keeps
// to where the exact pitch would have it: a long sample played once keeps its
// time. The quicker the steps alternate, the weaker the sidebands they make
// round the tone: at 0.1 ms a pure tone's are 63 dB or more below it. Where
// the nearest step is the pitch (kSteadyCents), it is written and held.
void TrueCardWriter::WriteFrequency(int c, Voice& v, double period) {
  if (period < 1) period = 1;
  v.exactIncrement = TrueFrequencyValue(PeriodRate(period), channelCount_) / 2.0;
  const double nearest = std::min(std::round(v.exactIncrement), 32767.0);
  const bool steady = nearest >= 1 && std::abs(1200 * std::log2(nearest / v.exactIncrement)) <= kSteadyCents;
  v.steadyIncrement = steady ? static_cast<int>(nearest) : 0;
  v.lowerIncrement = static_cast<int>(std::floor(v.exactIncrement));
  Dither(c, v, clock_.Now());
}

void TrueCardWriter::Dither(int c, Voice& v, double now) {
  constexpr double kShortestStep = 0.0001;
  const double elapsed = now - v.ditherTime;
  if (v.writtenIncrement >= 0) v.phaseError += (v.writtenIncrement - v.previousExact) * elapsed;
  v.ditherTime = now;
  v.previousExact = v.exactIncrement;
  int increment = 0;
  if (v.steadyIncrement > 0) {
    increment = v.steadyIncrement;
    v.phaseError = 0;
  } else {
    // Made up over about as long as the last step took, by one of the two
    // steps round the pitch: never a jump further off.
    // (The nearer of the two to what would make it up.)
    const double ahead = std::max(elapsed, kShortestStep);
    const bool upper = v.exactIncrement - v.phaseError / ahead >= v.lowerIncrement + 0.5;
    increment = std::clamp(v.lowerIncrement + (upper ? 1 : 0), 0, 32767);
  }
  if (increment != v.writtenIncrement) gus_.GusVoiceFreq(c, static_cast<uint16_t>(increment << 1));
  v.writtenIncrement = increment;
}

void TrueCardWriter::DitherAll() { DitherAt(clock_.Now()); }

void TrueCardWriter::DitherAt(double at) {
  // At every look of a render, or each moment caught up on live (0.1 ms
  // apart, less a margin for the clock's rounding).
  constexpr double kDitherStep = 0.00009;
  if (at - lastDither_ < kDitherStep) return;
  lastDither_ = at;
  for (int c = 0; c < channelCount_; ++c)
    if (voices_[static_cast<size_t>(c)].on) Dither(c, voices_[static_cast<size_t>(c)], at);
}

// Ramps from the level held towards a new one; the ramp's bounds hold only
// the top eight bits of a level, so the exact level is written on the next
// tick, once the ramp is over.
void TrueCardWriter::AimLevel(int c, Voice& v, int level) {
  if (level == v.level) {
    // A ramp begun on this tick still runs.
    if (!v.levelExact && v.rampTick != ticks_) {
      gus_.GusVoiceVolume(c, static_cast<uint16_t>(level << 4));
      v.levelExact = true;
    }
    return;
  }
  const uint8_t from = static_cast<uint8_t>(v.level >> 4), to = static_cast<uint8_t>(level >> 4);
  if (from == to) {
    gus_.GusVoiceVolume(c, static_cast<uint16_t>(level << 4));
    v.levelExact = true;
  } else {
    if (!v.levelExact) gus_.GusVoiceVolume(c, static_cast<uint16_t>(v.level << 4));
    const bool down = level < v.level;
    gus_.GusVoiceRamp(c, down ? to : from, down ? from : to, kRampRate, down);
    v.levelExact = (level & 15) == 0;
    v.rampTick = ticks_;
  }
  v.level = level;
}

}  // namespace tw
