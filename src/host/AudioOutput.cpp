#include "host/AudioOutput.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "host/LiveCardStream.h"
#include "host/SdlLibrary.h"
#include "host/SpeakerSound.h"
#include "platform/UltrasoundCard.h"

namespace tw {

struct AudioLostWatch {
  std::atomic<uint32_t> device{0};
  std::atomic<bool>* lost = nullptr;
};

namespace {

// Seconds of card output the card's queue keeps while no device takes them
// (the device is closed, or opening): the frames since sound was asked for
// are still there when it plays, even through a sound server that takes a
// second or more to start a stream.
constexpr double kCardBacklogSeconds = 2.5;
// What a PulseAudio server keeps queued for us, unless the user says, in
// device buffers. The server asks for more each time a quarter of that has
// played, so four buffers make one wake-up per buffer; fewer would wake the
// audio thread more often than it has a buffer to give.
constexpr int kPulseQueueBuffers = 4;

int WatchDevice(void* userData, SDL_Event* event) {
  auto* watch = static_cast<AudioLostWatch*>(userData);
  if (event->type == SDL_AUDIODEVICEREMOVED && !event->adevice.iscapture &&
      event->adevice.which == watch->device.load())
    watch->lost->store(true);
  return 0;
}

}  // namespace

AudioOutput::AudioOutput(Pc& pc) : AudioOutput(pc, Options{}) {}

AudioOutput::AudioOutput(Pc& pc, Options options)
    : pc_(pc), options_(options) {}

AudioOutput::~AudioOutput() { Stop(); }

bool AudioOutput::OpenDevice(bool first) {
  SDL_AudioSpec want{};
  want.freq = first ? options_.deviceRate : deviceRate_;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = static_cast<uint16_t>(first ? options_.bufferFrames : periodFrames_);
  want.callback = &AudioOutput::Callback;
  want.userdata = this;
  SDL_AudioSpec got{};
  // The period is ours (SDL buffers for a device that wants another); opened
  // again, the device keeps the rate the stream was made for.
  int allow = first ? SDL_AUDIO_ALLOW_FREQUENCY_CHANGE : 0;
  uint32_t device = Sdl().OpenAudioDevice(nullptr, 0, &want, &got, allow);
  if (device == 0) return false;
  if (first) {
    deviceRate_ = got.freq;
    periodFrames_ = got.samples;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    device_ = device;
  }
  lostWatch_->device.store(device);
  if (!first) Sdl().PauseAudioDevice(device, 0);
  return true;
}

bool AudioOutput::Start(AudibleListener listener) {
  if (started_) return true;
  listener_ = std::move(listener);
  // Without SDL there is no device: the PC has no card, as without one.
  try {
    Sdl();
  } catch (const std::exception&) {
    if (listener_) listener_(false);
    return false;
  }
  // The terminal host handles the signals itself.
  Sdl().SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  Sdl().SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Tarnwick");
  if (Sdl().InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (listener_) listener_(false);
    return false;
  }
  sdlStarted_ = true;
  // SDL asks a PulseAudio server to keep one device period queued, which the
  // server lets run dry even on an idle machine (a gap in the sound every
  // second or so), and wakes the audio thread four times a period. Four
  // periods (40 ms) have no gaps and one wake-up a period. A user's own
  // setting stays.
  if (const char* driver = Sdl().GetCurrentAudioDriver(); driver && std::string_view(driver) == "pulseaudio") {
    long ms = std::lround(1000.0 * kPulseQueueBuffers * options_.bufferFrames / options_.deviceRate);
    ::setenv("PULSE_LATENCY_MSEC", std::to_string(ms).c_str(), /*overwrite=*/0);
  }

  // Port accesses take effect at the moments the program meant them for; the
  // output side goes that much behind the clock, so none lands late.
  auto card = std::make_unique<UltrasoundCard>([&pc = pc_] { return pc.ProgramTime(); });
  card->SetOutputClock([&clock = pc_.clock] { return clock.Now() - Pc::kMostLateness; });
  // At the card's fastest rate (its fewest voices): longer at slower ones.
  card->SetBacklogLimit(static_cast<size_t>(kCardBacklogSeconds * UltrasoundCard::kMasterHz / 14));
  lostWatch_ = std::make_unique<AudioLostWatch>();
  lostWatch_->lost = &lost_;
  Sdl().AddEventWatch(&WatchDevice, lostWatch_.get());
  wanted_ = true;
  restartFrame_ = card->FramesMade();
  if (!OpenDevice(true)) {
    Sdl().DelEventWatch(&WatchDevice, lostWatch_.get());
    lostWatch_.reset();
    Sdl().QuitSubSystem(SDL_INIT_AUDIO);
    sdlStarted_ = false;
    if (listener_) listener_(false);
    return false;
  }
  started_ = true;
  // A speaker change lands one device period after it was made.
  speaker_ = std::make_unique<SpeakerSound>(static_cast<double>(deviceRate_), static_cast<size_t>(periodFrames_));
  card->SetActivityListener([this] { Wake(); });
  UltrasoundCard& installed = pc_.InstallCard(std::move(card));
  stream_ = std::make_unique<LiveCardStream>(installed, static_cast<double>(deviceRate_),
                                             static_cast<size_t>(periodFrames_));
  speakerSubscription_ =
      pc_.speaker.AddListener([this](double time, SpeakerState state) { SpeakerChanged(time, state); });
  Sdl().PauseAudioDevice(device_, 0);
  manager_ = std::thread([this] { Manage(); });
  reportedAudible_ = true;
  if (listener_) listener_(true);
  return true;
}

void AudioOutput::Stop() {
  speakerSubscription_.Reset();
  if (manager_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    changed_.notify_all();
    manager_.join();
  }
  uint32_t device = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::swap(device, device_);
  }
  if (device != 0) Sdl().CloseAudioDevice(device);
  if (started_) Card().SetActivityListener({});
  if (lostWatch_) {
    Sdl().DelEventWatch(&WatchDevice, lostWatch_.get());
    lostWatch_.reset();
  }
  if (sdlStarted_) {
    Sdl().QuitSubSystem(SDL_INIT_AUDIO);
    sdlStarted_ = false;
  }
  started_ = false;
}

