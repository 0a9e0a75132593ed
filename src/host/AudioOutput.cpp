#include "host/AudioOutput.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "host/CardResampler.h"
#include "host/SpeakerSound.h"
#include "platform/UltrasoundCard.h"

namespace tw {

namespace {

// Card frames the FIFO may hold before the oldest are dropped: enough to cover
// a late callback, small enough that what is heard never lags far behind.
constexpr size_t kCardBacklogFrames = 1024;

int DeviceLost(void* userData, SDL_Event* event) {
  auto* self = static_cast<std::pair<uint32_t, std::atomic<bool>*>*>(userData);
  if (event->type == SDL_AUDIODEVICEREMOVED && !event->adevice.iscapture && event->adevice.which == self->first)
    self->second->store(true);
  return 0;
}

}  // namespace

AudioOutput::AudioOutput(Pc& pc) : AudioOutput(pc, Options{}) {}

AudioOutput::AudioOutput(Pc& pc, Options options)
    : pc_(pc), options_(options), alive_(std::make_shared<std::atomic<AudioOutput*>>(this)) {}

AudioOutput::~AudioOutput() {
  alive_->store(nullptr);
  Stop();
}

bool AudioOutput::Start(AudibleListener listener) {
  if (IsOpen()) return true;
  listener_ = std::move(listener);
  // The terminal host handles the signals itself.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Tarnwick");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (listener_) listener_(false);
    return false;
  }
  sdlStarted_ = true;

  SDL_AudioSpec want{};
  want.freq = options_.deviceRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = static_cast<uint16_t>(options_.bufferFrames);
  want.callback = &AudioOutput::Callback;
  want.userdata = this;
  SDL_AudioSpec got{};
  auto card = std::make_unique<UltrasoundCard>([&clock = pc_.clock] { return clock.Now(); });
  card->SetBacklogLimit(kCardBacklogFrames);
  card_ = card.get();
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &got,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (device_ == 0) {
    card_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdlStarted_ = false;
    if (listener_) listener_(false);
    return false;
  }
  deviceRate_ = got.freq;
  // A speaker change lands one device period after it was made.
  speaker_ = std::make_unique<SpeakerSound>(static_cast<double>(deviceRate_), static_cast<size_t>(got.samples));

  lostWatch_ = std::make_unique<std::pair<uint32_t, std::atomic<bool>*>>(device_, &lost_);
  SDL_AddEventWatch(&DeviceLost, lostWatch_.get());

  pc_.InstallCard(std::move(card));
  pc_.speaker.AddListener([alive = alive_](double time, SpeakerState state) {
    if (AudioOutput* self = alive->load()) self->SpeakerChanged(time, state);
  });
  SDL_PauseAudioDevice(device_, 0);
  reportedAudible_ = true;
  if (listener_) listener_(true);
  return true;
}

void AudioOutput::Stop() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
  if (lostWatch_) {
    SDL_DelEventWatch(&DeviceLost, lostWatch_.get());
    lostWatch_.reset();
  }
  if (sdlStarted_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdlStarted_ = false;
  }
}

void AudioOutput::SpeakerChanged(double time, SpeakerState state) {
  if (!IsOpen()) return;
  speaker_->Change(time, state);
  if (reportedAudible_ && lost_.load()) {
    reportedAudible_ = false;
    if (listener_) listener_(false);
  }
}

void AudioOutput::Callback(void* self, uint8_t* stream, int bytes) {
  static_cast<AudioOutput*>(self)->Fill(reinterpret_cast<float*>(stream), static_cast<size_t>(bytes) / 8);
}

void AudioOutput::Fill(float* out, size_t frames) {
  std::fill_n(out, frames * 2, 0.0f);
  if (card_) {
    double rate = card_->OutputRate();
    // The card's rate follows its number of active voices.
    if (!resampler_ || resampler_->InputRate() != rate) {
      resampler_ = std::make_unique<CardResampler>(rate, static_cast<double>(deviceRate_));
      converted_.clear();
      convertedHead_ = 0;
    }
    for (int guard = 0; guard < 16 && (converted_.size() - convertedHead_) / 2 < frames; ++guard) {
      size_t missing = frames - (converted_.size() - convertedHead_) / 2;
      size_t n = static_cast<size_t>(std::ceil(static_cast<double>(missing) * rate / deviceRate_)) + 8;
      cardFrames_.resize(n * 2);
      card_->Render(cardFrames_.data(), n);
      resampler_->Process(cardFrames_.data(), n, converted_);
    }
    size_t have = std::min(frames, (converted_.size() - convertedHead_) / 2);
    std::copy_n(converted_.begin() + static_cast<std::ptrdiff_t>(convertedHead_), have * 2, out);
    convertedHead_ += have * 2;
    if (convertedHead_ * 2 >= converted_.size()) {
      converted_.erase(converted_.begin(), converted_.begin() + static_cast<std::ptrdiff_t>(convertedHead_));
      convertedHead_ = 0;
    }
  }
  if (speaker_) speaker_->Mix(out, frames);
  for (size_t i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

}  // namespace tw
