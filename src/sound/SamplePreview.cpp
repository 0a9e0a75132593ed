#include "sound/SamplePreview.h"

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
  const SampleInfo& info = song.samples[sample];
  const uint32_t a = sampleMap[sample];
  // Looped when the loop starts after 0 or is longer than 2 words.
  if (static_cast<int16_t>(info.loopStart) > 0 || static_cast<int16_t>(info.loopLength) > 2)
    gus.GusVoiceStart(kVoice, VoiceMode::kLoop, a, a + 2u * info.loopStart, a + 2u * (info.loopStart + info.loopLength));
  else
    gus.GusVoiceStart(kVoice, VoiceMode::kPlayOnce, a, a, a + 2u * info.length);
}

}  // namespace tw