bool AudioOutput::DeviceOpen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return device_ != 0;
}

double AudioOutput::Latency() const { return stream_ ? stream_->Latency() + Pc::kMostLateness : 0.0; }

// Program thread: a write that may sound, or a speaker tone.
void AudioOutput::Wake() {
  std::unique_lock<std::mutex> lock(mutex_);
  ++activity_;
  if (wanted_ || quit_) return;
  lock.unlock();
  // Only what can be heard opens the device (not a sample upload, say).
  bool sounding = Card().Sounding() || !speaker_->Silent();
  int64_t frame = Card().FramesMade();
  lock.lock();
  if (!sounding || wanted_) return;
  wanted_ = true;
  wakeFrame_ = frame;
  changed_.notify_all();
}

void AudioOutput::Manage() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return quit_ || wanted_ != (device_ != 0); });
    if (quit_) return;
    if (wanted_ && device_ == 0) {
      restartFrame_ = wakeFrame_;
      restart_ = true;
      lock.unlock();
      bool ok = OpenDevice(false);
      lock.lock();
      if (!ok) {
        // Gone for good: the card goes on unheard.
        lost_.store(true);
        return;
      }
    } else if (!wanted_ && device_ != 0) {
      uint32_t device = device_;
      lock.unlock();
      Sdl().CloseAudioDevice(device);
      lock.lock();
      device_ = 0;
    }
  }
}

void AudioOutput::SpeakerChanged(double time, SpeakerState state) {
  if (!started_) return;
  speaker_->Change(time, state);
  if (state.on) Wake();
  if (reportedAudible_ && lost_.load()) {
    reportedAudible_ = false;
    if (listener_) listener_(false);
  }
}

void AudioOutput::Callback(void* self, uint8_t* stream, int bytes) {
  static_cast<AudioOutput*>(self)->Fill(reinterpret_cast<float*>(stream), static_cast<size_t>(bytes) / 8);
}

void AudioOutput::Fill(float* out, size_t frames) {
  if (restart_) {
    std::lock_guard<std::mutex> lock(mutex_);
    stream_->Restart(restartFrame_);
    restart_ = false;
    quietFrames_ = 0;
    quietSince_ = activity_;
  }
  stream_->Fill(out, frames);
  speaker_->Mix(out, frames);
  for (size_t i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);

  // A second of quiet, with nothing asked for meanwhile, closes the device.
  if (Card().Sounding() || !speaker_->Silent()) {
    quietFrames_ = 0;
    std::lock_guard<std::mutex> lock(mutex_);
    quietSince_ = activity_;
    return;
  }
  quietFrames_ += frames;
  if (static_cast<double>(quietFrames_) < options_.idleSeconds * deviceRate_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (activity_ != quietSince_) {
    quietSince_ = activity_;
    quietFrames_ = 0;
    return;
  }
  if (wanted_) {
    wanted_ = false;
    changed_.notify_all();
  }
}

}  // namespace tw
