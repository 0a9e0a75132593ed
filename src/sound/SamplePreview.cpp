#include "sound/SamplePreview.h"

#include <algorithm>

#include "model/NoteTable.h"
#include "tui/DialogBoxes.h"

namespace tw {

namespace {
constexpr int kVoice = 0;
constexpr int kPan = 0;
constexpr uint16_t kRateHz = 8448;
constexpr uint16_t kLoudest = 0xFFFF;
}  // namespace

void PreviewSample(Pc& pc, GusDriver& gus, uint16_t cardPort, const Song& song, const SampleMap& sampleMap,
                   int16_t sample) {
  if (cardPort == 0) {
    DialogBeep(pc);
    return;
  }
  if (sample < 1 || sample > kSampleSlots) return;
  gus.GusReset();
  gus.GusVoiceStop(kVoice);
  gus.GusVoicePan(kVoice, kPan);
  gus.GusVoiceFreqHz(kVoice, kRateHz);
  gus.GusVoiceVolume(kVoice, kLoudest);
  const auto slot = static_cast<size_t>(sample);  // 1..31, checked above
  const SampleInfo& info = song.samples[slot];
  const uint32_t a = sampleMap[slot];
  if (a == kSampleNotLoaded) return;  // too large for the card: nothing to hear
  // Looped when the loop starts after 0 or is longer than 2 words.
  if (static_cast<int16_t>(info.loopStart) > 0 || static_cast<int16_t>(info.loopLength) > 2)
    gus.GusVoiceStart(kVoice, VoiceMode::kLoop, a, a + 2u * info.loopStart, a + 2u * (info.loopStart + info.loopLength));
  else
    gus.GusVoiceStart(kVoice, VoiceMode::kPlayOnce, a, a, a + 2u * info.length);
}

void PreviewNote(GusDriver& gus, uint16_t cardPort, const Song& song, const SampleMap& sampleMap, int16_t sample,
                 int period, int channel) {
  constexpr int kVoices = 32, kCentre = 7;
  if (cardPort == 0 || sample < 1 || sample > kSampleSlots || period <= 0) return;
  const SampleInfo& info = song.samples[static_cast<size_t>(sample)];
  if (info.length < 2) return;
  const int voice = channel % kVoices;
  const uint32_t a = sampleMap[static_cast<size_t>(sample)];
  if (a == kSampleNotLoaded) return;  // too large for the card: nothing to hear
  gus.GusReset();
  gus.GusVoiceStop(voice);
  gus.GusVoicePan(voice, kCentre);
  // As the player: the volume word's low byte only when the finetune is 0.
  const int v = std::clamp<int>(static_cast<int16_t>(info.volumeWord - 1), 0, 63);
  gus.GusVoiceVolume(voice, static_cast<uint16_t>(v * 1024));
  gus.GusVoiceFreq(voice, PeriodTableRow(NearestPeriodRow(period)).cardFrequency);
  if (info.loopStart != 0)
    gus.GusVoiceStart(voice, VoiceMode::kLoop, a, a + 2u * info.loopStart, a + 2u * (info.loopStart + info.loopLength));
  else
    gus.GusVoiceStart(voice, VoiceMode::kPlayOnce, a, a, a + 2u * info.length);
}

}  // namespace tw
