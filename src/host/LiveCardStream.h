#pragma once
// The sound card as a device hears it: card frames turned into device frames
// a fixed time behind the clock. The program's register writes land in the
// card's output at their clock time; this stream hands that output on with a
// constant delay, so note starts keep the spacing the program gave them.
//
// Every device frame is a real frame: when the card's queue runs short the
// stream renders ahead rather than leave a gap. The device's clock and the
// program's clock never run at exactly the same speed; the stream keeps the
// delay within a few milliseconds of where it began by dropping or repeating
// a card frame now and then, and leaves it alone inside that band.
// A device that is slow to open, or stalls while it starts, makes the delay
// longer for a while (nothing asked for is lost); the next silence brings it
// back, and the stall teaches nothing about the device's clock.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tw {

class CardResampler;
class UltrasoundCard;

// Frames of exact silence in a row that may be left out to shorten the delay:
// a shorter run of zeros is part of the sound.
inline constexpr size_t kSilentRunFrames = 32;

struct SilenceCut {
  size_t kept = 0;     // frames left, moved to the front
  size_t skipped = 0;  // frames of silence left out
};
// Leaves out at most `most` frames of the interleaved stereo `frames`, taken
// only from runs of at least kSilentRunFrames exact-zero frames (both
// channels) among the first `taken` (the rest were made up and are kept
// whole), each run losing its first frames. The frames kept close up in
// order at the front.
SilenceCut LeaveOutSilence(float* stereo, size_t frames, size_t taken, size_t most);

class LiveCardStream {
 public:
  // periodFrames: the device's buffer, in device frames.
  LiveCardStream(UltrasoundCard& card, double deviceRate, size_t periodFrames);
  ~LiveCardStream();
  LiveCardStream(const LiveCardStream&) = delete;
  LiveCardStream& operator=(const LiveCardStream&) = delete;

  // Seconds between the clock and the card frames handed out, before the
  // device's own buffer.
  double Latency() const { return latency_; }
  // Starts afresh (the device opened): output begins Latency() before card
  // frame `wakeFrame` (when sound was asked for), with silence before it.
  void Restart(int64_t wakeFrame);
  // Fills interleaved stereo device frames (overwrites them).
  void Fill(float* out, size_t frames);
  // Card frames made ahead of the clock because the queue ran dry.
  int64_t FramesRenderedAhead() const { return ahead_; }

 private:
  // The phases of a Fill, in order.
  void FollowCardRate();
  void Resync();
  void WatchHold(size_t frames);
  void ApplyCorrection();
  void ConvertAtLeast(size_t frames);
  void HandOut(float* out, size_t frames);

  void HoldFarOff(double off, size_t frames);
  void LearnDrift(double raw, size_t frames);
  size_t TakeCardFrames(size_t n);
  size_t ShortenHold(size_t n, size_t got);
  double Hold(int64_t made) const;
  void Feed(const float* stereo, size_t frames);
  size_t Converted() const { return (converted_.size() - convertedHead_) / 2; }

  UltrasoundCard& card_;
  const double deviceRate_;
  const double latency_;
  std::unique_ptr<CardResampler> resampler_;
  double cardRate_ = 0;
  bool resync_ = true;
  int64_t wakeFrame_ = 0;
  int64_t fed_ = 0;        // card frames given to the resampler since the restart
  int64_t delivered_ = 0;  // device frames handed out since the restart
  int64_t offset_ = 0;     // card frame number of the first frame fed, less dropped plus repeated ones
  double hold_ = 0;        // card frames the clock is ahead of what is heard, as kept (set at the restart, longer after a stall)
  double goal_ = 0;        // what hold_ is brought down to in silences (a device slow to open makes it longer)
  std::vector<double> recent_;  // the hold without corrections, as the last callbacks saw it
  std::vector<double> sorted_;
  size_t outlierFrames_ = 0;  // device frames since the hold went far off
  double pending_ = 0;      // card frames still to repeat (or, below 0, to drop)
  int64_t corrections_ = 0; // card frames repeated less dropped since the restart
  int64_t ahead_ = 0;
  float last_[2] = {0, 0};
  std::vector<float> cardFrames_;
  std::vector<float> converted_;
  size_t convertedHead_ = 0;
};

}  // namespace tw
