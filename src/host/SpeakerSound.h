#pragma once
// The PC speaker as heard through the audio device: a band-limited square wave
// (odd harmonics below the audible limit only), so that a tone far above
// hearing, like the 30000 Hz half of the refusal beep, is the silence it was
// meant to be and a low one does not alias.
//
// Changes arrive with their clock times from the program's thread and are
// played with the same spacing: the first change after a quiet spell is placed
// one mixing period after the frame being mixed, the rest follow at their own
// distance from it.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/Speaker.h"

namespace tw {

class SpeakerSound {
 public:
  // rate: output frames per second; delayFrames: how far behind the mixing
  // position the first change of a burst lands.
  SpeakerSound(double rate, size_t delayFrames);

  // Program thread.
  void Change(double time, SpeakerState state);
  // Audio thread: adds the speaker into interleaved stereo frames.
  void Mix(float* stereo, size_t frames);
  // Audio thread: nothing sounds and no change waits.
  bool Silent();

 private:
  struct Event {
    double time;
    SpeakerState state;
  };
  float Sample();

  const double rate_;
  const size_t delayFrames_;
  std::mutex mutex_;
  std::deque<Event> events_;

  // Audio thread only.
  int64_t frame_ = 0;          // frames mixed so far
  bool anchored_ = false;      // frames and clock times are tied for the current burst
  int64_t anchorFrame_ = 0;
  double anchorTime_ = 0;
  int64_t lastEventFrame_ = 0;
  SpeakerState state_{};
  double phase_ = 0;  // cycles, 0..1
  float envelope_ = 0;
};

}  // namespace tw
