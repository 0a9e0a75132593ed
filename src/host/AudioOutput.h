#pragma once
// The audio device under the emulated PC (SDL2; SDL_AUDIODRIVER chooses the
// driver, "dummy" gives a silent one). When a device opens, a sound card is
// installed in the PC and its output, converted to the device rate, is played
// together with the PC speaker. Without a device the PC has no card and speaker
// tones are left to the terminal's bell.
//
// The audio thread takes the card's frames as the program's register writes
// produced them and renders further from the card itself when they run short,
// so a busy program never starves the device. A device that fails later
// leaves the program running: the card simply goes unheard.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/Pc.h"

namespace tw {

class CardResampler;
class SpeakerSound;
class UltrasoundCard;

class AudioOutput {
 public:
  struct Options {
    int deviceRate = 48000;
    // Device buffer in frames: small, so that note starts land within a few milliseconds.
    int bufferFrames = 256;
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
  bool IsOpen() const { return device_ != 0; }
  int DeviceRate() const { return deviceRate_; }
  // The installed card (owned by the PC), or nullptr.
  UltrasoundCard* Card() const { return card_; }
  // Whether the device is still there (it may have been unplugged since).
  bool DeviceAlive() const { return IsOpen() && !lost_.load(); }

 private:
  static void Callback(void* self, uint8_t* stream, int bytes);
  void Fill(float* out, size_t frames);
  void SpeakerChanged(double time, SpeakerState state);

  Pc& pc_;
  Options options_;
  uint32_t device_ = 0;
  int deviceRate_ = 0;
  bool sdlStarted_ = false;
  UltrasoundCard* card_ = nullptr;
  AudibleListener listener_;
  bool reportedAudible_ = false;
  std::atomic<bool> lost_{false};
  // What the device-removal watch compares with and sets.
  std::unique_ptr<std::pair<uint32_t, std::atomic<bool>*>> lostWatch_;
  // Removes the speaker listener's effect once this object is gone.
  std::shared_ptr<std::atomic<AudioOutput*>> alive_;

  // Audio thread state.
  std::unique_ptr<CardResampler> resampler_;
  std::unique_ptr<SpeakerSound> speaker_;
  std::vector<float> cardFrames_;
  std::vector<float> converted_;
  size_t convertedHead_ = 0;
};

}  // namespace tw
