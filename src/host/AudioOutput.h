#pragma once
// The audio device under the emulated PC (SDL2; SDL_AUDIODRIVER chooses the
// driver, "dummy" gives a silent one). When a device opens, a sound card is
// installed in the PC and its output, converted to the device rate, is played
// together with the PC speaker. Without a device the PC has no card and speaker
// tones are left to the terminal's bell.
//
// What is heard follows the program's register writes a fixed delay behind
// (LiveCardStream). When nothing has sounded for a second, the device is
// closed so that an idle program costs nothing; a note or a speaker tone opens
// it again. A device that fails later leaves the program running: the card
// simply goes unheard.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Pc.h"

namespace tw {

struct AudioLostWatch;
class LiveCardStream;
class SpeakerSound;
class UltrasoundCard;

class AudioOutput {
 public:
  struct Options {
    int deviceRate = 48000;
    // Device buffer in frames (10 ms): small, so that what is heard follows
    // the program closely, and no smaller, since every buffer wakes the audio
    // thread (and, through a sound server, the server too).
    int bufferFrames = 480;
    // Closes the device after this long without sound.
    double idleSeconds = 1.0;
  };
  // Told, on the program's thread, whether speaker tones are heard through the
  // device (true once it opened, false when it fails later).
  using AudibleListener = std::function<void(bool audible)>;

  explicit AudioOutput(Pc& pc);
  AudioOutput(Pc& pc, Options options);
  // Closes the device; must go before the PC does.
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // Opens the device and, when it opens, installs the card in the PC and starts
  // playing. Returns whether a device opened.
  bool Start(AudibleListener listener = {});
  void Stop();
  // Started with a device (which may be closed for the moment while all is quiet).
  bool IsOpen() const { return started_; }
  // Whether the device itself is open now.
  bool DeviceOpen() const;
  int DeviceRate() const { return deviceRate_; }
  // Device frames per callback.
  int PeriodFrames() const { return periodFrames_; }
  // Seconds between a register write and the moment its frames are handed
  // to the device (the device's own buffer comes on top).
  double Latency() const;
  // Whether the device is still there (it may have been unplugged since).
  bool DeviceAlive() const { return started_ && !lost_.load(); }

 private:
  static void Callback(void* self, uint8_t* stream, int bytes);
  void Fill(float* out, size_t frames);
  void SpeakerChanged(double time, SpeakerState state);
  void Wake();
  bool OpenDevice(bool first);
  // The card this output installed; the PC owns it. Only while started.
  UltrasoundCard& Card() const { return *pc_.Card(); }
  void Manage();

  Pc& pc_;
  Options options_;
  bool started_ = false;
  bool sdlStarted_ = false;
  int deviceRate_ = 0;
  int periodFrames_ = 0;
  AudibleListener listener_;
  bool reportedAudible_ = false;
  std::atomic<bool> lost_{false};
  std::unique_ptr<AudioLostWatch> lostWatch_;
  Subscription speakerSubscription_;  // held from Start until Stop

  // Opening and closing the device, done by a thread of its own.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  uint32_t device_ = 0;
  bool wanted_ = false;   // sound is asked for: the device should be open
  bool quit_ = false;
  uint64_t activity_ = 0;  // counts wakes, so an idle decision can see one came between
  int64_t wakeFrame_ = 0;
  std::thread manager_;

  // Audio thread state.
  std::unique_ptr<LiveCardStream> stream_;
  std::unique_ptr<SpeakerSound> speaker_;
  std::atomic<bool> restart_{true};
  int64_t restartFrame_ = 0;
  size_t quietFrames_ = 0;
  uint64_t quietSince_ = 0;  // activity_ when the quiet began
};

}  // namespace tw
